// The shapes of the activity glyph: clouds of dots on rotating sphere-like forms, computed for one
// moment. Drawing them is ActivityGlyph's job; everything here is plain arithmetic.

export type GlyphState = "listening" | "solving" | "connecting" | "composing" | "breathing";
export type GlyphShape = "wave" | "cube" | "network" | "ribbon" | "ring";

export const SHAPE_OF: Record<GlyphState, GlyphShape> = {
  listening: "wave",
  solving: "cube",
  connecting: "network",
  composing: "ribbon",
  breathing: "ring",
};

export interface Tuning {
  speed: number;
  count: number;
  size: number;
  band?: number;
  wobble?: number;
}

const TUNED_SIZES = [64, 32, 20] as const;

// Per shape, the tuning at 64, 32 and 20 px.
const TUNING: Record<GlyphShape, readonly [Tuning, Tuning, Tuning]> = {
  wave: [
    { speed: 4.388, count: 0.341, size: 1 },
    { speed: 4.1512, count: 0.169, size: 1.3232 },
    { speed: 3.998, count: 0.105, size: 1.6 },
  ],
  cube: [
    { speed: 1.82, count: 0.35, size: 1.05 },
    { speed: 1.8964, count: 0.1537, size: 1.4951 },
    { speed: 1.95, count: 0.088, size: 1.9 },
  ],
  network: [
    { speed: 3.315, count: 1.35, size: 0.95 },
    { speed: 5.0104, count: 0.4942, size: 1.2571 },
    { speed: 6.63, count: 0.25, size: 1.52 },
  ],
  ribbon: [
    { speed: 2.34, count: 0.25, size: 0.85, band: 3.9, wobble: 1 },
    { speed: 2.7776, count: 0.0969, size: 0.9766, band: 4.49, wobble: 1 },
    { speed: 3.12, count: 0.051, size: 1.073, band: 4.94, wobble: 1 },
  ],
  ring: [
    { speed: 3.24, count: 0.25, size: 0.956, band: 3.627, wobble: 0.368 },
    { speed: 3.5517, count: 0.0678, size: 1.31, band: 3.8265, wobble: 0.4751 },
    { speed: 3.78, count: 0.028, size: 1.622, band: 3.968, wobble: 0.565 },
  ],
};

/** The tuning of the tuned size nearest to `size`. */
export function tuningFor(shape: GlyphShape, size: number): Tuning {
  let best = 0;
  for (let i = 1; i < TUNED_SIZES.length; i++) {
    if (Math.abs(TUNED_SIZES[i]! - size) < Math.abs(TUNED_SIZES[best]! - size)) best = i;
  }
  return TUNING[shape][best]!;
}

/** A count of a grid pair (rings × points, lanes × points): scaled by the square root, at least 2. */
export const gridCount = (base: number, factor: number) => Math.max(2, Math.round(base * Math.sqrt(factor)));
/** Any other count: scaled by the factor, at least 1. */
export const plainCount = (base: number, factor: number) => Math.max(1, Math.round(base * factor));

const fract = (x: number) => x - Math.floor(x);

export function hash(x: number, y: number): number {
  return fract(Math.sin(12.9898 * x + 78.233 * y) * 43758.5453);
}

const smooth = (t: number) => t * t * (3 - 2 * t);

/** Value noise in 0..1: the smoothstep blend of the hashes of the four surrounding whole points. */
export function noise(x: number, y: number): number {
  const ix = Math.floor(x);
  const iy = Math.floor(y);
  const fx = smooth(x - ix);
  const fy = smooth(y - iy);
  const a = hash(ix, iy);
  const b = hash(ix + 1, iy);
  const c = hash(ix, iy + 1);
  const d = hash(ix + 1, iy + 1);
  return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy;
}

export interface Vec3 {
  x: number;
  y: number;
  z: number;
}

const GOLDEN = Math.PI * (3 - Math.sqrt(5));

