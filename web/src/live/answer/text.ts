// The answer card's text rules: fill-in slots, streamed chunks, the copy and speech texts, the one-step
// resize and the answer-history position.
import type { AnswerLength, AnswerSize } from "../../session/protocol";
import { answerHistoryList, currentAnswer, type LiveState } from "../../session/state";

// ---- Fill-in slots ----

export type TextPiece = { kind: "text"; text: string } | { kind: "slot"; text: string };

const BRACKETS = /\[([^[\]\r\n]{2,160})\]/g;
const BEFORE_INDEX = /[\p{L}\p{N}_)\]]/u;
const OPERATOR = /[=<>+*^|&]/;
const LITERAL = /^(?:[-+]?\d+(?:\.\d+)?|"[^"]*"|'[^']*'|`[^`]*`|true|false|null|none|nil|undefined)$/i;
const NAME_LIKE = /^[\p{L}\p{N}_.$+\-*/]+$/u;

/** Whether a bracketed inside reads as code or data rather than something to fill in. */
function keepsAsText(inside: string, before: string | undefined): boolean {
  if (before !== undefined && BEFORE_INDEX.test(before)) return true;
  if (!/[a-z]/i.test(inside)) return true;
  if (/[{}]/.test(inside)) return true;
  if (OPERATOR.test(inside) && (!/\s/.test(inside) || !/\p{L}{4}/u.test(inside))) return true;
  const pieces = inside.split(",").map((p) => p.trim());
  if (pieces.every((p) => LITERAL.test(p))) return true;
  return pieces.length >= 2 && pieces.every((p) => NAME_LIKE.test(p));
}

/** The text cut into plain pieces and fill-in slots (a slot's text is the inside of its brackets). */
export function splitFillIns(text: string): TextPiece[] {
  const out: TextPiece[] = [];
  let at = 0;
  const pushText = (t: string) => {
    if (!t) return;
    const last = out[out.length - 1];
    if (last?.kind === "text") last.text += t;
    else out.push({ kind: "text", text: t });
  };
  for (const m of text.matchAll(BRACKETS)) {
    const start = m.index!;
    const before = start > 0 ? [...text.slice(Math.max(0, start - 2), start)].pop() : undefined;
    if (keepsAsText(m[1]!, before)) continue;
    pushText(text.slice(at, start));
    out.push({ kind: "slot", text: m[1]! });
    at = start + m[0].length;
  }
  pushText(text.slice(at));
  return out;
}

// ---- Streamed chunks ----

export const MAX_CHUNKS = 6;

/**
 * The chunks of a streamed text piece after it became `text`: growth appends a chunk, anything else
 * starts again as one settled chunk. The first chunk is the settled one; at most MAX_CHUNKS are kept.
 */
export function nextChunks(previous: readonly string[] | null, text: string): string[] {
  let chunks: string[];
  if (!previous || previous.length === 0) chunks = text ? ["", text] : [""];
  else {
    const joined = previous.join("");
    if (text.startsWith(joined)) {
      const rest = text.slice(joined.length);
      chunks = rest ? [...previous, rest] : [...previous];
    } else chunks = [text];
  }
  while (chunks.length > MAX_CHUNKS) chunks.splice(0, 2, chunks[0]! + chunks[1]!);
  return chunks;
}

// ---- Sizes and the one-step resize ----

export const SIZE_ORDER: readonly AnswerSize[] = ["brief", "short", "medium", "long", "detailed"];
const LENGTH_ORDER: readonly AnswerLength[] = ["short", "standard", "detailed"];

export const SIZE_CHIPS: Record<AnswerSize, { label: string; tip: string }> = {
  brief: { label: "Quick answer", tip: "A sentence or two is enough here (under 15 seconds)" },
  short: { label: "Short answer", tip: "About 20–30 seconds" },
  medium: { label: "Medium answer", tip: "About 40 seconds" },
  long: { label: "Long answer", tip: "About a minute" },
  detailed: { label: "Detailed answer", tip: "About two minutes: the interviewer asked for depth" },
};

export type ResizeStep = { size: AnswerSize } | { length: AnswerLength } | null;

/** What "Shorter" (−1) or "Longer" (+1) asks for: a size, a new length setting, or nothing. */
export function resizeRequest(length: string | undefined, size: string | undefined, step: -1 | 1): ResizeStep {
  if (length === "auto") {
    const i = SIZE_ORDER.indexOf(size as AnswerSize);
    if (i === -1) return null;
    const next = SIZE_ORDER[i + step];
    return next ? { size: next } : null;
  }
  const i = LENGTH_ORDER.indexOf(length as AnswerLength);
  if (i === -1) return null;
  const next = LENGTH_ORDER[i + step];
  return next ? { length: next } : null;
}

