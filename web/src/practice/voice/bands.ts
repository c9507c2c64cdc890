// Band levels of a voice for the interviewer's visualiser and the voice tracker: n bands spaced
// logarithmically over speech frequencies, each a level from 0 to 1.

export const BAND_LOW_HZ = 140;
export const BAND_HIGH_HZ = 4800;

export function bandEdges(n: number): number[] {
  return Array.from({ length: n + 1 }, (_, i) => BAND_LOW_HZ * (BAND_HIGH_HZ / BAND_LOW_HZ) ** (i / n));
}

/** The first bin and the end (not included) of band i, for `bins` bins of a spectrum at `sampleRate`. */
export function bandBins(edges: readonly number[], i: number, bins: number, sampleRate: number): [number, number] {
  const width = sampleRate / 2 / bins;
  const from = Math.max(1, Math.min(bins - 1, Math.floor(edges[i]! / width)));
  const to = Math.max(from + 1, Math.min(bins, Math.round(edges[i + 1]! / width)));
  return [from, to];
}

/**
 * Writes the band levels of a spectrum of byte magnitudes (0–255 over minDb…maxDb, as an analyser
 * gives them) into `out`; returns the loudest.
 */
export function analyseBands(bytes: ArrayLike<number>, sampleRate: number, out: Float32Array | number[], minDb = -100, maxDb = -30): number {
  const n = out.length;
  const edges = bandEdges(n);
  let loudest = 0;
  for (let i = 0; i < n; i++) {
    const [from, to] = bandBins(edges, i, bytes.length, sampleRate);
    let peak = 0;
    let sum = 0;
    for (let b = from; b < to; b++) {
      const v = bytes[b] ?? 0;
      if (v > peak) peak = v;
      sum += v;
    }
    const p = 0.65 * peak + 0.35 * (sum / (to - from));
    const db = minDb + (p / 255) * (maxDb - minDb);
    const level = p === 0 ? 0 : Math.min(1, Math.max(0, (db + 82) / 60));
    out[i] = level;
    if (level > loudest) loudest = level;
  }
  return loudest;
}

/** Loudness of an RMS value on a 0–1 scale that suits a meter. */
export function levelCurve(rms: number): number {
  if (!(rms > 0.006)) return 0;
  return Math.min(1, ((rms - 0.006) / (0.2 - 0.006)) ** 0.7);
}

// ---- Spectrum of decoded samples ----

const N = 1024;
const re = new Float64Array(N);
const im = new Float64Array(N);
const hann = Float64Array.from({ length: N }, (_, i) => 0.5 - 0.5 * Math.cos((2 * Math.PI * i) / (N - 1)));

function fft(): void {
  for (let i = 1, j = 0; i < N; i++) {
    let bit = N >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      [re[i], re[j]] = [re[j]!, re[i]!];
      [im[i], im[j]] = [im[j]!, im[i]!];
    }
  }
  for (let len = 2; len <= N; len <<= 1) {
    const ang = (-2 * Math.PI) / len;
    for (let i = 0; i < N; i += len) {
      for (let k = 0; k < len / 2; k++) {
        const wr = Math.cos(ang * k);
        const wi = Math.sin(ang * k);
        const a = i + k;
        const b = a + len / 2;
        const xr = re[b]! * wr - im[b]! * wi;
        const xi = re[b]! * wi + im[b]! * wr;
        re[b] = re[a]! - xr;
        im[b] = im[a]! - xi;
        re[a] = re[a]! + xr;
        im[a] = im[a]! + xi;
      }
    }
  }
}

const SPECTRUM_MIN_DB = -100;
const SPECTRUM_MAX_DB = -20;
const spectrum = new Uint8Array(N / 2);

/**
 * Bands and level of the 1024 samples around `at` (a sample index): Hann window, FFT, magnitudes as
 * an analyser scales them (|X| / N in decibels) between −100 and −20 dB, then the band analysis; the
 * level is the level curve of the window's RMS.
 */
export function samplesBands(samples: Float32Array, at: number, sampleRate: number, out: Float32Array | number[]): number {
  const start = Math.max(0, Math.min(samples.length - N, Math.round(at) - N / 2));
  let sq = 0;
  for (let i = 0; i < N; i++) {
    const v = samples[start + i] ?? 0;
    sq += v * v;
    re[i] = v * hann[i]!;
    im[i] = 0;
  }
  fft();
  for (let k = 0; k < N / 2; k++) {
    const mag = Math.hypot(re[k]!, im[k]!) / N;
    const db = 20 * Math.log10(mag + 1e-12);
    spectrum[k] = Math.round(Math.min(1, Math.max(0, (db - SPECTRUM_MIN_DB) / (SPECTRUM_MAX_DB - SPECTRUM_MIN_DB))) * 255);
  }
  analyseBands(spectrum, sampleRate, out, SPECTRUM_MIN_DB, SPECTRUM_MAX_DB);
  return levelCurve(Math.sqrt(sq / N));
}
