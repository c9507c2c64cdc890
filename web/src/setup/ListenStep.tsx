// Step 2 of the setup, "Who should Velto hear?": the other side's source (one application, or what the
// default output plays) and the microphone, drawn from useListenChoice. The audio test goes last, as
// the caller's `audioTest`.
//
// Offers: ListenStep, ListenStepProps, ConsentNote, LevelBars, TileGroup, LINUX_TEXTS.

import type { ComponentChildren } from "preact";
import { useEffect, useState } from "preact/hooks";
import { Mic, RefreshCw, Speaker } from "lucide-preact";
import { Button, Switch } from "../kit";
import { SETTING_KEYS, localStore, type LocalStore } from "../prefs/settings";
import { appKey, checkChosenApp, isBrowserApp, DEFAULT_OUTPUT_SOURCE } from "../session/sources";
import type { ListenChoice } from "./useListenChoice";
import "./setup.css";

// Texts that name the operating system's own settings, in this platform's words.
export const LINUX_TEXTS = {
  defaultOutputDetail: "Whatever your system plays sound through",
  defaultMicDetail: "Whichever microphone your system uses",
  systemDefaultMic: "Your system's default",
  noMicrophone:
    "No microphone found. Plug one in, or check that it is enabled in your system's sound settings. Velto looks again every few seconds.",
  defaultOutputOnly:
    "Velto hears what your default output plays when the session starts. To hear another device, make it the default in your system's sound settings.",
} as const;

const LEVEL_STEPS = [0.08, 0.25, 0.45, 0.65, 0.85];

/** Five bars, lit from 0.08 up; the pickers have no live level here, so theirs stay at 0. */
export function LevelBars({ level = 0 }: { level?: number }) {
  return (
    <span class="level-bars" aria-hidden="true">
      {LEVEL_STEPS.map((at, i) => (
        <i key={at} style={{ height: `${5 + 2.5 * i}px` }} class={level >= at ? "lit" : ""} />
      ))}
    </span>
  );
}

/** Shown once per installation, on the first display of the source choice. */
export function ConsentNote({ store = localStore }: { store?: LocalStore }) {
  const [shown, setShown] = useState(() => {
    try {
      return store.getItem(SETTING_KEYS.callConsentNote) === null;
    } catch {
      return false;
    }
  });
  useEffect(() => {
    if (!shown) return;
    try {
      store.setItem(SETTING_KEYS.callConsentNote, "seen");
    } catch {
      // shown again next time: harmless
    }
  }, []);
  if (!shown) return null;
  return (
    <div class="consent-note" role="note">
      <p>Make sure the people on the call are okay with Velto transcribing it.</p>
      <Button
        variant="ghost"
        size="sm"
        onClick={() => {
          try {
            store.setItem(SETTING_KEYS.callConsentNote, "dismissed");
          } catch {
            // hidden for this visit anyway
          }
          setShown(false);
        }}
      >
        Don't show again
      </Button>
    </div>
  );
}

interface TileProps {
  checked: boolean;
  onPick: () => void;
  icon: ComponentChildren;
  name: string;
  detail: string;
  value: string;
}

function Tile({ checked, onPick, icon, name, detail, value }: TileProps) {
  return (
    <button
      type="button"
      role="radio"
      aria-checked={checked}
      data-value={value}
      class="listen-tile"
      onClick={onPick}
    >
      <span class="listen-tile-icon" aria-hidden="true">
        {icon}
      </span>
      <span class="listen-tile-text">
        <span class="listen-tile-name" title={name}>
          {name}
        </span>
        <span class="listen-tile-detail">{detail}</span>
      </span>
      <LevelBars />
    </button>
  );
}

// A radio group of tiles: one tab stop (the checked tile, else the first), arrows move and pick.
export function TileGroup({ label, children }: { label: string; children: ComponentChildren }) {
  return (
    <div
      role="radiogroup"
      aria-label={label}
      class="listen-group"
      ref={(el) => {
        if (!el) return;
        const radios = [...el.querySelectorAll<HTMLElement>('[role="radio"]')];
        const checked = radios.find((r) => r.getAttribute("aria-checked") === "true") ?? radios[0];
        for (const r of radios) r.tabIndex = r === checked ? 0 : -1;
      }}
      onKeyDown={(e) => {
        const step = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 }[e.key];
        if (!step) return;
        const radios = [...e.currentTarget.querySelectorAll<HTMLElement>('[role="radio"]')];
        const i = radios.indexOf(document.activeElement as HTMLElement);
        if (i < 0 || radios.length === 0) return;
        e.preventDefault();
        const to = radios[(i + step + radios.length) % radios.length]!;
        to.focus();
        to.click();
      }}
    >
      {children}
    </div>
  );
}

function AppIcon({ name, icon }: { name: string; icon: string | null | undefined }) {
  if (icon) return <img src={icon} alt="" width={24} height={24} />;
  return <span class="listen-letter">{name.trim().charAt(0).toUpperCase() || "?"}</span>;
}

export interface ListenStepProps {
  type: string;
  listen: ListenChoice;
  /** The audio test, drawn last. */
  audioTest?: ComponentChildren;
  store?: LocalStore;
}

