// The chat with the copilot in the side panel: the conversation (following the bottom) and the composer.
import type { Ref } from "preact";
import { forwardRef } from "preact/compat";
import { useRef, useState } from "preact/hooks";
import { ArrowDown, SendHorizontal } from "lucide-preact";
import { Button, IconButton } from "../../kit/Button";
import { CodeBlock } from "../../session/code/CodeBlock";
import type { AnswerRecord, ChatItem, LiveState } from "../../session/state";
import { useFollow } from "../../session/transcript/follow";

export const QUICK_PROMPTS = ["Make it shorter", "Give an example", "Rewrite in STAR format", "What should I say next?"] as const;

export interface ChatComposerProps {
  onSend: (text: string) => void;
  disabled?: boolean;
  placeholder?: string;
}

export const ChatComposer = forwardRef(function ChatComposer(
  { onSend, disabled = false, placeholder = "Ask anything…" }: ChatComposerProps,
  ref: Ref<HTMLTextAreaElement>,
) {
  const [text, setText] = useState("");
  const send = (value: string) => {
    const trimmed = value.trim();
    if (!trimmed || disabled) return false;
    onSend(trimmed);
    return true;
  };
  const submit = () => {
    if (send(text)) setText("");
  };
  return (
    <div class="chat-composer">
      <div class="chat-prompts">
        {QUICK_PROMPTS.map((p) => (
          <button key={p} type="button" class="answer-chip-btn" disabled={disabled} onClick={() => send(p)}>
            {p}
          </button>
        ))}
      </div>
      <div class="chat-input-row">
        <textarea
          ref={ref}
          id="velto-chat-input"
          class="velto-input chat-input"
          rows={1}
          aria-label="Ask Velto"
          placeholder={placeholder}
          value={text}
          disabled={disabled}
          onInput={(e) => setText(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key !== "Enter" || e.shiftKey || e.metaKey || e.ctrlKey || e.isComposing) return;
            e.preventDefault();
            submit();
          }}
        />
        <IconButton label="Send" icon={<SendHorizontal size={16} />} disabled={disabled || !text.trim()} onClick={submit} />
      </div>
    </div>
  );
});

const str = (v: unknown) => (typeof v === "string" ? v : "");
const texts = (v: unknown) => (Array.isArray(v) ? v.map(str).filter((t) => t.trim() !== "") : []);

/** The note under a stopped reply. */
export function stopText(reason: string | undefined, withContent: boolean): string {
  if (reason === "superseded") return withContent ? "Stopped part-way: a newer question took over." : "Stopped: a newer question took over.";
  if (reason && /end/.test(reason)) return "Stopped: the session ended.";
  return withContent ? "Stopped part-way." : "Stopped.";
}

function Reply({ reply, onAsk }: { reply: AnswerRecord; onAsk?: (text: string) => void }) {
  const a = reply.answer as unknown as Record<string, unknown>;
  if (reply.status === "failed") {
    const canRetry = !!reply.prompt && !!onAsk && reply.error?.retryable !== false;
    return (
      <div class="chat-reply is-failed">
        <p>{reply.error?.message || "Failed."}</p>
        {canRetry && (
          <Button variant="secondary" size="sm" onClick={() => onAsk!(reply.prompt!)}>
            Try again
          </Button>
        )}
      </div>
    );
  }
  const cancelled = reply.status === "cancelled";
  if (!reply.has_content) {
    if (!cancelled) return <p class="chat-reply is-waiting">Thinking…</p>;
    return (
      <div class="chat-reply is-stopped">
        <p>{stopText(reply.cancel_reason, false)}</p>
        {onAsk && reply.prompt ? (
          <Button variant="secondary" size="sm" onClick={() => onAsk(reply.prompt!)}>
            Ask again
          </Button>
        ) : (
          <p>Ask again.</p>
        )}
      </div>
    );
  }
  const direct = str(a.direct_answer);
  const points = texts(a.talking_points);
  const code = a.code && typeof a.code === "object" ? (a.code as { content?: unknown; language?: unknown }) : null;
  const complexity = [str(a.time_complexity) && `Time ${str(a.time_complexity)}`, str(a.space_complexity) && `Space ${str(a.space_complexity)}`].filter(Boolean);
  return (
    <div class="chat-reply">
      {direct && <p class="chat-reply-text">{direct}</p>}
      {points.length > 0 && (
        <ul class="chat-reply-points">
          {points.map((p, i) => (
            <li key={i}>{p}</li>
          ))}
        </ul>
      )}
      {code && str(code.content) && <CodeBlock code={code} />}
      {complexity.length > 0 && <p class="chat-reply-complexity">{complexity.join(" · ")}</p>}
      {cancelled && <p class="chat-reply-note">{stopText(reply.cancel_reason, true)}</p>}
    </div>
  );
}

function Entry({ item, live, onAsk }: { item: ChatItem; live: LiveState; onAsk?: (text: string) => void }) {
  if (item.kind === "user") {
    return (
      <li class="chat-entry is-user">
        <p class="chat-bubble">{item.text}</p>
        {item.unanswered && (
          <div class="chat-unanswered">
            <span>{item.unanswered.reason}</span>
            {item.unanswered.retryable && onAsk && (
              <Button variant="ghost" size="sm" onClick={() => onAsk(item.text)}>
                Send again
              </Button>
            )}
          </div>
        )}
      </li>
    );
  }
  const reply = Object.prototype.hasOwnProperty.call(live.answers, item.answer_id) ? live.answers[item.answer_id] : undefined;
  return <li class="chat-entry is-reply">{reply ? <Reply reply={reply} onAsk={onAsk} /> : <p class="chat-reply is-waiting">Thinking…</p>}</li>;
}

export interface ChatPanelProps {
  live: LiveState;
  /** Sends a text again; absent while asking is not allowed. */
  onAskAgain?: (text: string) => void;
}

export function ChatPanel({ live, onAskAgain }: ChatPanelProps) {
  const list = useRef<HTMLOListElement>(null);
  const items = live.chat;
  const lastItem = items[items.length - 1];
  const lastReply = lastItem?.kind === "answer" ? live.answers[lastItem.answer_id] : undefined;
  const unanswered = items.reduce((n, i) => n + (i.kind === "user" && i.unanswered ? 1 : 0), 0);
  const key = `${items.length}:${str(lastReply?.answer.direct_answer).length}:${lastReply?.status ?? ""}:${unanswered}`;
  const follow = useFollow(list, key, items.length);
  return (
    <div class="chat">
      {items.length === 0 && <p class="chat-empty">Ask for a rewrite, an example, or anything else — Velto uses this session’s context.</p>}
      <ol
        ref={list}
        class={["chat-list", follow.scrolled && "is-faded"].filter(Boolean).join(" ")}
        aria-label="Chat"
        tabIndex={0}
        hidden={items.length === 0}
      >
        {items.map((item) => (
          <Entry key={item.id} item={item} live={live} onAsk={onAskAgain} />
        ))}
      </ol>
      {!follow.stuck && items.length > 0 && (
        <button
          type="button"
          class="follow-jump"
          aria-label={follow.unseen > 0 ? `Jump to latest, ${follow.unseen} new message${follow.unseen === 1 ? "" : "s"}` : "Jump to latest"}
          onClick={follow.jump}
        >
          <ArrowDown size={14} aria-hidden="true" />
          Jump to latest
          {follow.unseen > 0 && <span class="follow-jump-badge">{follow.unseen} new</span>}
        </button>
      )}
    </div>
  );
}
