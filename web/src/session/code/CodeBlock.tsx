// The code view of coding answers: numbered, coloured lines drawn as text, a language choice, wrapping
// and copy.
import { useMemo, useState } from "preact/hooks";
import { Check, Copy, TextWrap } from "lucide-preact";
import { useCopy } from "../../kit/hooks";
import { settings } from "../../prefs/settings";
import { highlightCode, type Token } from "./highlight";
import { CODING_LANGUAGES } from "../options";
import { codingLanguage } from "./languages";

export interface CodeContent {
  content?: unknown;
  language?: unknown;
  [key: string]: unknown;
}

/** Tokens cut into lines at line breaks; a token that spans lines is cut with them. */
export function tokenLines(tokens: readonly Token[]): Token[][] {
  const lines: Token[][] = [[]];
  for (const token of tokens) {
    const parts = token.text.split("\n");
    parts.forEach((part, i) => {
      if (i > 0) lines.push([]);
      if (part) lines[lines.length - 1]!.push({ text: part, kind: token.kind });
    });
  }
  return lines;
}

const text = (v: unknown) => (typeof v === "string" ? v : "");

export function CodeBlock({ code, onLanguage }: { code: CodeContent; onLanguage?: (language: string) => void }) {
  const content = text(code.content);
  const raw = text(code.language).trim();
  const lines = useMemo(() => tokenLines(highlightCode(content, raw)), [content, raw]);
  const [wrap, setWrap] = useState(() => settings.codeWrap.get());
  const { state: copied, copy } = useCopy(1500);
  const known = codingLanguage(raw);

  const toggleWrap = () => {
    const next = !wrap;
    setWrap(next);
    settings.codeWrap.set(next);
  };

  return (
    <div class="code-block">
      <div class="code-block-head">
        {onLanguage ? (
          <select
            class="code-block-language"
            aria-label="Code language"
            title="Rewrite the answer in another language"
            value={known?.value ?? ""}
            onChange={(e) => {
              const value = (e.currentTarget as HTMLSelectElement).value;
              if (value && value !== known?.value) onLanguage(value);
            }}
          >
            {!known && <option value="">{raw || "code"}</option>}
            {CODING_LANGUAGES.map((l) => (
              <option key={l.value} value={l.value}>
                {l.label}
              </option>
            ))}
          </select>
        ) : (
          <span class="code-block-language-label">{known?.label ?? (raw || "code")}</span>
        )}
        <span class="code-block-actions">
          <button type="button" class="code-block-btn" aria-pressed={wrap} title="Wrap long lines" onClick={toggleWrap}>
            <TextWrap size={14} aria-hidden="true" />
            {wrap ? "Wrap" : "No wrap"}
          </button>
          <button type="button" class="code-block-btn" onClick={() => void copy(content)}>
            {copied === "copied" ? <Check size={14} aria-hidden="true" /> : <Copy size={14} aria-hidden="true" />}
            {copied === "copied" ? "Copied" : "Copy"}
          </button>
        </span>
      </div>
      <pre class={["code-block-body", wrap && "is-wrapped"].filter(Boolean).join(" ")} tabIndex={0}>
        <code>
          {lines.map((line, i) => (
            <div key={i} class="code-line">
              <span class="code-line-number" aria-hidden="true">
                {i + 1}
              </span>
              <span class="code-line-text">
                {line.length === 0
                  ? " "
                  : line.map((t, j) =>
                      t.kind === "plain" ? (
                        t.text
                      ) : (
                        <span key={j} class={`tok-${t.kind}`}>
                          {t.text}
                        </span>
                      ),
                    )}
              </span>
            </div>
          ))}
        </code>
      </pre>
    </div>
  );
}
