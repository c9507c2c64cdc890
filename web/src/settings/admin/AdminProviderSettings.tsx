// Provider keys and models for the whole workspace. A key typed here lives only in this form until it
// is sent: never pre-filled, shown back, stored in the page or written to the console.
import { useState } from "preact/hooks";
import type { AdminConfigFields, AdminKeyChange, ApiClient } from "../../api";
import { Button } from "../../kit/Button";
import { Field, SelectInput, TextInput } from "../../kit/fields";
import { errorText } from "../../kit/format";
import { ErrorNotice } from "../../kit/Notice";
import { useLoad } from "../../kit/useLoad";
import { confirmAction } from "../../kit/dialogs";
import { Skeleton, useSkeletonPhase } from "../../kit/skeleton";

export interface AdminConfig extends AdminConfigFields {
  deepseek_api_key_set: boolean;
  deepgram_api_key_set: boolean;
  secrets_editable: boolean;
}

type Provider = "deepseek" | "deepgram";

const FIELD_KEYS = [
  "llm_provider",
  "stt_provider",
  "deepseek_base_url",
  "deepseek_model",
  "deepseek_reasoning_model",
  "deepgram_model",
] as const;

const fieldsOf = (c: AdminConfig): AdminConfigFields =>
  Object.fromEntries(FIELD_KEYS.map((k) => [k, typeof c[k] === "string" ? c[k] : ""])) as unknown as AdminConfigFields;

const LLM_PROVIDERS = [
  ["auto", "Auto (DeepSeek if a key is set)"],
  ["deepseek", "DeepSeek"],
  ["mock", "Mock (no real answers)"],
] as const;
const STT_PROVIDERS = [
  ["auto", "Auto (Deepgram if a key is set)"],
  ["deepgram", "Deepgram"],
  ["mock", "Mock (no real transcription)"],
] as const;

function ApiKeyField({
  id,
  label,
  isSet,
  editable,
  value,
  busy,
  onInput,
  onClear,
}: {
  id: string;
  label: string;
  isSet: boolean;
  editable: boolean;
  value: string;
  busy: boolean;
  onInput: (value: string) => void;
  onClear: () => void;
}) {
  return (
    <Field id={id} label={label} hint={isSet ? "A key is set. Enter a new one to rotate it." : "No key set — enter one to enable this provider."}>
      <div class="settings-key-row">
        <TextInput
          id={id}
          type="password"
          autocomplete="new-password"
          spellcheck={false}
          value={value}
          placeholder={isSet ? "•••••••• (unchanged)" : "Paste API key"}
          disabled={!editable}
          onInput={(e) => onInput(e.currentTarget.value)}
        />
        {isSet && (
          <Button variant="ghost" size="sm" disabled={!editable || busy} onClick={onClear}>
            Clear
          </Button>
        )}
      </div>
    </Field>
  );
}

