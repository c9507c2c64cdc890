// The speakable form of a written answer, for read-aloud and the interviewer's system voice:
//
//   speechText(text: string): string
//
// Markdown marks, links, list markers and headings go; line breaks become sentence breaks; money, percents,
// ranges and tech terms are spelled the way a person would say them; short all-capital words are spelled
// out letter by letter unless they are read as words. The steps run in a fixed order: list markers must
// go before line breaks become full stops, dashes before ranges, and the tech terms before the word step.

/** How a word or term is spoken. */
export const PRONUNCIATION: Readonly<Record<string, string>> = {
  SQL: "sequel",
  NoSQL: "no-sequel",
  MySQL: "my sequel",
  PostgreSQL: "postgres",
  GraphQL: "graph Q L",
  "C++": "C plus plus",
  "C#": "C sharp",
  "F#": "F sharp",
  ".NET": "dot net",
  "ASP.NET": "A S P dot net",
  "Node.js": "node J S",
  "Vue.js": "view J S",
  "Next.js": "next J S",
  "CI/CD": "C I C D",
  "UI/UX": "U I U X",
  "I/O": "I O",
  "A/B": "A B",
  JSON: "jason",
  SaaS: "sass",
  PaaS: "pass",
  IaaS: "I A A S",
  B2B: "B to B",
  B2C: "B to C",
  LPA: "lakhs per annum",
  OKR: "O K R",
  OKRs: "O K Rs",
  KPI: "K P I",
  KPIs: "K P Is",
  APIs: "A P Is",
  SDKs: "S D Ks",
  LLMs: "L L Ms",
  GIF: "gif",
  JPEG: "jay-peg",
  NASA: "NASA",
  NATO: "NATO",
  SCRUM: "scrum",
  OAuth: "oh auth",
  iOS: "eye O S",
  macOS: "mac O S",
  DevOps: "dev ops",
  "e.g.": "for example",
  "i.e.": "that is",
  "etc.": "et cetera",
  "vs.": "versus",
  vs: "versus",
};

// Capital words that are read as words, not letter by letter.
const READ_AS_WORDS = new Set(
  "I A OK NO SO OR AND NOT THE TO IN ON AT IF IS BE DO GO MY WE NASA NATO SCRUM AM PM".split(" "),
);

const escape = (s: string) => s.replace(/[.*+?^${}()|[\]\\/]/g, "\\$&");
const own = (key: string) => Object.prototype.hasOwnProperty.call(PRONUNCIATION, key);

// Abbreviations are not glued to a word or a dot before them; terms are not glued to letters.
const ABBREVIATIONS = new RegExp(`(?<![\\p{L}\\p{N}_.])(?:${["e.g.", "i.e.", "etc.", "vs."].map(escape).join("|")})`, "gu");
const TERMS = ["ASP.NET", ".NET", "C++", "C#", "F#", "CI/CD", "UI/UX", "I/O", "A/B", "Node.js", "Vue.js", "Next.js"];
const TERM_RE = new RegExp(`(?<!\\p{L})(?:${TERMS.map(escape).join("|")})(?!\\p{L})`, "gu");

const AMOUNT = String.raw`(\d[\d,]*(?:\.\d+)?)`;
const RUPEE_UNITS: Array<[RegExp, string]> = [
  [/^lpa$/i, " lakhs per annum"],
  [/^(?:l|lakhs?)$/i, " lakh rupees"],
  [/^(?:cr|crores?)$/i, " crore rupees"],
  [/^k$/i, " thousand rupees"],
];
const DOLLAR_UNITS: Array<[RegExp, string]> = [
  [/^(?:k|thousand)$/i, " thousand dollars"],
  [/^(?:mn?|million)$/i, " million dollars"],
  [/^(?:bn?|billion)$/i, " billion dollars"],
];

function spokenAmount(amount: string, unit: string | undefined, units: Array<[RegExp, string]>, bare: string): string {
  if (!unit) return `${amount}${bare}`;
  const spoken = units.find(([re]) => re.test(unit))![1];
  return `${amount.replace(/,/g, "")}${spoken}`;
}

