import { describe, expect, it } from "vitest";
import { readFileSync } from "node:fs";

describe("pages", () => {
  it.each([
    ["index.html", "Velto"],
    ["overlay.html", "Velto — select area"],
  ])("%s mounts into #root with its title", (file, title) => {
    const html = readFileSync(`${process.cwd()}/${file}`, "utf8");
    expect(html).toContain(`<title>${title}</title>`);
    expect(html).toContain('<div id="root"></div>');
    expect(html).not.toMatch(/<script>(?!<\/script>)/); // no inline scripts: the policy has no digests for them
  });
});
