// The history screen in Chromium under the program's policy, with the fake shell and the stand-in
// backend: list → detail → export → delete → resume, the report's progress, the review and its actions,
// the debrief retry, the follow-up, the empty history, and screenshots.
import { sessionDetails } from "../../test/fake-backend/history.mjs";
import { assert, screenshot } from "./harness.mjs";
import { COMPACT, EXPANDED, withSignedInPage } from "./signed-in.mjs";

// Runs fn({ page, backend }) on the history screen of a signed-in page; options as withSignedInPage's.
function withHistory(fn, options) {
  return withSignedInPage(async ({ page, backend }) => {
    await page.getByRole("navigation", { name: "Velto" }).getByRole("button", { name: "History" }).click();
    await page.waitForSelector('.app-frame[data-route="history"]');
    await fn({ page, backend });
  }, options);
}

const rows = (page) => page.locator(".history-row");
const fake = (page, script, arg) => page.evaluate(script, arg);
const calls = (page, cmd) => fake(page, (c) => window.__VELTO_FAKE__.callsOf(c), cmd);

async function settle(page) {
  await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== "running"), null, { timeout: 5000 });
}

const liveSession = {
  id: "s-live",
  title: "Meeting · Platform sync",
  type: "meeting",
  status: "live",
  role: null,
  company: "Initech",
  language: "en",
  answer_language: null,
  started_at: new Date(Date.now() - 600_000).toISOString(),
  created_at: new Date(Date.now() - 700_000).toISOString(),
  duration_seconds: null,
  question_count: 0,
  video: false,
};

