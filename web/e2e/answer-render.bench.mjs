// Prints how long each chunk of a streamed 2,000-word answer takes to render in Chromium (the page
// web/e2e/gallery/bench-answer.tsx): median, 95th percentile and worst, against one frame (16 ms).
import { launchBrowser } from "./harness.mjs";
import { startGalleryServer } from "./gallery/serve.mjs";

const server = await startGalleryServer();
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 920, height: 680 } });
  await page.goto(`${server.url}/bench-answer.html`, { waitUntil: "load" });
  await page.waitForFunction(() => window.__bench, null, { timeout: 60_000 });
  const { times, words, tokens } = await page.evaluate(() => window.__bench);
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const f = (n) => n.toFixed(2);
  console.log(
    `answer render: ${words} words, ${tokens} tokens in ${times.length} chunks of 50: ` +
      `median ${f(at(0.5))} ms, p95 ${f(at(0.95))} ms, worst ${f(sorted[sorted.length - 1])} ms per chunk (target < 16 ms each)`,
  );
} finally {
  await browser.close();
  await server.stop();
}
