// Step 4 of the setup, "How should Velto answer?": languages, length, answering mode and its wait,
// style, experience, thinking and the custom instructions. Every change but the instructions is kept
// at once as the user's default.
//
// Offers: useAnswerChoices (state + stored defaults), readAnswerChoices, AnswerChoices,
// AnswerOptionsStep, INSTRUCTIONS_MAX.

import { useCallback, useRef, useState } from "preact/hooks";
import { Field, SegmentedControl, SelectInput, TextArea } from "../kit";
import type { AnswerLength, AnswerStyle, ExperienceLevel, ResponseTiming, ThinkingEffort } from "../session/protocol";
import { localStore, type LocalStore } from "../prefs/settings";
import {
  ANSWER_LENGTH_OPTIONS,
  ANSWER_STYLE_OPTIONS,
  answerLanguageOptions,
  experienceOptions,
  hasLanguageChoice,
  offeredLanguages,
  optionHint,
  readAnswerLanguage,
  readAnswerShape,
  readExperience,
  readInterviewLanguage,
  readResponseTiming,
  readThinking,
  RESPONSE_TIMING_OPTIONS,
  THINKING_OPTIONS,
  writeAnswerShape,
  writeExperience,
  writeLanguages,
  writeResponseTiming,
  writeThinking,
  type AnswerOption,
} from "../session/options";
import "./setup.css";

export const INSTRUCTIONS_MAX = 1000;

export interface AnswerChoices {
  interviewLanguage: string;
  /** "" = the same as the interview. */
  answerLanguage: string;
  length: AnswerLength;
  style: AnswerStyle;
  autoAnswer: boolean;
  responseTiming: ResponseTiming;
  experience: ExperienceLevel;
  thinking: ThinkingEffort;
  /** Goes into the session and saved setups; never stored as a default. */
  instructions: string;
}

export function readAnswerChoices(offered: readonly unknown[] | null | undefined, store: LocalStore = localStore): AnswerChoices {
  const shape = readAnswerShape(store);
  const interviewLanguage = readInterviewLanguage(offered, store);
  return {
    interviewLanguage,
    answerLanguage: readAnswerLanguage(interviewLanguage, offered, store),
    length: shape.length,
    style: shape.style,
    autoAnswer: shape.autoAnswer,
    responseTiming: readResponseTiming(store),
    experience: readExperience(store),
    thinking: readThinking(store),
    instructions: "",
  };
}

/**
 * The step's choices, read from the stored defaults once; `update` keeps each change as a default
 * unless `remember` is false (a saved setup applied to the screen).
 */
export function useAnswerChoices(
  offered: readonly unknown[] | null | undefined,
  store: LocalStore = localStore,
): [AnswerChoices, (patch: Partial<AnswerChoices>, remember?: boolean) => void] {
  const [choices, setChoices] = useState(() => readAnswerChoices(offered, store));
  const latest = useRef(choices);
  const update = useCallback((patch: Partial<AnswerChoices>, remember = true) => {
    const next = { ...latest.current, ...patch };
    if ("interviewLanguage" in patch || "answerLanguage" in patch) {
      if (next.answerLanguage === next.interviewLanguage) next.answerLanguage = "";
    }
    if (!remember) {
      latest.current = next;
      setChoices(next);
      return;
    }
    if ("interviewLanguage" in patch || "answerLanguage" in patch) {
      writeLanguages(next.interviewLanguage, next.answerLanguage, store);
    }
    if ("length" in patch || "style" in patch || "autoAnswer" in patch) {
      writeAnswerShape({ length: next.length, style: next.style, autoAnswer: next.autoAnswer }, store);
    }
    if ("responseTiming" in patch) writeResponseTiming(next.responseTiming, store);
    if ("experience" in patch) writeExperience(next.experience, store);
    if ("thinking" in patch) writeThinking(next.thinking, store);
    latest.current = next;
    setChoices(next);
  }, []);
  return [choices, update];
}

const ANSWERING_OPTIONS: readonly AnswerOption<"auto" | "manual">[] = [
  { value: "auto", label: "Automatic", hint: "Velto answers each question it hears." },
  { value: "manual", label: "When I click Answer", hint: "Velto waits for Answer (or its shortcut)." },
];

