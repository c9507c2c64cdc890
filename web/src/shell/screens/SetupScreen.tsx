// Stand-in until the new session screen lands: starts an interview session with the default options,
// so the live screen can be reached.
import { useState } from "preact/hooks";
import { apiClient } from "../../api";
import { errorText } from "../../kit/format";
import type { LaunchOptions } from "../../setup/launch";
import type { AppChrome } from "../chrome";
import { Placeholder } from "./Placeholder";

export default function SetupScreen({
  chrome,
  onStart,
}: {
  chrome: AppChrome;
  onStart?: (session: { id: string; [key: string]: unknown }, launch: LaunchOptions) => void;
  [key: string]: unknown;
}) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const start = async () => {
    setBusy(true);
    setError(null);
    try {
      const session = (await apiClient.createSession({
        title: "Interview",
        type: "interview",
        language: "en",
        length: "auto",
        style: "natural",
        autoAnswer: true,
        documentIds: [],
      })) as { id: string };
      onStart?.(session, { systemAudio: true });
    } catch (err) {
      setError(errorText(err));
      setBusy(false);
    }
  };
  return (
    <Placeholder title="New session" current="setup" chrome={chrome}>
      <p class="placeholder-line">Start an interview session with the default answer options.</p>
      <button type="button" class="velto-btn velto-btn-primary velto-btn-md" disabled={busy} onClick={() => void start()}>
        {busy ? "Starting…" : "Start session"}
      </button>
      {error && (
        <p class="placeholder-line" role="alert">
          {error}
        </p>
      )}
    </Placeholder>
  );
}
