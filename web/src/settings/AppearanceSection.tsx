// How Velto looks and how its window behaves: theme, accent, text size, density, motion, the turn
// chime, transparency and what closing does. Always-on-top and a session's window size are the live
// screen's own (its window menu and header).
import type { ComponentChildren } from "preact";
import { useId, useRef, useState } from "preact/hooks";
import { Check } from "lucide-preact";
import { SectionHeader } from "../kit/display";
import { SelectInput } from "../kit/fields";
import { SpotIllustration } from "../kit/illustrations";
import { SegmentedControl } from "../kit/pickers";
import { playTurnCue, isTurnCueOn, setTurnCueOn } from "../practice/turnCue";
import {
  ACCENT_PALETTES,
  DENSITY_CHOICES,
  MOTION_CHOICES,
  TEXT_SIZES,
  useDesignPrefs,
  useMotion,
  useTheme,
  type Motion,
  type Theme,
} from "../prefs/appearance";
import { getCloseAction, setCloseAction, type CloseAction } from "../prefs/close";
import { GlassControls } from "../prefs/glass";

const MOTION_HINTS: Record<Motion, string> = {
  full: "Things slide, spin and celebrate.",
  reduced: "Fades only. Nothing moves across the screen.",
  off: "No animation at all.",
};

// A labelled setting: its name, the control, and a line under it.
function Control({ id, label, hint, children }: { id?: string; label: string; hint?: ComponentChildren; children: ComponentChildren }) {
  return (
    <div class="settings-control">
      {id ? (
        <label class="settings-control-label" for={id}>
          {label}
        </label>
      ) : (
        <p class="settings-control-label">{label}</p>
      )}
      {children}
      {hint && <p class="settings-control-hint">{hint}</p>}
    </div>
  );
}

// Ten swatches in a radio group: the arrows move and select, wrapping at either end.
function AccentPicker({ value, onChange }: { value: string; onChange: (id: string) => void }) {
  const group = useRef<HTMLDivElement>(null);
  const index = Math.max(0, ACCENT_PALETTES.findIndex((p) => p.id === value));
  const move = (step: number) => {
    const n = ACCENT_PALETTES.length;
    const next = ACCENT_PALETTES[(index + step + n) % n]!;
    onChange(next.id);
    group.current?.querySelector<HTMLElement>(`[data-accent="${next.id}"]`)?.focus();
  };
  return (
    <div
      ref={group}
      role="radiogroup"
      aria-label="Accent colour"
      class="settings-accents"
      onKeyDown={(e) => {
        const step = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 }[e.key];
        if (!step) return;
        e.preventDefault();
        move(step);
      }}
    >
      {ACCENT_PALETTES.map((p, i) => {
        const selected = i === index;
        return (
          <button
            key={p.id}
            type="button"
            role="radio"
            aria-checked={selected}
            aria-label={p.label}
            title={p.label}
            tabIndex={selected ? 0 : -1}
            data-accent={p.id}
            class="settings-swatch"
            style={{ background: `rgb(${p.shades[6]})` }}
            onClick={() => onChange(p.id)}
          >
            {selected && <Check size={14} aria-hidden="true" />}
          </button>
        );
      })}
    </div>
  );
}

export function DesignControls() {
  const [prefs, update] = useDesignPrefs();
  const motion = useMotion();
  const accent = ACCENT_PALETTES.find((p) => p.id === prefs.accent) ?? ACCENT_PALETTES[0]!;
  return (
    <>
      <Control label="Accent colour">
        <AccentPicker value={accent.id} onChange={(id) => update({ accent: id })} />
      </Control>
      <Control label="Text size">
        <SegmentedControl
          label="Text size"
          value={prefs.textSize}
          onChange={(textSize) => update({ textSize })}
          options={TEXT_SIZES.map((t) => ({ value: t.id, label: <span style={{ fontSize: `${t.px}px` }}>{t.label}</span> }))}
        />
      </Control>
      <Control label="Density" hint="Compact tightens panels and the space between them. Buttons stay the same size.">
        <SegmentedControl
          label="Density"
          value={prefs.density}
          onChange={(density) => update({ density })}
          options={DENSITY_CHOICES.map((d) => ({ value: d.id, label: d.label }))}
        />
      </Control>
      <Control
        label="Animations"
        hint={
          <>
            {MOTION_HINTS[prefs.motion]}
            {prefs.motion === "full" && motion !== "full" && " Your device asks for less motion, so this plays as Gentle."}
          </>
        }
      >
        <SegmentedControl
          label="Animations"
          value={prefs.motion}
          onChange={(m) => update({ motion: m })}
          options={MOTION_CHOICES.map((m) => ({ value: m.id, label: m.label }))}
        />
      </Control>
    </>
  );
}

export function TurnChimeSetting() {
  const [on, setOn] = useState(isTurnCueOn);
  return (
    <Control
      label="Turn chime in practice interviews"
      hint="Two soft notes when the interviewer finishes, so you know it's your turn. Screen readers also hear “Your turn”. Stays silent while the interviewer is muted."
    >
      <SegmentedControl
        label="Turn chime in practice interviews"
        value={on ? "on" : "off"}
        onChange={(v) => {
          const next = v === "on";
          setTurnCueOn(next);
          setOn(next);
          // A preview, so the user knows what they switched on.
          if (next) playTurnCue();
        }}
        options={[
          { value: "off", label: "Off" },
          { value: "on", label: "On" },
        ]}
      />
    </Control>
  );
}

export function AppearanceSection() {
  const [theme, setTheme] = useTheme();
  const [close, setClose] = useState<CloseAction>(getCloseAction);
  const id = useId();
  return (
    <>
      <SectionHeader
        art={<SpotIllustration kind="appearance" />}
        title="Appearance"
        line="Theme, accent, text size, motion and the window's see-through look."
      />
      <div class="settings-control-list">
        <Control id={`${id}-theme`} label="Theme">
          <SelectInput id={`${id}-theme`} value={theme} onChange={(e) => setTheme(e.currentTarget.value as Theme)}>
            <option value="dark">Dark</option>
            <option value="light">Light</option>
            <option value="system">System</option>
          </SelectInput>
        </Control>
        <DesignControls />
        <TurnChimeSetting />
        <GlassControls />
        <Control id={`${id}-close`} label="When closing the window">
          <SelectInput
            id={`${id}-close`}
            value={close}
            onChange={(e) => {
              const next = e.currentTarget.value as CloseAction;
              setCloseAction(next);
              setClose(next);
            }}
          >
            <option value="ask">Ask every time</option>
            <option value="tray">Hide to tray</option>
            <option value="quit">Quit Velto</option>
          </SelectInput>
        </Control>
      </div>
    </>
  );
}
