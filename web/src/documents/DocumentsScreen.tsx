// The documents screen: the resumes, job descriptions and notes that answers draw on. Files are added
// through the drop zone or pasted as text; each document can be renamed, edited or deleted.
import { useState } from "preact/hooks";
import { apiClient, type ApiClient, type Document, type DocumentKind } from "../api";
import { Button } from "../kit/Button";
import { Badge, DocKindIcon, PageHeader, SectionHeader } from "../kit/display";
import { Dropzone } from "../kit/Dropzone";
import { CosmicEmptyState } from "../kit/EmptyState";
import { Field, SearchField, SelectInput, TextArea, TextInput } from "../kit/fields";
import { errorText } from "../kit/format";
import { SpotIllustration } from "../kit/illustrations";
import { ErrorNotice, Notice } from "../kit/Notice";
import { SegmentedControl } from "../kit/pickers";
import { useLoad } from "../kit/useLoad";
import { AppHeader, type AppChrome } from "../prefs/chrome";
import { confirmAction } from "../kit/dialogs";
import { useBusyIds } from "../kit/hooks";
import { Skeleton, useSkeletonPhase } from "../kit/skeleton";
import { showToast } from "../kit/toasts";
import {
  DOC_KINDS,
  documentLine,
  effectiveFilter,
  kindCounts,
  kindLabel,
  MAX_UPLOAD_MB,
  pasteLongEnough,
  pasteTitle,
  statusBadge,
  UPLOAD_ACCEPT,
  uploadRefusal,
  visibleDocuments,
  type KindFilter,
} from "./documents";
import { EditDocumentSheet } from "./EditDocumentSheet";
import "./documents.css";

const KIND_OPTIONS = DOC_KINDS.map((k) => ({ value: k, label: kindLabel(k) }));

function DocumentRow({
  doc,
  deleting,
  onEdit,
  onDelete,
}: {
  doc: Document;
  deleting: boolean;
  onEdit: () => void;
  onDelete: () => void;
}) {
  const badge = statusBadge(doc.status);
  return (
    <li class="documents-row">
      <DocKindIcon kind={doc.kind} />
      <div class="documents-row-text">
        <p class="documents-row-title" title={doc.filename || doc.title}>
          {doc.title}
        </p>
        <p class="documents-row-line">{documentLine(doc)}</p>
      </div>
      <Badge tone={badge.tone} dot>
        {badge.text}
      </Badge>
      <div class="documents-row-actions">
        <Button variant="ghost" size="sm" aria-label={`Edit ${doc.title}`} onClick={onEdit}>
          Edit
        </Button>
        <Button variant="ghost" size="sm" aria-label={`Delete ${doc.title}`} disabled={deleting} onClick={onDelete}>
          Delete
        </Button>
      </div>
    </li>
  );
}

export interface DocumentsScreenProps {
  chrome: AppChrome;
  api?: ApiClient;
}