/** Point i of n spread evenly over the unit sphere. */
export function spiralPoint(i: number, n: number): Vec3 {
  const y = 1 - (2 * (i + 0.5)) / n;
  const r = Math.sqrt(Math.max(0, 1 - y * y));
  const a = i * GOLDEN;
  return { x: Math.cos(a) * r, y, z: Math.sin(a) * r };
}

/** The grey level of a dot of lightness w: light themes draw w as it is, dark ones inverted. */
export function shade(w: number, dark: boolean): number {
  const v = Math.min(1, Math.max(0, w));
  return Math.round((dark ? 1 - v : v) * 255);
}

export interface Dot {
  x: number;
  y: number;
  r: number;
  w: number;
  a: number;
  d: number;
}

export interface Line {
  x1: number;
  y1: number;
  x2: number;
  y2: number;
  width: number;
  w: number;
  a: number;
}

export interface Frame {
  dots: Dot[];
  lines: Line[];
}

const MIN_RADIUS = 0.35;

function rotate(p: Vec3, yaw: number, pitch: number): Vec3 {
  const cy = Math.cos(yaw);
  const sy = Math.sin(yaw);
  const x1 = p.x * cy + p.z * sy;
  const z1 = -p.x * sy + p.z * cy;
  const cp = Math.cos(pitch);
  const sp = Math.sin(pitch);
  return { x: x1, y: p.y * cp - z1 * sp, z: p.y * sp + z1 * cp };
}

function rotateAbout(p: Vec3, axis: number, angle: number): Vec3 {
  const c = Math.cos(angle);
  const s = Math.sin(angle);
  if (axis === 0) return { x: p.x, y: p.y * c - p.z * s, z: p.y * s + p.z * c };
  if (axis === 1) return { x: p.x * c + p.z * s, y: p.y, z: -p.x * s + p.z * c };
  return { x: p.x * c - p.y * s, y: p.x * s + p.y * c, z: p.z };
}

const component = (p: Vec3, axis: number) => (axis === 0 ? p.x : axis === 1 ? p.y : p.z);

function normalized(p: Vec3): Vec3 {
  const n = Math.hypot(p.x, p.y, p.z) || 1;
  return { x: p.x / n, y: p.y / n, z: p.z / n };
}

interface Stage {
  size: number;
  radius: number;
  dotScale: number;
  yaw: number;
  pitch: number;
}

function project(stage: Stage, p: Vec3): { x: number; y: number; d: number } {
  const q = rotate(p, stage.yaw, stage.pitch);
  const c = stage.size / 2;
  return { x: c + q.x * stage.radius, y: c - q.y * stage.radius, d: Math.min(1, Math.max(0, (q.z + 1) / 2)) };
}

function dot(stage: Stage, p: Vec3, radius: (d: number) => number, light: (d: number) => number, alpha: (d: number) => number = () => 1): Dot {
  const { x, y, d } = project(stage, p);
  return { x, y, d, r: Math.max(MIN_RADIUS, radius(d) * stage.dotScale), w: light(d), a: alpha(d) };
}

// The 14 slice turns of the cube: an axis, a slab a quarter of the diameter wide, a quarter turn.
const CUBE_MOVES = Array.from({ length: 14 }, (_, m) => ({
  axis: Math.floor(hash(m + 1, 3.1) * 3) % 3,
  centre: (Math.floor(hash(m + 1, 7.7) * 4) - 1.5) * 0.5,
  angle: (hash(m + 1, 11.3) < 0.5 ? -1 : 1) * (Math.PI / 2),
}));
const CUBE_STEP = 0.42;
const CUBE_REST = 1.2;
const CUBE_CYCLE = CUBE_MOVES.length * 2 * CUBE_STEP + CUBE_REST;

const easeCubic = (t: number) => (t < 0.5 ? 4 * t * t * t : 1 - Math.pow(-2 * t + 2, 3) / 2);

