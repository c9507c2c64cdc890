// The answer card: one suggested answer as it streams, its sections, and the actions on it.
import type { ComponentChildren } from "preact";
import { memo } from "preact/compat";
import { useEffect, useRef, useState } from "preact/hooks";
import { Check, Copy, Minus, Pin, PinOff, Plus, Sparkles, Square, Volume2 } from "lucide-preact";
import { announce } from "../../kit/announce";
import { Button } from "../../kit/Button";
import { useCopy, useLatest } from "../../kit/hooks";
import { ActivityGlyph } from "../../session/code/ActivityGlyph";
import { CodeBlock } from "../../session/code/CodeBlock";
import { detectScript, isTallScript } from "../../session/options";
import type { AnswerRecord } from "../../session/state";
import { AnswerRating } from "./AnswerRating";
import { KeyPoints } from "./KeyPoints";
import type { KeyPointProgress } from "./keyPoints";
import { splitParagraphs } from "./keyPoints";
import type { Rating, RatingValue } from "./ratings";
import { FillText } from "./StreamText";
import { answerPlainText, answerSpeechText, exampleText, SIZE_CHIPS } from "./text";
import { WalkthroughTabs } from "./Walkthrough";

/** Read-aloud as the card needs it; the read-aloud feature provides it. */
export interface AnswerReader {
  supported: boolean;
  /** The answer being read, or null. */
  readingId: string | null;
  toggle: (answer: AnswerRecord) => void;
  /** The read-aloud bar shown under the heading while this answer is read. */
  bar?: ComponentChildren;
}

export interface AnswerCardProps {
  answer: AnswerRecord | null;
  pinned: boolean;
  onPin: (pinned: boolean) => void;
  /** Absent when there is nothing to ask again. */
  onRetry?: () => void;
  onStop: () => void;
  compact: boolean;
  autoAnswer: boolean;
  progress?: KeyPointProgress | null;
  onTogglePoint?: (index: number) => void;
  reader?: AnswerReader;
  onCodeLanguage?: (language: string) => void;
  /** Resizing is offered when onSimpler is given; Shorter and Longer are disabled while theirs is absent. */
  onShorter?: () => void;
  onLonger?: () => void;
  onSimpler?: () => void;
  rating?: Rating | null;
  onRate?: (rating: RatingValue | null, reason?: string | null) => void;
  loadWalkthrough?: (answerId: string) => Promise<unknown>;
}

const str = (v: unknown): string => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");
const texts = (v: unknown): string[] => (Array.isArray(v) ? v.map(str).filter((t) => t.trim() !== "") : []);
const obj = (v: unknown): Record<string, unknown> =>
  v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {};
const objects = (v: unknown): Record<string, unknown>[] => (Array.isArray(v) ? v.map(obj) : []);

const DOC_KINDS: Record<string, string> = { resume: "Resume", job_description: "Job description", notes: "Notes" };

function cancelText(answer: AnswerRecord): string {
  if (answer.cancel_reason === "stopped") {
    return answer.source === "chat" ? "Stopped. Ask again in chat for the whole reply." : "Stopped. Press Answer to write it again.";
  }
  if (answer.cancel_reason === "superseded") return "Stopped — a newer question took over.";
  return "Stopped.";
}

function DiffView({ diff }: { diff: string }) {
  return (
    <div class="answer-diff">
      <p class="answer-label">Diff</p>
      <pre class="answer-diff-body" role="region" aria-label="Code diff" tabIndex={0}>
        {diff.split("\n").map((line, i) => {
          const kind =
            line.startsWith("+") && !line.startsWith("+++")
              ? "added"
              : line.startsWith("-") && !line.startsWith("---")
                ? "removed"
                : line.startsWith("@@")
                  ? "hunk"
                  : "plain";
          return (
            <div key={i} class={`diff-line diff-${kind}`}>
              {line === "" ? "\u00a0" : line}
            </div>
          );
        })}
      </pre>
    </div>
  );
}

