import { Camera, CircleCheck, X } from "lucide-preact";
import { IconButton } from "../../kit/Button";
import type { ScreenshotStatus } from "./status";
import "./screenshot.css";

const TEXTS: Record<ScreenshotStatus, string> = {
  selecting: "Select an area in the screenshot window, then choose Analyze or Cancel.",
  cancelled: "Screenshot selection cancelled. Nothing was queued for upload.",
  sending: "Sending screenshot for analysis…",
  accepted: "Screenshot accepted. Watch the answer panel; this does not mean analysis has finished.",
};

// Only the outcomes stay until dismissed; the other two pass by themselves.
const DISMISSABLE = new Set<ScreenshotStatus>(["cancelled", "accepted"]);

export function ScreenshotStatusLine({ status, onDismiss }: { status: ScreenshotStatus; onDismiss: () => void }) {
  const Icon = status === "accepted" ? CircleCheck : Camera;
  return (
    <div class={`screenshot-status is-${status}`} role="status">
      {status === "sending" ? (
        <span class="velto-spinner screenshot-status-icon" aria-hidden="true" />
      ) : (
        <Icon class="screenshot-status-icon" size={16} aria-hidden="true" />
      )}
      <span class="screenshot-status-text">{TEXTS[status]}</span>
      {DISMISSABLE.has(status) && (
        <IconButton label="Dismiss screenshot status" icon={<X size={14} />} onClick={onDismiss} />
      )}
    </div>
  );
}
