// The script of a text, for its language attribute and line height.

/** "ja" for kana or CJK ideographs, "hi" for Devanagari, "ru" for Cyrillic, else null. */
export function detectScript(text: string): "ja" | "hi" | "ru" | null {
  if (/[\u3040-\u30ff\u4e00-\u9fff]/.test(text)) return "ja";
  if (/[\u0900-\u097f]/.test(text)) return "hi";
  if (/[\u0400-\u04ff]/.test(text)) return "ru";
  return null;
}

/** Scripts that need a taller line. */
export const isTallScript = (language: string | null | undefined) => language === "hi" || language === "ja";
