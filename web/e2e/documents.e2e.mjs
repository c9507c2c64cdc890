// The documents screen in Chromium under the program's policy, with the fake shell (signed in through
// its stored token) and the stand-in backend's demo account.
import { assert, screenshot } from "./harness.mjs";
import { LOOKS, assertNoSidewaysOverflow as overflowIn, withSignedInPage } from "./signed-in.mjs";

const DAY = 24 * 3600_000;

// More of what a real library holds: one still being read, one the backend could not read.
function moreDocuments(backend) {
  const at = (days) => new Date(Date.now() - days * DAY).toISOString();
  backend.state.data.documents.push(
    { id: "d-notes", title: "Acme interview notes", kind: "notes", filename: null, size_bytes: 3120, created_at: at(1), status: "processing", text: "Notes.", editable: true },
    {
      id: "d-scan",
      title: "Portfolio case study with a rather long title that has to fit",
      kind: "other",
      filename: "portfolio-case-study-final-v3.pdf",
      size_bytes: 2_621_440,
      created_at: at(12),
      status: "failed",
      text: "",
      editable: false,
    },
  );
}

function withDocuments(fn, { empty = false, ...options } = {}) {
  return withSignedInPage(
    async (ctx) => {
      await ctx.page.keyboard.press("Control+2");
      await ctx.page.getByText(/^Your documents · \d+$/).waitFor({ timeout: 5000 });
      await fn(ctx);
    },
    { ...options, scenario: empty ? "empty" : "demo", prepare: empty ? undefined : moreDocuments },
  );
}

const assertNoSidewaysOverflow = (page, where) => overflowIn(page, ".documents-scroll, .documents-card, .documents-list", where);

const titles = (page) => page.locator(".documents-row-title").allTextContents();