/** The turns applied at time t: each with its progress (0..1, negative when undoing). */
export function cubeTurns(t: number): Array<{ move: number; amount: number; active: boolean }> {
  const tau = ((t % CUBE_CYCLE) + CUBE_CYCLE) % CUBE_CYCLE;
  const n = CUBE_MOVES.length;
  const step = Math.floor(tau / CUBE_STEP);
  const progress = easeCubic(Math.min(1, (tau - step * CUBE_STEP) / (CUBE_STEP * 0.7)));
  const turns: Array<{ move: number; amount: number; active: boolean }> = [];
  if (step < n) {
    for (let k = 0; k < step; k++) turns.push({ move: k, amount: 1, active: false });
    turns.push({ move: step, amount: progress, active: true });
  } else if (step < 2 * n) {
    const undone = step - n;
    for (let k = 0; k < n; k++) turns.push({ move: k, amount: 1, active: false });
    for (let k = 0; k < undone; k++) turns.push({ move: n - 1 - k, amount: -1, active: false });
    turns.push({ move: n - 1 - undone, amount: -progress, active: true });
  }
  return turns;
}

function sphereGrid(rings: number, points: number, each: (p: Vec3, ring: number) => void) {
  for (let e = 0; e < rings; e++) {
    const lat = -Math.PI / 2 + (Math.PI * e) / Math.max(1, rings - 1);
    const n = Math.max(1, Math.round(Math.abs(Math.cos(lat)) * points));
    for (let j = 0; j < n; j++) {
      const lon = (2 * Math.PI * j) / n;
      each({ x: Math.cos(lat) * Math.cos(lon), y: Math.sin(lat), z: Math.cos(lat) * Math.sin(lon) }, e);
    }
  }
}

