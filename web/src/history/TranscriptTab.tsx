// What was said: a search over the turns, marked matches, and a copy of the whole transcript.
import { useState } from "preact/hooks";
import { Check, Copy } from "lucide-preact";
import { Button, SearchField } from "../kit";
import { useCopy } from "../kit/hooks";
import { formatClock } from "../kit/format";
import { filterTurns, matchPieces, speakerName, transcriptCopyText } from "./detail";
import type { Turn } from "./model";

export function TranscriptTab({ turns }: { turns: Turn[] }) {
  const [search, setSearch] = useState("");
  const { state, copy } = useCopy(1500);
  if (turns.length === 0) return <p class="history-none">No transcript was stored for this session.</p>;
  const shown = filterTurns(turns, search);
  return (
    <div class="history-stack">
      <div class="history-tools">
        <SearchField class="history-search" placeholder="Search transcript…" value={search} onInput={(e) => setSearch(e.currentTarget.value)} />
        <Button
          variant="secondary"
          size="sm"
          icon={state === "copied" ? <Check size={15} /> : <Copy size={15} />}
          onClick={() => void copy(transcriptCopyText(turns))}
        >
          {state === "copied" ? "Copied" : state === "failed" ? "Couldn't copy" : "Copy"}
        </Button>
      </div>
      {shown.length === 0 ? (
        <p class="history-none">No matches.</p>
      ) : (
        <ol class="history-transcript" aria-label="Transcript">
          {shown.map((t) => (
            <li key={t.id} class={`history-turn is-${t.speaker === "candidate" ? "candidate" : "other"}`}>
              <span class="history-turn-head">
                <span class="history-turn-speaker">{speakerName(t.speaker)}</span>
                <time class="history-turn-time">{formatClock(t.start_ms)}</time>
              </span>
              <p class="history-turn-text">
                {matchPieces(t.text, search).map((p, i) => (p.match ? <mark key={i}>{p.text}</mark> : p.text))}
              </p>
            </li>
          ))}
        </ol>
      )}
    </div>
  );
}
