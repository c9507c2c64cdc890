// The architecture defense card: a critique of a diagram, a file or notes before the user explains the
// design. Everything from the server is drawn as text.
import { useEffect, useRef, useState } from "preact/hooks";
import { useMounted } from "../../kit/hooks";
import { Button } from "../../kit/Button";
import { Dropzone } from "../../kit/Dropzone";
import { errorText } from "../../kit/format";
import { DEFENSE_MAX_BYTES } from "./diagram";

export const NOTES_MAX = 30000;
export const NOTES_MAX_WITH_FILE = 5000;
export const TOO_LARGE = "Upload a file smaller than 5 MB.";
const ACCEPT = ".png,.jpg,.jpeg,.pdf,.docx,.txt,.md,.py,.js,.ts,.tsx,.jsx,.rs,.go,.java,.c,.cpp,.h,.sql,.sh,.yaml,.yml,.json";

export interface DefenseResult {
  spofs: string[];
  bottlenecks: string[];
  trade_offs: string[];
  follow_ups: Array<{ question: string; answer: string }>;
}

const texts = (v: unknown) => (Array.isArray(v) ? v.filter((t): t is string => typeof t === "string" && t.trim() !== "") : []);

/** The server's critique with anything malformed left out. */
export function defenseResult(raw: unknown): DefenseResult {
  const o = raw && typeof raw === "object" ? (raw as Record<string, unknown>) : {};
  const followUps = Array.isArray(o.follow_ups) ? o.follow_ups : [];
  return {
    spofs: texts(o.spofs),
    bottlenecks: texts(o.bottlenecks),
    trade_offs: texts(o.trade_offs),
    follow_ups: followUps
      .map((f) => (f && typeof f === "object" ? (f as Record<string, unknown>) : {}))
      .filter((f) => typeof f.question === "string" && f.question.trim() !== "")
      .map((f) => ({ question: f.question as string, answer: typeof f.answer === "string" ? f.answer : "" })),
  };
}

export interface DefenseApi {
  notes: (notes: string) => Promise<unknown>;
  file: (file: Blob, name: string, notes: string) => Promise<unknown>;
  /** The whole screen as a PNG that fits the upload limit. */
  capture: () => Promise<Blob>;
}

function Section({ title, items }: { title: string; items: string[] }) {
  return (
    <details class="defense-section" open>
      <summary>{title}</summary>
      {items.length > 0 ? (
        <ul>
          {items.map((t, i) => (
            <li key={i}>{t}</li>
          ))}
        </ul>
      ) : (
        <p class="answer-muted">Nothing stood out.</p>
      )}
    </details>
  );
}

export interface Defense {
  open: boolean;
  setOpen: (open: boolean) => void;
  notes: string;
  setNotes: (notes: string) => void;
  file: File | null;
  /** Choosing a file clears the error. */
  chooseFile: (file: File) => void;
  result: DefenseResult | null;
  busy: boolean;
  error: string | null;
  submit: () => Promise<void>;
  capture: () => Promise<void>;
}

/**
 * The card's state lives with the screen, since the card is drawn only in the expanded window: a result
 * and a review still running (each one uses an analysis) outlast a switch to compact and back.
 */
export function useDefense(api: DefenseApi): Defense {
  const [open, setOpen] = useState(false);
  const [notes, setNotes] = useState("");
  const [file, setFile] = useState<File | null>(null);
  const [result, setResult] = useState<DefenseResult | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const alive = useMounted();
  const busyRef = useRef(false);
  busyRef.current = busy;

  const submit = async (picture?: { blob: Blob; name: string }) => {
    if (busyRef.current && !picture) return;
    setError(null);
    setBusy(true);
    busyRef.current = true;
    try {
      const chosen = picture ?? (file ? { blob: file as Blob, name: file.name } : null);
      if (chosen && chosen.blob.size > DEFENSE_MAX_BYTES) throw new Error(TOO_LARGE);
      // Notes that go with a file, a captured picture too, are capped as the field caps them beside a
      // chosen file.
      const reply = chosen ? await api.file(chosen.blob, chosen.name, notes.slice(0, NOTES_MAX_WITH_FILE)) : await api.notes(notes);
      if (alive.current) setResult(defenseResult(reply));
    } catch (e) {
      if (alive.current) setError(errorText(e) || "Couldn't critique this architecture.");
    } finally {
      busyRef.current = false;
      if (alive.current) setBusy(false);
    }
  };
  const capture = async () => {
    if (busyRef.current) return;
    setError(null);
    let blob: Blob;
    try {
      setBusy(true);
      busyRef.current = true;
      blob = await api.capture();
    } catch (e) {
      busyRef.current = false;
      // Native failures arrive as plain text: show it as it is.
      if (alive.current) {
        setError(errorText(e) || "Couldn't critique this architecture.");
        setBusy(false);
      }
      return;
    }
    if (!alive.current) return;
    await submit({ blob, name: "architecture.png" });
  };
  return {
    open,
    setOpen,
    notes,
    setNotes,
    file,
    chooseFile: (f) => {
      setFile(f);
      setError(null);
    },
    result,
    busy,
    error,
    submit: () => submit(),
    capture,
  };
}

