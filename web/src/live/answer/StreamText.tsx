// Text of an answer as it streams: fill-in slots marked, and only the newest chunks fading in.
import { useRef } from "preact/hooks";
import { nextChunks, splitFillIns } from "./text";

/** One text piece: settled text plainly, later chunks as spans keyed by their offset. */
export function StreamText({ text, streaming }: { text: string; streaming: boolean }) {
  const memory = useRef<string[] | null>(null);
  if (!streaming) {
    memory.current = null;
    return <>{text}</>;
  }
  const chunks = nextChunks(memory.current, text);
  memory.current = chunks;
  let offset = 0;
  return (
    <>
      {chunks.map((chunk, i) => {
        const at = offset;
        offset += chunk.length;
        if (i === 0) return chunk;
        return (
          <span key={at} class="stream-chunk">
            {chunk}
          </span>
        );
      })}
    </>
  );
}

export function FillText({ text, streaming = false }: { text: string; streaming?: boolean }) {
  return (
    <>
      {splitFillIns(text).map((piece, i) =>
        piece.kind === "slot" ? (
          <mark key={`s${i}`} class="fill-in" title="Fill this in from your own experience">
            <span class="sr-only">Fill in: </span>
            {piece.text}
          </mark>
        ) : (
          <StreamText key={`t${i}`} text={piece.text} streaming={streaming} />
        ),
      )}
    </>
  );
}
