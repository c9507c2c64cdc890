// What the live screen gives each part plugged into it (capture, screenshot, tools, practice).
import type { LaunchOptions } from "./launch";
import type { LiveSessionRecord } from "./record";
import type { LiveSocket } from "./socket";
import type { LiveState } from "./state";
import type { LiveActions } from "./useLiveSession";

/** What every part of the screen is given. */
export interface LivePartContext {
  session: LiveSessionRecord;
  launch: LaunchOptions;
  live: LiveState;
  actions: LiveActions;
  client: LiveSocket;
  compact: boolean;
  mock: boolean;
  signInExpired: boolean;
  /** The user confirmed the end. */
  ending: boolean;
  /** Set while the app's own voice is audible; captured audio is not forwarded meanwhile. */
  appSpeaking: { current: boolean };
}
