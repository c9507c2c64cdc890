// Editing one document: its title and kind, and its text where the backend keeps it.
import { useEffect, useRef, useState } from "preact/hooks";
import type { ApiClient, Document, DocumentKind } from "../api";
import { Button } from "../kit/Button";
import { Field, SelectInput, TextArea, TextInput } from "../kit/fields";
import { errorText } from "../kit/format";
import { Sheet } from "../kit/sheet";
import { Skeleton, useSkeletonPhase } from "../kit/skeleton";
import { DOC_KINDS, kindLabel } from "./documents";

interface Form {
  // The opening this form was filled for: another document, or the same one opened again after a
  // close, starts on its skeleton, never on this form.
  opening: number;
  title: string;
  kind: DocumentKind;
  text: string;
  editable: boolean;
}

export function EditDocumentSheet({
  doc,
  api,
  onClose,
  onSaved,
  onSaveFailed,
}: {
  doc: Document | null;
  api: ApiClient;
  onClose: () => void;
  /** A save went through; `current` is false when the sheet has since closed or moved on. */
  onSaved: (doc: Document, current: boolean) => void;
  /** A save failed after the sheet had closed or moved on: its form is gone. */
  onSaveFailed: (text: string) => void;
}) {
  // Counted while rendering, so the first paint of a new opening already knows it.
  const openings = useRef<{ id: string | undefined; n: number }>({ id: undefined, n: 0 });
  if (openings.current.id !== doc?.id) openings.current = { id: doc?.id, n: openings.current.n + 1 };
  const opening = openings.current.n;

  // Saves under way by document: one opened again meanwhile is read once its save has landed.
  const saves = useRef(new Map<string, Promise<void>>());

  const [loaded, setForm] = useState<Form | null>(null);
  const [failure, setFailure] = useState<{ opening: number; text: string } | null>(null);
  // The opening being saved, so that a save's "Saving…" never shows on another one.
  const [savingOpening, setSavingOpening] = useState<number | null>(null);
  const form = doc && loaded?.opening === opening ? loaded : null;
  const error = failure?.opening === opening ? failure.text : null;
  const saving = doc !== null && savingOpening === opening;
  // A quick load shows no skeleton; a skeleton once shown stays long enough to be read.
  const phase = useSkeletonPhase(doc !== null && form === null);
  const ready = form !== null && phase === "done";

  // The row as it is now: a save that landed since the opening renamed it.
  const shown = useRef(doc);
  shown.current = doc;

  useEffect(() => {
    if (!doc) return;
    let alive = true;
    setForm(null);
    setFailure(null);
    const row = () => shown.current ?? doc;
    const read = () =>
      api.getDocumentText(doc.id).then(
        (t) => {
          if (!alive) return;
          setForm({
            opening,
            title: typeof t.title === "string" ? t.title : row().title,
            kind: DOC_KINDS.includes(t.kind) ? t.kind : row().kind,
            text: typeof t.text === "string" ? t.text : "",
            editable: t.editable === true,
          });
        },
        (err) => {
          if (!alive) return;
          setFailure({ opening, text: errorText(err) });
          setForm({ opening, title: row().title, kind: row().kind, text: "", editable: false });
        },
      );
    // Read before an earlier opening's save lands, the text would be the one it replaces, and saving
    // this form would write that back.
    void (saves.current.get(doc.id) ?? Promise.resolve()).then(() => {
      if (alive) void read();
    });
    return () => {
      alive = false;
    };
  }, [doc?.id]);

  // A save belongs to the opening it was made in: its answer never closes, or shows its failure in,
  // a sheet that has since moved on.
  const save = async (e?: Event) => {
    e?.preventDefault();
    if (!doc || !form || saving) return;
    const mine = opening;
    const current = () => openings.current.n === mine;
    setSavingOpening(mine);
    setFailure(null);
    const request = api.updateDocument(doc.id, {
      title: form.title.trim() || doc.title,
      kind: form.kind,
      text: form.text,
      editable: form.editable,
    });
    const landed = request.then(
      () => {},
      () => {},
    );
    saves.current.set(doc.id, landed);
    try {
      onSaved(await request, current());
    } catch (err) {
      if (current()) setFailure({ opening: mine, text: errorText(err) });
      else onSaveFailed(errorText(err));
    } finally {
      if (saves.current.get(doc.id) === landed) saves.current.delete(doc.id);
      setSavingOpening((s) => (s === mine ? null : s));
    }
  };

  const change = (patch: Partial<Form>) => setForm((f) => (f ? { ...f, ...patch } : f));

  return (
    <Sheet
      open={doc !== null}
      onClose={onClose}
      title="Edit document"
      size="xl"
      footer={
        ready && (
          <div class="documents-sheet-actions">
            <Button variant="secondary" onClick={onClose}>
              Cancel
            </Button>
            <Button loading={saving} loadingText="Saving…" onClick={() => void save()}>
              Save changes
            </Button>
          </div>
        )
      }
    >
      {!ready ? (
        phase === "skeleton" && <Skeleton variant="line" count={6} label="Opening the document" />
      ) : (
        <form class="documents-edit-form" onSubmit={(e) => void save(e)}>
          {error && (
            <p class="documents-error" role="alert">
              {error}
            </p>
          )}
          <Field id="documents-edit-title" label="Title">
            <TextInput id="documents-edit-title" value={form.title} maxLength={200} onInput={(e) => change({ title: e.currentTarget.value })} />
          </Field>
          <Field id="documents-edit-kind" label="Type">
            <SelectInput id="documents-edit-kind" value={form.kind} onChange={(e) => change({ kind: e.currentTarget.value as DocumentKind })}>
              {DOC_KINDS.map((k) => (
                <option key={k} value={k}>
                  {kindLabel(k)}
                </option>
              ))}
            </SelectInput>
          </Field>
          {form.editable ? (
            <Field id="documents-edit-text" label="Content" hint="Saving re-reads this into the facts Velto can cite.">
              <TextArea id="documents-edit-text" rows={12} value={form.text} onInput={(e) => change({ text: e.currentTarget.value })} />
            </Field>
          ) : (
            <p class="documents-note">
              This file’s text isn’t stored, so only the title and type can be changed. Re-upload it to change its content.
            </p>
          )}
        </form>
      )}
    </Sheet>
  );
}
