// The account: who is signed in, whether transcripts are kept, signing out here or everywhere, and the
// account pages of the web app.
import { useState } from "preact/hooks";
import { apiClient, WEB_APP_URL, type ApiClient, type User } from "../api";
import { Button } from "../kit/Button";
import { SectionHeader } from "../kit/display";
import { Switch } from "../kit/fields";
import { errorText } from "../kit/format";
import { SpotIllustration } from "../kit/illustrations";
import { openWebLink } from "../prefs/close";
import { confirmAction } from "../kit/dialogs";

// Plain web app pages: the browser there is signed in to the same account.
const ACCOUNT_PAGES: ReadonlyArray<{ label: string; path: string }> = [
  { label: "Your payments", path: "/billing" },
  { label: "Job tracker", path: "/jobs" },
  { label: "Resumes and cover letters", path: "/resumes" },
  { label: "Change email · download my data · delete account", path: "/settings" },
];

const ignore = () => {};

export interface AccountSectionProps {
  user: User;
  onUser: (user: User) => void;
  onSignOut: () => void;
  api?: ApiClient;
}

export function AccountSection({ user, onUser, onSignOut, api = apiClient }: AccountSectionProps) {
  const [pending, setPending] = useState<boolean | null>(null);
  const [leaving, setLeaving] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const storeTranscripts = (value: boolean) => {
    setPending(value);
    setError(null);
    api.updatePrivacy(value).then(
      (next) => {
        setPending(null);
        onUser(next);
      },
      (err) => {
        setPending(null);
        setError(errorText(err));
      },
    );
  };

  const signOutEverywhere = async () => {
    const sure = await confirmAction({
      title: "Sign out everywhere?",
      body: "Every device signed in to this account — this app, browsers, other computers — is signed out.",
      confirmLabel: "Sign out everywhere",
      danger: true,
    });
    if (!sure) return;
    setLeaving(true);
    setError(null);
    try {
      await api.logoutAll();
    } catch (err) {
      setLeaving(false);
      setError(errorText(err));
      return;
    }
    onSignOut();
  };

  return (
    <>
      <SectionHeader art={<SpotIllustration kind="account" />} title="Account & privacy" line={`Signed in as ${user.email}`} />
      <Switch
        id="settings-store-transcripts"
        label="Store transcripts"
        description="Keep session transcripts in History. Off: used live and discarded when the session ends."
        checked={pending ?? user.store_transcripts}
        disabled={pending !== null}
        onChange={storeTranscripts}
      />
      {error && (
        <p class="settings-error" role="alert">
          {error}
        </p>
      )}
      <p class="settings-note">
        Screenshots are sent to the AI model to answer, then discarded — never stored. Raw audio is never stored.
      </p>
      <div class="settings-actions">
        <Button variant="secondary" size="sm" onClick={onSignOut}>
          Sign out
        </Button>
        <Button variant="danger" size="sm" loading={leaving} onClick={() => void signOutEverywhere()}>
          Sign out everywhere
        </Button>
      </div>
      <div class="settings-box">
        <p class="settings-box-title">More account options</p>
        <p class="settings-box-line">Open in your browser, signed in to the same account.</p>
        <div class="settings-links">
          {ACCOUNT_PAGES.map((page) => (
            <Button
              key={page.path}
              variant="ghost"
              size="sm"
              onClick={() => void openWebLink(`${WEB_APP_URL}${page.path}`).catch(ignore)}
            >
              {page.label}
            </Button>
          ))}
        </div>
      </div>
    </>
  );
}
