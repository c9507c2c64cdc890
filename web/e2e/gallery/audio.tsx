// A test page for the audio pieces, built with the program's style sheet and run under its policy:
//   ?view=listen[&type=interview]          the source choice (scripted through window.__VELTO_FAKE__)
//   ?view=answers[&mock]                   the answer options
//   ?view=live&api=…&session=…&token=…[&launch=JSON][&compact]
//                                          a live socket to the stand-in backend with the capture
//                                          bridge, its pills and panel; window.__lab drives it
// `theme=dark` switches the theme.
import { render } from "preact";
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import "../../src/styles/app.css";
import "./audio.css";
import { clientContext, createApiClient, setAuthToken } from "../../src/api";
import { ErrorNotice } from "../../src/kit";
import { AudioConnectionPanel } from "../../src/live/screen/AudioConnectionPanel";
import { AudioHealthPills } from "../../src/live/screen/AudioHealthPills";
import { useCaptureBridge, type CaptureBridgeState } from "../../src/session/useCaptureBridge";
import { useLiveSession, type LiveSession } from "../../src/session/useLiveSession";
import { AnswerOptionsStep, useAnswerChoices } from "../../src/setup/AnswerOptionsStep";
import { cleanLaunch } from "../../src/session/launch";
import { ListenStep } from "../../src/setup/ListenStep";
import { useListenChoice } from "../../src/setup/useListenChoice";

const params = new URLSearchParams(location.search);
document.documentElement.classList.toggle("dark", params.get("theme") === "dark");
document.documentElement.dataset.motion = "off";

function ListenView() {
  const type = params.get("type") ?? "interview";
  const listen = useListenChoice(type);
  return (
    <main class="audio-page">
      <header class="audio-page-head">
        <h2>Who should Velto hear?</h2>
        <p>Nothing is captured until you press Start (or test your audio).</p>
      </header>
      {listen.listError && <ErrorNotice class="listen-error">{listen.listError}</ErrorNotice>}
      <ListenStep type={type} listen={listen} />
    </main>
  );
}

function AnswersView() {
  const offered = ["en", "auto", "hi", "es"];
  const [choices, update] = useAnswerChoices(offered);
  return (
    <main class="audio-page">
      <AnswerOptionsStep mock={params.has("mock")} offered={offered} country="US" choices={choices} onChange={update} />
    </main>
  );
}

interface Lab {
  session: LiveSession;
  bridge: CaptureBridgeState;
  speaking: { current: boolean };
  setCompact: (on: boolean) => void;
}

function LiveView() {
  const api = params.get("api")!;
  const sessionId = params.get("session")!;
  const launch = useMemo(() => cleanLaunch(JSON.parse(params.get("launch") ?? '{"systemAudio":true}')), []);
  const rest = useMemo(() => {
    setAuthToken(params.get("token"));
    return createApiClient(clientContext(api));
  }, []);
  const speaking = useRef(false);
  const [compact, setCompact] = useState(params.has("compact"));
  const session = useLiveSession(api, sessionId, {}, () => rest.liveTicket(sessionId), true, { backoffMs: 200 });
  const bridge = useCaptureBridge(launch, session.client, session.live, speaking);
  const lab = useRef<Lab | null>(null);
  lab.current = { session, bridge, speaking, setCompact };
  useEffect(() => {
    (window as unknown as { __lab: () => Lab | null }).__lab = () => lab.current;
  }, []);
  return (
    <main class="audio-page live-lab" data-connection={session.live.connection} data-state={session.live.state}>
      <AudioHealthPills health={bridge.health} compact={compact} />
      <AudioConnectionPanel
        connection={session.live.connection}
        paused={session.live.state === "paused"}
        ended={bridge.ended}
        signInExpired={false}
        mic={bridge.mic}
        meeting={bridge.meeting}
        restarting={bridge.restarting}
        compact={compact}
        onRestart={bridge.start}
        onReconnect={() => session.client.connect()}
      />
      <ul class="live-lab-messages">
        {bridge.messages.map((m) => (
          <li key={m}>{m}</li>
        ))}
      </ul>
    </main>
  );
}

const view = params.get("view");
render(view === "live" ? <LiveView /> : view === "answers" ? <AnswersView /> : <ListenView />, document.getElementById("root")!);
