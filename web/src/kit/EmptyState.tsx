import type { ComponentChildren } from "preact";
import { CircleCheck } from "lucide-preact";
import { Button } from "./Button";
import { SpotIllustration, WelcomeScene, type SpotKind } from "./illustrations";

export type EmptyKind = "first-use" | "no-results" | "offline" | "cleared";

export interface EmptyStateProps {
  title: ComponentChildren;
  body?: ComponentChildren;
  action?: ComponentChildren;
  kind?: EmptyKind;
  icon?: ComponentChildren;
  art?: ComponentChildren;
  preview?: ComponentChildren;
  onRetry?: () => void;
  class?: string;
}

export function EmptyState({
  title,
  body,
  action,
  kind = "first-use",
  icon,
  art,
  preview,
  onRetry,
  class: cls,
}: EmptyStateProps) {
  const picture =
    art ??
    (kind === "cleared" ? (
      <span class="velto-empty-check">
        <CircleCheck size={28} aria-hidden="true" />
      </span>
    ) : (
      icon && <span class="velto-empty-icon">{icon}</span>
    ));
  return (
    <div
      class={["velto-empty", `velto-empty-${kind}`, cls].filter(Boolean).join(" ")}
      role={kind === "offline" ? "alert" : undefined}
    >
      {preview && (
        <div class="velto-empty-preview" aria-hidden="true">
          {preview}
        </div>
      )}
      {picture && <div class="velto-empty-art">{picture}</div>}
      <p class="velto-empty-title">{title}</p>
      {body && <p class="velto-empty-body">{body}</p>}
      {(action || onRetry) && (
        <div class="velto-empty-actions">
          {action}
          {onRetry && (
            <Button variant="secondary" size="sm" onClick={onRetry}>
              Try again
            </Button>
          )}
        </div>
      )}
    </div>
  );
}

export type CosmicVariant =
  | "jobs"
  | "offline"
  | "no-results"
  | "copilot"
  | "quiet"
  | "tracker"
  | "offers"
  | "stories"
  | "answers"
  | "evidence"
  | "documents"
  | "resume"
  | "practice"
  | "capture-recovery"
  | "support"
  | "linkedin"
  | "code"
  | "learning"
  | "video"
  | "billing"
  | "security"
  | "people"
  | "inbox"
  | "interview-day"
  | "success";

const COSMIC_ART: Record<CosmicVariant, SpotKind | "welcome-success" | "welcome-security" | "welcome-support"> = {
  jobs: "briefcase",
  offline: "globe",
  "no-results": "questions",
  copilot: "copilot",
  quiet: "mic",
  tracker: "timeline",
  offers: "offer",
  stories: "story",
  answers: "answer",
  evidence: "evidence",
  documents: "resume",
  resume: "resume",
  practice: "panel",
  "capture-recovery": "screen",
  support: "welcome-support",
  linkedin: "contact",
  code: "code",
  learning: "lesson",
  video: "video",
  billing: "wallet",
  security: "welcome-security",
  people: "account",
  inbox: "letter",
  "interview-day": "target",
  success: "welcome-success",
};

export interface CosmicEmptyStateProps extends Omit<EmptyStateProps, "art"> {
  variant: CosmicVariant;
}

export function CosmicEmptyState({ variant, kind, ...rest }: CosmicEmptyStateProps) {
  const art = COSMIC_ART[variant];
  const picture = art.startsWith("welcome-") ? (
    <WelcomeScene scene={art.slice(8) as "success" | "security" | "support"} />
  ) : (
    <SpotIllustration kind={art as SpotKind} size="lg" />
  );
  const k = kind ?? (variant === "offline" ? "offline" : variant === "no-results" ? "no-results" : undefined);
  return <EmptyState {...rest} kind={k} art={picture} class={["velto-cosmic", rest.class].filter(Boolean).join(" ")} />;
}
