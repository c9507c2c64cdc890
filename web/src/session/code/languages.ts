// The code view's names for a code language, from the coding languages of the answer options.
import { CODING_LANGUAGES } from "../options";
import { normalizeLanguage } from "./highlight";

/** The list entry of a code language as an answer names it ("c" is C++), or undefined. */
export function codingLanguage(language: string | null | undefined) {
  const value = normalizeLanguage(language);
  return CODING_LANGUAGES.find((l) => l.value === value);
}

/** The label of a coding language value, or the value itself. */
export function codingLanguageLabel(value: string): string {
  return codingLanguage(value)?.label ?? value;
}