export function DefenseCard({ defense, openRequest, onOpened }: { defense: Defense; openRequest: boolean; onOpened: () => void }) {
  const { open, setOpen, notes, setNotes, file, result, busy, error, submit, capture } = defense;
  const box = useRef<HTMLDetailsElement>(null);

  // "Critique a diagram" from compact mode opens the card once the window has grown.
  useEffect(() => {
    if (!openRequest) return;
    setOpen(true);
    onOpened();
    requestAnimationFrame(() => {
      box.current?.scrollIntoView?.({ block: "nearest" });
      box.current?.querySelector<HTMLElement>("textarea")?.focus();
    });
  }, [openRequest]);

  const max = file ? NOTES_MAX_WITH_FILE : NOTES_MAX;
  const notesTooLong = notes.length > max;

  const canBuild = !busy && (file !== null || notes.trim().length >= 20);
  return (
    <details class="defense" ref={box} open={open} onToggle={(e) => setOpen((e.currentTarget as HTMLDetailsElement).open)}>
      <summary>Critique architecture / diagram</summary>
      <div class="defense-body">
        <p class="defense-intro">
          Get a Defense Card before you explain the design. Uses one analysis from your screenshot allowance; failed assessments are refunded.
        </p>
        <label class="velto-field-label" for="defense-notes">
          Architecture notes
        </label>
        <textarea
          id="defense-notes"
          class="velto-input velto-textarea"
          rows={4}
          maxLength={max}
          placeholder="Describe the services, data flow, traffic assumptions and failure handling."
          value={notes}
          disabled={busy}
          onInput={(e) => setNotes(e.currentTarget.value)}
        />
        {notesTooLong && (
          <p class="velto-field-error" role="alert">
            With a file, notes can be up to {NOTES_MAX_WITH_FILE.toLocaleString("en-US")} characters: shorten them to send.
          </p>
        )}
        <Dropzone
          accept={ACCEPT}
          disabled={busy}
          file={file}
          hint="Diagram or code file: PNG, JPEG, PDF, DOCX, or text; max 5 MB"
          onFile={(f) => f && defense.chooseFile(f)}
        />
        <div class="defense-actions">
          <Button size="sm" loading={busy} loadingText="Reviewing…" disabled={!canBuild || notesTooLong} onClick={() => void submit()}>
            Build Defense Card
          </Button>
          <Button variant="secondary" size="sm" disabled={busy} onClick={() => void capture()}>
            Capture diagram
          </Button>
        </div>
        {error && (
          <p class="defense-error" role="alert">
            {error}
          </p>
        )}
        {result && (
          <section class="defense-result" aria-label="Architecture Defense Card">
            <h3>Defense Card</h3>
            <Section title="Single points of failure" items={result.spofs} />
            <Section title="Scaling & data flow bottlenecks" items={result.bottlenecks} />
            <Section title="Trade-offs to mention proactively" items={result.trade_offs} />
            <details class="defense-section" open>
              <summary>Three likely follow-up questions</summary>
              <ol>
                {result.follow_ups.map((f, i) => (
                  <li key={i}>
                    <p class="defense-question">{f.question}</p>
                    {f.answer && <p class="defense-answer">{f.answer}</p>}
                  </li>
                ))}
              </ol>
            </details>
          </section>
        )}
      </div>
    </details>
  );
}
