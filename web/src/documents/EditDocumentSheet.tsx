// Editing one document: its title and kind, and its text where the backend keeps it.
import { useEffect, useState } from "preact/hooks";
import type { ApiClient, Document, DocumentKind } from "../api";
import { Button } from "../kit/Button";
import { Field, SelectInput, TextArea, TextInput } from "../kit/fields";
import { errorText } from "../kit/format";
import { Sheet } from "../kit/sheet";
import { Skeleton, useSkeletonPhase } from "../kit/skeleton";
import { DOC_KINDS, kindLabel } from "./documents";

interface Form {
  // The document this form was filled for: another one opens on its skeleton, not on this form.
  id: string;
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
}: {
  doc: Document | null;
  api: ApiClient;
  onClose: () => void;
  onSaved: (doc: Document) => void;
}) {
  const [loaded, setForm] = useState<Form | null>(null);
  const [error, setError] = useState<string | null>(null);
  // The document being saved, so that a save's "Saving…" never shows on another document.
  const [savingId, setSavingId] = useState<string | null>(null);
  const form = doc && loaded?.id === doc.id ? loaded : null;
  const saving = doc !== null && savingId === doc.id;
  // A quick load shows no skeleton; a skeleton once shown stays long enough to be read.
  const phase = useSkeletonPhase(doc !== null && form === null);
  const ready = form !== null && phase === "done";

  useEffect(() => {
    if (!doc) return;
    let alive = true;
    setForm(null);
    setError(null);
    setSavingId(null);
    api.getDocumentText(doc.id).then(
      (t) => {
        if (!alive) return;
        setForm({
          id: doc.id,
          title: typeof t.title === "string" ? t.title : doc.title,
          kind: DOC_KINDS.includes(t.kind) ? t.kind : doc.kind,
          text: typeof t.text === "string" ? t.text : "",
          editable: t.editable === true,
        });
      },
      (err) => {
        if (!alive) return;
        setError(errorText(err));
        setForm({ id: doc.id, title: doc.title, kind: doc.kind, text: "", editable: false });
      },
    );
    return () => {
      alive = false;
    };
  }, [doc?.id]);

  const save = async (e?: Event) => {
    e?.preventDefault();
    if (!doc || !form || saving) return;
    setSavingId(doc.id);
    setError(null);
    try {
      const next = await api.updateDocument(doc.id, {
        title: form.title.trim() || doc.title,
        kind: form.kind,
        text: form.text,
        editable: form.editable,
      });
      setSavingId(null);
      onSaved(next);
    } catch (err) {
      setError(errorText(err));
      setSavingId(null);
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
