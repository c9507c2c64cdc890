// The server address form under the sign-in form.
import { useState } from "preact/hooks";
import { DEFAULT_API_URL, apiBaseUrl, isCustomServer, saveApiUrl, validateApiUrl } from "../api/client";
import { Button } from "../kit/Button";

export interface ServerSettingsProps {
  open: boolean;
  onOpen: () => void;
  onClose: () => void;
}

export function ServerSettings({ open, onOpen, onClose }: ServerSettingsProps) {
  const [text, setText] = useState(apiBaseUrl);
  const [saving, setSaving] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const check = validateApiUrl(text);

  const save = async (url: string | null) => {
    setSaving(true);
    setFailure(null);
    try {
      await saveApiUrl(url);
    } catch (err) {
      setFailure(err instanceof Error ? err.message : String(err));
      setSaving(false);
    }
  };

  if (!open) {
    return (
      <div class="server-settings">
        {isCustomServer && <span class="server-settings-note">Using a custom server. </span>}
        <Button variant="link" size="sm" onClick={onOpen}>
          Server settings
        </Button>
      </div>
    );
  }
  return (
    <form
      class="server-settings is-open"
      onSubmit={(e) => {
        e.preventDefault();
        if (check.ok) void save(check.url === DEFAULT_API_URL ? null : check.url);
      }}
    >
      <div class="velto-field">
        <label class="velto-field-label" for="server-address">
          Server address
        </label>
        <input
          id="server-address"
          class="velto-input"
          type="url"
          spellcheck={false}
          autoCapitalize="off"
          value={text}
          aria-invalid={!check.ok && text.trim() !== "" ? "true" : undefined}
          onInput={(e) => setText(e.currentTarget.value)}
        />
        {!check.ok && text.trim() !== "" && (
          <p class="velto-field-error" role="alert">
            {check.reason}
          </p>
        )}
      </div>
      {failure && (
        <p class="signin-error" role="alert">
          {failure}
        </p>
      )}
      <div class="server-settings-actions">
        <Button type="submit" size="sm" disabled={!check.ok || saving}>
          Save
        </Button>
        <Button variant="ghost" size="sm" onClick={onClose}>
          Cancel
        </Button>
        {isCustomServer && (
          <Button variant="link" size="sm" disabled={saving} onClick={() => void save(null)}>
            Use the standard Velto server
          </Button>
        )}
      </div>
    </form>
  );
}
