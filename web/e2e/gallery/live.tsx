// Test-only page: the live screen on its own (no capture), against the stand-in backend given in local
// storage.
// Query: session (id), title, type, token (a bearer token of the stand-in).
import { render } from "preact";
import "../../src/styles/app.css";
import { setAuthToken } from "../../src/api";
import { LiveScreen } from "../../src/live/screen/LiveScreen";
import { startAppearance } from "../../src/shell/appearance";
import { ConfirmHost } from "../../src/shell/dialogs";
import { ToastHost } from "../../src/shell/ToastHost";

startAppearance();
const params = new URLSearchParams(location.search);
setAuthToken(params.get("token"));
const session = {
  id: params.get("session") ?? "s-missing",
  type: params.get("type") ?? "interview",
  title: params.get("title") ?? "Interview · Staff Engineer",
  language: "en",
};
const exits: string[] = [];
const root = document.getElementById("root")!;
Object.assign(window, { __liveExits: exits, __liveUnmount: () => render(null, root) });

render(
  <>
    <div style={{ height: "100vh", display: "flex", flexDirection: "column" }}>
      <div style={{ flex: "1", minHeight: "0", display: "flex", flexDirection: "column" }}>
        <LiveScreen
          session={session}
          launch={{ systemAudio: true }}
          onExit={() => exits.push("home")}
          onViewReview={() => exits.push("review")}
          signInExpired={params.get("expired") === "1"}
          email="demo@velto.test"
          onSignedInAgain={() => exits.push("signed-in")}
        />
      </div>
    </div>
    <ConfirmHost />
    <ToastHost />
  </>,
  root,
);
