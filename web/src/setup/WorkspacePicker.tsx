// Saved setups: pick one to apply its choices, save the current choices as a new one, update or delete
// the one picked. The list itself is the screen's (loaded once per visit).
//
// Offers: WorkspacePicker, WorkspacePickerProps.

import { useState } from "preact/hooks";
import { apiClient, type SetupChoices } from "../api";
import { Button, Field, SelectInput, TextInput } from "../kit";
import { errorText } from "../kit/format";
import { workspaceChanged, workspaceLabel, type Workspace } from "./documents";

type WorkspaceApi = Pick<typeof apiClient, "createWorkspace" | "updateWorkspace" | "deleteWorkspace">;

export interface WorkspacePickerProps {
  /** The saved setups; null until loaded. */
  list: Workspace[] | null;
  selectedId: string | null;
  choices: SetupChoices;
  /** A setup was chosen (null: none): the screen applies it and keeps its id. */
  onChoose: (w: Workspace | null) => void;
  /** Loads the list again and resolves with it. */
  reload: () => Promise<Workspace[]>;
  api?: WorkspaceApi;
}

export const NAME_MAX = 120;

export function WorkspacePicker({ list, selectedId, choices, onChoose, reload, api = apiClient }: WorkspacePickerProps) {
  const [naming, setNaming] = useState(false);
  const [name, setName] = useState("");
  const [confirming, setConfirming] = useState(false);
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState<string | null>(null);
  const setups = list ?? [];
  const selected = setups.find((w) => w.id === selectedId) ?? null;
  const changed = selected ? workspaceChanged(selected, choices) : false;

  const act = async (work: () => Promise<string>) => {
    setBusy(true);
    setStatus(null);
    try {
      setStatus(await work());
    } catch (err) {
      setStatus(errorText(err));
    } finally {
      setBusy(false);
    }
  };

  const save = () =>
    act(async () => {
      const created = (await api.createWorkspace(choices, name)) as unknown as Workspace;
      const fresh = await reload();
      onChoose(fresh.find((w) => w.id === created?.id) ?? created);
      setNaming(false);
      setName("");
      return "Saved.";
    });

  const update = (w: Workspace) =>
    act(async () => {
      await api.updateWorkspace(w.id, choices, { name: w.name, company: w.company ?? null });
      await reload();
      return "Setup updated.";
    });

  const remove = (w: Workspace) =>
    act(async () => {
      await api.deleteWorkspace(w.id);
      setConfirming(false);
      onChoose(null);
      await reload();
      return "Setup deleted. Past sessions are kept.";
    });

  return (
    <div class="workspace-picker">
      <Field id="workspace-select" label="Saved setup">
        <SelectInput
          id="workspace-select"
          value={selected ? selected.id : ""}
          disabled={busy}
          onChange={(e) => {
            const id = e.currentTarget.value;
            setConfirming(false);
            setStatus(null);
            onChoose(setups.find((w) => w.id === id) ?? null);
          }}
        >
          <option value="">{setups.length ? "None — set up this session by hand" : "No saved setups yet"}</option>
          {setups.map((w) => (
            <option key={w.id} value={w.id}>
              {workspaceLabel(w)}
            </option>
          ))}
        </SelectInput>
      </Field>

      {naming ? (
        <div class="workspace-name">
          <TextInput
            aria-label="Name of the new setup"
            value={name}
            maxLength={NAME_MAX}
            placeholder="e.g. Google — Senior Security Engineer"
            autoFocus
            onInput={(e) => setName(e.currentTarget.value.slice(0, NAME_MAX))}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                if (name.trim() && !busy) void save();
              } else if (e.key === "Escape") {
                e.preventDefault();
                setNaming(false);
              }
            }}
          />
          <div class="workspace-actions">
            <Button size="sm" disabled={!name.trim() || busy} onClick={() => void save()}>
              Save
            </Button>
            <Button variant="ghost" size="sm" onClick={() => setNaming(false)}>
              Cancel
            </Button>
          </div>
        </div>
      ) : confirming && selected ? (
        <div class="workspace-confirm" role="group" aria-label="Delete this setup">
          <p>Delete “{selected.name}”? Documents and past sessions stay.</p>
          <div class="workspace-actions">
            <Button variant="destructive" size="sm" disabled={busy} onClick={() => void remove(selected)}>
              Delete
            </Button>
            <Button variant="ghost" size="sm" disabled={busy} onClick={() => setConfirming(false)}>
              Keep
            </Button>
          </div>
        </div>
      ) : (
        <div class="workspace-actions">
          <Button variant="secondary" size="sm" disabled={busy} onClick={() => setNaming(true)}>
            Save as new setup
          </Button>
          {selected && (
            <>
              <Button
                variant="secondary"
                size="sm"
                disabled={busy || !changed}
                disabledReason={!changed ? "No changes" : undefined}
                tip={changed ? "Save the current choices into this setup" : undefined}
                onClick={() => void update(selected)}
              >
                Update “{selected.name}”
              </Button>
              <Button variant="ghost" size="sm" disabled={busy} onClick={() => setConfirming(true)}>
                Delete
              </Button>
            </>
          )}
        </div>
      )}
      {status && (
        <p class="workspace-status" role="status">
          {status}
        </p>
      )}
    </div>
  );
}
