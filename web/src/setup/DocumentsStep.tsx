// Step 3 of the setup, "What should answers draw on?": the documents to pick (up to 20), adding one by
// file or pasted text, deleting one, and the story-bank and resume-score lines under the list.
//
// Offers: DocumentsStep, DocumentsStepProps.

import { useEffect, useState } from "preact/hooks";
import { Trash2 } from "lucide-preact";
import { WEB_APP_URL, apiClient, type Document, type DocumentKind } from "../api";
import { Button, DocKindIcon, Dropzone, Field, IconButton, SelectInput, TextArea, TextInput } from "../kit";
import { DOC_KIND_LABELS, errorText } from "../kit/format";
import { openWebLink, webLink } from "../prefs/close";
import { confirmAction } from "../kit/dialogs";
import { useBusyIds } from "../kit/hooks";
import { DOC_KINDS, MAX_PICKED, PASTE_MIN, pasteTitle, UPLOAD_ACCEPT, uploadRefusal } from "./documents";

type DocumentsApi = Pick<typeof apiClient, "uploadDocument" | "createTextDocument" | "deleteDocument" | "listStories" | "listResumes">;

export interface DocumentsStepProps {
  /** The sorted list; null while it loads or when it failed. */
  docs: Document[] | null;
  /** The last list failed (the screen shows why). */
  failed?: boolean;
  /** The ids a session would be sent (picked and listed). */
  sent: readonly string[];
  onToggle: (id: string, on: boolean) => void;
  /** A document was added: reload the list and pick it while there is room. */
  onAdded: (id: string) => Promise<void>;
  /** A document was deleted: unpick it and reload the list. */
  onDeleted: (id: string) => Promise<void>;
  api?: DocumentsApi;
}

const STATUS_TEXT = (status: string) => (status === "ready" ? "Ready" : status === "processing" ? "Reading…" : "Couldn't read it");

const openWeb = (path: string) => void openWebLink(webLink(WEB_APP_URL, path, "setup")).catch(() => {});

