// The live screen's side panel, tools and end in Chromium under the program's policy: the transcript's
// follow rule with real layout, the teleprompter on a fake clock, chat against the stand-in's socket,
// the phone companion's QR code decoded back to its link, the defense card's size limit and its capture,
// the end view of a session ended elsewhere, and screenshots.
import jsQR from "jsqr";
import { CODE_ANSWER, DESIGN_ANSWER } from "../../test/fake-backend/live-demo.mjs";
import { makeEnvelope } from "../../test/fake-backend/live.mjs";
import { assert, launchBrowser, screenshot } from "./harness.mjs";
import { startGalleryServer } from "./gallery/serve.mjs";
import { COMPACT, EXPANDED, answerSteps, checkLayout, question, started, withLive } from "./live.e2e.mjs";

const say = (id, speaker, text, startMs, final = true) => ({
  send: final ? "transcript.final" : "transcript.partial",
  data: { turn_id: id, speaker, text, ...(final ? { start_ms: startMs, end_ms: startMs + 1500 } : {}) },
});
const conversation = [
  say("t1", "interviewer", "Thanks for joining. Let's start with a design question.", 2000),
  say("t2", "candidate", "Sure, happy to.", 6000),
  say("t3", "interviewer", DESIGN_ANSWER.question, 9000),
  say("t4", "candidate", "I'd keep a token bucket for every API key, with the shared counter in Redis.", 30000),
  say("t5", "interviewer", "Good. What happens when Redis is down?", 131000),
];
const chatReply = (id, text) => [
  { send: "answer.started", data: { answer_id: id, question_id: "", source: "chat" } },
  { send: "answer.completed", data: { answer_id: id, answer: { ...DESIGN_ANSWER, direct_answer: text, talking_points: ["Lead with the trade-off.", "Name the numbers."] } } },
];

// Headless Chromium has no voices: a synthesiser with two that speaks forever, until cancelled
// (`window.__speaking` tells which).
function fakeVoices() {
  const voices = [
    { name: "Kal", lang: "en-US", voiceURI: "kal", localService: true, default: true },
    { name: "Slt", lang: "en-US", voiceURI: "slt", localService: true, default: false },
  ];
  window.SpeechSynthesisUtterance = class {
    constructor(text) {
      this.text = text;
    }
  };
  Object.defineProperty(window, "speechSynthesis", {
    value: {
      getVoices: () => voices,
      speak: () => void (window.__speaking = true),
      cancel: () => void (window.__speaking = false),
      pause() {},
      resume() {},
      addEventListener() {},
      removeEventListener() {},
    },
  });
}

async function galleryPage(browser, url, reducedMotion) {
  const page = await browser.newPage({ viewport: { width: 900, height: 480 }, reducedMotion });
  await page.goto(`${url}/panels.html`, { waitUntil: "load" });
  await page.locator(".transcript-line").first().waitFor();
  return page;
}

const listMetrics = (page) =>
  page.evaluate(() => {
    const el = document.querySelector(".transcript-list");
    return { top: el.scrollTop, distance: el.scrollHeight - el.clientHeight - el.scrollTop };
  });
const jump = (page) => page.locator(".follow-jump");

