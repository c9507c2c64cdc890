#!/usr/bin/env node
// The program's icon, a rounded indigo square with a white "V", drawn at any size: the built-in window
// and tray icon, and the PNGs an install puts into the hicolor icon theme.
//
// usage: icon.mjs --out DIR --name NAME --sizes 16,32,…   writes DIR/<n>x<n>/apps/NAME.png
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { deflateSync } from "node:zlib";

const INDIGO = [79, 70, 229];
const WHITE = [255, 255, 255];

// Distance from (x, y) to the segment (ax, ay)–(bx, by).
function segmentDistance(x, y, ax, ay, bx, by) {
  const dx = bx - ax;
  const dy = by - ay;
  const t = Math.max(0, Math.min(1, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)));
  return Math.hypot(x - ax - t * dx, y - ay - t * dy);
}

// What covers the point (x, y) of the 32-unit design: null (outside), the square or the "V".
function paintAt(x, y) {
  const r = 7;
  const cx = Math.min(Math.max(x, r), 32 - r);
  const cy = Math.min(Math.max(y, r), 32 - r);
  if (Math.hypot(x - cx, y - cy) > r) return null;
  const v = Math.min(segmentDistance(x, y, 9, 9, 16, 23), segmentDistance(x, y, 23, 9, 16, 23));
  return v < 1.6 ? WHITE : INDIGO;
}

// RGBA pixels (straight alpha) of the icon at `size` × `size`, edges smoothed by 4 × 4 samples a pixel.
export function drawIcon(size) {
  const n = 4;
  const out = Buffer.alloc(size * size * 4);
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      let hits = 0;
      const sum = [0, 0, 0];
      for (let sy = 0; sy < n; sy++) {
        for (let sx = 0; sx < n; sx++) {
          const colour = paintAt(((px + (sx + 0.5) / n) * 32) / size, ((py + (sy + 0.5) / n) * 32) / size);
          if (!colour) continue;
          hits++;
          for (let c = 0; c < 3; c++) sum[c] += colour[c];
        }
      }
      if (!hits) continue;
      const o = (py * size + px) * 4;
      for (let c = 0; c < 3; c++) out[o + c] = Math.round(sum[c] / hits);
      out[o + 3] = Math.round((255 * hits) / (n * n));
    }
  }
  return out;
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "ascii");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// A PNG (8-bit RGBA, no interlace) of `size` × `size` pixels.
export function encodePng(size, rgba) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0);
  ihdr.writeUInt32BE(size, 4);
  ihdr.set([8, 6, 0, 0, 0], 8);
  const rows = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; y++) rgba.copy(rows, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  return Buffer.concat([signature, chunk("IHDR", ihdr), chunk("IDAT", deflateSync(rows)), chunk("IEND", Buffer.alloc(0))]);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = Object.fromEntries(
    process.argv.slice(2).reduce((acc, v, i, a) => (v.startsWith("--") ? [...acc, [v.slice(2), a[i + 1]]] : acc), []),
  );
  for (const k of ["out", "name", "sizes"]) if (args[k] === undefined) throw new Error(`icon.mjs: missing --${k}`);
  for (const size of args.sizes.split(",").map(Number)) {
    const file = join(args.out, `${size}x${size}`, "apps", `${args.name}.png`);
    mkdirSync(dirname(file), { recursive: true });
    writeFileSync(file, encodePng(size, drawIcon(size)));
  }
}