function money(text: string): string {
  // After ₹ and $ the unit matches in any case; after Rs and INR only as written.
  const anyCaseRupee = String.raw`(?:\s?(lpa|lakhs|lakh|l|crores|crore|cr|k)(?![\p{L}\p{N}]))?`;
  const writtenRupee = String.raw`(?:\s?(LPA|lakhs|lakh|L|crores|crore|cr|k)(?![\p{L}\p{N}]))?`;
  // "$5 million" is said as "5 million dollars" too.
  const dollarUnit = String.raw`(?:\s?(thousand|million|billion|bn|mn|k|m|b)(?![\p{L}\p{N}]))?`;
  return text
    .replace(new RegExp(`₹\\s?${AMOUNT}${anyCaseRupee}`, "giu"), (_m, a: string, u?: string) => spokenAmount(a, u, RUPEE_UNITS, " rupees"))
    .replace(new RegExp(`(?<![\\p{L}\\p{N}])(?:Rs\\.?|INR)\\s?${AMOUNT}${writtenRupee}`, "gu"), (_m, a: string, u?: string) =>
      spokenAmount(a, u, RUPEE_UNITS, " rupees"),
    )
    .replace(/(\d)\s?LPA(?![\p{L}\p{N}])/gu, "$1 lakhs per annum")
    .replace(new RegExp(`\\$\\s?${AMOUNT}${dollarUnit}`, "giu"), (_m, a: string, u?: string) => spokenAmount(a, u, DOLLAR_UNITS, " dollars"));
}

// Each line break becomes a full stop unless the text before it already ends a clause (or there is none).
function lineBreaks(text: string): string {
  let out = "";
  let at = 0;
  for (const m of text.matchAll(/[ \t]*\r?\n[ \t]*/g)) {
    out += text.slice(at, m.index);
    const before = out.trimEnd();
    out += before === "" || /[.!?:;,]$/.test(before) ? " " : ". ";
    at = m.index! + m[0].length;
  }
  return out + text.slice(at);
}

function words(text: string): string {
  return text.replace(/\p{L}[\p{L}\p{N}]*/gu, (word) => {
    if (own(word)) return PRONUNCIATION[word]!;
    if (READ_AS_WORDS.has(word)) return word;
    if (/^[A-Z]{2,6}s?$/.test(word)) {
      const letters = word.endsWith("s") ? [...word.slice(0, -2), word.slice(-2)] : [...word];
      return letters.join(" ");
    }
    return word;
  });
}

export function speechText(text: string): string {
  let t = text;
  // 1. Links: a labelled link is its label; a bare address is "the link".
  t = t.replace(/\[([^\]\n]*)\]\(\s*https?:\/\/[^)\s]*\s*\)/g, "$1").replace(/https?:\/\/[^\s)]+/g, "the link");
  // 2. Emphasis, code marks, headings and list markers.
  t = t
    .replace(/\*\*|__|`+|~~/g, "")
    .replace(/^ {0,3}#{1,6}[ \t]+/gm, "")
    .replace(/^[ \t]*(?:[-*•]|\d{1,2}[.)])[ \t]+/gm, "")
    .replace(/(^|\s)\*([^\s*]+)\*(?=$|\s|[.,!?])/g, "$1$2");
  // 3. Line breaks.
  t = lineBreaks(t);
  // 4. Dashes that stand alone (or end the text) are pauses.
  t = t.replace(/[ \t]+[—–-][ \t]+/g, ", ").replace(/[ \t]*[—–-][ \t]*$/, ", ").replace(/—/g, ", ");
  // 5. Money.
  t = money(t);
  // 6. Percent, ranges, ampersands.
  t = t.replace(/(\d)\s?%/g, "$1 percent").replace(/(\d)\s?-\s?(?=\d)/g, "$1 to ").replace(/ & /g, " and ");
  // 7. Abbreviations and tech terms.
  t = t.replace(ABBREVIATIONS, (m) => PRONUNCIATION[m]!).replace(TERM_RE, (m) => PRONUNCIATION[m]!);
  // 8. Words.
  t = words(t);
  // 9. White space.
  return t.replace(/\s+/g, " ").trim();
}
