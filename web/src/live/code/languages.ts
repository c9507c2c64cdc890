// The languages a coding answer can be asked in, in the order the pickers list them.
import { normalizeLanguage } from "./highlight";

export const CODING_LANGUAGES: ReadonlyArray<{ value: string; label: string }> = [
  { value: "python", label: "Python" },
  { value: "java", label: "Java" },
  { value: "javascript", label: "JavaScript" },
  { value: "typescript", label: "TypeScript" },
  { value: "cpp", label: "C++" },
  { value: "csharp", label: "C#" },
  { value: "go", label: "Go" },
  { value: "rust", label: "Rust" },
  { value: "sql", label: "SQL" },
];

/** The list entry of a code language as an answer names it ("c" is C++), or undefined. */
export function codingLanguage(language: string | null | undefined) {
  const value = normalizeLanguage(language);
  return CODING_LANGUAGES.find((l) => l.value === value);
}

/** The label of a coding language value, or the value itself. */
export function codingLanguageLabel(value: string): string {
  return codingLanguage(value)?.label ?? value;
}
