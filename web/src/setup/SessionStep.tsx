// Step 1 of the setup, "What kind of session?": the six session types, the role, and for a mock
// interview its practice options (a salary negotiation asks for the offer made).
//
// Offers: SessionStep, SessionStepProps, START_FORM.

import type { ComponentChildren } from "preact";
import type { SessionType } from "../api";
import { Field, SegmentedControl, SelectInput, SessionTypeIcon, TextInput } from "../kit";
import { TileGroup } from "./ListenStep";
import {
  COMPANY_MAX,
  difficultyChoices,
  FOCUSES,
  OFFER_MAX,
  offerMissing,
  PERSONAS,
  PRACTICE_MINUTES,
  ROLE_MAX,
  salaryExamples,
  SESSION_TYPES,
  TARGET_MAX,
  type Difficulty,
  type PracticeChoices,
} from "./session";

/** The form that starts the session: Enter in the role and practice fields submits it. */
export const START_FORM = "setup-start";

export interface SessionStepProps {
  type: SessionType;
  onType: (type: SessionType) => void;
  role: string;
  onRole: (role: string) => void;
  practice: PracticeChoices;
  onPractice: (patch: Partial<PracticeChoices>) => void;
  country: string | null | undefined;
  /** Drawn above the type tiles: the tracker import. */
  tracker?: ComponentChildren;
}

export function SessionStep({ type, onType, role, onRole, practice: p, onPractice, country, tracker }: SessionStepProps) {
  const mock = type === "mock";
  const negotiation = mock && p.focus === "negotiation";
  const difficulty = difficultyChoices(negotiation);
  const salary = salaryExamples(country);
  const offerShort = offerMissing(type, p) && p.offer !== "";
  return (
    <div class="session-step">
      {tracker}
      <TileGroup label="Session type">
        <div class="session-types">
          {SESSION_TYPES.map((t) => (
            <button
              key={t.value}
              type="button"
              role="radio"
              aria-checked={type === t.value}
              data-value={t.value}
              class="listen-tile session-type"
              onClick={() => onType(t.value)}
            >
              <SessionTypeIcon type={t.value} />
              <span class="session-type-text">
                <span class="session-type-label">{t.label}</span>
                <span class="session-type-line">{t.line}</span>
              </span>
            </button>
          ))}
        </div>
      </TileGroup>

      <Field
        id="setup-role"
        label={mock ? "Role you're practising for" : "Role or goal"}
        hint={mock ? undefined : "Answers are pitched at it. From the tracker, the job's own title."}
      >
        <TextInput
          id="setup-role"
          form={START_FORM}
          value={role}
          maxLength={ROLE_MAX}
          placeholder="Senior Security Engineer"
          onInput={(e) => onRole(e.currentTarget.value.slice(0, ROLE_MAX))}
        />
      </Field>

      {mock && (
        <div class="practice-options">
          <p class="practice-line">
            {negotiation
              ? "The AI plays a recruiter who has just made you this offer. Negotiate out loud; your review grades how you anchored, justified and handled pushback."
              : "The AI interviewer asks out loud, follows up on what you say, and you get a graded review at the end. Only your microphone is used."}
          </p>
          <div class="practice-grid">
            <Field id="practice-focus" label="Focus">
              <SelectInput id="practice-focus" value={p.focus} onChange={(e) => onPractice({ focus: e.currentTarget.value })}>
                {FOCUSES.map((f) => (
                  <option key={f.value} value={f.value}>
                    {f.label}
                  </option>
                ))}
              </SelectInput>
            </Field>
            {negotiation ? (
              <Field id="practice-company" label="Company (optional)">
                <TextInput
                  id="practice-company"
                  form={START_FORM}
                  value={p.company}
                  maxLength={COMPANY_MAX}
                  placeholder="Acme"
                  onInput={(e) => onPractice({ company: e.currentTarget.value.slice(0, COMPANY_MAX) })}
                />
              </Field>
            ) : (
              <Field id="practice-persona" label="Interviewer">
                <SelectInput id="practice-persona" value={p.persona} onChange={(e) => onPractice({ persona: e.currentTarget.value })}>
                  {PERSONAS.map((o) => (
                    <option key={o.value} value={o.value}>
                      {o.label}
                    </option>
                  ))}
                </SelectInput>
              </Field>
            )}
          </div>
          {negotiation && (
            <>
              <Field
                id="practice-offer"
                label="The offer you were given"
                required
                error={offerShort ? "Add the offer you were given first" : undefined}
              >
                <TextInput
                  id="practice-offer"
                  form={START_FORM}
                  value={p.offer}
                  maxLength={OFFER_MAX}
                  placeholder={salary.offer}
                  onInput={(e) => onPractice({ offer: e.currentTarget.value.slice(0, OFFER_MAX) })}
                />
              </Field>
              <Field id="practice-target" label="Your target (optional, only your review sees it)">
                <TextInput
                  id="practice-target"
                  form={START_FORM}
                  value={p.target}
                  maxLength={TARGET_MAX}
                  placeholder={salary.target}
                  onInput={(e) => onPractice({ target: e.currentTarget.value.slice(0, TARGET_MAX) })}
                />
              </Field>
            </>
          )}
          <div class="answer-choice">
            <span class="answer-choice-label" aria-hidden="true">
              {difficulty.label}
            </span>
            <SegmentedControl
              label={difficulty.label}
              options={difficulty.options}
              value={p.difficulty}
              onChange={(v: Difficulty) => onPractice({ difficulty: v })}
            />
          </div>
          <div class="answer-choice">
            <span class="answer-choice-label" aria-hidden="true">
              Length
            </span>
            <SegmentedControl
              label="Length"
              options={PRACTICE_MINUTES.map((m) => ({ value: String(m), label: `${m} minutes` }))}
              value={String(p.minutes)}
              onChange={(v) => onPractice({ minutes: Number(v) })}
            />
          </div>
        </div>
      )}
    </div>
  );
}
