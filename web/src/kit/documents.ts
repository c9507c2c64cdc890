// What a document may be, wherever one is added (the documents screen, the session setup): its kinds
// in order, the file types the chooser offers, and the limits checked before any request.
import type { DocKind } from "./format";

export const DOC_KINDS: readonly DocKind[] = ["resume", "job_description", "notes", "other"];
export const UPLOAD_ACCEPT = ".pdf,.docx,.txt,.md";
export const MAX_UPLOAD_MB = 10;
export const MAX_UPLOAD_BYTES = MAX_UPLOAD_MB * 1024 * 1024;
export const PASTE_MIN = 20;

// The backend alone judges a file's type; only the size is refused here.
export function uploadRefusal(file: { size: number }): string | null {
  return file.size > MAX_UPLOAD_BYTES ? `That file is over ${MAX_UPLOAD_MB} MB.` : null;
}
