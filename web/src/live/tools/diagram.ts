// "Capture diagram": a picture of the whole monitor without Velto's own window in it (nothing on X11
// keeps a window out of a screen picture), scaled down when it is larger than an upload may be.
import { base64ToBlob } from "../../api";
import { captureScreen } from "../../native/bridge";
import { currentWindow } from "../../native/native";

/** The largest file the critique takes. */
export const DEFENSE_MAX_BYTES = 5_242_880;
/** Time for the window manager to take the hidden window off the screen. */
export const HIDE_GAP_MS = 150;

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

export async function captureWithoutWindow(): Promise<Blob> {
  // A window that will not hide is still better than no picture.
  const hidden = await currentWindow.hide().then(
    () => true,
    () => false,
  );
  try {
    if (hidden) await sleep(HIDE_GAP_MS);
    const result = await captureScreen();
    return base64ToBlob(result.pngBase64, "image/png");
  } finally {
    if (hidden) await currentWindow.show().catch(() => {});
  }
}

async function encode(bitmap: ImageBitmap, scale: number): Promise<Blob> {
  const canvas = document.createElement("canvas");
  canvas.width = Math.max(1, Math.round(bitmap.width * scale));
  canvas.height = Math.max(1, Math.round(bitmap.height * scale));
  const g = canvas.getContext("2d");
  if (!g) throw new Error("Couldn't scale the picture down.");
  g.imageSmoothingQuality = "high";
  g.drawImage(bitmap, 0, 0, canvas.width, canvas.height);
  const blob = await new Promise<Blob | null>((r) => canvas.toBlob(r, "image/png"));
  if (!blob) throw new Error("Couldn't scale the picture down.");
  return blob;
}

/** The picture as it is when small enough, else scaled down until it fits under `limit` bytes. */
export async function fitPicture(png: Blob, limit = DEFENSE_MAX_BYTES): Promise<Blob> {
  if (png.size <= limit) return png;
  const bitmap = await createImageBitmap(png);
  try {
    // PNG size follows the pixel count roughly: aim a little under the limit, then step down.
    let scale = Math.min(0.95, Math.sqrt(limit / png.size) * 0.95);
    for (let i = 0; i < 8; i++) {
      const out = await encode(bitmap, scale);
      if (out.size <= limit) return out;
      scale *= Math.min(0.9, Math.sqrt(limit / out.size) * 0.95);
    }
  } finally {
    bitmap.close();
  }
  throw new Error("The screen picture is too large to send, even scaled down.");
}