/** The dots (and lines) of one frame of `state` at `size` px, t in seconds × the size's speed. */
export function glyphFrame(state: GlyphState, size: number, t: number): Frame {
  const shape = SHAPE_OF[state];
  const tune = tuningFor(shape, size);
  const dotScale = Math.pow(size / 300, 0.6) * tune.size;
  const half = size / 2;
  const dots: Dot[] = [];
  const lines: Line[] = [];

  if (shape === "wave") {
    const stage = { size, radius: 0.874 * half, dotScale, yaw: 0.18 * t, pitch: 0.38 };
    sphereGrid(gridCount(15, tune.count), gridCount(40, tune.count), (p, e) => {
      const o = 0.62 * Math.sin(2.1 * t - 0.52 * e) + 0.38 * Math.sin(1.27 * t + 0.83 * e);
      const k = 0.88 + 0.105 * o;
      const lift = Math.max(0, o);
      dots.push(
        dot(stage, { x: p.x * k, y: p.y * k, z: p.z * k }, (d) => (0.6 + 1.7 * d) * (1 + 0.4 * lift), (d) => 0.66 - 0.56 * d - 0.1 * lift),
      );
    });
  } else if (shape === "cube") {
    const stage = { size, radius: 0.82 * half, dotScale, yaw: 0.55 * t, pitch: 0.35 + 0.1 * Math.sin(0.9 * t) };
    const turns = cubeTurns(t);
    sphereGrid(gridCount(15, tune.count), gridCount(40, tune.count), (start) => {
      let p = start;
      let active = false;
      for (const turn of turns) {
        const move = CUBE_MOVES[turn.move]!;
        if (Math.abs(component(p, move.axis) - move.centre) > 0.25) continue;
        if (turn.active) active = true;
        p = rotateAbout(p, move.axis, move.angle * turn.amount);
      }
      const bonus = active ? 0.3 : 0;
      const darker = active ? 0.14 : 0;
      dots.push(dot(stage, p, (d) => 0.6 + 1.7 * d + bonus, (d) => 0.62 - 0.54 * d - darker));
    });
  } else if (shape === "network") {
    const stage = { size, radius: 0.8 * half, dotScale, yaw: 0.12 * t, pitch: 0.32 };
    const n = plainCount(30, tune.count);
    const nodes: Vec3[] = [];
    for (let i = 0; i < n; i++) {
      const base = spiralPoint(i, n);
      const drift = (k: number) => (noise(i * 1.7 + k * 31.1, t * 0.35) - 0.5) * 0.6;
      nodes.push(normalized({ x: base.x + drift(0), y: base.y + drift(1), z: base.z + drift(2) }));
    }
    const placed = nodes.map((p) => project(stage, p));
    const width = Math.max(0.6, 0.8 * dotScale);
    for (let i = 0; i < n; i++) {
      for (let j = i + 1; j < n; j++) {
        const dist = Math.hypot(nodes[i]!.x - nodes[j]!.x, nodes[i]!.y - nodes[j]!.y, nodes[i]!.z - nodes[j]!.z);
        if (dist >= 0.72) continue;
        const d = (placed[i]!.d + placed[j]!.d) / 2;
        lines.push({ x1: placed[i]!.x, y1: placed[i]!.y, x2: placed[j]!.x, y2: placed[j]!.y, width, w: 0.42, a: (1 - dist / 0.72) * (0.3 + 0.55 * d) });
      }
    }
    nodes.forEach((p, i) => {
      const pulse = 1 + 0.25 * Math.sin(1.4 * t + 2.7 * i);
      dots.push(dot(stage, p, (d) => (1.4 + 1.8 * d) * pulse, (d) => 0.55 - 0.45 * d));
    });
    const epoch = Math.floor(t * 0.55);
    const along = fract(t * 0.55);
    const signals = plainCount(5, tune.count);
    for (let s = 0; s < signals; s++) {
      const a = nodes[Math.floor(hash(s + 1, epoch) * n) % n]!;
      const b = nodes[Math.floor(hash(s + 7.3, epoch + 0.5) * n) % n]!;
      const p = { x: a.x + (b.x - a.x) * along, y: a.y + (b.y - a.y) * along, z: a.z + (b.z - a.z) * along };
      dots.push(dot(stage, p, (d) => 1.5 * 1.4 + 1.8 * d, () => 0.05));
    }
  } else {
    const ring = shape === "ring";
    const wobble = tune.wobble ?? 1;
    const tilt = ring ? -0.3 : 0.55 + 0.3 * Math.sin(0.18 * t);
    const stage = { size, radius: 0.78 * half, dotScale, yaw: 0, pitch: tilt };
    if (!ring) {
      const faint = plainCount(150, tune.count);
      for (let i = 0; i < faint; i++) {
        dots.push(dot(stage, spiralPoint(i, faint), () => 0.8, () => 0.78, (d) => 0.1 + 0.22 * d));
      }
    }
    const lanes = gridCount(5 * (tune.band ?? 1), tune.count);
    const points = gridCount(88, tune.count);
    const mid = (lanes - 1) / 2;
    const ringBase = 1 / (1 + 0.85 * 0.23 * wobble);
    for (let lane = 0; lane < lanes; lane++) {
      const offset = (lane - mid) * 0.075;
      const edge = mid > 0 ? Math.abs(lane - mid) / mid : 0;
      for (let j = 0; j < points; j++) {
        const a = (2 * Math.PI * j) / points;
        const s = (0.16 * Math.sin(3 * a - 1.7 * t + 0.22 * lane) + 0.07 * Math.sin(5 * a + 1.1 * t)) * wobble;
        const p = ring
          ? (() => {
              const r = (1 + offset) * (1 + s) * ringBase;
              return { x: Math.cos(a) * r, y: Math.sin(a) * r, z: 0 };
            })()
          : { x: Math.cos(a), y: offset + s, z: Math.sin(a) };
        dots.push(
          dot(stage, p, (d) => (1.1 + 1.7 * d) * (1 - 0.25 * edge), (d) => 0.52 - 0.44 * d + 0.18 * edge, (d) => 0.4 + 0.6 * d),
        );
      }
    }
  }

  dots.sort((p, q) => p.d - q.d);
  return { dots, lines };
}
