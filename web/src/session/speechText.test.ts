import { describe, expect, it } from "vitest";
import { speechText } from "./speechText";

describe("speechText", () => {
  it.each([
    // money, percent and ranges
    ["A budget of $1.5m.", "A budget of 1.5 million dollars."],
    ["₹12 LPA is the offer", "12 lakhs per annum is the offer"],
    ["a 10-20% cut", "a 10 to 20 percent cut"],
    ["Rs. 5,000 per month", "5,000 rupees per month"],
    ["INR 2 cr in sales", "2 crore rupees in sales"],
    ["Rs 2 Cr", "2 rupees Cr"],
    ["₹50K and ₹3,00,000 L", "50 thousand rupees and 300000 lakh rupees"],
    ["$3bn and $20 and $5 million", "3 billion dollars and 20 dollars and 5 million dollars"],
    ["we hit 18 LPA", "we hit 18 lakhs per annum"],
    // capitals spelled out, kept, or read from the table
    ["REST APIs are fine, OK? NASA agrees.", "R E S T A P Is are fine, OK? NASA agrees."],
    ["URLs and AM and PM and JSON and SQL", "U R Ls and AM and PM and jason and sequel"],
    ["Hello World and S3 and Kafka", "Hello World and S3 and Kafka"],
    // terms and abbreviations
    ["C++, C#, .NET and ASP.NET", "C plus plus, C sharp, dot net and A S P dot net"],
    ["Node.js vs. Vue.js, e.g. CI/CD etc.", "node J S versus view J S, for example C I C D et cetera"],
    ["B2B SaaS with OAuth on iOS", "B to B sass with oh auth on eye O S"],
    // line breaks, lists, headings, links, marks
    ["First line\nsecond line", "First line. second line"],
    ["Two things:\n- one\n- two", "Two things: one. two"],
    ["## Plan\n1. Cache **hot** keys\n2) Shard", "Plan. Cache hot keys. Shard"],
    ["See [the docs](https://example.com/a) or https://x.dev/b", "See the docs or the link"],
    ["Use `redis` and *really* ~~not~~ __this__", "Use redis and really not this"],
    ["\nStarts with a break", "Starts with a break"],
    // dashes
    ["Scale out — then cache", "Scale out, then cache"],
    ["Fast - and cheap -", "Fast, and cheap,"],
    ["well—mostly", "well, mostly"],
    ["Tom & Jerry", "Tom and Jerry"],
  ])("%j → %j", (input, spoken) => {
    expect(speechText(input)).toBe(spoken);
  });
});