export const tests = {
  async "list → detail → export → delete → resume"() {
    await withHistory(
      async ({ page, backend }) => {
        await page.getByText("4 sessions · average review 3.8/5. Transcripts, answers and reviews.").waitFor();
        assert((await rows(page).count()) === 4, "rows");
        await page.getByRole("button", { name: /Interview · Senior Security Engineer/ }).click();
        await page.getByRole("heading", { name: "Interview · Senior Security Engineer" }).waitFor();

        const [download] = await Promise.all([page.waitForEvent("download"), page.getByRole("button", { name: "Export Markdown" }).click()]);
        assert(download.suggestedFilename() === "Interview_Senior_Security_Engineer.md", `download name ${download.suggestedFilename()}`);
        const { readFile } = await import("node:fs/promises");
        const text = await readFile(await download.path(), "utf8");
        assert(text.startsWith("# Interview · Senior Security Engineer\n") && text.includes("## Transcript"), `export: ${text.slice(0, 80)}`);

        await page.getByRole("button", { name: "Delete", exact: true }).click();
        const dialog = page.getByRole("alertdialog");
        await dialog.getByText("Its transcript, questions, answers and review are deleted. This can’t be undone.").waitFor();
        await dialog.getByRole("button", { name: "Delete" }).click();
        await page.getByText("3 sessions · average review 3.4/5. Transcripts, answers and reviews.").waitFor();
        assert(!backend.state.data.sessions.some((s) => s.id === "s-demo-1"), "the session was not deleted");

        await page.locator(".history-row", { hasText: "Meeting · Platform sync" }).getByText("Unfinished").waitFor();
        await page.getByRole("button", { name: "Rejoin" }).click();
        await page.waitForSelector('.app-frame[data-route="live"]');
        assert((await calls(page, "list_audio_apps")).length === 1, "the running applications were not read");
      },
      { prepare: (b) => b.state.data.sessions.unshift({ ...liveSession }) },
    );
  },

  async "the review: Generate review, Save as my answer, the debrief's retry after a failure, the follow-up and its mail link"() {
    await withHistory(async ({ page, backend }) => {
      await page.getByRole("button", { name: /Meeting · Weekly sync/ }).click();
      await page.getByRole("button", { name: "Generate review" }).click();
      await page.getByText("1 of 2 questions answered and scored").waitFor();

      await page.getByRole("button", { name: "Save as my answer" }).first().click();
      await page.getByRole("button", { name: "Save answer" }).click();
      await page.getByText("Saved to your answers").waitFor();
      const saved = backend.state.data.savedAnswers.at(-1);
      assert(saved.session_id === "s-demo-3" && saved.question === "Can we ship the login change before that?", JSON.stringify(saved));

      const debrief = page.getByRole("region", { name: "Question debrief" });
      await debrief.waitFor();
      await debrief.getByLabel("Retry this question").fill("It ships first: the login change never touches the affected service.");
      backend.fault({ method: "POST", path: "^/v1/sessions/s-demo-3/debrief/", status: 503, body: { detail: "The scorer is busy." } });
      await debrief.getByRole("button", { name: "Score my retry" }).click();
      await debrief.getByText("The scorer is busy.").waitFor();
      await debrief.getByRole("button", { name: "Score my retry" }).click();
      await debrief.getByText("Latest retry: 5/5 · +1 from the original").waitFor();
      await debrief.getByRole("button", { name: /Q1 · 5\/5/ }).waitFor();

      const follow = page.getByRole("region", { name: "Follow up" });
      await follow.getByRole("button", { name: "Write my follow-up" }).click();
      await follow.getByText("Thank you — security engineer interview").waitFor();
      await follow.getByRole("button", { name: "Rewrite" }).click();
      await follow.getByText("Following up on today's interview").waitFor();
      const posts = backend.requests().filter((r) => r.path === "/v1/sessions/s-demo-3/follow-up").map((r) => r.query);
      assert(posts.join() === ",?refresh=true", `follow-up requests ${JSON.stringify(posts)}`);
      await follow.getByRole("button", { name: "Open in email app" }).click();
      const [opened] = await calls(page, "plugin:opener|open_url");
      const mail = new URL(opened.url);
      assert(mail.protocol === "mailto:" && mail.searchParams.get("subject") === "Following up on today's interview", opened.url);
      assert(mail.searchParams.get("body").startsWith("Hello,\n\nThanks again"), opened.url);
      assert(!opened.url.includes(" ") && !opened.url.includes("\n"), `not encoded: ${opened.url}`);
    }, { expected: [/status of 503/] });
  },

  async "a report being written reloads in place: the tab and the search stay, no skeleton"() {
    await withHistory(
      async ({ page, backend }) => {
        await page.getByRole("button", { name: /Meeting · Weekly sync/ }).click();
        await page.getByText("The report couldn't be generated. Your transcript is saved.").waitFor();
        await page.getByRole("tab", { name: "Transcript (4)" }).click();
        await page.getByRole("searchbox", { name: "Search transcript…" }).fill("login");
        await page.getByRole("button", { name: "Try again" }).click();
        await page.getByText("Generating the report… this page updates on its own.").waitFor();
        // Watch for the skeleton while the page reloads by itself.
        await page.evaluate(() => {
          window.__skeletons = 0;
          new MutationObserver(() => (window.__skeletons += document.querySelectorAll(".velto-skeleton").length)).observe(document.body, {
            subtree: true,
            childList: true,
          });
        });
        await page.getByText("Generating the report…").waitFor({ state: "detached", timeout: 15_000 });
        const gets = backend.requests().filter((r) => r.method === "GET" && r.path === "/v1/sessions/s-demo-3").length;
        assert(gets >= 3, `reloads: ${gets}`);
        assert((await page.getByRole("tab", { name: "Transcript (4)" }).getAttribute("aria-selected")) === "true", "the tab changed");
        assert((await page.getByRole("searchbox").inputValue()) === "login", "the search was lost");
        assert((await page.locator(".history-transcript mark").count()) === 1, "the matches are not marked");
        assert((await page.evaluate(() => window.__skeletons)) === 0, "a skeleton showed during the reloads");
      },
      {
        prepare: (b) => {
          b.state.data.reportDelayMs = 5000;
          sessionDetails(b.state)["s-demo-3"].report_status = "failed";
        },
      },
    );
  },

  async "an empty history shows the empty state, which starts a session"() {
    await withHistory(
      async ({ page }) => {
        await page.getByText("No sessions yet").waitFor();
        await screenshot(page, "history-empty");
        await page.getByRole("button", { name: "Start a session" }).click();
        await page.waitForSelector('.app-frame[data-route="setup"]');
      },
      { scenario: "empty" },
    );
  },

  async "screenshots: the list and a long session's review, compact and expanded, light and dark"() {
    for (const theme of ["light", "dark"]) {
      for (const [name, view] of [
        ["expanded", EXPANDED],
        ["compact", COMPACT],
      ]) {
        await withHistory(
          async ({ page }) => {
            await rows(page).first().waitFor();
            await settle(page);
            await screenshot(page, `history-list-${name}-${theme}`);
            await page.getByRole("button", { name: /Interview · Senior Security Engineer/ }).click();
            await page.getByText("5 of 6 questions answered and scored").waitFor();
            await page.locator(".velto-score-text", { hasText: "4.1" }).waitFor();
            await page.getByText("Question timeline").waitFor();
            await settle(page);
            await screenshot(page, `history-detail-${name}-${theme}`);
            await page.locator("#review-item-3").scrollIntoViewIfNeeded();
            await screenshot(page, `history-items-${name}-${theme}`);
            await page.getByText("How you sounded").scrollIntoViewIfNeeded();
            await screenshot(page, `history-delivery-${name}-${theme}`);
            await page.locator(".debrief").scrollIntoViewIfNeeded();
            await screenshot(page, `history-debrief-${name}-${theme}`);
            await page.getByRole("tab", { name: /Transcript/ }).click();
            await screenshot(page, `history-transcript-${name}-${theme}`);
            await page.getByRole("tab", { name: /Questions & answers/ }).click();
            await screenshot(page, `history-questions-${name}-${theme}`);
          },
          { viewport: view, theme },
        );
      }
    }
  },
};
