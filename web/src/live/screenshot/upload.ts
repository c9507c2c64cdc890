// The picture's way to the backend and the texts of its failures. The answer comes back on the live
// socket, not in the reply.
import { ApiError, apiClient, base64ToBlob } from "../../api";
import { errorText } from "../../kit/format";

export type ScreenshotUpload = (sessionId: string, png: Blob) => Promise<unknown>;

export const uploadWithApiClient: ScreenshotUpload = (sessionId, png) => apiClient.uploadScreenshot(sessionId, png);

export function sendScreenshot(upload: ScreenshotUpload, sessionId: string, pngBase64: string): Promise<unknown> {
  return upload(sessionId, base64ToBlob(pngBase64, "image/png"));
}

export const NOT_ENABLED_TEXT = "Screenshot analysis isn’t enabled on this server yet — paste the problem into Chat instead.";

// Statuses of a server that has no screenshot endpoint.
const MISSING = new Set([404, 405, 501]);

export function uploadFailureText(error: unknown): string {
  if (error instanceof ApiError && MISSING.has(error.status)) return NOT_ENABLED_TEXT;
  // The client's texts end in a full stop of their own; one is enough.
  const message = errorText(error).trim().replace(/\.+$/, "");
  return `Screenshot upload was not confirmed: ${message}. Check for an answer before capturing again; Velto will not retry automatically.`;
}
