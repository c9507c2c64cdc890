// What the live frame needs of audio capture. The capture bridge provides it; the frame only reads it.
import type { ComponentChildren } from "preact";
import type { LiveConnectionStatus } from "../../session/socket";
import type { CaptureHealth } from "../../session/health";

export interface LiveCapture {
  /** For the header chip: recovering, active, muted, or offline while the connection is not open. */
  health: CaptureHealth;
  /** Capture problems for the recovery row (none once the session has ended). */
  messages: string[];
  /** A (re)start is running. */
  restarting: boolean;
  /** "Retry audio": starts capture again. */
  restart: () => void;
  /** Stops the capture this screen started (ending the session). */
  stop: () => void;
  /** The latest microphone frame level, read by the header orb. */
  micAmplitude: () => number;
  /** The "Mic" and "Interviewer" health pills for the header. */
  pills?: ComponentChildren;
  /** The audio & connection panel for the notice region. */
  panel?: ComponentChildren;
}

const nothing = () => {};
const silence = () => 0;

/** Without a capture bridge nothing is captured: the chip follows the connection alone. */
export function noCapture(connection: LiveConnectionStatus): LiveCapture {
  return {
    health: connection === "open" ? "muted" : "offline",
    messages: [],
    restarting: false,
    restart: nothing,
    stop: nothing,
    micAmplitude: silence,
  };
}
