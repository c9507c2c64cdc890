// Read-aloud as the answer card uses it: the toggle on a complete answer and the bar under its heading.
import { Pause, Play, Square } from "lucide-preact";
import { Button } from "../../kit/Button";
import { showToast } from "../../kit/toasts";
import type { AnswerReader } from "../answer/AnswerCard";
import { answerSpeechText } from "../answer/text";
import { READ_ALOUD_RATES, useReadAloud, type ReadAloud } from "./readAloud";

export const NO_VOICE_TEXT = "No speech voice for this language is installed, so Velto can't read this answer aloud.";

export function ReadAloudBar({ player }: { player: ReadAloud }) {
  const paused = player.status === "paused";
  return (
    <div class="read-aloud-bar" role="group" aria-label="Read aloud">
      <Button variant="secondary" size="sm" icon={paused ? <Play size={14} /> : <Pause size={14} />} onClick={paused ? player.resume : player.pause}>
        {paused ? "Resume" : "Pause"}
      </Button>
      <Button variant="ghost" size="sm" icon={<Square size={14} />} onClick={player.stop}>
        Stop
      </Button>
      <select
        class="read-aloud-select"
        aria-label="Speed"
        value={String(player.rate)}
        onChange={(e) => player.setRate(Number(e.currentTarget.value))}
      >
        {READ_ALOUD_RATES.map((r) => (
          <option key={r} value={String(r)}>
            {r}×
          </option>
        ))}
      </select>
      {player.voices.length > 1 && (
        <select class="read-aloud-select" aria-label="Voice" value={player.voiceId ?? ""} onChange={(e) => player.setVoiceId(e.currentTarget.value)}>
          {player.voices.map((v) => (
            <option key={v.id} value={v.id}>
              {v.name.replace(/^Microsoft /, "")}
            </option>
          ))}
        </select>
      )}
      <span class="read-aloud-status" role="status">
        {paused ? "Paused. Listening again" : "Playing on your speakers. Velto isn’t listening"}
      </span>
    </div>
  );
}

/** The read-aloud player of the live screen and the card's view of it. */
export function useAnswerReader(language: string): { player: ReadAloud; reader: AnswerReader } {
  const player = useReadAloud(language);
  const reader: AnswerReader = {
    supported: player.supported,
    readingId: player.status === "idle" ? null : player.key,
    toggle: (answer) => {
      if (player.status !== "idle" && player.key === answer.answer_id) return player.stop();
      if (!player.hasVoice) {
        showToast({ message: NO_VOICE_TEXT, tone: "warning" });
        return;
      }
      player.play(answer.answer_id, answerSpeechText(answer.answer as unknown as Record<string, unknown>));
    },
    bar: <ReadAloudBar player={player} />,
  };
  return { player, reader };
}
