// Key points ticked off as the candidate says them: a light word-stem matcher over the candidate's
// own transcript, tolerant of word forms, common abbreviations and non-Latin scripts.

export interface KeyPoint {
  label: string;
  covered: boolean;
  manual: boolean;
}

export interface KeyPointProgress {
  points: KeyPoint[];
  /** Index of the point to say next, or null. */
  next: number | null;
}

const STOP_WORDS = new Set(
  (
    "a an the and or but so to of in on at for with by from into about as is are was were be been being it its " +
    "this that these those there here i me my we our you your they them their he she his her who which what how " +
    "why when where do does did have has had can could would will should may might must just really very also then " +
    "than like um uh yeah okay ok right well kind sort bit lot lots thing things way ways get got make made go going " +
    "one ones some any all more most much many first next not no yes if because while each every"
  ).split(" "),
);

const ABBREVIATIONS: Record<string, string[][]> = {
  pr: [["pull", "request"]],
  prs: [["pull", "request"]],
  ci: [["continuous", "integrat"]],
  cd: [
    ["continuous", "deliver"],
    ["continuous", "deploy"],
  ],
  db: [["database"]],
  k8s: [["kubernetes"]],
  api: [["application", "programming", "interface"]],
  auth: [["authenticat"], ["authoriz"], ["authoris"]],
  authn: [["authenticat"]],
  authz: [["authoriz"], ["authoris"]],
  sla: [["service", "level", "agreement"]],
  slo: [["service", "level", "objective"]],
  ml: [["machine", "learning"]],
  qa: [["quality", "assurance"]],
};