export function DocumentsStep({ docs, failed = false, sent, onToggle, onAdded, onDeleted, api = apiClient }: DocumentsStepProps) {
  const [kind, setKind] = useState<DocumentKind>("resume");
  const [uploading, setUploading] = useState(false);
  const [pasteOpen, setPasteOpen] = useState(false);
  const [pasteTitleText, setPasteTitleText] = useState("");
  const [pasteText, setPasteText] = useState("");
  const [saving, setSaving] = useState(false);
  const [status, setStatus] = useState<string | null>(null);
  const [stories, setStories] = useState<number | null>(null);
  const [bestScore, setBestScore] = useState<number | null | undefined>(undefined);
  // Documents being deleted, from the confirm to the reply: one delete per document at a time.
  const { busy: deleting, run: deleteOnce } = useBusyIds();

  useEffect(() => {
    let alive = true;
    api.listStories().then(
      (list) => alive && setStories(Array.isArray(list) ? list.length : 0),
      () => {},
    );
    api.listResumes().then(
      (list) => {
        if (!alive) return;
        const scores = (Array.isArray(list) ? list : []).map((r) => r?.score).filter((s): s is number => typeof s === "number");
        setBestScore(scores.length ? Math.max(...scores) : null);
      },
      () => {},
    );
    return () => {
      alive = false;
    };
  }, []);

  const full = sent.length >= MAX_PICKED;
  const upload = async (file: File | null) => {
    if (!file) return;
    setStatus(null);
    const refusal = uploadRefusal(file);
    if (refusal) {
      setStatus(refusal);
      return;
    }
    setUploading(true);
    try {
      const doc = await api.uploadDocument(file, kind, file.name);
      await onAdded(doc.id);
    } catch (err) {
      setStatus(`Upload failed: ${errorText(err)}`);
    } finally {
      setUploading(false);
    }
  };

  const savePaste = async () => {
    if (pasteText.trim().length < PASTE_MIN) {
      setStatus("Paste at least a few sentences (20+ characters).");
      return;
    }
    setStatus(null);
    setSaving(true);
    try {
      const doc = await api.createTextDocument({ title: pasteTitle(pasteTitleText, kind), kind, text: pasteText });
      await onAdded(doc.id);
      setPasteText("");
      setPasteTitleText("");
      setPasteOpen(false);
    } catch (err) {
      setStatus(`Couldn't save: ${errorText(err)}`);
    } finally {
      setSaving(false);
    }
  };

  const remove = (doc: Document) =>
    deleteOnce(doc.id, async () => {
      try {
        const yes = await confirmAction({
          title: `Delete “${doc.title || "this document"}”?`,
          body: "It's removed from Documents too, with the facts Velto read from it.",
          confirmLabel: "Delete",
          danger: true,
        });
        if (!yes) return;
        setStatus(null);
        await api.deleteDocument(doc.id);
        await onDeleted(doc.id);
      } catch (err) {
        setStatus(`Couldn't delete: ${errorText(err)}`);
      }
    });

  const someUnpicked = !!docs?.some((d) => d.status === "ready" && !sent.includes(d.id));

  return (
    <div class="docs-step">
      <div class="docs-intro">
        <p>
          A session reads up to {MAX_PICKED} documents, so answers stay about this job. Tick your resume and this job's post;
          leave the rest.
        </p>
        <span class={["docs-counter", full && "is-full"].filter(Boolean).join(" ")} aria-live="polite">
          {sent.length} of {MAX_PICKED} picked
        </span>
      </div>
      {full && someUnpicked && <p class="docs-full">That's {MAX_PICKED}: untick one to use another.</p>}

      {docs === null ? (
        !failed && <p class="docs-empty">Loading your documents…</p>
      ) : docs.length === 0 ? (
        <p class="docs-empty">
          No documents yet. Add your resume below, and the job description if you have it: answers then use your real
          background.
        </p>
      ) : (
        <ul class="docs-list">
          {docs.map((d) => {
            const checked = sent.includes(d.id);
            const disabled = d.status !== "ready" || (!checked && full);
            const id = `doc-use-${d.id}`;
            return (
              <li key={d.id} class={["docs-tile", checked && "is-picked", disabled && "is-disabled"].filter(Boolean).join(" ")}>
                <input
                  id={id}
                  type="checkbox"
                  class="docs-check"
                  checked={checked}
                  disabled={disabled}
                  aria-label={`Use ${d.title}`}
                  onChange={(e) => onToggle(d.id, e.currentTarget.checked)}
                />
                <DocKindIcon kind={d.kind} size="sm" />
                <label for={id} class="docs-text">
                  <span class="docs-title" title={d.filename || d.title}>
                    {d.title}
                  </span>
                  <span class="docs-meta">
                    {DOC_KIND_LABELS[d.kind] ?? DOC_KIND_LABELS.other} · {STATUS_TEXT(d.status)}
                  </span>
                </label>
                <IconButton
                  label={`Delete ${d.title}`}
                  tip="Delete"
                  icon={<Trash2 size={15} />}
                  disabled={deleting.has(d.id)}
                  onClick={() => void remove(d)}
                />
              </li>
            );
          })}
        </ul>
      )}

      <div class="docs-add">
        <Field id="docs-add-kind" label="Add">
          <SelectInput id="docs-add-kind" value={kind} onChange={(e) => setKind(e.currentTarget.value as DocumentKind)}>
            {DOC_KINDS.map((k) => (
              <option key={k} value={k}>
                {DOC_KIND_LABELS[k]}
              </option>
            ))}
          </SelectInput>
        </Field>
        <Dropzone
          class="docs-drop"
          accept={UPLOAD_ACCEPT}
          busy={uploading}
          onFile={(f) => void upload(f)}
          hint="PDF, DOCX, TXT or MD, up to 10 MB"
          label={`Add a ${DOC_KIND_LABELS[kind].toLowerCase()} file`}
        />
        {!pasteOpen && (
          <Button variant="ghost" size="sm" class="docs-paste-open" onClick={() => setPasteOpen(true)}>
            Paste text instead
          </Button>
        )}
      </div>

      {pasteOpen && (
        <div class="docs-paste">
          <Field id="docs-paste-title" label="Title (optional)">
            <TextInput
              id="docs-paste-title"
              value={pasteTitleText}
              maxLength={200}
              placeholder={pasteTitle("", kind)}
              onInput={(e) => setPasteTitleText(e.currentTarget.value)}
            />
          </Field>
          <Field id="docs-paste-text" label={`Paste the ${DOC_KIND_LABELS[kind].toLowerCase()}`}>
            <TextArea id="docs-paste-text" rows={4} value={pasteText} onInput={(e) => setPasteText(e.currentTarget.value)} />
          </Field>
          <div class="docs-paste-actions">
            <Button variant="ghost" size="sm" onClick={() => setPasteOpen(false)}>
              Cancel
            </Button>
            <Button size="sm" loading={saving} disabled={pasteText.trim().length < PASTE_MIN} onClick={() => void savePaste()}>
              Save
            </Button>
          </div>
        </div>
      )}

      {status && (
        <p class="docs-status" role="alert">
          {status}
        </p>
      )}

      {stories !== null && (
        <p class="docs-line">
          {stories > 0
            ? `Plus your story bank: ${stories} ${stories === 1 ? "story" : "stories"} for “Tell me about a time…” questions. `
            : "No stories in your story bank yet — real examples make behavioral answers yours. "}
          <Button variant="link" size="sm" onClick={() => openWeb("/documents/stories")}>
            {stories > 0 ? "Manage" : "Add stories"}
          </Button>
        </p>
      )}
      {bestScore !== undefined && (
        <p class="docs-line">
          {bestScore === null
            ? "Have a resume scored to see how it reads to a recruiter. "
            : `Your best resume scores ${Math.round(bestScore)} out of 100. `}
          <Button variant="link" size="sm" onClick={() => openWeb("/resumes")}>
            {bestScore === null ? "Build one" : bestScore >= 80 ? "Open" : "Improve it"}
          </Button>
        </p>
      )}
    </div>
  );
}
