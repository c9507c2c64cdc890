// A small highlighter for the code of coding answers. It only colours tokens: the joined token texts
// are always the input, and the view draws them as text.

export type TokenKind = "plain" | "keyword" | "type" | "string" | "number" | "comment";

export interface Token {
  text: string;
  kind: TokenKind;
}

const ALIASES: Record<string, string> = {
  py: "python",
  js: "javascript",
  ts: "typescript",
  "c++": "cpp",
  c: "cpp",
  cs: "csharp",
  "c#": "csharp",
  golang: "go",
  rs: "rust",
  postgres: "sql",
  mysql: "sql",
};

/** The language's canonical name: trimmed, lower-cased, aliases resolved. */
export function normalizeLanguage(language: string | null | undefined): string {
  const name = (language ?? "").trim().toLowerCase();
  return ALIASES[name] ?? name;
}

const COMMON =
  "if else for while do switch case break continue return new delete try catch finally throw class struct enum " +
  "public private protected static final const void null true false this super import package using namespace " +
  "interface extends implements virtual override abstract default goto sizeof typedef template typename auto inline";
const JS = "function let var const of in typeof instanceof undefined async await yield export from";

const words = (...lists: string[]) => new Set(lists.join(" ").split(/\s+/).filter(Boolean));

const KEYWORDS: Record<string, ReadonlySet<string>> = {
  python: words(
    "def return if elif else for while in not and or is None True False class import from as with try except " +
      "finally raise lambda yield pass break continue global nonlocal assert del async await self",
  ),
  java: words(COMMON, "int long double float boolean char byte short String var instanceof synchronized throws"),
  javascript: words(COMMON, JS),
  typescript: words(COMMON, JS, "type number string boolean any unknown never readonly keyof as"),
  cpp: words(
    COMMON,
    "int long double float bool char unsigned signed std vector map unordered_map set string nullptr constexpr size_t",
  ),
  csharp: words(COMMON, "int long double float bool char string var foreach in out ref readonly async await get set List Dictionary"),
  go: words(
    "func return if else for range switch case break continue go defer chan select struct interface map type var " +
      "const package import nil true false make len append int string bool byte error",
  ),
  rust: words(
    "fn let mut return if else for while loop in match struct enum impl trait pub use mod self Self None Some Ok Err " +
      "true false as ref move where unsafe i32 i64 u32 u64 usize f64 bool String Vec Option Result HashMap",
  ),
  sql: words(
    "select from where join inner left right outer on group by order having limit offset insert into values update " +
      "set delete create table index as and or not null is in exists distinct count sum avg min max case when then " +
      "else end with over partition union all",
  ),
};

export const HIGHLIGHTED_LANGUAGES: readonly string[] = Object.keys(KEYWORDS);

const IDENT = /[\p{L}_][\p{L}\p{N}_]*/uy;
const NUMBER = /\d+(?:\.\d+)?/y;
const TYPE_NAME = /^[A-Z][a-z0-9][A-Za-z0-9]*$/;

function matchAt(re: RegExp, text: string, at: number): string | null {
  re.lastIndex = at;
  const m = re.exec(text);
  return m ? m[0] : null;
}

/** End (exclusive) of the string that opens at `at`, or the end of the text when it never closes. */
function stringEnd(text: string, at: number, python: boolean): number {
  const quote = text[at]!;
  const triple = python && text.startsWith(quote.repeat(3), at);
  const close = triple ? quote.repeat(3) : quote;
  let i = at + close.length;
  while (i < text.length) {
    if (text[i] === "\\") {
      i += 2;
      continue;
    }
    if (text.startsWith(close, i)) return i + close.length;
    i += 1;
  }
  return text.length;
}

export function highlightCode(text: string, language: string | null | undefined): Token[] {
  const lang = normalizeLanguage(language);
  const keywords = KEYWORDS[lang];
  if (!keywords) return text ? [{ text, kind: "plain" }] : [];
  const python = lang === "python";
  const sql = lang === "sql";
  const lineComment = python ? "#" : sql ? "--" : "//";
  const blockComments = !python && !sql;

  const tokens: Token[] = [];
  const push = (piece: string, kind: TokenKind) => {
    const last = tokens[tokens.length - 1];
    if (kind === "plain" && last?.kind === "plain") last.text += piece;
    else tokens.push({ text: piece, kind });
  };

  let i = 0;
  while (i < text.length) {
    const ch = text[i]!;
    if (text.startsWith(lineComment, i)) {
      const nl = text.indexOf("\n", i);
      const end = nl === -1 ? text.length : nl;
      push(text.slice(i, end), "comment");
      i = end;
      continue;
    }
    if (blockComments && text.startsWith("/*", i)) {
      const close = text.indexOf("*/", i + 2);
      const end = close === -1 ? text.length : close + 2;
      push(text.slice(i, end), "comment");
      i = end;
      continue;
    }
    if (ch === '"' || ch === "'" || ch === "`") {
      const end = Math.min(stringEnd(text, i, python), text.length);
      push(text.slice(i, end), "string");
      i = end;
      continue;
    }
    const ident = matchAt(IDENT, text, i);
    if (ident) {
      let kind: TokenKind = "plain";
      if (keywords.has(sql ? ident.toLowerCase() : ident)) kind = "keyword";
      else if (!sql && TYPE_NAME.test(ident)) kind = "type";
      push(ident, kind);
      i += ident.length;
      continue;
    }
    const number = matchAt(NUMBER, text, i);
    if (number) {
      push(number, "number");
      i += number.length;
      continue;
    }
    // One code point, so a surrogate pair stays whole.
    const cp = text.codePointAt(i)!;
    const width = cp > 0xffff ? 2 : 1;
    push(text.slice(i, i + width), "plain");
    i += width;
  }
  return tokens;
}
