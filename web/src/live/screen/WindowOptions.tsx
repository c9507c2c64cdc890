// The live header's "Window options" menu, and the development strip of mock transcription.
import { useEffect, useState } from "preact/hooks";
import { useLatest } from "../../kit/hooks";
import { Ellipsis } from "lucide-preact";
import { DropdownMenu, type MenuItem } from "../../kit/DropdownMenu";
import { formatCombo, isGlobalShortcutsEnabled, loadGlobalShortcuts } from "../../prefs/shortcuts";

export type LiveTool = "companion" | "critique";

/** The global shortcut of a see-through action as the settings list shows it, or nothing while shortcuts are off. */
export function seeThroughHint(action: "moreTransparent" | "lessTransparent"): string | undefined {
  if (!isGlobalShortcutsEnabled()) return undefined;
  const accelerator = loadGlobalShortcuts()[action];
  return accelerator ? formatCombo(accelerator) : undefined;
}

export function WindowOptions({
  alwaysOnTop,
  onAlwaysOnTop,
  onSeeThrough,
  compact,
  mock,
  ended,
  onOpenTool,
  onReport,
}: {
  alwaysOnTop: boolean;
  onAlwaysOnTop: (on: boolean) => void;
  onSeeThrough: (delta: number) => void;
  compact: boolean;
  mock: boolean;
  ended: boolean;
  /** Switches to expanded mode and opens the tool. */
  onOpenTool: (tool: LiveTool) => void;
  onReport: () => void;
}) {
  const items: MenuItem[] = [
    { label: `Always on top: ${alwaysOnTop ? "on" : "off"}`, onSelect: () => onAlwaysOnTop(!alwaysOnTop) },
    { label: "More see-through", hint: seeThroughHint("moreTransparent"), onSelect: () => onSeeThrough(-0.1) },
    { label: "Less see-through", hint: seeThroughHint("lessTransparent"), onSelect: () => onSeeThrough(0.1) },
  ];
  if (compact) items.push({ label: "Follow on your phone", disabled: ended, onSelect: () => onOpenTool("companion") });
  if (compact && !mock) items.push({ label: "Critique a diagram", disabled: ended, onSelect: () => onOpenTool("critique") });
  items.push({ label: "Report a problem", onSelect: onReport });
  return (
    <DropdownMenu
      label="Window options"
      title="Window options"
      align="end"
      buttonClass="velto-btn velto-btn-ghost velto-btn-sm velto-icon-btn"
      trigger={<Ellipsis size={16} aria-hidden="true" />}
      items={items}
    />
  );
}

const FIXTURES = ["behavioral_interview", "technical_interview", "coding_interview", "meeting"] as const;
const SPEEDS = [1, 2, 5, 10] as const;

declare global {
  interface Window {
    __veltoDevSimulate?: (fixture: string, speed?: number) => void;
  }
}

/** The page function `__veltoDevSimulate(fixture, speed = 4)`, offered while `active` holds. */
export function useDevSimulate(active: boolean, onSimulate: (fixture: string, speed: number) => void): void {
  const simulate = useLatest(onSimulate);
  useEffect(() => {
    if (!active) return;
    window.__veltoDevSimulate = (fixture: string, speed = 4) => simulate.current(fixture, speed);
    return () => {
      delete window.__veltoDevSimulate;
    };
  }, [active]);
}

/** While the server transcribes with its mock provider: replay scripted conversations. */
export function DevStrip({ onSimulate }: { onSimulate: (fixture: string, speed: number) => void }) {
  const [speed, setSpeed] = useState<number>(1);
  return (
    <div class="live-dev-strip" title="The server is using the mock speech-to-text provider — replay a scripted conversation">
      <span>Dev · simulate:</span>
      {FIXTURES.map((f) => (
        <button key={f} type="button" class="answer-chip-btn" onClick={() => onSimulate(f, speed)}>
          {f.replace(/_/g, " ")}
        </button>
      ))}
      <select
        class="live-dev-speed"
        aria-label="Speed"
        value={String(speed)}
        onChange={(e) => setSpeed(Number((e.currentTarget as HTMLSelectElement).value))}
      >
        {SPEEDS.map((s) => (
          <option key={s} value={String(s)}>
            {s}×
          </option>
        ))}
      </select>
    </div>
  );
}