// ---- Answer history ----

export interface AnswerNav {
  history: string[];
  index: number;
  liveIndex: number;
  position: number | null;
  total: number;
  canPrev: boolean;
  canNext: boolean;
  browsing: boolean;
  newAnswer: boolean;
  label: string;
}

export function answerNav(s: LiveState): AnswerNav {
  const history = answerHistoryList(s);
  const liveId = s.currentAnswerId;
  const liveInHistory = liveId !== null && history.indexOf(liveId) !== -1;
  const liveIndex = liveInHistory && history[history.length - 1] === liveId ? history.length - 1 : history.length;
  const shown = currentAnswer(s);
  const at = shown ? history.indexOf(shown.answer_id) : -1;
  const index = at === -1 ? liveIndex : at;
  const liveExists = liveId !== null && currentAnswerExists(s, liveId);
  const total = history.length + (liveExists && !liveInHistory ? 1 : 0);
  const position = at !== -1 ? at + 1 : shown ? total : null;
  const pinned = s.pinnedAnswerId !== null;
  const browsing = s.viewedAnswerId !== null && !pinned;
  const label =
    position !== null ? `${position} of ${total}` : `${total} earlier answer${total === 1 ? "" : "s"}`;
  return {
    history,
    index,
    liveIndex,
    position,
    total,
    canPrev: !pinned && index > 0,
    canNext: !pinned && index < liveIndex,
    browsing,
    newAnswer: browsing && s.currentAnswerId !== s.browseFromAnswerId,
    label,
  };
}

function currentAnswerExists(s: LiveState, id: string): boolean {
  return Object.prototype.hasOwnProperty.call(s.answers, id);
}

/** The answer to view after a step of −1 or +1: an id, null for back to live, undefined for no change. */
export function stepTarget(nav: AnswerNav, step: -1 | 1): string | null | undefined {
  if ((step < 0 && !nav.canPrev) || (step > 0 && !nav.canNext)) return undefined;
  const target = Math.min(nav.liveIndex, Math.max(0, nav.index + step));
  if (target === nav.index) return undefined;
  if (target === nav.liveIndex) return null;
  return nav.history[target];
}

// ---- Copy and speech texts ----

const str = (v: unknown): string => (typeof v === "string" ? v : "");
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const obj = (v: unknown): Record<string, unknown> =>
  v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {};

/** Text fields of a payload that may come from anywhere. */
export function exampleText(payload: Record<string, unknown>): string {
  const e = payload.example;
  if (typeof e === "string") return e;
  return str(obj(e).text);
}

/** The answer as plain text for the clipboard: missing parts dropped, a blank line before each later part. */
export function answerPlainText(payload: Record<string, unknown>): string {
  const nonEmpty = (lines: string[]) => lines.filter((l) => l.trim() !== "");
  const blocks: string[][] = [];
  blocks.push(nonEmpty([str(payload.direct_answer), ...list(payload.talking_points).map((p) => (str(p) ? `- ${str(p)}` : ""))]));
  blocks.push(
    nonEmpty(
      list(payload.design).map((d) => {
        const part = obj(d);
        return str(part.title) || str(part.text) ? `${str(part.title)}: ${str(part.text)}` : "";
      }),
    ),
  );
  const debug = obj(payload.debug);
  blocks.push(
    nonEmpty([
      str(debug.root_cause) && `Root cause: ${str(debug.root_cause)}`,
      str(debug.fix) && `Minimal fix: ${str(debug.fix)}`,
      str(debug.why) && `Why it failed: ${str(debug.why)}`,
    ]),
  );
  blocks.push(nonEmpty([str(debug.diff)]));
  blocks.push(nonEmpty([str(obj(payload.code).content)]));
  const example = exampleText(payload);
  blocks.push(nonEmpty([example && `Example: ${example}`]));
  return blocks
    .filter((b) => b.length > 0)
    .map((b) => b.join("\n"))
    .join("\n\n")
    .trim();
}

/** The answer as read aloud: what to say and the points, slots spoken as a pause. */
export function answerSpeechText(payload: Record<string, unknown>): string {
  const items = [str(payload.direct_answer), ...list(payload.talking_points).map(str)].map((item) =>
    splitFillIns(item)
      .map((p) => (p.kind === "slot" ? "…" : p.text))
      .join(" ")
      .replace(/`/g, "")
      .replace(/\s+/g, " ")
      .replace(/ ([,.;:!?])/g, "$1")
      .trim(),
  );
  return items
    .filter(Boolean)
    .map((item) => (/[.!?]$/.test(item) ? item : `${item}.`))
    .join(" ");
}