export const tests = {
  async "the library, the edit sheet and the empty screen, light and dark, expanded and compact"() {
    for (const { theme, size, viewport } of LOOKS) {
      await withDocuments(
        async ({ page }) => {
          await page.waitForTimeout(600);
          await assertNoSidewaysOverflow(page, `${theme} ${size}`);
          await screenshot(page, `documents-${theme}-${size}`);
          await page.locator(".documents-library").scrollIntoViewIfNeeded();
          await page.waitForTimeout(250);
          await screenshot(page, `documents-${theme}-${size}-list`);
          await page.getByRole("button", { name: "Edit Job description" }).click();
          await page.getByRole("dialog", { name: "Edit document" }).getByRole("textbox", { name: "Content" }).waitFor({ timeout: 5000 });
          await page.waitForTimeout(600);
          await assertNoSidewaysOverflow(page, `sheet ${theme} ${size}`);
          await screenshot(page, `documents-${theme}-${size}-edit`);
          await page.keyboard.press("Escape");
          await page.getByRole("dialog").waitFor({ state: "detached", timeout: 5000 });
        },
        { theme, viewport },
      );
    }
    await withDocuments(
      async ({ page }) => {
        await page.getByText("No documents yet").waitFor({ timeout: 5000 });
        await page.waitForTimeout(600);
        await screenshot(page, "documents-light-expanded-empty");
      },
      { empty: true },
    );
  },

  async "a document opened again while its save runs: its skeleton, then what was saved, light and dark, expanded and compact"() {
    for (const { theme, size, viewport } of LOOKS) {
      await withDocuments(
        async ({ page, backend }) => {
          backend.fault({ method: "PATCH", path: "/v1/documents/d-job", delayMs: 6000 });
          const sheet = page.getByRole("dialog", { name: "Edit document" });
          await page.getByRole("button", { name: "Edit Job description" }).click();
          await sheet.getByRole("textbox", { name: "Title" }).fill("Acme job post");
          await sheet.getByRole("button", { name: "Save changes" }).click();
          await sheet.getByRole("button", { name: "Cancel" }).click();
          await page.getByRole("dialog").waitFor({ state: "detached", timeout: 5000 });
          await page.getByRole("button", { name: "Edit Job description" }).click();
          await sheet.locator(".velto-skeleton", { hasText: "Opening the document" }).waitFor({ timeout: 5000 });
          await page.waitForTimeout(500);
          assert((await sheet.getByRole("button", { name: "Save changes" }).count()) === 0, `${theme} ${size}: Save changes offered before the save landed`);
          await screenshot(page, `documents-${theme}-${size}-edit-reopened-saving`);
          await page.getByText("Acme job post", { exact: true }).first().waitFor({ timeout: 15_000 });
          const title = sheet.getByRole("textbox", { name: "Title" });
          await title.waitFor({ timeout: 5000 });
          assert((await title.inputValue()) === "Acme job post", `${theme} ${size}: the reopened sheet shows ${await title.inputValue()}`);
          await page.waitForTimeout(600);
          await screenshot(page, `documents-${theme}-${size}-edit-reopened-saved`);
        },
        { theme, viewport },
      );
    }
  },

  async "a chosen file and a dropped file upload; the drop takes only the first file; the limit holds"() {
    await withDocuments(
      async ({ page, backend }) => {
        await page.getByRole("radio", { name: "Notes" }).first().click();
        await page.setInputFiles(".velto-dropzone-input", { name: "prep.md", mimeType: "text/markdown", buffer: Buffer.from("# Prep\nAsk about on-call.") });
        await page.getByText("Added prep.md").waitFor({ timeout: 5000 });
        assert((await titles(page))[0] === "prep", `first row: ${(await titles(page))[0]}`);

        // Two files dropped at once: the first is taken, as the zone says.
        await page.evaluate(() => {
          const data = new DataTransfer();
          data.items.add(new File(["Acme job post text"], "acme-job.txt", { type: "text/plain" }));
          data.items.add(new File(["other"], "second.txt", { type: "text/plain" }));
          window.__drag = data;
          const zone = document.querySelector(".velto-dropzone");
          for (const type of ["dragenter", "dragover"]) zone.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data }));
        });
        await page.locator(".velto-dropzone").getByText("Drop it here").waitFor({ timeout: 2000 });
        await page.evaluate(() =>
          document.querySelector(".velto-dropzone").dispatchEvent(new DragEvent("drop", { bubbles: true, cancelable: true, dataTransfer: window.__drag })),
        );
        await page.getByText("Added acme-job.txt").waitFor({ timeout: 5000 });
        const uploads = backend.requests().filter((r) => r.method === "POST" && r.path === "/v1/documents");
        assert(uploads.length === 2, `uploads: ${uploads.length}`);
        assert(uploads[1].form.find((f) => f.name === "file").filename === "acme-job.txt", "the dropped file");

        await page.setInputFiles(".velto-dropzone-input", { name: "big.pdf", mimeType: "application/pdf", buffer: Buffer.alloc(10_485_761) });
        await page.getByText("That file is over 10 MB.").waitFor({ timeout: 5000 });
        assert(backend.requests().filter((r) => r.method === "POST" && r.path === "/v1/documents").length === 2, "the big file was sent");
        await screenshot(page, "documents-light-expanded-refused");
      },
      { expected: [] },
    );
  },

  async "paste, filter, search, edit and delete"() {
    await withDocuments(async ({ page }) => {
      await page.getByLabel("Content").first().fill("Globex is hiring an application security lead to own threat modelling.");
      await page.getByLabel("Title").first().fill("Globex job post");
      await page.getByRole("button", { name: "Save", exact: true }).click();
      await page.getByText("Saved to Documents").waitFor({ timeout: 5000 });
      assert((await titles(page))[0] === "Globex job post", "pasted document on top");

      const show = page.getByRole("radiogroup", { name: "Show" });
      await show.getByRole("radio", { name: "Job description 2" }).click();
      assert(JSON.stringify(await titles(page)) === JSON.stringify(["Globex job post", "Job description"]), `filtered: ${await titles(page)}`);
      await page.getByRole("searchbox", { name: "Search documents" }).fill("GLOBEX");
      assert(JSON.stringify(await titles(page)) === JSON.stringify(["Globex job post"]), `searched: ${await titles(page)}`);
      await page.getByRole("searchbox", { name: "Search documents" }).fill("");

      await page.getByRole("button", { name: "Edit Globex job post" }).click();
      const sheet = page.getByRole("dialog", { name: "Edit document" });
      await sheet.getByLabel("Title").fill("Globex — AppSec lead");
      await sheet.getByRole("button", { name: "Save changes" }).click();
      await sheet.waitFor({ state: "detached", timeout: 5000 });
      assert((await titles(page))[0] === "Globex — AppSec lead", `renamed: ${(await titles(page))[0]}`);

      page.once("dialog", () => {});
      await page.getByRole("button", { name: "Delete Globex — AppSec lead" }).click();
      await page.getByRole("alertdialog", { name: "Delete “Globex — AppSec lead”?" }).getByRole("button", { name: "Delete" }).click();
      await page.waitForFunction(() => ![...document.querySelectorAll(".documents-row-title")].some((e) => e.textContent.startsWith("Globex")));
      assert(JSON.stringify(await titles(page)) === JSON.stringify(["Job description"]), `after delete: ${await titles(page)}`);
    });
  },
};