export function AdminProviderSettings({ api }: { api: ApiClient }) {
  const config = useLoad(() => api.getAdminConfig() as Promise<unknown> as Promise<AdminConfig>);
  const [edited, setEdited] = useState<AdminConfigFields | null>(null);
  const [keys, setKeys] = useState<Record<Provider, string>>({ deepseek: "", deepgram: "" });
  const [busy, setBusy] = useState(false);
  const [saved, setSaved] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const send = async (fields: AdminConfigFields, changes: Partial<Record<Provider, AdminKeyChange>>) => {
    setBusy(true);
    setSaved(false);
    setError(null);
    try {
      const next = (await api.updateAdminConfig(fields, changes)) as unknown as AdminConfig;
      config.set(() => next);
      return next;
    } catch (err) {
      setError(errorText(err));
      return null;
    } finally {
      setBusy(false);
    }
  };

  const title = (
    <h2 id="settings-admin-title" class="velto-section-title">
      Advanced (admin){saved && <span class="settings-saved"> Saved</span>}
    </h2>
  );
  const head = (
    <div class="settings-admin-head">
      {title}
      <p class="velto-section-line">Provider keys and models for the whole workspace. Applies to new answers immediately.</p>
    </div>
  );

  const phase = useSkeletonPhase(!config.data && !config.error);
  if (!config.data || phase !== "done") {
    return (
      <>
        {head}
        {config.error && !config.data ? (
          <ErrorNotice title="Couldn't load the provider settings" onRetry={config.reload} retrying={config.loading}>
            {config.error}
          </ErrorNotice>
        ) : (
          phase === "skeleton" && <Skeleton variant="line" count={4} label="Loading your settings" />
        )}
      </>
    );
  }

  const stored = config.data;
  const form = edited ?? fieldsOf(stored);
  const editable = stored.secrets_editable !== false;
  const change = (key: keyof AdminConfigFields, value: string) => {
    setSaved(false);
    setEdited({ ...form, [key]: value });
  };
  const typeKey = (which: Provider, value: string) => {
    setSaved(false);
    setKeys((k) => ({ ...k, [which]: value }));
  };

  const save = async (e: Event) => {
    e.preventDefault();
    const next = await send(form, { deepseek: keys.deepseek, deepgram: keys.deepgram });
    if (!next) return;
    setEdited(null);
    setKeys({ deepseek: "", deepgram: "" });
    setSaved(true);
  };

  // Removing a key leaves every other stored setting as the server has it, unsaved edits included.
  const clear = async (which: Provider) => {
    const sure = await confirmAction({
      title: "Remove this key?",
      body: "Velto falls back to the key from the server environment.",
      confirmLabel: "Remove",
      danger: true,
    });
    if (sure) await send(fieldsOf(stored), { [which]: { remove: true } });
  };

  const text = (key: keyof AdminConfigFields, label: string) => (
    <Field id={`settings-admin-${key}`} label={label}>
      <TextInput
        id={`settings-admin-${key}`}
        value={form[key]}
        spellcheck={false}
        onInput={(e) => change(key, e.currentTarget.value)}
      />
    </Field>
  );
  const select = (key: "llm_provider" | "stt_provider", label: string, options: ReadonlyArray<readonly [string, string]>) => (
    <Field id={`settings-admin-${key}`} label={label}>
      <SelectInput id={`settings-admin-${key}`} value={form[key]} onChange={(e) => change(key, e.currentTarget.value)}>
        {options.map(([value, text]) => (
          <option key={value} value={value}>
            {text}
          </option>
        ))}
      </SelectInput>
    </Field>
  );

  return (
    <form class="settings-admin-form" onSubmit={(e) => void save(e)} autocomplete="off">
      {head}
      {!editable && (
        <p class="settings-note">
          Set <code>VELTO_CONFIG_SECRET</code> on the server to store API keys here. Until then, keys come from the
          server environment.
        </p>
      )}
      <div class="settings-admin-grid">
        {select("llm_provider", "Answer provider", LLM_PROVIDERS)}
        {select("stt_provider", "Transcription provider", STT_PROVIDERS)}
        <ApiKeyField
          id="settings-admin-deepseek-key"
          label="DeepSeek API key"
          isSet={stored.deepseek_api_key_set === true}
          editable={editable}
          value={keys.deepseek}
          busy={busy}
          onInput={(v) => typeKey("deepseek", v)}
          onClear={() => void clear("deepseek")}
        />
        {text("deepseek_model", "DeepSeek model")}
        {text("deepseek_reasoning_model", "DeepSeek reasoning model")}
        {text("deepseek_base_url", "DeepSeek base URL")}
        <ApiKeyField
          id="settings-admin-deepgram-key"
          label="Deepgram API key"
          isSet={stored.deepgram_api_key_set === true}
          editable={editable}
          value={keys.deepgram}
          busy={busy}
          onInput={(v) => typeKey("deepgram", v)}
          onClear={() => void clear("deepgram")}
        />
        {text("deepgram_model", "Deepgram model")}
      </div>
      {error && (
        <p class="settings-error" role="alert">
          {error}
        </p>
      )}
      <div class="settings-actions">
        <Button type="submit" size="sm" loading={busy} loadingText="Saving…">
          Save advanced settings
        </Button>
      </div>
    </form>
  );
}
