// Bundled into the real window by capture.case.mjs: the live screen's capture path without the live
// screen — the real bridge to the native capture, the capture bridge and a live socket to the
// stand-in backend. `window.__captureProbe` reports the capture's view and stops it.
import { CaptureBridge, type CaptureView } from "../../src/session/captureBridge";
import { LiveSocket } from "../../src/session/socket";
import type { LaunchOptions } from "../../src/session/launch";

interface Probe {
  view: () => CaptureView;
  connection: () => string;
  stop: () => void;
}

export function startProbe(api: string, sessionId: string, token: string, launch: LaunchOptions): Promise<void> {
  const socket = new LiveSocket({
    apiBaseUrl: api,
    sessionId,
    getTicket: () =>
      fetch(`${api}/v1/sessions/${encodeURIComponent(sessionId)}/live-ticket`, {
        method: "POST",
        headers: { authorization: `Bearer ${token}` },
      }).then((r) => r.json()),
  });
  const bridge = new CaptureBridge({ launch, sink: () => socket, forwarding: () => true });
  const probe: Probe = {
    view: () => bridge.view,
    connection: () => socket.connectionStatus,
    stop: () => {
      bridge.dispose();
      socket.close();
    },
  };
  (window as unknown as { __captureProbe: Probe }).__captureProbe = probe;
  return new Promise((resolve, reject) => {
    const off = socket.onStatus((status, detail) => {
      if (status === "open") {
        off();
        bridge.start();
        resolve();
      } else if (status === "closed") {
        off();
        reject(new Error(detail ?? "the live socket closed"));
      }
    });
    socket.connect();
  });
}