export function ListenStep({ type, listen, audioTest, store }: ListenStepProps) {
  const l = listen;
  const defaultOutput = l.outputs.find((o) => o.isDefault);
  const defaultMic = l.devices.find((d) => d.isDefault);
  const savedMicMissing = l.micId !== "" && !l.devices.some((d) => d.id === l.micId);
  const chosen = l.chosenApp;
  const idle = chosen ? checkChosenApp(l.apps, chosen.pid, chosen.exe) : null;
  const explanation = l.source.startsWith("app:")
    ? chosen && isBrowserApp(chosen)
      ? "Captures this browser's sound. Other tabs playing sound in the same browser are heard too, so close or mute them."
      : "Only this app is heard: games, music and notifications are left out."
    : "Everything this output plays is heard. Pick your meeting app above to leave other sounds out.";

  return (
    <div class="listen-step">
      <section class="listen-section" aria-labelledby="listen-interviewer-title">
        <div class="listen-section-head">
          <h3 id="listen-interviewer-title">The interviewer</h3>
          {l.usesInterviewerAudio && (
            <Button variant="ghost" size="sm" icon={<RefreshCw size={14} />} onClick={() => void l.refresh()}>
              Refresh
            </Button>
          )}
        </div>
        {type === "phone" ? (
          <p class="listen-note">Phone or room mode uses your microphone only: it hears both sides.</p>
        ) : type === "mock" ? (
          <p class="listen-note">Mock interviews use your microphone only: the interviewer is Velto itself.</p>
        ) : (
          <>
            <Switch
              id="listen-hear-other"
              label="Hear the interviewer"
              description="Kept apart from your microphone, so Velto knows who's speaking."
              checked={l.hearOther}
              onChange={l.setHearOther}
            />
            {l.hearOther && (
              <>
                <ConsentNote store={store} />
                <TileGroup label="Interviewer audio source">
                  <h4 class="listen-group-title">Just one app (recommended)</h4>
                  {l.apps.length > 0 ? (
                    <div class="listen-tiles">
                      {l.apps.map((app) => (
                        <Tile
                          key={appKey(app)}
                          value={`app:${app.pid}`}
                          checked={l.chosenApp === app}
                          onPick={() => l.pickSource(`app:${app.pid}`, app.exe)}
                          icon={<AppIcon name={app.name} icon={l.icons[appKey(app)]} />}
                          name={app.name}
                          detail={app.active ? "Playing sound" : "Quiet right now"}
                        />
                      ))}
                    </div>
                  ) : (
                    <p class="listen-empty">
                      No app holds any sound yet. Join your call (or play its test sound), then press Refresh, and it
                      shows here.
                    </p>
                  )}
                  <h4 class="listen-group-title">Everything a speaker or headset plays</h4>
                  <div class="listen-tiles">
                    <Tile
                      value={DEFAULT_OUTPUT_SOURCE}
                      checked={l.source === DEFAULT_OUTPUT_SOURCE}
                      onPick={() => l.pickSource(DEFAULT_OUTPUT_SOURCE)}
                      icon={<Speaker size={18} />}
                      name="Default output"
                      detail={defaultOutput?.name ?? LINUX_TEXTS.defaultOutputDetail}
                    />
                  </div>
                  <p class="listen-hint">{LINUX_TEXTS.defaultOutputOnly}</p>
                </TileGroup>
                <p class="listen-explain">{explanation}</p>
                {idle?.status === "idle" && (
                  <p class="listen-warn" role="status">
                    {idle.app.name} isn't playing any sound right now, but {idle.playing.name} is. Pick the app your
                    interview is in.
                  </p>
                )}
              </>
            )}
          </>
        )}
      </section>

      <section class="listen-section" aria-labelledby="listen-you-title">
        <div class="listen-section-head">
          <h3 id="listen-you-title">You</h3>
        </div>
        {l.devicesListed && l.devices.length === 0 ? (
          <p class="listen-warn">{LINUX_TEXTS.noMicrophone}</p>
        ) : (
          <TileGroup label="Microphone">
            <div class="listen-tiles">
              <Tile
                value=""
                checked={l.micId === ""}
                onPick={() => l.pickMic("")}
                icon={<Mic size={18} />}
                name="System default"
                detail={defaultMic?.name ?? LINUX_TEXTS.defaultMicDetail}
              />
              {l.devices.map((d, i) => (
                <Tile
                  key={`${d.id}-${i}`}
                  value={d.id}
                  checked={l.micId === d.id && l.devices.findIndex((x) => x.id === d.id) === i}
                  onPick={() => l.pickMic(d.id)}
                  icon={<Mic size={18} />}
                  name={d.name}
                  detail={d.isDefault ? LINUX_TEXTS.systemDefaultMic : "Microphone"}
                />
              ))}
              {savedMicMissing && l.devicesListed && (
                <Tile
                  value={l.micId}
                  checked
                  onPick={() => {}}
                  icon={<Mic size={18} />}
                  name="Saved microphone"
                  detail="Not connected: Velto uses the default"
                />
              )}
            </div>
          </TileGroup>
        )}
      </section>
      {audioTest}
    </div>
  );
}
