// The setup's documents, one race a row: the events in the order their replies land, and what the
// screen then shows and picks, and where the stored saved setup stands.
import { describe, expect, it } from "vitest";
import type { Document } from "../api/endpoints";
import type { Workspace } from "./documents";
import { initialSetupDocs, setupDocsReducer, type SetupDocs, type SetupDocsEvent } from "./documentsState";

const doc = (id: string, kind: string, status = "ready") =>
  ({ id, title: id, kind, status, filename: null, size_bytes: null, created_at: "2026-01-10T10:00:00Z" }) as Document;
const RESUME = doc("resume", "resume");
const JOB = doc("job", "job_description");
const NOTES = doc("notes", "notes", "processing");
const SETUP = { id: "w1", name: "Platform", session_type: "meeting", document_ids: ["job", "gone"] } as unknown as Workspace;
const CONTEXT = { document_ids: ["notes"], resume_included: false };

const asked: SetupDocsEvent = { type: "listAsked" };
const arrived = (n: number, ...list: Document[]): SetupDocsEvent => ({ type: "listArrived", n, list });
const failed = (n: number): SetupDocsEvent => ({ type: "listFailed", n, error: "Documents are resting." });
const setups = (...list: Workspace[]): SetupDocsEvent => ({ type: "setupsArrived", setups: list });

const run = (storedId: string | null, events: SetupDocsEvent[]): SetupDocs => events.reduce(setupDocsReducer, initialSetupDocs(storedId));
const seen = (s: SetupDocs) => ({
  listed: s.docs?.map((d) => d.id) ?? null,
  picked: s.picked,
  error: s.error,
  stored: s.stored.phase,
});

