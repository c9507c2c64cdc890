// The answer typed instead of said: for a candidate who cannot talk, or whose microphone failed.
import { useEffect, useState } from "preact/hooks";
import { Button } from "../kit/Button";
import { MOCK_ANSWER_MAX_CHARS } from "../session/protocol";

export interface TypedAnswerProps {
  /** The microphone is in error: open by itself, and say why. */
  micError: boolean;
  /** No connection, paused, or the interviewer is preparing the next line. */
  blocked: boolean;
  onSend: (text: string) => void;
}

const COUNTER_FROM = 3600;

export function TypedAnswer({ micError, blocked, onSend }: TypedAnswerProps) {
  const [open, setOpen] = useState(micError);
  const [text, setText] = useState("");
  const [sent, setSent] = useState(false);
  useEffect(() => {
    if (micError) setOpen(true);
  }, [micError]);

  const canSend = !sent && !blocked && text.trim() !== "";
  const send = () => {
    if (!canSend) return;
    setSent(true);
    onSend(text);
  };

  if (!open) {
    return (
      <Button variant="ghost" size="sm" class="typed-answer-open" onClick={() => setOpen(true)}>
        Can't talk right now? Type your answer instead
      </Button>
    );
  }
  const hint = blocked
    ? "Waiting for an active connection and the interviewer to finish. Your writing stays here."
    : sent
      ? "Sent to this connection; waiting for the next question."
      : "Ctrl+Enter to send · the interviewer moves on after it";
  return (
    <div class="typed-answer">
      {micError && (
        <p class="typed-answer-alert" role="alert">
          Velto can't hear your microphone, so type your answer. The interviewer reads it the same way.
        </p>
      )}
      <label for="typed-answer" class="typed-answer-label">
        Your answer
      </label>
      <textarea
        id="typed-answer"
        class="typed-answer-field"
        rows={4}
        maxLength={MOCK_ANSWER_MAX_CHARS}
        placeholder="Type your answer as you'd say it…"
        value={text}
        readOnly={sent}
        onInput={(e) => setText((e.currentTarget as HTMLTextAreaElement).value.slice(0, MOCK_ANSWER_MAX_CHARS))}
        onKeyDown={(e) => {
          if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
            // The window's answer key is the same press: this field keeps it.
            e.preventDefault();
            e.stopPropagation();
            send();
          }
        }}
      />
      <div class="typed-answer-foot">
        <span class="typed-answer-hint">{hint}</span>
        {text.length > COUNTER_FROM && <span class="typed-answer-count">{MOCK_ANSWER_MAX_CHARS - text.length} left</span>}
        <Button size="sm" disabled={!canSend} onClick={send}>
          {sent ? "Sent" : "Send answer"}
        </Button>
      </div>
    </div>
  );
}