export const tests = {
  async "transcript: follows new lines, unsticks on a scroll up and counts new lines, sticks again near the bottom; Jump to latest"() {
    const page0 = await startGalleryServer();
    const browser = await launchBrowser();
    try {
      for (const reduced of [true, false]) {
        const page = await galleryPage(browser, page0.url, reduced ? "reduce" : "no-preference");
        const atBottom = () => page.waitForFunction(() => {
          const el = document.querySelector(".transcript-list");
          return el.scrollHeight - el.clientHeight - el.scrollTop < 1;
        }, null, { timeout: 2000 });
        await atBottom();
        await page.evaluate(() => window.__transcript.add(4));
        await atBottom();
        // A line still being heard grows: the view stays with it.
        for (const w of ["So", "when the shared counter", "is unreachable we fail open for a short while and", "raise an alert"]) {
          await page.evaluate((x) => window.__transcript.grow(x), w);
          await atBottom();
        }

        // The user scrolls up 200 px.
        const box = await page.locator(".transcript-list").boundingBox();
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
        await page.mouse.wheel(0, -200);
        await page.waitForFunction(() => document.querySelector(".follow-jump")?.getAttribute("aria-label") === "Jump to latest");
        const before = await listMetrics(page);
        assert(before.distance > 150, `scrolled up by ${before.distance} px`);
        await page.evaluate(() => window.__transcript.add(3));
        await page.waitForFunction(() => document.querySelector(".follow-jump")?.getAttribute("aria-label") === "Jump to latest, 3 new lines");
        assert((await jump(page).textContent()).includes("3 new"), "no '3 new' badge");
        assert(Math.abs((await listMetrics(page)).top - before.top) < 1, "the view moved while the user read");

        // Back within 48 px of the bottom: following again.
        await page.evaluate(() => {
          const el = document.querySelector(".transcript-list");
          el.scrollTop = el.scrollHeight - el.clientHeight - 30;
        });
        await jump(page).waitFor({ state: "detached" });
        await page.evaluate(() => window.__transcript.add(1));
        await atBottom();

        // Jump to latest: at once under reduced motion, smoothly within 920 ms otherwise.
        await page.mouse.wheel(0, -400);
        await jump(page).waitFor();
        await jump(page).click();
        if (reduced) {
          const m = await listMetrics(page);
          assert(m.distance < 1, `reduced motion: ${m.distance} px from the bottom right after Jump`);
        } else {
          await page.waitForTimeout(950);
          const m = await listMetrics(page);
          assert(m.distance < 1, `full motion: ${m.distance} px from the bottom 950 ms after Jump`);
        }
        assert((await jump(page).count()) === 0, "Jump to latest still shown");
        await page.close();
      }
    } finally {
      await browser.close();
      await page0.stop();
    }
  },

  async "teleprompter: scrolls speed × time keeping fractions; a wheel stops it; a new answer starts at the top; none under reduced motion"() {
    const page0 = await startGalleryServer();
    const browser = await launchBrowser();
    try {
      const page = await browser.newPage({ viewport: { width: 900, height: 480 }, reducedMotion: "no-preference" });
      await page.clock.install({ time: new Date("2026-01-05T09:00:00Z") });
      await page.goto(`${page0.url}/panels.html`, { waitUntil: "load" });
      // Time moves only when the test says.
      await page.clock.pauseAt(new Date("2026-01-05T09:00:30Z"));
      const top = () => page.evaluate(() => document.querySelector(".reading-view").scrollTop);
      const setSpeed = (v) =>
        page.evaluate((value) => {
          const s = document.querySelector('input[aria-label="Auto-scroll speed"]');
          s.value = String(value);
          s.dispatchEvent(new Event("input", { bubbles: true }));
        }, v);
      await page.getByRole("button", { name: "Auto-scroll" }).click();
      await page.clock.runFor(2000);
      const at20 = await top();
      assert(at20 >= 38 && at20 <= 40, `20 px/s for 2 s scrolled ${at20} px`);
      // At 5 px/s a frame moves a twelfth of a pixel: only kept fractions ever add up.
      await setSpeed(5);
      await page.clock.runFor(2000);
      const at5 = (await top()) - at20;
      assert(at5 >= 9 && at5 <= 10, `5 px/s for 2 s scrolled ${at5} px`);
      const box = await page.locator(".reading-view").boundingBox();
      await page.mouse.move(box.x + 20, box.y + 20);
      await page.mouse.wheel(0, 10);
      await page.getByRole("button", { name: "Auto-scroll" }).waitFor();
      // The wheel's own scroll settles first.
      await page.waitForTimeout(400);
      const stopped = await top();
      await page.clock.runFor(1000);
      assert((await top()) === stopped, "still scrolling after the wheel");
      await page.keyboard.press("j");
      await page.evaluate(() => window.__reading.next());
      await page.clock.runFor(50);
      assert((await top()) === 0, "a new answer did not start at the top");
      const current = await page.locator(".reading-line.is-current").textContent();
      assert(current.startsWith("Paragraph 1 "), `current line after a new answer: ${current}`);
      await page.close();

      const still = await browser.newPage({ viewport: { width: 900, height: 480 }, reducedMotion: "reduce" });
      await still.goto(`${page0.url}/panels.html`, { waitUntil: "load" });
      assert(await still.getByRole("button", { name: "Auto-scroll" }).isDisabled(), "auto-scroll offered under reduced motion");
      await still.close();
    } finally {
      await browser.close();
      await page0.stop();
    }
  },

  async "chat: a message goes out, the reply shows; a dropped connection offers Send again, which sends the same text"() {
    const first = [...started, { waitFor: "chat.message" }, { wait: 100 }, ...chatReply("c1", "Say it in one line: a token bucket per key."), { wait: 60_000 }];
    const second = [...started, { waitFor: "chat.message", timeoutMs: 10_000 }, ...chatReply("c2", "For example: 100 requests a minute per key."), { wait: 60_000 }];
    await withLive([first, second], async ({ page, conn, live }) => {
      await page.getByRole("tab", { name: "Chat" }).click();
      const input = page.locator("#velto-chat-input");
      await input.fill("  Make it shorter  ");
      await input.press("Enter");
      const chat = page.getByRole("list", { name: "Chat" });
      await chat.getByText("Say it in one line: a token bucket per key.").waitFor();
      const sent = conn(0).texts.filter((m) => m.type === "chat.message").map((m) => m.data);
      assert(JSON.stringify(sent) === JSON.stringify([{ text: "Make it shorter" }]), `chat.message: ${JSON.stringify(sent)}`);
      await page.getByRole("button", { name: "Give an example" }).click();
      // The connection drops after the message went out and before any reply.
      const deadline = Date.now() + 5000;
      while (conn(0).texts.filter((m) => m.type === "chat.message").length < 2 && Date.now() < deadline) await page.waitForTimeout(20);
      for (const ws of live.sockets) ws.terminate();
      await page.getByText("The connection dropped before Velto replied.").waitFor({ timeout: 10_000 });
      await page.waitForFunction(() => document.querySelector(".live-pill-label")?.textContent === "Listening", null, { timeout: 10_000 });
      await page.getByRole("button", { name: "Send again" }).click();
      await chat.getByText("For example: 100 requests a minute per key.").waitFor({ timeout: 10_000 });
      const resent = conn(1).texts.filter((m) => m.type === "chat.message").map((m) => m.data.text);
      assert(JSON.stringify(resent) === JSON.stringify(["Give an example"]), `resent: ${JSON.stringify(resent)}`);
    }, { view: EXPANDED, mode: "expanded" });
  },

  async "phone companion: one link however often it opens, the QR code reads back as the link, a refused clipboard says so, Stop sharing ends it"() {
    await withLive([[...started, { wait: 60_000 }]], async ({ page, backend, id }) => {
      const companion = page.getByRole("button", { name: "Phone companion" });
      await companion.click();
      const qr = page.getByRole("img", { name: "QR code for the phone link" });
      await qr.waitFor();
      await page.getByRole("button", { name: "Close" }).click();
      await companion.click();
      await qr.waitFor();
      const posts = backend.requests().filter((r) => r.method === "POST" && r.path === `/v1/sessions/${id}/companion`);
      assert(posts.length === 1, `${posts.length} companion links created`);
      const code = backend.state.data.sessions.find((s) => s.id === id).companion_code;
      const link = `http://127.0.0.1:5173/companion#${code}`;

      const size = 352;
      const pixels = await page.evaluate(async (px) => {
        const svg = document.querySelector("svg.companion-qr");
        const url = URL.createObjectURL(new Blob([new XMLSerializer().serializeToString(svg)], { type: "image/svg+xml" }));
        const img = new Image();
        img.src = url;
        await img.decode();
        const canvas = document.createElement("canvas");
        canvas.width = canvas.height = px;
        const g = canvas.getContext("2d");
        g.drawImage(img, 0, 0, px, px);
        URL.revokeObjectURL(url);
        return Array.from(g.getImageData(0, 0, px, px).data);
      }, size);
      const decoded = jsQR(new Uint8ClampedArray(pixels), size, size);
      assert(decoded?.data === link, `the QR code reads ${decoded?.data}, the link is ${link}`);

      await page.getByRole("button", { name: "Copy link" }).click();
      await page.getByText("Couldn't copy the link: the browser blocked the clipboard. Scan the QR code instead.").waitFor();
      await page.getByRole("button", { name: "Stop sharing" }).click();
      await page.getByRole("dialog", { name: "Follow on your phone" }).waitFor({ state: "detached" });
      assert(backend.requests().some((r) => r.method === "DELETE" && r.path === `/v1/sessions/${id}/companion`), "no DELETE of the link");
    }, { view: EXPANDED, mode: "expanded", permissions: ["clipboard-read"] });
  },

  async "defense card: a 6 MB file is refused without a request; a whole-screen picture over 5 MB is scaled down and sent as architecture.png"() {
    await withLive([[...started, { wait: 60_000 }]], async ({ page, backend, id }) => {
      await page.getByText("Critique architecture / diagram").click();
      await page.locator(".velto-dropzone-input").setInputFiles({ name: "big.png", mimeType: "image/png", buffer: Buffer.alloc(6 * 1024 * 1024, 1) });
      await page.getByRole("button", { name: "Build Defense Card" }).click();
      await page.getByRole("alert").filter({ hasText: "Upload a file smaller than 5 MB." }).waitFor();
      const defense = () => backend.requests().filter((r) => r.path.startsWith(`/v1/sessions/${id}/defense`));
      assert(defense().length === 0, `requests: ${defense().map((r) => r.path)}`);

      // A noisy 1920 × 1080 screen does not compress: its PNG is over the limit.
      const original = await page.evaluate(async () => {
        const c = document.createElement("canvas");
        c.width = 1920;
        c.height = 1080;
        const g = c.getContext("2d");
        const img = g.createImageData(1920, 1080);
        for (let i = 0; i < img.data.length; i += 65536) crypto.getRandomValues(img.data.subarray(i, i + 65536));
        for (let i = 3; i < img.data.length; i += 4) img.data[i] = 255;
        g.putImageData(img, 0, 0);
        const url = c.toDataURL("image/png");
        const base64 = url.slice(url.indexOf(",") + 1);
        window.__VELTO_FAKE__.answer("capture_screen", { pngBase64: base64, width: 1920, height: 1080 });
        return Math.floor((base64.length * 3) / 4);
      });
      assert(original > 5_242_880, `the test picture is only ${original} bytes`);
      await page.getByRole("button", { name: "Capture diagram" }).click();
      await page.getByRole("region", { name: "Architecture Defense Card" }).waitFor({ timeout: 20_000 });
      const sent = defense().at(-1);
      const file = sent.form?.find((f) => f.name === "file");
      assert(sent.path.endsWith("/defense-file") && file?.filename === "architecture.png", `sent: ${JSON.stringify(sent.form)}`);
      assert(file.size <= 5_242_880 && file.size > 1_000_000, `scaled picture of ${file.size} bytes`);
      const order = await page.evaluate(() => window.__VELTO_FAKE__.calls.map((c) => c.cmd).filter((c) => /window\|(hide|show)|capture_screen/.test(c)));
      assert(JSON.stringify(order) === JSON.stringify(["plugin:window|hide", "capture_screen", "plugin:window|show"]), `order: ${order}`);
    }, { view: EXPANDED, mode: "expanded" });
  },

  async "the server's end stops a reading: the end view, plain and out of minutes, compact and expanded, light and dark"() {
    const script = [...started, question("q1", "Can you write a function that merges overlapping intervals?", "coding"), ...answerSteps("a1", "q1", CODE_ANSWER, { steps: 1, stepMs: 20 }), { wait: 60_000 }];
    const ends = {
      ended: { title: "This session has ended", messages: [["session.ended", { state: "ended" }]] },
      minutes: {
        title: "You're out of interview minutes",
        messages: [
          ["usage.status", { minutes_remaining: 0, limit_reached: true }],
          ["session.ended", { state: "ended" }],
        ],
      },
    };
    const speaking = (page) => page.evaluate(() => window.__speaking === true);
    for (const theme of ["light", "dark"]) {
      for (const [size, view] of [["compact", COMPACT], ["expanded", EXPANDED]]) {
        for (const [kind, end] of Object.entries(ends)) {
          await withLive([script], async ({ page, live }) => {
            await page.locator(".answer-card:not(.is-streaming) .answer-lead").waitFor();
            await page.getByRole("button", { name: "Read aloud" }).click();
            await page.locator(".read-aloud-bar").waitFor();
            assert(await speaking(page), "the reading did not start");
            for (const ws of live.sockets) for (const [type, data] of end.messages) ws.send(makeEnvelope(type, data));
            await page.getByRole("heading", { name: end.title }).waitFor({ timeout: 5000 });
            assert(!(await speaking(page)), `the reading went on behind the end view (${kind}, ${size})`);
            await page.waitForTimeout(200);
            await screenshot(page, `live2-end-${kind}-${size}-${theme}`);
          }, { view, mode: size, theme, init: fakeVoices });
        }
      }
    }
  },

  async "defense card: a picture captured beside notes over 5,000 characters waits with the limit message, then goes once they fit; light and dark"() {
    for (const theme of ["light", "dark"]) {
      await withLive([[...started, { wait: 60_000 }]], async ({ page, backend, id }) => {
        await page.evaluate(() => {
          const c = document.createElement("canvas");
          c.width = 64;
          c.height = 48;
          const url = c.toDataURL("image/png");
          window.__VELTO_FAKE__.answer("capture_screen", { pngBase64: url.slice(url.indexOf(",") + 1), width: 64, height: 48 });
        });
        await page.getByText("Critique architecture / diagram").click();
        const notes = page.getByLabel("Architecture notes");
        await notes.fill("A gateway in front of three services. ".repeat(160));
        await page.getByRole("button", { name: "Capture diagram" }).click();
        await page.getByRole("alert").filter({ hasText: "5,000 characters" }).waitFor();
        await page.locator(".velto-dropzone").filter({ hasText: "architecture.png" }).waitFor();
        const defense = () => backend.requests().filter((r) => r.path.startsWith(`/v1/sessions/${id}/defense`));
        assert(defense().length === 0, `sent while the notes were too long: ${defense().map((r) => r.path)}`);
        assert(await page.getByRole("button", { name: "Build Defense Card" }).isDisabled(), "Build Defense Card enabled with notes too long");
        await checkLayout(page, EXPANDED);
        await page.locator(".defense").evaluate((el) => el.scrollIntoView({ block: "start" }));
        await page.waitForTimeout(200);
        await screenshot(page, `live2-defense-notes-limit-${theme}`);
        await notes.fill("A gateway in front of three services. ".repeat(100));
        await page.getByRole("button", { name: "Build Defense Card" }).click();
        await page.getByRole("region", { name: "Architecture Defense Card" }).waitFor({ timeout: 10_000 });
        const sent = defense().at(-1);
        const file = sent.form?.find((f) => f.name === "file");
        const sentNotes = sent.form?.find((f) => f.name === "notes");
        assert(sent.path.endsWith("/defense-file") && file?.filename === "architecture.png", `sent: ${JSON.stringify(sent.form)}`);
        assert(sentNotes?.value?.length === 3800, `notes sent: ${sentNotes?.value?.length} characters`);
      }, { view: EXPANDED, mode: "expanded", theme });
    }
  },

  async "a session ended elsewhere shows its end view with View review and Back to home, and no Buy minutes"() {
    await withLive([[...started, { wait: 400 }, { close: 4009, reason: "ended elsewhere" }]], async ({ page }) => {
      await page.getByRole("heading", { name: "This session was ended elsewhere" }).waitFor({ timeout: 5000 });
      const buttons = await page.locator(".live-end-actions button").allTextContents();
      assert(JSON.stringify(buttons) === JSON.stringify(["View review", "Back to home"]), `buttons: ${buttons}`);
      await page.getByRole("button", { name: "Back to home" }).click();
      assert((await page.evaluate(() => window.__liveExits)).join() === "home", "Back to home did not leave");
    });
  },

  async "screenshots: transcript, chat, reading, settings, companion and defense card; compact bar and end view; light and dark"() {
    const script = [
      ...started,
      { send: "usage.status", data: { minutes_remaining: 42, limit_reached: false } },
      ...conversation,
      question("q1", DESIGN_ANSWER.question, "system_design"),
      ...answerSteps("a1", "q1", DESIGN_ANSWER, { steps: 1, stepMs: 20, size: "long" }),
      { waitFor: "chat.message", timeoutMs: 20_000 },
      ...chatReply("c1", "Shorter: a token bucket per key in Redis, 429 with Retry-After when it runs dry."),
      { wait: 60_000 },
    ];
    for (const theme of ["light", "dark"]) {
      await withLive([script], async ({ page, live }) => {
        const shot = async (name) => {
          await page.waitForTimeout(250);
          await checkLayout(page, EXPANDED);
          await screenshot(page, `live2-expanded-${name}-${theme}`);
        };
        await page.locator(".answer-card:not(.is-streaming) .answer-lead").waitFor();
        await page.locator(".transcript-line").nth(4).waitFor();
        await shot("transcript");
        await page.getByRole("tab", { name: "Chat" }).click();
        await page.getByRole("button", { name: "Make it shorter" }).click();
        await page.locator(".chat-reply-text").waitFor();
        await shot("chat");
        await page.getByRole("tab", { name: "Reading" }).click();
        await shot("reading");
        await page.getByRole("button", { name: "What do these do?" }).click();
        await shot("settings-help");
        await page.getByRole("button", { name: "Close help" }).click();
        await page.getByRole("button", { name: "Phone companion" }).click();
        await page.getByRole("img", { name: "QR code for the phone link" }).waitFor();
        await shot("companion");
        await page.keyboard.press("Escape");
        await page.getByText("Critique architecture / diagram").click();
        await page.getByLabel("Architecture notes").fill("An API gateway in front of three stateless services, a Redis counter per key, one Postgres primary.");
        await page.getByRole("button", { name: "Build Defense Card" }).click();
        const card = page.getByRole("region", { name: "Architecture Defense Card" });
        await card.waitFor();
        await card.evaluate((el) => el.scrollIntoView({ block: "start" }));
        await shot("defense");
        for (const ws of live.sockets) ws.close(4009, "ended elsewhere");
        await page.getByRole("heading", { name: "This session was ended elsewhere" }).waitFor({ timeout: 5000 });
        await shot("end");
      }, { view: EXPANDED, mode: "expanded", theme });

      const compactScript = [...started, ...conversation, question("q1", "Can you write a function that merges overlapping intervals?", "coding"), ...answerSteps("a1", "q1", CODE_ANSWER, { steps: 1, stepMs: 20 }), { wait: 1500 }, { close: 4009, reason: "ended elsewhere" }];
      await withLive([compactScript], async ({ page }) => {
        await page.locator(".answer-card:not(.is-streaming) .answer-lead").waitFor();
        await page.getByRole("button", { name: "Read aloud" }).click();
        await page.locator(".read-aloud-bar").waitFor();
        await page.waitForTimeout(200);
        await checkLayout(page, COMPACT);
        await screenshot(page, `live2-compact-bar-${theme}`);
        await page.getByRole("heading", { name: "This session was ended elsewhere" }).waitFor({ timeout: 5000 });
        await page.waitForTimeout(200);
        await screenshot(page, `live2-compact-end-${theme}`);
      }, { view: COMPACT, mode: "compact", theme, init: fakeVoices });
    }
  },
};
