import { describe, expect, it } from "vitest";
import { HIGHLIGHTED_LANGUAGES, highlightCode, normalizeLanguage, type Token } from "./highlight";
import { codingLanguage } from "./languages";

const kinds = (tokens: Token[]) => tokens.filter((t) => t.kind !== "plain").map((t) => `${t.kind}:${t.text}`);

describe("highlightCode", () => {
  it.each([
    ["python # inside a string stays in it", 'x = "a # b"  # note', "python", ["string:\"a # b\"", "comment:# note"]],
    ["python has no // comments", "a // b", "python", []],
    ["python triple quotes hold quotes and lines", 'def f():\n    """it\'s "ok"\n"""', "python", ["keyword:def", 'string:"""it\'s "ok"\n"""']],
    ["sql keywords in any case, no types", "SELECT Name FROM Users where id = 1 -- all", "sql", ["keyword:SELECT", "keyword:FROM", "keyword:where", "number:1", "comment:-- all"]],
    ["an escaped quote does not close the string", 'let s = "a\\"b"; x', "js", ["keyword:let", 'string:"a\\"b"']],
    ["an unclosed string runs to the end", "let s = 'abc\nnext", "javascript", ["keyword:let", "string:'abc\nnext"]],
    ["an unclosed block comment runs to the end", "int a; /* open\nint b;", "c++", ["keyword:int", "comment:/* open\nint b;"]],
    ["block comment closes", "int /* c */ b", "cpp", ["keyword:int", "comment:/* c */"]],
    ["x1 is one identifier; 3.14 one number", "x1 = 3.14", "go", ["number:3.14"]],
    ["types are capital then lower or digit, not all capitals", "Node Point2D XML A", "java", ["type:Node", "type:Point2D"]],
    ["rust lifetimes open a string, as they always did", "fn f<'a>(x: &'a str)", "rs", ["keyword:fn", "string:'a>(x: &'"]],
    ["c# alias and its keywords", "foreach (var x in List) {}", "c#", ["keyword:foreach", "keyword:var", "keyword:in", "keyword:List"]],
  ])("%s", (_name, code, language, expected) => {
    const tokens = highlightCode(code, language);
    expect(tokens.map((t) => t.text).join("")).toBe(code);
    expect(kinds(tokens)).toEqual(expected);
  });

  it("gives an unknown language one plain token, and merges plain runs", () => {
    expect(highlightCode("fun main() = println(1)", "kotlin")).toEqual([{ text: "fun main() = println(1)", kind: "plain" }]);
    const tokens = highlightCode("a + b", "python");
    expect(tokens).toEqual([{ text: "a + b", kind: "plain" }]);
  });

  it("normalises aliases; c is C++ in the language list", () => {
    expect(["py", "JS", " ts ", "c++", "c", "cs", "golang", "rs", "postgres", "mysql"].map(normalizeLanguage)).toEqual([
      "python",
      "javascript",
      "typescript",
      "cpp",
      "cpp",
      "csharp",
      "go",
      "rust",
      "sql",
      "sql",
    ]);
    expect(codingLanguage("c")?.label).toBe("C++");
    expect(codingLanguage("kotlin")).toBeUndefined();
  });

  it("keeps the input: joined tokens equal any text in every language", () => {
    // A small seeded generator, biased towards the characters the scanner cares about.
    let seed = 12345;
    const rand = () => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31);
    const alphabet = ["a", "Z", "_", "1", ".", " ", "\n", '"', "'", "`", "\\", "#", "-", "/", "*", "é", "😀", "{", "x9", "def ", "SELECT "];
    for (const language of [...HIGHLIGHTED_LANGUAGES, "kotlin", ""]) {
      for (let n = 0; n < 200; n++) {
        let text = "";
        const length = Math.floor(rand() * 40);
        for (let i = 0; i < length; i++) text += alphabet[Math.floor(rand() * alphabet.length)];
        const tokens = highlightCode(text, language);
        expect(tokens.map((t) => t.text).join("")).toBe(text);
        expect(tokens.every((t) => t.text.length > 0)).toBe(true);
      }
    }
  });
});