export default function DocumentsScreen({ chrome, api = apiClient }: DocumentsScreenProps) {
  const docs = useLoad(api.listDocuments);
  const [actionError, setActionError] = useState<string | null>(null);
  const [uploadKind, setUploadKind] = useState<DocumentKind>("resume");
  const [uploading, setUploading] = useState(false);
  const [title, setTitle] = useState("Job description");
  const [pasteKind, setPasteKind] = useState<DocumentKind>("job_description");
  const [text, setText] = useState("");
  const [saving, setSaving] = useState(false);
  const [editing, setEditing] = useState<Document | null>(null);
  const [filter, setFilter] = useState<KindFilter>("all");
  const [search, setSearch] = useState("");

  // Documents being deleted: one delete per document at a time.
  const { busy: deleting, run: deleteOnce } = useBusyIds();

  // A list that never loaded stays unknown, so its error and "Retry" stay until a load succeeds.
  const addOnTop = (doc: Document) => docs.set((list) => list && [doc, ...list.filter((d) => d.id !== doc.id)]);

  const upload = async (file: File | null) => {
    if (!file) return;
    setActionError(null);
    const refusal = uploadRefusal(file);
    if (refusal) {
      setActionError(refusal);
      return;
    }
    setUploading(true);
    try {
      addOnTop(await api.uploadDocument(file, uploadKind, file.name));
      showToast({ message: `Added ${file.name}`, tone: "success" });
    } catch (err) {
      setActionError(errorText(err));
    } finally {
      setUploading(false);
    }
  };

  const paste = async (e: Event) => {
    e.preventDefault();
    if (saving) return;
    if (!pasteLongEnough(text)) {
      setActionError("Paste at least a couple of sentences (20+ characters).");
      return;
    }
    setActionError(null);
    setSaving(true);
    try {
      // The content goes as typed: its own line breaks and indents are part of it.
      addOnTop(await api.createTextDocument({ title: pasteTitle(title, pasteKind), kind: pasteKind, text }));
      setText("");
      showToast({ message: "Saved to Documents", tone: "success" });
    } catch (err) {
      setActionError(errorText(err));
    } finally {
      setSaving(false);
    }
  };

  const remove = (doc: Document) =>
    deleteOnce(doc.id, async () => {
      try {
        const sure = await confirmAction({
          title: `Delete “${doc.title}”?`,
          body: "This removes it and its extracted facts permanently.",
          confirmLabel: "Delete",
          danger: true,
        });
        if (!sure) return;
        setActionError(null);
        await api.deleteDocument(doc.id);
        docs.set((list) => list && list.filter((d) => d.id !== doc.id));
      } catch (err) {
        setActionError(errorText(err));
      }
    });

  const list = docs.data;
  const counts = list ? kindCounts(list) : {};
  const shownFilter = list ? effectiveFilter(filter, list) : "all";
  const shown = list ? visibleDocuments(list, filter, search) : [];

  // A quick load shows no skeleton; a skeleton once shown stays long enough to be read.
  const phase = useSkeletonPhase(list === null && !docs.error);

  const listed = list !== null && phase === "done";

  let body;
  if (!listed) {
    body = docs.error ? (
      <ErrorNotice title="Couldn't load your documents" onRetry={docs.reload} retrying={docs.loading}>
        {docs.error}
      </ErrorNotice>
    ) : (
      phase === "skeleton" && <Skeleton variant="line" count={4} label="Loading your documents" />
    );
  } else if (list.length === 0) {
    body = (
      <CosmicEmptyState
        variant="documents"
        title="No documents yet"
        body="Add your resume and paste the job description so answers are specific to you."
      />
    );
  } else {
    body = (
      <>
        <div class="documents-tools">
          <SegmentedControl
            label="Show"
            size="sm"
            value={shownFilter}
            onChange={setFilter}
            options={[
              { value: "all" as KindFilter, label: `All ${list.length}` },
              ...DOC_KINDS.filter((k) => counts[k]).map((k) => ({ value: k as KindFilter, label: `${kindLabel(k)} ${counts[k]}` })),
            ]}
          />
          <SearchField
            class="documents-search"
            placeholder="Search titles"
            aria-label="Search documents"
            value={search}
            onInput={(e) => setSearch(e.currentTarget.value)}
          />
        </div>
        {shown.length === 0 ? (
          <p class="documents-none">No documents match.</p>
        ) : (
          <ul class="documents-list">
            {shown.map((d) => (
              <DocumentRow key={d.id} doc={d} deleting={deleting.has(d.id)} onEdit={() => setEditing(d)} onDelete={() => void remove(d)} />
            ))}
          </ul>
        )}
      </>
    );
  }

  return (
    <div class="documents-screen">
      <AppHeader current="documents" onNavigate={chrome.onNavigate} onNewSession={chrome.onNewSession} account={chrome.account} />
      <div class="documents-scroll">
        <div class="documents-content">
          <PageHeader
            title="Documents"
            subtitle="Your resume, job descriptions and notes: answers quote them, so they're about you. Pick up to 20 for each session in New session."
            art={list && list.length > 0 ? <SpotIllustration kind="resume" size="lg" /> : undefined}
          />
          {actionError && (
            <Notice tone="error" onDismiss={() => setActionError(null)}>
              {actionError}
            </Notice>
          )}
          <div class="documents-add">
            <section class="velto-card documents-card" aria-labelledby="documents-file-title">
              <SectionHeader
                title={<span id="documents-file-title">Add a file</span>}
                line={`PDF, DOCX, TXT or MD, up to ${MAX_UPLOAD_MB} MB.`}
              />
              <div class="documents-field">
                <p class="documents-field-label" aria-hidden="true">
                  What it is
                </p>
                <SegmentedControl label="What it is" size="sm" value={uploadKind} onChange={setUploadKind} options={KIND_OPTIONS} />
              </div>
              <Dropzone
                accept={UPLOAD_ACCEPT}
                busy={uploading}
                onFile={(file) => void upload(file)}
                hint={`It's saved as ${kindLabel(uploadKind).toLowerCase()}.`}
              />
            </section>
            <section class="velto-card documents-card" aria-labelledby="documents-paste-title">
              <SectionHeader
                title={<span id="documents-paste-title">Paste text</span>}
                line="A job post from a page, company notes, project notes."
              />
              <form class="documents-paste" onSubmit={(e) => void paste(e)}>
                <div class="documents-paste-row">
                  <Field id="documents-paste-name" label="Title">
                    <TextInput id="documents-paste-name" value={title} maxLength={200} onInput={(e) => setTitle(e.currentTarget.value)} />
                  </Field>
                  <Field id="documents-paste-kind" label="Type">
                    <SelectInput
                      id="documents-paste-kind"
                      value={pasteKind}
                      onChange={(e) => setPasteKind(e.currentTarget.value as DocumentKind)}
                    >
                      {KIND_OPTIONS.map((o) => (
                        <option key={o.value} value={o.value}>
                          {o.label}
                        </option>
                      ))}
                    </SelectInput>
                  </Field>
                </div>
                <Field id="documents-paste-text" label="Content">
                  <TextArea
                    id="documents-paste-text"
                    rows={3}
                    value={text}
                    placeholder="Paste the job description, company notes, or project notes…"
                    onInput={(e) => setText(e.currentTarget.value)}
                  />
                </Field>
                <div class="documents-paste-actions">
                  <Button type="submit" size="sm" loading={saving} loadingText="Saving…" disabled={!pasteLongEnough(text)}>
                    Save
                  </Button>
                </div>
              </form>
            </section>
          </div>
          <section class="documents-library" aria-labelledby="documents-list-title">
            <h2 id="documents-list-title" class="documents-list-title">
              Your documents{listed ? ` · ${list.length}` : ""}
            </h2>
            {body}
          </section>
        </div>
      </div>
      <EditDocumentSheet
        doc={editing}
        api={api}
        onClose={() => setEditing(null)}
        onSaved={(next, current) => {
          docs.set((l) => l && l.map((d) => (d.id === next.id ? next : d)));
          // The sheet saved from closes; the same document opened again since goes on from what was saved.
          setEditing((e) => (current ? null : e && e.id === next.id ? next : e));
        }}
        onSaveFailed={setActionError}
      />
    </div>
  );
}
