// The selector page's rules that need no page: rectangles, the notes under a scrolling result and what
// the preview offers.
import type { CaptureRegion, CaptureResult, ScrollCaptureResult } from "../native/bridge";

export interface Point {
  x: number;
  y: number;
}

// Drags shorter than this in either direction are taken as a click, not a selection.
export const MIN_SELECTION = 8;

export type Preview = CaptureResult | ScrollCaptureResult;

// The rectangle between two corners, whichever way the drag went.
export function rectBetween(a: Point, b: Point): CaptureRegion {
  return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), width: Math.abs(a.x - b.x), height: Math.abs(a.y - b.y) };
}

export function isSelection(rect: CaptureRegion | null): rect is CaptureRegion {
  return rect !== null && rect.width >= MIN_SELECTION && rect.height >= MIN_SELECTION;
}

function isScrollResult(preview: Preview | null): preview is ScrollCaptureResult {
  return preview !== null && "screens" in preview;
}

const NOTES: Record<ScrollCaptureResult["stop"], string> = {
  blocked:
    "Automatic scrolling could not safely continue. Only the content shown in this preview was captured; content below it may be missing.",
  unchanged:
    "No scrolling movement was detected after retrying. This may already be the bottom, or the page may not accept automatic scrolling. Only the visible area was captured.",
  mouse: "Stopped early because the pointer left the selected area. Retake and keep the pointer over it until the preview appears.",
  lost: "Stopped where the screens stopped lining up, so the end may be missing. Select just the problem text and retake.",
  limit: "Very long, so it was cut at Velto's length limit.",
  end: "Only the visible area was captured; scrolling was not detected. You can retry scrolling this selection or use this normal screenshot.",
};

export interface ScrollNote {
  text: string;
  // "What Velto tried: …", only when nothing was joined and the capture left notes.
  tried: string | null;
}

export function scrollNote(preview: Preview | null): ScrollNote | null {
  if (!isScrollResult(preview)) return null;
  // An "end" that joined screens is the normal outcome: nothing to explain.
  if (preview.stop === "end" && preview.screens > 1) return null;
  const text = NOTES[preview.stop];
  if (text === undefined) return null;
  const tried = preview.screens <= 1 && preview.detail ? `What Velto tried: ${preview.detail}` : null;
  return { text, tried };
}

export function sizeLine(preview: Preview): string {
  const joined = isScrollResult(preview) && preview.screens > 1 ? `${preview.screens} screens joined · ` : "";
  return `${joined}${preview.width}×${preview.height}`;
}

// A retry with scrolling makes sense for a region whose preview is not already a joined scroll.
export function offersScrollToEnd(preview: Preview | null, lastRegion: CaptureRegion | null): boolean {
  if (lastRegion === null || preview === null) return false;
  if (!isScrollResult(preview)) return true;
  return preview.screens <= 1 || preview.stop === "blocked";
}

// Pictures much taller than wide (a scrolled page) are shown at the card's width so they stay readable.
export function isTallPicture(preview: Preview): boolean {
  return preview.height > 1.6 * preview.width;
}

// The CSS width of a picture that is not tall: its own size in CSS pixels, but never so wide that its
// height would pass 70 % of the view, so a height cap shrinks both sides alike.
export function ownWidth(preview: Preview, devicePixelRatio: number): string {
  const own = preview.width / devicePixelRatio;
  return preview.height > 0 ? `min(${own}px, calc(70vh * ${preview.width / preview.height}))` : `${own}px`;
}

// A failure as the user reads it: the native side's text as it is, anything else in its text form.
export function failureText(error: unknown): string {
  return typeof error === "string" ? error : String(error);
}
