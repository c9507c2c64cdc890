// The natural voice speaks a line in up to three pieces, so that speech starts after a short first
// request: a first sentence (or its first half), a middle of a few sentences, and the rest.

export interface Piece {
  text: string;
  /** Where the piece starts in the line. */
  offset: number;
}

interface Span {
  start: number;
  end: number;
}

const blankWords = (text: string) => text.split(/\s+/).filter(Boolean).length;
// Words for the length rules: tokens with a letter or digit ("—" alone is no word).
const realWords = (text: string) => text.split(/\s+/).filter((t) => /[\p{L}\p{N}]/u.test(t)).length;

function sentenceSpans(text: string): Span[] {
  const spans: Span[] = [];
  let start = 0;
  for (const m of text.matchAll(/[.!?](?=\s)/g)) {
    const end = m.index! + 1;
    spans.push({ start, end });
    start = end;
  }
  spans.push({ start, end: text.length });
  return spans.filter((s) => text.slice(s.start, s.end).trim() !== "");
}

// Where a long first piece is cut: the first clause mark with at least 4 words before it, when at
// least 4 words follow.
function clauseCut(text: string, span: Span): number | null {
  const body = text.slice(span.start, span.end);
  for (const m of body.matchAll(/[,;:](?=\s+\S)|\s[—–-](?=\s+\S)/g)) {
    const at = m.index! + m[0].length;
    if (realWords(body.slice(0, at)) < 4) continue;
    return realWords(body.slice(at)) >= 4 ? span.start + at : null;
  }
  return null;
}

export function naturalPieces(text: string): Piece[] {
  const units: Span[] = [];
  for (const s of sentenceSpans(text)) {
    const prev = units[units.length - 1];
    const sentence = text.slice(s.start, s.end);
    if (prev && (blankWords(text.slice(prev.start, prev.end)) < 3 || (blankWords(sentence) < 3 && units.length >= 2))) {
      prev.end = s.end;
    } else units.push({ ...s });
  }
  if (units.length === 0) return [];
  if (realWords(text.slice(units[0]!.start, units[0]!.end)) > 12) {
    const cut = clauseCut(text, units[0]!);
    if (cut !== null) units.splice(0, 1, { start: units[0]!.start, end: cut }, { start: cut, end: units[0]!.end });
  }

  const spans: Span[] = [units[0]!];
  let i = 1;
  if (i < units.length) {
    const second = { ...units[i++]! };
    const len = (s: Span) => text.slice(s.start, s.end).trim().length;
    while (i < units.length) {
      const limit = len(second) < 50 ? 240 : 140;
      const next = units[i]!;
      if (len(second) + 1 + text.slice(next.start, next.end).trim().length > limit) break;
      second.end = next.end;
      i++;
    }
    spans.push(second);
  }
  if (i < units.length) spans.push({ start: units[i]!.start, end: units[units.length - 1]!.end });

  return spans.map((s) => {
    const raw = text.slice(s.start, s.end);
    const lead = raw.length - raw.trimStart().length;
    return { text: raw.trim(), offset: s.start + lead };
  });
}
