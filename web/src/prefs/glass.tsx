// Window transparency controls and the header drag spacer.
import { Blend } from "lucide-preact";
import { useEffect, useId, useRef, useState } from "preact/hooks";
import { useGlass } from "./appearance";
import { IS_MAC } from "../native/bridge";
import { currentWindow } from "../native/native";
import "./glass.css";

export function GlassControls({ compact = false }: { compact?: boolean }) {
  const [glass, setGlass] = useGlass();
  const id = useId();
  const value = Math.round(glass.opacity * 100);
  return (
    <div class={compact ? "glass-controls glass-controls-compact" : "glass-controls"}>
      <div class="glass-controls-row">
        <label for={`${id}-opacity`}>Window transparency</label>
        <span class="glass-controls-readout" aria-hidden="true">
          {value >= 100 ? "Solid" : `${100 - value}% see-through`}
        </span>
      </div>
      <input
        id={`${id}-opacity`}
        type="range"
        min={30}
        max={100}
        step={5}
        value={value}
        aria-valuetext={`${value}% opaque background`}
        onInput={(e) => setGlass({ opacity: Number((e.currentTarget as HTMLInputElement).value) / 100 })}
      />
      {!compact && <p class="glass-controls-note">Only the background fades — text always stays fully visible.</p>}
      <label class="glass-controls-check">
        <input
          type="checkbox"
          checked={glass.blur}
          onChange={(e) => setGlass({ blur: (e.currentTarget as HTMLInputElement).checked })}
        />
        Blur what's behind
      </label>
    </div>
  );
}

export function TransparencyButton() {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (!open) return;
    const onPointer = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      setOpen(false);
      button.current?.focus();
    };
    document.addEventListener("mousedown", onPointer);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onPointer);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);

  return (
    <div class="transparency" ref={box}>
      <button
        ref={button}
        type="button"
        class="transparency-button"
        title="Transparency"
        aria-label="Transparency"
        aria-haspopup="dialog"
        aria-expanded={open}
        onClick={() => setOpen((v) => !v)}
      >
        <Blend size={16} aria-hidden="true" />
      </button>
      {open && (
        <div class="transparency-popover menu-in glass-solid" role="dialog" aria-label="Transparency">
          <GlassControls compact />
        </div>
      )}
    </div>
  );
}

// Room for the window's own buttons on macOS, usable to drag the window; nothing elsewhere.
export function MacDragSpacer() {
  if (!IS_MAC) return null;
  return (
    <div
      class="mac-drag-spacer"
      aria-hidden="true"
      onMouseDown={(e) => {
        if (e.button === 0) void currentWindow.startDragging().catch(() => {});
      }}
    />
  );
}