describe("the setup's documents as their replies land", () => {
  it.each<[string, string | null, SetupDocsEvent[], ReturnType<typeof seen>]>([
    ["the first list picks the defaults", null, [asked, arrived(1, NOTES, JOB, RESUME)], { listed: ["resume", "job", "notes"], picked: ["resume", "job"], error: null, stored: "done" }],
    [
      "an upload while the first list loads: its list comes first, the older one after it is dropped; defaults and upload picked",
      null,
      [asked, asked, arrived(2, RESUME, JOB, NOTES), { type: "uploadDone", id: "notes" }, arrived(1, RESUME, JOB)],
      { listed: ["resume", "job", "notes"], picked: ["resume", "job", "notes"], error: null, stored: "done" },
    ],
    [
      "an upload whose reload failed before any list: picked, and the defaults join it when a list comes",
      null,
      [asked, asked, failed(2), { type: "uploadDone", id: "notes" }, arrived(1, RESUME, NOTES)],
      { listed: ["resume", "notes"], picked: ["resume", "notes"], error: null, stored: "done" },
    ],
    [
      "an older list that answers first is shown until the newer one comes",
      null,
      [asked, asked, arrived(1, RESUME), arrived(2, RESUME, JOB)],
      { listed: ["resume", "job"], picked: ["resume"], error: null, stored: "done" },
    ],
    ["an older request's failure after a newer list says nothing", null, [asked, asked, arrived(2, RESUME), failed(1)], { listed: ["resume"], picked: ["resume"], error: null, stored: "done" }],
    [
      "the stored setup applies once the documents and the setups are in",
      "w1",
      [asked, setups(SETUP), arrived(1, RESUME, JOB)],
      { listed: ["resume", "job"], picked: ["job", "gone"], error: null, stored: "apply" },
    ],
    [
      "the stored setup applies after a failed list too, and a later list keeps its picks",
      "w1",
      [asked, setups(SETUP), failed(1), asked, arrived(2, RESUME, JOB)],
      { listed: ["resume", "job"], picked: ["job", "gone"], error: null, stored: "apply" },
    ],
    ["a stored setup that no longer exists is forgotten", "w1", [asked, arrived(1, RESUME), setups()], { listed: ["resume"], picked: ["resume"], error: null, stored: "forget" }],
    [
      "a failed list of setups leaves the stored one alone",
      "w1",
      [asked, arrived(1, RESUME), { type: "setupsArrived", setups: null }],
      { listed: ["resume"], picked: ["resume"], error: null, stored: "done" },
    ],
    [
      "an interview loading when the documents arrive, then failing: the stored setup applies",
      "w1",
      [{ type: "importAsked" }, asked, setups(SETUP), arrived(1, RESUME, JOB), { type: "importFailed" }],
      { listed: ["resume", "job"], picked: ["job", "gone"], error: null, stored: "apply" },
    ],
    [
      "an interview loading when the documents arrive, then loading: its documents, no stored setup",
      "w1",
      [{ type: "importAsked" }, asked, setups(SETUP), arrived(1, RESUME, JOB), asked, arrived(2, RESUME, JOB, NOTES), { type: "importArrived", context: CONTEXT }],
      { listed: ["resume", "job", "notes"], picked: ["notes", "resume"], error: null, stored: "done" },
    ],
    [
      "an interview in before the documents: the first list picks no defaults",
      null,
      [asked, { type: "importAsked" }, { type: "importArrived", context: CONTEXT }, arrived(1, RESUME, JOB)],
      { listed: ["resume", "job"], picked: ["notes"], error: null, stored: "done" },
    ],
    [
      "a setup chosen while the documents load holds over the defaults and the stored setup",
      "w1",
      [asked, setups(SETUP), { type: "setupChosen", setup: { ...SETUP, id: "w2", document_ids: ["resume"] } }, arrived(1, RESUME, JOB)],
      { listed: ["resume", "job"], picked: ["resume"], error: null, stored: "done" },
    ],
    [
      "a setup chosen before the screen has applied the stored one holds",
      "w1",
      [asked, setups(SETUP), arrived(1, RESUME, JOB), { type: "setupChosen", setup: null }],
      { listed: ["resume", "job"], picked: ["job", "gone"], error: null, stored: "done" },
    ],
    [
      "a delete whose reload fails: the document leaves the list and the picks",
      null,
      [asked, arrived(1, RESUME, JOB), { type: "deleteDone", id: "job" }, asked, failed(2)],
      { listed: ["resume"], picked: ["resume"], error: "Documents are resting.", stored: "done" },
    ],
    [
      "a list asked before a delete and answering after it does not bring the document back",
      null,
      [asked, arrived(1, RESUME, JOB), asked, { type: "deleteDone", id: "job" }, asked, arrived(2, RESUME, JOB), failed(3)],
      { listed: ["resume"], picked: ["resume"], error: "Documents are resting.", stored: "done" },
    ],
  ])("%s", (_name, storedId, events, want) => {
    expect(seen(run(storedId, events))).toEqual(want);
  });

  it("picks no more than 20: a 21st ready document, uploaded or ticked, stays unpicked", () => {
    const many = Array.from({ length: 21 }, (_, i) => doc(`r${i}`, "resume"));
    const full = run(null, [asked, arrived(1, ...many)]);
    expect(full.picked).toHaveLength(20);
    const after = [{ type: "uploadDone", id: "r20" }, { type: "toggled", id: "r20", on: true }] as SetupDocsEvent[];
    expect(after.reduce(setupDocsReducer, full).picked).toEqual(full.picked);
    const room = setupDocsReducer(full, { type: "toggled", id: "r0", on: false });
    expect(setupDocsReducer(room, { type: "toggled", id: "r20", on: true }).picked.at(-1)).toBe("r20");
  });

  it("the stored setup is handled once", () => {
    const applied = run("w1", [asked, setups(SETUP), arrived(1, RESUME, JOB), { type: "storedHandled" }]);
    expect(applied.stored.phase).toBe("done");
    const later = [{ type: "toggled", id: "resume", on: true }, asked, arrived(2, RESUME, JOB)] as SetupDocsEvent[];
    expect(seen(later.reduce(setupDocsReducer, applied))).toEqual({ listed: ["resume", "job"], picked: ["job", "gone", "resume"], error: null, stored: "done" });
  });
});
