// The first-run tour: four steps over the home screen. However it ends (finished, skipped, closed) the
// outcome is stored, so it never comes back by itself.
import type { ComponentChildren } from "preact";
import { useState } from "preact/hooks";
import { WEB_APP_URL } from "../api";
import { Kbd } from "../kit/display";
import { SpotIllustration } from "../kit/illustrations";
import { ListeningScene } from "../kit/scenes";
import { openWebLink, webLink } from "../prefs/close";
import { Sheet } from "../kit/sheet";
import { formatCombo, loadGlobalShortcuts } from "../prefs/shortcuts";
import { PROMOS } from "./home/home";
import { setOnboarded, type OnboardedChoice } from "./onboarded";
import "./onboarding.css";

export type TourTarget = "home" | "start";

const STEPS = 4;

// The step a move leads to, kept within the tour; `done` once it stands on the last step.
export function tourStep(step: number, count: number, delta: number): { step: number; done: boolean } {
  const next = Math.max(0, Math.min(count - 1, step + delta));
  return { step: next, done: next === count - 1 };
}

const ignore = () => {};

function Points({ children }: { children: ComponentChildren }) {
  return <ul class="tour-points">{children}</ul>;
}

function StepBody({ step }: { step: number }) {
  switch (step) {
    case 0:
      return (
        <>
          <p>
            Velto is your interview copilot. In a call it listens with you, spots the interviewer’s question, and streams a
            short answer from your resume that you can glance at while you speak.
          </p>
          <Points>
            <li>Answers grounded in your resume and the job description, as the question is asked.</li>
            <li>A review after every session: what went well, and what to practise next.</li>
            <li>Practice rounds too, with an AI interviewer who asks out loud.</li>
          </Points>
          <p class="tour-foot">
            Built for practice, and for interviews and calls where notes or AI help are allowed. Check the rules first.
          </p>
        </>
      );
    case 1:
      return (
        <>
          <p>Velto hears two things, kept apart so it knows who’s speaking, and only while a session runs.</p>
          <Points>
            <li>
              <strong>Your microphone</strong>: you. Your system may show a microphone sign while Velto listens.
            </li>
            <li>
              <strong>The interviewer</strong>: just the meeting app you pick (Zoom, Teams, your browser), or everything one
              speaker plays.
            </li>
            <li>
              Nothing is captured until you press Start, and it stops when the session ends. Raw audio is never stored;
              transcripts are kept only if you want them (Settings).
            </li>
          </Points>
          <p class="tour-note">
            If your system blocks the microphone, allow it in your sound or privacy settings. Setup checks it for you before
            every session.
          </p>
        </>
      );
    case 2:
      return (
        <>
          <p>
            The same account works in the Velto web app: prepare there, with your applications, resume and stories in one
            place, and the copilot is here when the interview starts.
          </p>
          <ul class="tour-links">
            {PROMOS.map((p) => (
              <li key={p.id}>
                <button
                  type="button"
                  class="home-link"
                  onClick={() => void openWebLink(webLink(WEB_APP_URL, p.path, "onboarding")).catch(ignore)}
                >
                  {p.name}
                  <span class="sr-only"> (opens in your browser)</span>
                </button>
                <span class="tour-link-line">{p.line}</span>
              </li>
            ))}
          </ul>
        </>
      );
    default: {
      const keys = loadGlobalShortcuts();
      return (
        <>
          <p>Set up a session in a minute: what it is, who Velto should hear, your documents, and how it answers.</p>
          <Points>
            <li>The live window floats over your call; make it compact or expanded, and drag it anywhere.</li>
            <li>
              Show or hide Velto from anywhere with <Kbd>{formatCombo(keys.toggleWindow)}</Kbd>; ask for an answer with{" "}
              <Kbd>{formatCombo(keys.answer)}</Kbd>. Change them in Settings.
            </li>
            <li>Closing the window can keep Velto in the tray, ready for the next call.</li>
          </Points>
        </>
      );
    }
  }
}

const TITLES = ["Welcome to Velto", "You choose what Velto hears", "Velto on the web", "Ready when you are"];

function StepArt({ step }: { step: number }) {
  if (step === 0) return <ListeningScene />;
  if (step === 1) return <SpotIllustration kind="mic" size="lg" />;
  if (step === 2) return <SpotIllustration kind="globe" size="lg" />;
  return <SpotIllustration kind="copilot" size="lg" class="is-still" />;
}

export default function Onboarding({ onDone }: { onDone: (target: TourTarget) => void }) {
  const [step, setStep] = useState(0);
  const last = step === STEPS - 1;
  const move = (delta: number) => setStep((s) => tourStep(s, STEPS, delta).step);
  const finish = (choice: OnboardedChoice, target: TourTarget = "home") => {
    setOnboarded(choice);
    onDone(target);
  };
  return (
    <Sheet
      open
      size="2xl"
      class="tour"
      title={TITLES[step]}
      detail={`Step ${step + 1} of ${STEPS}`}
      onClose={() => finish("skipped")}
      footer={
        <div class="tour-footer">
          <div class="tour-dots" aria-hidden="true">
            {TITLES.map((_, i) => (
              <span key={i} class={i === step ? "tour-dot is-current" : "tour-dot"} />
            ))}
          </div>
          <div class="tour-actions">
            {!last && (
              <button type="button" class="velto-btn velto-btn-ghost velto-btn-md" onClick={() => finish("skipped")}>
                Skip tour
              </button>
            )}
            {step > 0 && (
              <button type="button" class="velto-btn velto-btn-secondary velto-btn-md" onClick={() => move(-1)}>
                Back
              </button>
            )}
            {last ? (
              <>
                <button type="button" class="velto-btn velto-btn-secondary velto-btn-md" onClick={() => finish("finished")}>
                  Go to Home
                </button>
                <button
                  type="button"
                  class="velto-btn velto-btn-primary velto-btn-md"
                  onClick={() => finish("finished", "start")}
                >
                  Set up a session
                </button>
              </>
            ) : (
              <button type="button" class="velto-btn velto-btn-primary velto-btn-md" onClick={() => move(1)}>
                Next
              </button>
            )}
          </div>
        </div>
      }
    >
      <div class="tour-step" key={step}>
        <div class="tour-art" aria-hidden="true">
          <StepArt step={step} />
        </div>
        <div class="tour-text">
          <StepBody step={step} />
        </div>
      </div>
    </Sheet>
  );
}