// Settled paragraphs of a long streamed answer are left alone; only the growing one renders again.
const Paragraph = memo(function Paragraph({ text, lead, streaming }: { text: string; lead: boolean; streaming: boolean }) {
  return (
    <p class={lead ? "answer-lead" : undefined}>
      <FillText text={text} streaming={streaming} />
    </p>
  );
});

// In the narrow window the re-ask buttons keep only their icons; every other action keeps its words,
// since they say a state (Reading, Pinned, Copied) an icon cannot.
function ResizeLabel({ compact, children }: { compact: boolean; children: ComponentChildren }) {
  return compact ? <span class="sr-only">{children}</span> : <>{children}</>;
}

interface ActionProps {
  on: { readonly current: AnswerCardProps };
  answerId: string;
  streaming: boolean;
  complete: boolean;
  failed: boolean;
  hasContent: boolean;
  pinned: boolean;
  compact: boolean;
  canRead: boolean;
  reading: boolean;
  /** -1 no resizing; else bit 1 Shorter offered, bit 2 Longer offered. */
  resize: number;
  rate: boolean;
  rating: Rating | null;
}

// The actions of the card, kept apart so that a streamed chunk does not draw them again: they read the
// card's latest handlers through `on`.
const AnswerActions = memo(function AnswerActions(p: ActionProps) {
  const { state: copied, copy } = useCopy(1500);
  const on = p.on;
  const answer = () => on.current.answer!;
  const { compact, pinned } = p;
  return (
    <div class="answer-actions">
      {p.streaming && (
        <Button variant="ghost" size="sm" tip="Stop writing this answer (keeps what's here)" icon={<Square size={14} />} onClick={() => on.current.onStop()}>
          Stop
        </Button>
      )}
      {p.canRead && (
        <Button
          variant="ghost"
          size="sm"
          aria-pressed={p.reading}
          tip={p.reading ? "Stop reading" : "Read this answer aloud on your speakers (Velto stops listening while it plays)"}
          icon={<Volume2 size={14} />}
          onClick={() => on.current.reader?.toggle(answer())}
        >
          {p.reading ? "Reading" : "Read aloud"}
        </Button>
      )}
      {p.complete && p.hasContent && p.resize >= 0 && (
        <>
          <Button
            variant="ghost"
            size="sm"
            icon={<Minus size={14} />}
            {...(p.resize & 1 ? { tip: "Answer this question again, shorter" } : { disabledReason: "Already the shortest length" })}
            onClick={() => on.current.onShorter?.()}
          >
            <ResizeLabel compact={compact}>Shorter</ResizeLabel>
          </Button>
          <Button
            variant="ghost"
            size="sm"
            icon={<Plus size={14} />}
            {...(p.resize & 2 ? { tip: "Answer this question again, in more depth" } : { disabledReason: "Already the longest length" })}
            onClick={() => on.current.onLonger?.()}
          >
            <ResizeLabel compact={compact}>Longer</ResizeLabel>
          </Button>
          <Button
            variant="ghost"
            size="sm"
            icon={<Sparkles size={14} />}
            tip="Answer this question again in plainer, everyday words"
            onClick={() => on.current.onSimpler?.()}
          >
            <ResizeLabel compact={compact}>Simpler</ResizeLabel>
          </Button>
        </>
      )}
      {p.hasContent && !p.failed && (
        <Button
          variant="ghost"
          size="sm"
          tip="Copy this answer"
          icon={copied === "copied" ? <Check size={14} /> : <Copy size={14} />}
          onClick={() => void copy(answerPlainText(answer().answer as unknown as Record<string, unknown>))}
        >
          {copied === "copied" ? "Copied" : copied === "failed" ? "Couldn’t copy" : "Copy"}
        </Button>
      )}
      {p.complete && p.hasContent && p.rate && (
        <AnswerRating key={p.answerId} value={p.rating} onRate={(...args) => on.current.onRate?.(...args)} />
      )}
      <Button
        variant="ghost"
        size="sm"
        aria-pressed={pinned}
        class={pinned ? "is-on" : undefined}
        tip={pinned ? "Unpin — follow new questions again" : "Pin — keep this answer on screen"}
        icon={pinned ? <PinOff size={14} /> : <Pin size={14} />}
        onClick={() => on.current.onPin(!pinned)}
      >
        {pinned ? "Pinned" : "Pin"}
      </Button>
    </div>
  );
});

