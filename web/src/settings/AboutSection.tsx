// About Velto: the version this computer runs, the tour again, the web app and a way to report problems.
import { useEffect, useState } from "preact/hooks";
import { WEB_APP_URL } from "../api";
import { clearOnboarded } from "../account/onboarded";
import { Button } from "../kit/Button";
import { SectionHeader } from "../kit/display";
import { SpotIllustration } from "../kit/illustrations";
import { IS_MAC } from "../native/bridge";
import { openWebLink, reportProblemUrl, webLink } from "../prefs/close";
import { app } from "../native/native";

const PLATFORM = IS_MAC ? "macOS" : "Linux";
const ignore = () => {};

export function aboutLine(version: string | null): string {
  return version ? `Velto ${version} for ${PLATFORM}. Updates install by themselves.` : `Velto for ${PLATFORM}.`;
}

export function AboutSection({ onReplayTour }: { onReplayTour: () => void }) {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let alive = true;
    app.getVersion().then((v) => alive && typeof v === "string" && setVersion(v), ignore);
    return () => {
      alive = false;
    };
  }, []);
  return (
    <>
      <SectionHeader art={<SpotIllustration kind="intro" />} title="About Velto" line={aboutLine(version)} />
      <div class="settings-actions">
        <Button
          variant="secondary"
          size="sm"
          onClick={() => {
            clearOnboarded();
            onReplayTour();
          }}
        >
          Show the welcome tour again
        </Button>
        <Button variant="secondary" size="sm" onClick={() => void openWebLink(webLink(WEB_APP_URL, "/", "settings")).catch(ignore)}>
          Velto on the web
        </Button>
        <Button variant="secondary" size="sm" onClick={() => void openWebLink(reportProblemUrl(WEB_APP_URL)).catch(ignore)}>
          Report a problem
        </Button>
      </div>
      <p class="settings-note">
        An answer that was inappropriate or harmful? Report it from the answer itself (thumbs down, then “Inappropriate
        or harmful”), or tell us here: Report a problem opens the contact form in your browser.
      </p>
    </>
  );
}
