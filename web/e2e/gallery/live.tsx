// Test-only page: the live screen as the router shows it, against the stand-in backend given in local
// storage, with capture answered by the fake shell and both sources heard (a frame each 50 ms).
// Query: session (id), title, type, video=1, token (a bearer token of the stand-in), expired=1.
// `__scheduleTurnCue` lets a test render the turn chime offline. With track=1, `__liveRenders()` says
// how many renders of the live layout are still reachable (weakly held, so counting keeps none alive).
import { options, render, type VNode } from "preact";
import "../../src/styles/app.css";
import { setAuthToken } from "../../src/api";
import LiveRoute from "../../src/live/screen/LiveScreen";
import { LiveView } from "../../src/live/screen/LiveView";
import { scheduleTurnCue } from "../../src/practice/turnCue";
import { startAppearance } from "../../src/prefs/appearance";
import { ConfirmHost } from "../../src/kit/dialogs";
import { ToastHost } from "../../src/kit/ToastHost";
import type { FakeShell } from "../../test/fake-shell";
import { frame } from "../../test/audio";

startAppearance();
const shell = (window as unknown as { __VELTO_FAKE__: FakeShell }).__VELTO_FAKE__;
shell.answer("start_capture", { mic: true, system: true, micError: null, systemError: null });
setInterval(() => {
  const channel = shell.channelOf("start_capture");
  if (channel) shell.push(channel, frame(0, 1600), frame(1, 1200));
}, 50);
const params = new URLSearchParams(location.search);
if (params.get("track") === "1") {
  let renders: WeakRef<VNode>[] = [];
  const before = options.vnode;
  options.vnode = (vnode) => {
    if (vnode.type === LiveView) renders.push(new WeakRef(vnode));
    before?.(vnode);
  };
  Object.assign(window, {
    __liveRenders: () => {
      renders = renders.filter((r) => r.deref() !== undefined);
      return renders.length;
    },
  });
}
setAuthToken(params.get("token"));
const session = {
  id: params.get("session") ?? "s-missing",
  type: params.get("type") ?? "interview",
  title: params.get("title") ?? "Interview · Staff Engineer",
  language: "en",
  video: params.get("video") === "1",
};
const exits: string[] = [];
const root = document.getElementById("root")!;
Object.assign(window, { __liveExits: exits, __liveUnmount: () => render(null, root), __scheduleTurnCue: scheduleTurnCue });

render(
  <>
    <div style={{ height: "100vh", display: "flex", flexDirection: "column" }}>
      <div style={{ flex: "1", minHeight: "0", display: "flex", flexDirection: "column" }}>
        <LiveRoute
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
