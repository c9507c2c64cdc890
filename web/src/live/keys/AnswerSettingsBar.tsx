// The bar under the answer: the actions with their keys, and the answer settings, each change sent at once.
import type { ComponentChildren } from "preact";
import { useState } from "preact/hooks";
import { Camera, Eraser, MessageSquare, Pause, Play, Settings2 } from "lucide-preact";
import { Button, IconButton } from "../../kit/Button";
import { SegmentedControl } from "../../kit/pickers";
import { Tooltip } from "../../kit/Tooltip";
import { settings } from "../../prefs/settings";
import { ANSWER_STYLE_OPTIONS, RESPONSE_TIMING_OPTIONS, THINKING_OPTIONS } from "../../session/options";
import type { AnswerLength, AnswerStyle, ResponseTiming, ThinkingEffort } from "../../session/protocol";
import type { LiveState } from "../../session/state";
import type { LiveActions } from "../../session/useLiveSession";
import { formatHotkey, type KeyMap } from "./hotkeys";

interface Choice<V extends string> {
  value: V;
  label: string;
  hint: string;
}

export const LENGTH_CHOICES: readonly Choice<AnswerLength>[] = [
  { value: "auto", label: "Auto", hint: "Auto — sized to each question: a sentence or two for a quick one, more for a deep one" },
  { value: "short", label: "30s", hint: "Short — about 20–30 seconds of speaking" },
  { value: "standard", label: "60s", hint: "Standard — about 45–75 seconds" },
  { value: "detailed", label: "Detailed", hint: "Detailed — about 90–150 seconds" },
];
const SHORT_THINKING: Record<ThinkingEffort, string> = { off: "Off", low: "Low", high: "High", max: "Max" };
export const THINKING_CHOICES: readonly Choice<ThinkingEffort>[] = THINKING_OPTIONS.map((o) => ({ ...o, label: SHORT_THINKING[o.value] }));
const TIMING_CHOICES: readonly Choice<ResponseTiming>[] = RESPONSE_TIMING_OPTIONS;
const STYLE_CHOICES: readonly Choice<AnswerStyle>[] = ANSWER_STYLE_OPTIONS;

export const AUTO_ON_TIP = "Auto answer: answers detected questions automatically";
export const AUTO_OFF_TIP = "Click to answer: press Answer when ready";
export const WAIT_OFF_TIP = "Only applies to auto-answer";

const known = <V extends string>(choices: readonly Choice<V>[], value: string | undefined, fallback: V): V =>
  choices.some((c) => c.value === value) ? (value as V) : fallback;
const hintOf = <V extends string>(choices: readonly Choice<V>[], value: V) => choices.find((c) => c.value === value)?.hint ?? "";

/** Without a stored choice the settings start open in a window at least 640 px wide. */
export function initialSettingsOpen(width: number, stored: string | null = settings.liveSettingsOpen.get()): boolean {
  if (stored === "open") return true;
  if (stored === "closed") return false;
  return width >= 640;
}

export interface AnswerSettingsBarProps {
  length: string | undefined;
  autoAnswer: boolean;
  responseTiming: string | undefined;
  style: string | undefined;
  thinking: string | undefined;
  paused: boolean;
  ended: boolean;
  hotkeys: KeyMap;
  /** Key names as on a Mac. */
  mac: boolean;
  compact: boolean;
  /** The window is wide enough to name the settings toggle in full. */
  wide: boolean;
  chatOpen: boolean;
  onAnswer: () => void;
  /** Absent while no screenshot can be taken. */
  onScreenshot?: () => void;
  screenshotUnavailableReason?: string;
  onToggleChat: () => void;
  onClear: () => void;
  onLength: (value: AnswerLength) => void;
  onAutoAnswer: (value: boolean) => void;
  onResponseTiming: (value: ResponseTiming) => void;
  onStyle: (value: AnswerStyle) => void;
  onThinking: (value: ThinkingEffort) => void;
  onTogglePause: () => void;
  onEnd: () => void;
}

type SettingsFields = Pick<
  AnswerSettingsBarProps,
  "length" | "autoAnswer" | "responseTiming" | "style" | "thinking" | "onLength" | "onAutoAnswer" | "onResponseTiming" | "onStyle" | "onThinking"
>;

/** The answer settings of the session and the live actions that change them. */
export function sessionSettings(live: Pick<LiveState, "settings">, actions: LiveActions): SettingsFields {
  return {
    length: live.settings.length,
    autoAnswer: live.settings.auto_answer !== false,
    responseTiming: live.settings.response_timing,
    style: live.settings.style,
    thinking: live.settings.thinking,
    onLength: actions.setLength,
    onAutoAnswer: actions.setAutoAnswer,
    onResponseTiming: actions.setResponseTiming,
    onStyle: actions.setStyle,
    onThinking: actions.setThinking,
  };
}

