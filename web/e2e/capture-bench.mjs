// The page's cost per capture frame (health tracker, Base64 decode, binary send on an open live socket
// to the stand-in), measured in Chromium under the program's policy. Prints one figure line.
import { startFakeBackend } from "../../test/fake-backend/server.mjs";
import { openLiveLab } from "./capture.e2e.mjs";
import { startGalleryServer } from "./gallery/serve.mjs";
import { launchBrowser } from "./harness.mjs";

const FRAMES = 6000;
const BATCH = 100;

const backend = await startFakeBackend({ port: 0 });
const server = await startGalleryServer();
const browser = await launchBrowser();
try {
  const { page, session } = await openLiveLab(browser, server, backend);
  const perBatch = await page.evaluate(
    ({ frames, batch }) => {
      const channel = window.__VELTO_FAKE__.channelOf("start_capture");
      // Distinct frames, made before the clock starts: 800 samples each, both sources in turn.
      const pool = [];
      for (let i = 0; i < 64; i++) {
        const bytes = new Uint8Array(1600);
        crypto.getRandomValues(bytes);
        let binary = "";
        for (const b of bytes) binary += String.fromCharCode(b);
        pool.push({ kind: "frame", channel: i % 2, pcm: btoa(binary), rms: Math.random() * 0.3 });
      }
      for (let i = 0; i < 500; i++) channel.onmessage(pool[i % pool.length]);
      const out = [];
      for (let done = 0; done < frames; done += batch) {
        const t0 = performance.now();
        for (let i = 0; i < batch; i++) channel.onmessage(pool[(done + i) % pool.length]);
        out.push((performance.now() - t0) / batch);
      }
      return out;
    },
    { frames: FRAMES, batch: BATCH },
  );
  const sent = backend.liveAudio(session).length;
  const sorted = [...perBatch].sort((a, b) => a - b);
  const mean = perBatch.reduce((a, b) => a + b, 0) / perBatch.length;
  const us = (ms) => `${(ms * 1000).toFixed(1)} µs`;
  console.log(
    `capture frame in the page (tracker update + Base64 decode + send of 1,600 bytes): mean ${us(mean)}, ` +
      `median batch ${us(sorted[Math.floor(sorted.length / 2)])}, slowest batch ${us(sorted.at(-1))} per frame ` +
      `over ${FRAMES} frames; ${sent} reached the stand-in (target well under 1 ms)`,
  );
} finally {
  await browser.close();
  await server.stop();
  await backend.stop();
}
