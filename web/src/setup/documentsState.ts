// The setup's documents as one state changed by named events: the list and its requests, the picks,
// interviews imported from the tracker and the stored saved setup of the visit. Replies land in any
// order; each rule of the entry (the default picks, the stored setup applied once) is decided here and
// nowhere else.
//
// Offers: SetupDocs, SetupDocsEvent, StoredSetup, initialSetupDocs, setupDocsReducer.

import type { Document } from "../api/endpoints";
import { defaultPicks, MAX_PICKED, mergeContextDocumentIds, sentDocumentIds, sortDocuments, type Workspace } from "./documents";
import type { TrackerContext } from "./session";

/**
 * The saved setup stored when the screen opened: waiting for the documents (and for any interview
 * still loading), then to be applied or forgotten by the screen, then done.
 */
export type StoredSetup =
  | { phase: "waiting"; id: string }
  | { phase: "apply"; setup: Workspace }
  | { phase: "forget" }
  | { phase: "done" };

export interface SetupDocs {
  /** The sorted list shown; null until one arrives. */
  docs: Document[] | null;
  /** Why the last list failed; the next list clears it. */
  error: string | null;
  picked: string[];
  /** The newest list request, and the one whose list is shown (0: none). */
  asked: number;
  shown: number;
  /** A list or a failure has come back: the documents are in. */
  answered: boolean;
  /** Deleted on this visit: a list asked before the delete never brings them back. */
  deleted: string[];
  /** The picks are decided (the defaults, an interview or a saved setup): a later list keeps them. */
  picksSet: boolean;
  /** Interviews loading from the tracker, and whether one was used. */
  importing: number;
  imported: boolean;
  /** The saved-setup picker was used: the stored setup no longer applies. */
  pickerUsed: boolean;
  /** The first list of saved setups: undefined until it answers, null when it failed. */
  setups: Workspace[] | null | undefined;
  stored: StoredSetup;
}

export type SetupDocsEvent =
  | { type: "listAsked" }
  | { type: "listArrived"; n: number; list: readonly Document[] }
  | { type: "listFailed"; n: number; error: string }
  | { type: "toggled"; id: string; on: boolean }
  /** A document was added and the list reloaded: it is picked while there is room. */
  | { type: "uploadDone"; id: string }
  | { type: "deleteDone"; id: string }
  | { type: "importAsked" }
  /** An interview loaded and the documents were reloaded for it. */
  | { type: "importArrived"; context: TrackerContext }
  | { type: "importFailed" }
  | { type: "setupsArrived"; setups: Workspace[] | null }
  /** A saved setup chosen in the picker (null: none). */
  | { type: "setupChosen"; setup: Workspace | null }
  /** The screen has applied or forgotten the stored setup. */
  | { type: "storedHandled" };

/** `storedId`: the saved setup to apply once the documents are in (none when a tracker entry was given). */
export function initialSetupDocs(storedId: string | null): SetupDocs {
  return {
    docs: null,
    error: null,
    picked: [],
    asked: 0,
    shown: 0,
    answered: false,
    deleted: [],
    picksSet: false,
    importing: 0,
    imported: false,
    pickerUsed: false,
    setups: undefined,
    stored: storedId ? { phase: "waiting", id: storedId } : { phase: "done" },
  };
}

const roomFor = (s: SetupDocs) => sentDocumentIds(s.picked, s.docs).length < MAX_PICKED;
const without = (ids: readonly string[], id: string) => ids.filter((x) => x !== id);
const setupIds = (w: Workspace) => (Array.isArray(w.document_ids) ? w.document_ids.filter((id) => typeof id === "string") : []);

// The defaults, then whatever was picked before the first list (an upload's document), while there is room.
function withDefaults(list: Document[], picked: readonly string[]): string[] {
  const next = defaultPicks(list);
  for (const id of picked) {
    if (!next.includes(id) && sentDocumentIds(next, list).length < MAX_PICKED) next.push(id);
  }
  return next;
}

function step(s: SetupDocs, e: SetupDocsEvent): SetupDocs {
  switch (e.type) {
    case "listAsked":
      return { ...s, asked: s.asked + 1 };
    case "listArrived": {
      // A list older than the one shown would put back what was added or deleted since.
      if (e.n <= s.shown) return s;
      const docs = sortDocuments(e.list.filter((d) => !s.deleted.includes(d.id)));
      const next = { ...s, docs, shown: e.n, error: null, answered: true };
      return s.picksSet ? next : { ...next, picked: withDefaults(docs, s.picked), picksSet: true };
    }
    case "listFailed":
      // Only the newest request speaks for the list: an older one's failure is already outdated.
      return e.n === s.asked ? { ...s, error: e.error, answered: true } : s;
    case "toggled":
      if (!e.on) return { ...s, picked: without(s.picked, e.id) };
      return roomFor(s) ? { ...s, picked: [...without(s.picked, e.id), e.id] } : s;
    case "uploadDone":
      return roomFor(s) ? { ...s, picked: [...without(s.picked, e.id), e.id] } : s;
    case "deleteDone":
      return {
        ...s,
        deleted: [...s.deleted, e.id],
        picked: without(s.picked, e.id),
        docs: s.docs && s.docs.filter((d) => d.id !== e.id),
      };
    case "importAsked":
      return { ...s, importing: s.importing + 1 };
    case "importArrived":
      return {
        ...s,
        importing: Math.max(0, s.importing - 1),
        imported: true,
        picksSet: true,
        picked: mergeContextDocumentIds(e.context, s.docs ?? []),
      };
    case "importFailed":
      return { ...s, importing: Math.max(0, s.importing - 1) };
    case "setupsArrived":
      return s.setups === undefined ? { ...s, setups: e.setups } : s;
    case "setupChosen": {
      // The user's choice holds, even over a stored setup the screen has yet to apply.
      const chosen = { ...s, pickerUsed: true, stored: { phase: "done" } as const };
      return e.setup ? { ...chosen, picksSet: true, picked: setupIds(e.setup) } : chosen;
    }
    case "storedHandled":
      return s.stored.phase === "apply" || s.stored.phase === "forget" ? { ...s, stored: { phase: "done" } } : s;
  }
}

// The stored setup applies once, when the documents are in and no interview is loading; an interview
// used or a choice in the picker holds over it; a failed list of setups leaves it alone.
function settleStored(s: SetupDocs): SetupDocs {
  const stored = s.stored;
  if (stored.phase !== "waiting") return s;
  if (s.pickerUsed || s.imported) return { ...s, stored: { phase: "done" } };
  if (!s.answered || s.importing > 0 || s.setups === undefined) return s;
  if (s.setups === null) return { ...s, stored: { phase: "done" } };
  const setup = s.setups.find((w) => w.id === stored.id);
  if (!setup) return { ...s, stored: { phase: "forget" } };
  return { ...s, picksSet: true, picked: setupIds(setup), stored: { phase: "apply", setup } };
}

export function setupDocsReducer(s: SetupDocs, e: SetupDocsEvent): SetupDocs {
  const next = step(s, e);
  return next === s ? s : settleStored(next);
}
