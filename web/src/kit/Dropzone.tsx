// A drop zone for one file: click, Enter or Space opens the file chooser; a file dragged over it is
// taken on drop. While busy it shows an upload ring instead of its prompt.
import { useRef, useState } from "preact/hooks";
import { Upload } from "lucide-preact";
import { hasShell, takeDroppedFile } from "../native/native";
import "./dropzone.css";

export interface DropzoneProps {
  /** The chooser's accepted types, e.g. ".pdf,.docx". A dropped file is not checked against them. */
  accept?: string;
  disabled?: boolean;
  busy?: boolean;
  /** 0..1 while the upload's size is known; without it the ring spins. */
  progress?: number | null;
  /** The file chosen so far. */
  file?: { name: string } | null;
  /** The chosen or dropped file; null when the chooser was cancelled. */
  onFile: (file: File | null) => void;
  hint?: string;
  /** The control's accessible name; the prompt by default. */
  label?: string;
  class?: string;
}

// WebKitGTK names a file dragged in from another program only by its URI and hands the page no file
// for it; the shell reads it instead. A link brings no file at all (see NO_FILE_DROPPED).
const FILE_DRAG_TYPES = ["Files", "text/uri-list"];

export const NO_FILE_DROPPED = "That drop brought no file. Click to choose it instead.";
// The shell's answer when the drag named no local file.
const SHELL_NO_FILE = "No file came with that drop.";
const hasFiles = (e: DragEvent) => [...(e.dataTransfer?.types ?? [])].some((t) => FILE_DRAG_TYPES.includes(t));

export function Dropzone({ accept, disabled = false, busy = false, progress, file, onFile, hint, label, class: cls }: DropzoneProps) {
  const input = useRef<HTMLInputElement>(null);
  // Entering a child fires dragenter before the parent's dragleave: count, so the state never flickers.
  const depth = useRef(0);
  const [over, setOver] = useState(false);
  // Why the last drop gave no file, shown until a file is chosen.
  const [dropError, setDropError] = useState<string | null>(null);
  const inert = disabled || busy;

  const open = () => {
    if (!inert) input.current?.click();
  };
  const leaveAll = () => {
    depth.current = 0;
    setOver(false);
  };

  const prompt = over ? "Drop it here" : dropError ? dropError : file ? file.name : "Drop a file here, or click to choose";
  const determinate = typeof progress === "number" && Number.isFinite(progress);
  const share = determinate ? Math.min(1, Math.max(0, progress)) : 0.28;

  return (
    <div
      class={["velto-dropzone", over && "is-over", busy && "is-busy", disabled && "is-disabled", cls].filter(Boolean).join(" ")}
      role="button"
      tabIndex={inert ? -1 : 0}
      aria-disabled={inert ? "true" : undefined}
      aria-label={label}
      onClick={open}
      onKeyDown={(e) => {
        if (e.key !== "Enter" && e.key !== " ") return;
        e.preventDefault();
        open();
      }}
      onDragEnter={(e) => {
        if (inert || !hasFiles(e)) return;
        e.preventDefault();
        depth.current += 1;
        setOver(true);
      }}
      onDragOver={(e) => {
        if (inert || !hasFiles(e)) return;
        e.preventDefault();
        if (e.dataTransfer) e.dataTransfer.dropEffect = "copy";
      }}
      onDragLeave={() => {
        if (depth.current === 0) return;
        depth.current -= 1;
        if (depth.current === 0) setOver(false);
      }}
      onDrop={(e) => {
        if (inert) return;
        e.preventDefault();
        leaveAll();
        const first = e.dataTransfer?.files?.[0];
        setDropError(null);
        if (first) onFile(first);
        else if (!hasShell()) setDropError(NO_FILE_DROPPED);
        else
          takeDroppedFile().then(onFile, (why: unknown) =>
            setDropError(why === SHELL_NO_FILE || typeof why !== "string" ? NO_FILE_DROPPED : why),
          );
      }}
    >
      <input
        ref={input}
        type="file"
        class="velto-dropzone-input"
        accept={accept}
        tabIndex={-1}
        aria-hidden="true"
        onClick={(e) => e.stopPropagation()}
        onChange={(e) => {
          const el = e.currentTarget;
          const chosen = el.files?.[0] ?? null;
          setDropError(null);
          // Reset, so choosing the same file again is a change too.
          el.value = "";
          onFile(chosen);
        }}
        onCancel={() => onFile(null)}
      />
      {busy ? (
        <span
          class={["velto-dropzone-ring", !determinate && "is-spinning"].filter(Boolean).join(" ")}
          role="progressbar"
          aria-label="Uploading"
          aria-valuemin={determinate ? 0 : undefined}
          aria-valuemax={determinate ? 100 : undefined}
          aria-valuenow={determinate ? Math.round(share * 100) : undefined}
        >
          <svg viewBox="0 0 36 36" aria-hidden="true">
            <circle class="velto-dropzone-track" cx="18" cy="18" r="15.9" pathLength="100" />
            <circle class="velto-dropzone-fill" cx="18" cy="18" r="15.9" pathLength="100" stroke-dasharray={`${share * 100} 100`} />
          </svg>
        </span>
      ) : (
        <>
          <Upload class="velto-dropzone-icon" size={20} aria-hidden="true" />
          <span class="velto-dropzone-prompt">
            {prompt}
            {file && !over && !dropError && <span class="sr-only"> (chosen; choose another file)</span>}
          </span>
          {hint && <span class="velto-dropzone-hint">{hint}</span>}
        </>
      )}
    </div>
  );
}
