// The live screen's "Audio & connection" row: the server connection and both capture sources in one
// collapsible row, with "Restart audio devices" and "Reconnect to server". Drawn in compact mode only
// when something needs attention.
//
// Offers: AudioConnectionPanel, AudioConnectionPanelProps, CONNECTION_LABELS.

import { useState } from "preact/hooks";
import { ChevronDown } from "lucide-preact";
import { Button } from "../../kit";
import type { SourceState } from "../../session/health";
import type { LiveConnectionStatus } from "../../session/socket";
import "./capture.css";

export const CONNECTION_LABELS: Record<LiveConnectionStatus, string> = {
  open: "Connected",
  connecting: "Connecting",
  reconnecting: "Reconnecting",
  closed: "Offline",
};

const DEVICE_LABELS: Record<SourceState | "not_selected", string> = {
  active: "Capture available",
  recovering: "Device recovering",
  muted: "Capture unavailable",
  not_selected: "Not selected for this session",
};

export interface AudioConnectionPanelProps {
  connection: LiveConnectionStatus;
  paused: boolean;
  ended: boolean;
  signInExpired: boolean;
  mic: SourceState;
  meeting: SourceState | "not_selected";
  restarting: boolean;
  compact: boolean;
  onRestart: () => void;
  onReconnect: () => void;
}

export function AudioConnectionPanel(p: AudioConnectionPanelProps) {
  const [open, setOpen] = useState(false);
  const allWell =
    p.connection === "open" &&
    !p.paused &&
    !p.ended &&
    !p.signInExpired &&
    p.mic === "active" &&
    (p.meeting === "active" || p.meeting === "not_selected");
  if (p.compact && allWell) return null;

  const connection = CONNECTION_LABELS[p.connection];
  const summary = p.ended ? "Session ended" : p.paused ? `Paused · ${connection.toLowerCase()}` : connection;
  const explanation = p.ended
    ? "The session has ended. Review its transcript in History."
    : p.paused
      ? "Paused: captured audio is not forwarded. Restarting devices does not resume the session."
      : p.connection === "open"
        ? "Device availability does not confirm speech recognition. Check transcript activity to confirm the right source is heard."
        : "Audio is not reaching the live server while disconnected. Reconnecting does not recover speech missed during the interruption.";

  return (
    <section class={["audio-panel", open && "is-open"].filter(Boolean).join(" ")}>
      <button type="button" class="audio-panel-summary" aria-expanded={open} onClick={() => setOpen(!open)}>
        <span>Audio &amp; connection · {summary}</span>
        <ChevronDown size={16} aria-hidden="true" class="audio-panel-chevron" />
      </button>
      {open && (
        <div class="audio-panel-body">
          <dl class="audio-panel-rows">
            <div>
              <dt>Server connection</dt>
              <dd>
                {connection}
                {p.signInExpired && " · sign-in needed for new requests"}
              </dd>
            </div>
            <div>
              <dt>Microphone</dt>
              <dd>{DEVICE_LABELS[p.mic]}</dd>
            </div>
            <div>
              <dt>Meeting audio</dt>
              <dd>{DEVICE_LABELS[p.meeting]}</dd>
            </div>
          </dl>
          <p class="audio-panel-note">{explanation}</p>
          {!p.ended && (
            <div class="audio-panel-actions">
              <Button variant="secondary" size="sm" disabled={p.restarting} onClick={p.onRestart}>
                {p.restarting ? "Restarting audio…" : "Restart audio devices"}
              </Button>
              {p.connection === "closed" && (
                <Button variant="secondary" size="sm" disabled={p.signInExpired} onClick={p.onReconnect}>
                  Reconnect to server
                </Button>
              )}
            </div>
          )}
        </div>
      )}
    </section>
  );
}