// Keys that move or open a select; Tab and Escape stay free so focus can pass through.
const SELECT_KEYS = new Set(["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Home", "End", "PageUp", "PageDown", " ", "Enter"]);

/**
 * A settings choice. With `disabledReason` an unavailable choice stays focusable and hoverable (marked
 * aria-disabled), so its tooltip can say why, as the kit's buttons do; it opens and changes nothing.
 */
function ChoiceSelect<V extends string>({
  label,
  choices,
  value,
  onChange,
  disabled,
  disabledReason,
  tip,
}: {
  label: string;
  choices: readonly Choice<V>[];
  value: V;
  onChange: (v: V) => void;
  disabled: boolean;
  disabledReason?: string;
  tip: string;
}) {
  const explained = disabled && !!disabledReason;
  return (
    <label class="settings-choice">
      <span class="settings-choice-label">{label}</span>
      <Tooltip content={explained ? disabledReason : tip}>
        <select
          class="settings-select"
          aria-label={label}
          value={value}
          disabled={disabled && !explained}
          aria-disabled={explained ? "true" : undefined}
          onMouseDown={explained ? (e) => e.preventDefault() : undefined}
          onKeyDown={explained ? (e) => SELECT_KEYS.has(e.key) && e.preventDefault() : undefined}
          onChange={(e) => {
            if (explained) e.currentTarget.value = value;
            else onChange(e.currentTarget.value as V);
          }}
        >
          {choices.map((c) => (
            <option key={c.value} value={c.value}>
              {c.label}
            </option>
          ))}
        </select>
      </Tooltip>
    </label>
  );
}

function AutoSwitch(p: { name: string; on: boolean; disabled: boolean; label: string; onChange: (v: boolean) => void }) {
  const { on, disabled, label, onChange } = p;
  return (
    <Tooltip content={on ? AUTO_ON_TIP : AUTO_OFF_TIP}>
      <button type="button" role="switch" aria-label={p.name} aria-checked={on} class="settings-switch" disabled={disabled} onClick={() => onChange(!on)}>
        <span class="velto-switch" aria-hidden="true">
          <span class="velto-switch-thumb" />
        </span>
        <span>{label}</span>
      </button>
    </Tooltip>
  );
}

// "Length" hints lose their leading name: "Short — about…" reads "about…" after the label.
const withoutName = (hint: string) => hint.slice(hint.indexOf("— ") + 2);

function Help({ props, answerKey }: { props: AnswerSettingsBarProps; answerKey: string }) {
  const length = known(LENGTH_CHOICES, props.length, "auto");
  const timing = known(TIMING_CHOICES, props.responseTiming, "balanced");
  const style = known(STYLE_CHOICES, props.style, "natural");
  const thinking = known(THINKING_CHOICES, props.thinking, "off");
  const option = (label: string, current: boolean, hint: string) => (
    <li key={label}>
      <strong>{label}</strong>
      {current && " (current)"} — {hint}
    </li>
  );
  const section = (title: string, what: string, items: ComponentChildren) => (
    <div class="settings-help-item">
      <dt>{title}</dt>
      <dd>
        {what}
        <ul>{items}</ul>
      </dd>
    </div>
  );
  return (
    <dl class="settings-help">
      {section("Length", "How long the suggested answer takes to say out loud.", LENGTH_CHOICES.map((c) => option(c.label, c.value === length, withoutName(c.hint))))}
      {section("Auto-answer", "Whether Velto answers on its own when it hears a question.", [
        option("On", props.autoAnswer, "Every complete interviewer question is answered automatically."),
        option("Off", !props.autoAnswer, `Nothing is generated until you press Answer (${answerKey}).`),
      ])}
      {section("Wait", "With auto-answer on: how long to wait after the interviewer stops talking.", TIMING_CHOICES.map((c) => option(c.label, c.value === timing, c.hint)))}
      {section("Style", "How the answer sounds. All styles are first-person, ready to speak.", STYLE_CHOICES.map((c) => option(c.label, c.value === style, c.hint)))}
      {section("Thinking", "More thinking gives deeper answers, but the first words appear later.", THINKING_CHOICES.map((c) => option(c.label, c.value === thinking, c.hint)))}
    </dl>
  );
}