const NON_LATIN = /[\p{Script=Cyrillic}\p{Script=Devanagari}\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Han}]/u;
const KANA_HAN = /[\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Han}]/u;
const LATIN_TOKEN = /[a-z0-9+#]+/g;
const ANY_TOKEN = /[\p{L}\p{M}\p{N}+#]+/gu;

/** The tokens of a text; the tokeniser is chosen per text by the scripts it holds. */
export function tokenize(text: string): string[] {
  const lower = text.toLowerCase();
  if (!NON_LATIN.test(text)) return lower.match(LATIN_TOKEN) ?? [];
  const out: string[] = [];
  for (const run of lower.normalize("NFC").match(ANY_TOKEN) ?? []) {
    const chars = [...run];
    if (chars.length >= 3 && KANA_HAN.test(run)) {
      for (let i = 0; i + 1 < chars.length; i++) out.push(chars[i]! + chars[i + 1]!);
    } else out.push(run);
  }
  return out;
}

export function stemsOf(tokens: readonly string[]): Set<string> {
  const stems = new Set<string>();
  for (const token of tokens) {
    const chars = [...token];
    if (chars.length < 2 || STOP_WORDS.has(token)) continue;
    stems.add(chars.length > 5 ? chars.slice(0, 5).join("") : token);
  }
  return stems;
}

export interface TextProfile {
  words: string[];
  stems: Set<string>;
}

export function profileOf(text: string): TextProfile {
  const words = tokenize(text);
  return { words, stems: stemsOf(words) };
}

function hasSequence(words: readonly string[], sequence: readonly string[]): boolean {
  for (let i = 0; i + sequence.length <= words.length; i++) {
    if (sequence.every((prefix, k) => words[i + k]!.startsWith(prefix))) return true;
  }
  return false;
}

/** How many of the point's stems the text holds, directly or as a spelled-out abbreviation. */
export function matchCount(stems: ReadonlySet<string>, text: TextProfile): number {
  let n = 0;
  for (const stem of stems) {
    if (text.stems.has(stem)) n++;
    else if (ABBREVIATIONS[stem]?.some((seq) => hasSequence(text.words, seq))) n++;
  }
  return n;
}

/** Sentences: after . ! ? and white space, after the danda and CJK full stops, and at line breaks. */
export function splitSentences(text: string): string[] {
  return text
    .split(/(?<=[.!?])\s+|(?<=[\u0964\u3002\uFF1F\uFF01])\s*|[\r\n]+/u)
    .map((s) => s.trim())
    .filter(Boolean);
}

/** Paragraphs: split at runs of two or more line breaks, trimmed, empty ones dropped. */
export function splitParagraphs(text: string): string[] {
  return text
    .split(/(?:\r?\n){2,}/)
    .map((p) => p.trim())
    .filter(Boolean);
}

const LEADING_LINK = /^(?:so|and|then|also|first|next|finally)[,\s]+/i;

/** Points derived from a complete answer: the first sentence of each of its first 5 paragraphs, cut to 7 words. */
export function derivedPoints(directAnswer: string): string[] {
  const paragraphs = splitParagraphs(directAnswer);
  if (paragraphs.length < 2) return [];
  const points: string[] = [];
  for (const paragraph of paragraphs.slice(0, 5)) {
    const sentence = (splitSentences(paragraph)[0] ?? "").replace(LEADING_LINK, "");
    const words = sentence.split(/\s+/).filter(Boolean);
    let label = words.slice(0, 7).join(" ").replace(/[,;:—–-]+$/u, "");
    if (words.length > 7) label += "…";
    else label = label.replace(/[.!?]$/, "");
    if (label) points.push(label);
  }
  return points;
}

/**
 * Which points the spoken text covers. Covered labels are added to `sticky`, so a point once ticked
 * stays ticked for its answer even when the transcript is corrected later.
 */
export function keyPointCoverage(
  labels: readonly string[],
  directAnswer: string,
  spokenText: string,
  sticky: Set<string>,
  overrides?: ReadonlyMap<string, boolean>,
  profiles?: Map<string, TextProfile>,
): KeyPointProgress {
  const spoken = profileOf(spokenText);
  // A streamed answer grows a little at a time: sentences already seen keep their profiles. Only the
  // current sentences stay in the map: the growing last one is a new text at every chunk, and keeping
  // each of its forms would grow the map with the square of the answer's length.
  const texts = splitSentences(directAnswer);
  const sentences = texts.map((sentence) => {
    let profile = profiles?.get(sentence);
    if (!profile) {
      profile = profileOf(sentence);
      profiles?.set(sentence, profile);
    }
    return profile;
  });
  if (profiles) {
    const current = new Set(texts);
    if (profiles.size > current.size) for (const text of profiles.keys()) if (!current.has(text)) profiles.delete(text);
  }
  let cursor = 0;
  const points: KeyPoint[] = labels.map((label) => {
    const stems = stemsOf(tokenize(label));
    // The first sentence with the most matches from the cursor on; the cursor moves only on a match.
    let best = -1;
    let bestCount = -1;
    for (let k = cursor; k < sentences.length; k++) {
      const count = matchCount(stems, sentences[k]!);
      if (count > bestCount) {
        best = k;
        bestCount = count;
      }
    }
    if (bestCount > 0) cursor = best;
    const s = matchCount(stems, spoken);
    const direct = stems.size > 0 && s >= Math.max(1, Math.ceil(0.6 * stems.size));
    let through = false;
    const sentence = best >= 0 ? sentences[best]! : null;
    if (sentence && sentence.stems.size >= 4) {
      const n = sentence.stems.size;
      let f = 0;
      for (const stem of sentence.stems) if (spoken.stems.has(stem)) f++;
      through = f >= 0.45 * n || (s >= 1 && f >= Math.max(3, 0.3 * n));
    }
    const covered = sticky.has(label) || direct || through;
    if (covered) sticky.add(label);
    const manual = overrides?.get(label);
    return manual === undefined ? { label, covered, manual: false } : { label, covered: manual, manual: true };
  });
  return { points, next: nextPoint(points) };
}

/** The first uncovered point after the last covered one, else the first uncovered, else none. */
export function nextPoint(points: readonly { covered: boolean }[]): number | null {
  let last = -1;
  points.forEach((p, i) => {
    if (p.covered) last = i;
  });
  for (let i = last + 1; i < points.length; i++) if (!points[i]!.covered) return i;
  const first = points.findIndex((p) => !p.covered);
  return first === -1 ? null : first;
}