export interface AnswerOptionsStepProps {
  mock: boolean;
  /** The account's `live_languages`. */
  offered: readonly unknown[] | null | undefined;
  country: string | null | undefined;
  choices: AnswerChoices;
  onChange: (patch: Partial<AnswerChoices>) => void;
}

export function AnswerOptionsStep({ mock, offered, country, choices: c, onChange }: AnswerOptionsStepProps) {
  const experience = experienceOptions(country);
  return (
    <div class="answer-options">
      {!mock && hasLanguageChoice(offered) && (
        <div class="answer-options-languages">
          <div class="answer-options-pair">
            <Field id="answer-interview-language" label="Interview language">
              <SelectInput
                id="answer-interview-language"
                value={c.interviewLanguage}
                onChange={(e) => onChange({ interviewLanguage: e.currentTarget.value })}
              >
                {offeredLanguages(offered).map((l) => (
                  <option key={l.value} value={l.value}>
                    {l.label}
                  </option>
                ))}
              </SelectInput>
            </Field>
            <Field id="answer-answer-language" label="Answer in">
              <SelectInput
                id="answer-answer-language"
                value={c.answerLanguage}
                onChange={(e) => onChange({ answerLanguage: e.currentTarget.value })}
              >
                {answerLanguageOptions(c.interviewLanguage, offered).map((l) => (
                  <option key={l.value} value={l.value}>
                    {l.label}
                  </option>
                ))}
              </SelectInput>
            </Field>
          </div>
          <p class="answer-options-hint">
            What the interviewer speaks. Auto-detect follows them across languages, even mid-interview. Answers, key
            points and your review are written in this language.
          </p>
        </div>
      )}
      <OptionChoice
        label="Answer length"
        options={ANSWER_LENGTH_OPTIONS}
        value={c.length}
        onChange={(length) => onChange({ length })}
      />
      {!mock && (
        <OptionChoice
          label="Answering"
          options={ANSWERING_OPTIONS}
          value={c.autoAnswer ? "auto" : "manual"}
          onChange={(v) => onChange({ autoAnswer: v === "auto" })}
        />
      )}
      {!mock && c.autoAnswer && (
        <OptionChoice
          label="Wait before answering"
          options={RESPONSE_TIMING_OPTIONS}
          value={c.responseTiming}
          onChange={(responseTiming) => onChange({ responseTiming })}
        />
      )}
      <OptionChoice label="Answer style" options={ANSWER_STYLE_OPTIONS} value={c.style} onChange={(style) => onChange({ style })} />
      <OptionChoice
        label="Your experience level"
        options={experience}
        value={c.experience}
        hintEnd=". Answers are pitched at it."
        onChange={(value) => onChange({ experience: value })}
      />
      <OptionChoice
        label="Thinking effort"
        options={THINKING_OPTIONS}
        value={c.thinking}
        onChange={(thinking) => onChange({ thinking })}
      />
      {!mock && (
        <Field
          id="answer-instructions"
          label="Custom instructions (optional)"
          hint="Applied to every answer. Saved with the setup."
          count={c.instructions.length}
          max={INSTRUCTIONS_MAX}
        >
          <TextArea
            id="answer-instructions"
            rows={2}
            maxLength={INSTRUCTIONS_MAX}
            placeholder="e.g. Mention I'm relocating to Berlin. Use British spelling."
            value={c.instructions}
            onInput={(e) => onChange({ instructions: e.currentTarget.value.slice(0, INSTRUCTIONS_MAX) })}
          />
        </Field>
      )}
    </div>
  );
}

// A segmented choice with the chosen option's hint under it.
function OptionChoice<V extends string>({
  label,
  options,
  value,
  onChange,
  hintEnd = "",
}: {
  label: string;
  options: readonly AnswerOption<V>[];
  value: V;
  onChange: (value: V) => void;
  hintEnd?: string;
}) {
  return (
    <div class="answer-choice">
      <span class="answer-choice-label" aria-hidden="true">
        {label}
      </span>
      <SegmentedControl label={label} options={options.map((o) => ({ value: o.value, label: o.label }))} value={value} onChange={onChange} />
      <p class="answer-options-hint">
        {optionHint(options, value)}
        {hintEnd}
      </p>
    </div>
  );
}