export function AnswerSettingsBar(props: AnswerSettingsBarProps) {
  const { ended, paused, compact, hotkeys, mac } = props;
  const key = (action: string) => formatHotkey(hotkeys[action] ?? "", mac);
  const [open, setOpenState] = useState(() => initialSettingsOpen(window.innerWidth));
  const [help, setHelp] = useState(false);
  const setOpen = (next: boolean) => {
    setOpenState(next);
    settings.liveSettingsOpen.set(next ? "open" : "closed");
  };
  const pauseTip = `${paused ? "Resume" : "Pause"} listening (${key("toggleListening")})`;
  const length = known(LENGTH_CHOICES, props.length, "auto");
  const timing = known(TIMING_CHOICES, props.responseTiming, "balanced");
  const style = known(STYLE_CHOICES, props.style, "natural");
  const thinking = known(THINKING_CHOICES, props.thinking, "off");
  const label = (text: string) => (compact ? <span class="sr-only">{text}</span> : text);

  return (
    <div class={["settings-bar", compact ? "is-compact" : "is-expanded"].join(" ")}>
      <div class="settings-row">
        <Button size="sm" disabled={ended} tip={`Answer now (${key("answer")})`} onClick={() => props.onAnswer()}>
          Answer
        </Button>
        {(props.onScreenshot || props.screenshotUnavailableReason) && (
          <Button
            variant="secondary"
            size="sm"
            icon={<Camera size={14} />}
            {...(ended ? { disabled: true } : props.onScreenshot ? { tip: `Screenshot (${key("screenshot")})` } : { disabledReason: props.screenshotUnavailableReason })}
            onClick={() => props.onScreenshot?.()}
          >
            {label("Screenshot")}
          </Button>
        )}
        <Button
          variant="secondary"
          size="sm"
          icon={<MessageSquare size={14} />}
          aria-pressed={props.chatOpen}
          disabled={ended}
          tip={`Chat (${key("focusChat")})`}
          onClick={props.onToggleChat}
        >
          {label("Chat")}
        </Button>
        <Button variant="ghost" size="sm" icon={<Eraser size={14} />} disabled={ended} tip={`Clear the answer (${key("clear")})`} onClick={props.onClear}>
          {label("Clear")}
        </Button>
        <span class="settings-gap" />
        {compact ? (
          <>
            <IconButton
              label={paused ? "Resume listening" : "Pause listening"}
              tip={pauseTip}
              icon={paused ? <Play size={16} /> : <Pause size={16} />}
              aria-pressed={paused}
              disabled={ended}
              onClick={props.onTogglePause}
            />
            <AutoSwitch name="Auto" on={props.autoAnswer} disabled={ended} label="Auto" onChange={props.onAutoAnswer} />
          </>
        ) : (
          <>
            <Button
              variant="ghost"
              size="sm"
              icon={<Settings2 size={14} />}
              aria-expanded={open}
              aria-controls="live-answer-settings"
              tip={open ? "Hide answer settings" : "Show answer settings"}
              onClick={() => setOpen(!open)}
            >
              {props.wide ? "Answer settings" : "Settings"}
            </Button>
            <Button variant="secondary" size="sm" icon={paused ? <Play size={14} /> : <Pause size={14} />} disabled={ended} tip={pauseTip} onClick={props.onTogglePause}>
              {paused ? "Resume" : "Pause"}
            </Button>
            <Button variant="danger" size="sm" disabled={ended} tip="End the session" onClick={props.onEnd}>
              End
            </Button>
          </>
        )}
      </div>
      {!compact && open && (
        <section id="live-answer-settings" class="settings-section" aria-label="Answer settings">
          <div class="settings-controls">
            <div class="settings-choice">
              <span class="settings-choice-label" aria-hidden="true">
                Length
              </span>
              <SegmentedControl
                size="sm"
                label="Length"
                value={length}
                onChange={(v) => props.onLength(v)}
                options={LENGTH_CHOICES.map((c) => ({ value: c.value, label: c.label, tip: c.hint, disabled: ended }))}
              />
            </div>
            <div class="settings-choice">
              <span class="settings-choice-label" aria-hidden="true">
                Auto-answer
              </span>
              <AutoSwitch name="Auto-answer" on={props.autoAnswer} disabled={ended} label={props.autoAnswer ? "On" : "Off"} onChange={props.onAutoAnswer} />
            </div>
            <ChoiceSelect
              label="Wait"
              choices={TIMING_CHOICES}
              value={timing}
              disabled={ended || !props.autoAnswer}
              disabledReason={ended ? undefined : WAIT_OFF_TIP}
              tip={hintOf(TIMING_CHOICES, timing)}
              onChange={props.onResponseTiming}
            />
            <ChoiceSelect label="Style" choices={STYLE_CHOICES} value={style} disabled={ended} tip={hintOf(STYLE_CHOICES, style)} onChange={props.onStyle} />
            <ChoiceSelect
              label="Thinking"
              choices={THINKING_CHOICES}
              value={thinking}
              disabled={ended}
              tip={hintOf(THINKING_CHOICES, thinking)}
              onChange={props.onThinking}
            />
            <button type="button" class="answer-chip-btn" aria-expanded={help} onClick={() => setHelp(!help)}>
              {help ? "Close help" : "What do these do?"}
            </button>
          </div>
          {help && <Help props={props} answerKey={key("answer")} />}
        </section>
      )}
    </div>
  );
}