export function AnswerCard(props: AnswerCardProps) {
  const { answer, pinned, compact, autoAnswer } = props;
  const body = useRef<HTMLDivElement>(null);
  const [exampleOpen, setExampleOpen] = useState(false);
  const latest = useLatest(props);
  const id = answer?.answer_id ?? null;

  // A newly shown answer starts at its top with its example folded. The first one has a fresh body
  // already at its top; scrolling it would force a layout while the answer streams in.
  const shownBefore = useRef<string | null>(null);
  useEffect(() => {
    setExampleOpen(false);
    if (shownBefore.current !== null && body.current) body.current.scrollTop = 0;
    shownBefore.current = id;
  }, [id]);

  // Say once that the answer is ready, when it completes while shown.
  const lastStatus = useRef<{ id: string | null; status: string | null }>({ id: null, status: null });
  useEffect(() => {
    const before = lastStatus.current;
    lastStatus.current = { id, status: answer?.status ?? null };
    if (!answer || answer.status !== "complete" || before.id !== id || before.status !== "streaming") return;
    const first = answer.answer.direct_answer.trim() || texts(answer.answer.talking_points)[0] || "";
    if (first) announce(`Answer ready: ${first}`);
  }, [id, answer?.status]);

  if (!answer) {
    return (
      <section class="answer-card is-empty" aria-label="Answer">
        <div class="answer-empty">
          <ActivityGlyph state={autoAnswer ? "listening" : "breathing"} size={compact ? 20 : 64} />
          <p>
            {autoAnswer
              ? "Answers appear here as soon as a question is detected."
              : "Auto answer is off — press Answer when you’re ready."}
          </p>
        </div>
      </section>
    );
  }

  const a = answer.answer as unknown as Record<string, unknown>;
  const streaming = answer.status === "streaming";
  const complete = answer.status === "complete";
  const failed = answer.status === "failed";
  const hasContent = answer.has_content;
  const direct = str(a.direct_answer);
  const points = texts(a.talking_points);
  const code = obj(a.code);
  const codeText = str(code.content);
  const problem = str(a.problem);
  const edgeCases = texts(a.edge_cases);
  const tests = texts(a.tests);
  const trace = obj(a.trace);
  const traceSteps = texts(trace.steps);
  const design = objects(a.design).filter((d) => str(d.title) || str(d.text));
  const debug = obj(a.debug);
  const debugParts = ["root_cause", "fix", "why", "diff"].some((k) => str(debug[k]).trim() !== "");
  const coding = codeText.trim() !== "" || problem.trim() !== "" || edgeCases.length > 0 || tests.length > 0 || traceSteps.length > 0;
  const terms = objects(a.terms).filter((t) => str(t.term));
  const example = exampleText(a);
  const contextUsed = texts(a.context_used);
  const sources = Array.isArray(a.sources) ? objects(a.sources) : null;
  const followUp = str(a.follow_up);
  const script = detectScript(direct || points.join(" "));
  const heading = answer.source === "chat" ? "Reply" : answer.source === "screenshot" ? "Screenshot answer" : "Answer";
  const sizeChip = (answer.source === "auto" || answer.source === "manual") && answer.size ? SIZE_CHIPS[answer.size as keyof typeof SIZE_CHIPS] : undefined;
  const reader = props.reader;
  const reading = reader?.readingId === answer.answer_id;
  const canRead = !!reader?.supported && complete && hasContent && answerSpeechText(a) !== "";
  const paragraphs = splitParagraphs(direct);

  return (
    <section class={["answer-card", compact && "is-compact", streaming && "is-streaming"].filter(Boolean).join(" ")} aria-label={heading}>
      <header class="answer-head">
        <h2 class="answer-title">
          {heading}
          {answer.reasoning === "deep" && <span class="answer-badge">in-depth</span>}
          {sizeChip && (
            <span class="answer-badge answer-size" title={sizeChip.tip}>
              {sizeChip.label}
            </span>
          )}
        </h2>
        <AnswerActions
          on={latest}
          answerId={answer.answer_id}
          streaming={streaming}
          complete={complete}
          failed={failed}
          hasContent={hasContent}
          pinned={pinned}
          compact={compact}
          canRead={canRead}
          reading={reading}
          resize={props.onSimpler ? (props.onShorter ? 1 : 0) + (props.onLonger ? 2 : 0) : -1}
          rate={!!props.onRate}
          rating={props.rating ?? null}
        />
      </header>
      {reading && reader?.bar}
      <div ref={body} class="answer-body" lang={script ?? undefined}>
        {a.grounding === "example" && hasContent && (
          <p class="answer-grounding" title="Parts of this answer describe experience that isn't in your documents">
            Suggested details — check they match your real experience before you say them.
          </p>
        )}
        {a.grounding === "inferred" && complete && (
          <p class="answer-grounding" title="Built on facts from your documents, but goes further than they say">
            Based on your documents — some details go beyond them, so check before you say them.
          </p>
        )}
        {streaming && !hasContent && (
          <div class="answer-thinking" role="status" aria-label="Thinking">
            <ActivityGlyph state="solving" size={20} />
            <span>Thinking…</span>
            <span class="answer-shimmer" aria-hidden="true">
              <span />
              <span />
              <span />
            </span>
          </div>
        )}
        {failed && (
          <div class="answer-failed" role="alert">
            <p>{answer.error?.message || "The answer couldn’t be generated."}</p>
            {props.onRetry && answer.error?.retryable !== false && (
              <Button variant="secondary" size="sm" onClick={props.onRetry}>
                Try again
              </Button>
            )}
          </div>
        )}
        {coding && problem && (
          <div class="answer-block">
            <p class="answer-label">Problem</p>
            <p>{problem}</p>
          </div>
        )}
        {(coding || design.length > 0 || debugParts) && direct && <p class="answer-label">Say</p>}
        {paragraphs.length > 0 && (
          <div class={["answer-direct", isTallScript(script) && "is-tall"].filter(Boolean).join(" ")}>
            {paragraphs.map((p, i) => (
              <Paragraph key={i} text={p} lead={i === 0} streaming={streaming} />
            ))}
          </div>
        )}
        {!failed && terms.length > 0 && (
          <ul class="answer-terms" aria-label="Words in this answer">
            {terms.map((t, i) => (
              <li key={i}>
                <strong>{str(t.term)}</strong> = {str(t.meaning)}
              </li>
            ))}
          </ul>
        )}
        {!failed && props.progress && <KeyPoints progress={props.progress} compact={compact} onToggle={props.onTogglePoint} />}
        {points.length > 0 && (
          <ul class="answer-points">
            {points.map((p, i) => (
              <li key={i}>
                <FillText text={p} streaming={streaming} />
              </li>
            ))}
          </ul>
        )}
        {(str(a.time_complexity) || str(a.space_complexity)) && (
          <p class="answer-chips">
            {str(a.time_complexity) && <span class="answer-badge">Time {str(a.time_complexity)}</span>}
            {str(a.space_complexity) && <span class="answer-badge">Space {str(a.space_complexity)}</span>}
          </p>
        )}
        {design.length > 0 && (
          <section class="answer-block" aria-label="System design">
            <p class="answer-label">Design</p>
            {design.map((d, i) => (
              <p key={i}>
                <strong>{str(d.title)}</strong> {str(d.text)}
              </p>
            ))}
          </section>
        )}
        {debugParts && (
          <section class="answer-block" aria-label="Debugging">
            {str(debug.root_cause) && (
              <>
                <p class="answer-label">Root cause</p>
                <p>{str(debug.root_cause)}</p>
              </>
            )}
            {str(debug.fix) && (
              <>
                <p class="answer-label">Minimal fix</p>
                <p>{str(debug.fix)}</p>
              </>
            )}
            {str(debug.why) && (
              <>
                <p class="answer-label">Why it failed</p>
                <p>{str(debug.why)}</p>
              </>
            )}
            {str(debug.diff) && <DiffView diff={str(debug.diff)} />}
          </section>
        )}
        {codeText && (
          <div class="answer-block">
            <p class="answer-label">{debugParts ? "Corrected code" : "Code"}</p>
            <WalkthroughTabs answerId={answer.answer_id} complete={complete} walkthrough={a.walkthrough} load={props.loadWalkthrough}>
              <CodeBlock code={code} onLanguage={props.onCodeLanguage} />
            </WalkthroughTabs>
          </div>
        )}
        {coding && edgeCases.length > 0 && (
          <div class="answer-block">
            <p class="answer-label">Edge cases</p>
            <ul>
              {edgeCases.map((e, i) => (
                <li key={i}>{e}</li>
              ))}
            </ul>
          </div>
        )}
        {coding && traceSteps.length > 0 && (
          <div class="answer-block">
            <p class="answer-label">Dry run</p>
            {str(trace.input) && <p>Input: {str(trace.input)}</p>}
            <ol class="answer-trace">
              {traceSteps.map((step, i) => (
                <li key={i} style={{ animationDelay: `${90 * i}ms` }}>
                  {step}
                </li>
              ))}
            </ol>
          </div>
        )}
        {coding && tests.length > 0 && (
          <div class="answer-block">
            <p class="answer-label">Tests</p>
            <ul>
              {tests.map((t, i) => (
                <li key={i}>{t}</li>
              ))}
            </ul>
          </div>
        )}
        {example && (
          <div class="answer-example">
            <button type="button" class="answer-mini-btn" aria-expanded={exampleOpen} onClick={() => setExampleOpen(!exampleOpen)}>
              {contextUsed.length > 0 ? "Example from your background available" : "Show example"}
            </button>
            {exampleOpen && (
              <p class="answer-example-text">
                <FillText text={example} />
              </p>
            )}
          </div>
        )}
        {complete && followUp && (
          <p class="answer-follow-up">
            <span class="answer-label">Likely follow-up:</span> {followUp}
          </p>
        )}
        {!compact && complete && sources && sources.length > 0 && (
          <ul class="answer-sources" aria-label="Sources from your documents">
            {sources.map((s, i) => (
              <li key={i} title={str(s.excerpt) || undefined}>
                {s.verified === true ? (
                  <Check size={13} class="answer-source-verified" role="img" aria-label="From your documents" />
                ) : (
                  <span class="answer-source-dot" role="img" aria-label="Reference" />
                )}
                <span>
                  {DOC_KINDS[str(s.doc_kind)] ?? "Document"}
                  {str(s.document) && ` · ${str(s.document)}`}
                  {str(s.excerpt) && `: ${str(s.excerpt)}`}
                </span>
              </li>
            ))}
          </ul>
        )}
        {!compact && complete && !(sources && sources.length > 0) && contextUsed.length > 0 && (
          <p class="answer-grounded">Grounded in: {contextUsed.join(" · ")}</p>
        )}
        {answer.status === "cancelled" && <p class="answer-cancelled">{cancelText(answer)}</p>}
      </div>
    </section>
  );
}
