import { describe, expect, it } from "vitest";
import { naturalPieces } from "./pieces";

const texts = (line: string) => naturalPieces(line).map((p) => p.text);
const sentence = (chars: number, word = "word") => {
  let s = "";
  while (s.length + word.length + 2 < chars) s += (s ? " " : "") + word;
  return `${s}.`;
};

describe("natural pieces", () => {
  it.each([
    ["a short first sentence joins the next", "Hi. Thanks for joining us today.", ["Hi. Thanks for joining us today."]],
    [
      "a short sentence joins the previous piece once there are two",
      "Let us get started now. Tell me about your last role. Okay.",
      ["Let us get started now.", "Tell me about your last role. Okay."],
    ],
    ["but not while there is only one", "Let us get started now. Okay.", ["Let us get started now.", "Okay."]],
    [
      "a long first sentence is cut at its first clause mark",
      "So to start with the basics, tell me about a project you led from start to finish. Then we move on.",
      ["So to start with the basics,", "tell me about a project you led from start to finish. Then we move on."],
    ],
    [
      "a mark with fewer than four words before it is passed over",
      "Well, one two three four five six seven eight, nine ten eleven twelve thirteen.",
      ["Well, one two three four five six seven eight,", "nine ten eleven twelve thirteen."],
    ],
    [
      "no cut when fewer than four words would follow",
      "One two three four five six seven eight nine ten eleven twelve, thirteen fourteen.",
      ["One two three four five six seven eight nine ten eleven twelve, thirteen fourteen."],
    ],
    [
      "a dash after a blank is a clause mark; a hyphen inside a word is not",
      "We use a well-known pattern in this team — and I want to hear how you would apply it.",
      ["We use a well-known pattern in this team —", "and I want to hear how you would apply it."],
    ],
    ["a short line is one piece", "Why this company?", ["Why this company?"]],
  ])("%s", (_name, line, expected) => {
    expect(texts(line)).toEqual(expected);
  });

  it("gathers up to 240 characters into the second piece while it is short, 140 once it is not", () => {
    const first = "Tell me about yourself please.";
    // 15 + 60 fits under 240; at 76 the limit is 140, which takes one more 60 and stops.
    const s60 = sentence(60);
    const line = [first, "Take your time.", s60, s60, s60, s60].join(" ");
    const pieces = texts(line);
    expect(pieces).toEqual([first, ["Take your time.", s60, s60].join(" "), [s60, s60].join(" ")]);

    // A piece under 50 characters may take a sentence that makes it 236 long.
    const s45 = sentence(45, "ab");
    const s190 = sentence(190, "cd");
    expect(texts([first, s45, s190, "The end is here."].join(" "))).toEqual([first, `${s45} ${s190}`, "The end is here."]);
    // One of 60 may not take 90 more.
    const s90 = sentence(90, "ef");
    expect(texts([first, s60, s90].join(" "))).toEqual([first, s60, s90]);
  });

  it("keeps every piece's place in the line", () => {
    const line = "  Hi.   Thanks for joining us today.  So, tell me about a project you led from start to finish and what changed. Okay then we go on.";
    for (const p of naturalPieces(line)) expect(line.slice(p.offset).startsWith(p.text)).toBe(true);
    expect(naturalPieces("   ")).toEqual([]);
  });
});
