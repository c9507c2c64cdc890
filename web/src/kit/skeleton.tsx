import type { ComponentChildren } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";

// Loading placeholders that avoid flicker: none for a quick load, and once shown they stay long enough
// to be read as a state rather than a flash.
export type SkeletonPhase = "pending" | "skeleton" | "done";

export interface SkeletonPhaseMachine {
  update(loading: boolean): void;
  phase(): SkeletonPhase;
  dispose(): void;
}

export function createSkeletonPhase(
  callback: (phase: SkeletonPhase) => void,
  delay = 150,
  minimum = 300,
): SkeletonPhaseMachine {
  let phase: SkeletonPhase = "done";
  let loading = false;
  let shownAt = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const set = (p: SkeletonPhase) => {
    if (p === phase) return;
    phase = p;
    callback(p);
  };
  const cancel = () => {
    clearTimeout(timer);
    timer = undefined;
  };
  return {
    update(next) {
      if (next === loading) return;
      loading = next;
      cancel();
      if (next) {
        if (phase === "skeleton") return;
        set("pending");
        timer = setTimeout(() => {
          timer = undefined;
          shownAt = Date.now();
          set("skeleton");
        }, delay);
        return;
      }
      const shown = Date.now() - shownAt;
      if (phase === "skeleton" && shown < minimum) {
        timer = setTimeout(() => {
          timer = undefined;
          set("done");
        }, minimum - shown);
      } else set("done");
    },
    phase: () => phase,
    dispose: cancel,
  };
}

export function useSkeletonPhase(loading: boolean): SkeletonPhase {
  const [phase, setPhase] = useState<SkeletonPhase>(loading ? "pending" : "done");
  const machine = useRef<SkeletonPhaseMachine>();
  machine.current ??= createSkeletonPhase(setPhase);
  useEffect(() => () => machine.current?.dispose(), []);
  useEffect(() => machine.current!.update(loading), [loading]);
  return phase;
}

export type SkeletonVariant = "line" | "card" | "job-card" | "resume-card" | "session-row";

// "Loading..." and "Loading…" both read as "Loading…".
export const statusLabel = (label: string) => `${label.replace(/(\s*(\.|…)+)$/, "")}…`;

export function Skeleton({
  variant = "line",
  count = 1,
  label = "Loading",
  ghost = false,
}: {
  variant?: SkeletonVariant;
  count?: number;
  label?: string;
  ghost?: boolean;
}) {
  const items = Array.from({ length: Math.max(0, count) }, (_, i) => (
    <div key={i} class={`velto-skel velto-skel-${variant}`}>
      {variant === "line" ? (
        <span class="velto-skel-bar" />
      ) : (
        <>
          {variant !== "card" && <span class="velto-skel-bar velto-skel-thumb" />}
          <span class="velto-skel-lines">
            <span class="velto-skel-bar w-60" />
            <span class="velto-skel-bar w-90" />
            {variant !== "session-row" && <span class="velto-skel-bar w-40" />}
          </span>
        </>
      )}
    </div>
  ));
  if (ghost) {
    return (
      <div class="velto-skeleton ghost" aria-hidden="true">
        {items}
      </div>
    );
  }
  return (
    <div class="velto-skeleton" role="status" aria-live="polite" aria-busy="true">
      <span class="sr-only">{statusLabel(label)}</span>
      <div aria-hidden="true">{items}</div>
    </div>
  );
}

export function LoadingGate({
  loading,
  variant = "card",
  count = 3,
  label = "Loading",
  children,
}: {
  loading: boolean;
  variant?: SkeletonVariant;
  count?: number;
  label?: string;
  children?: ComponentChildren;
}) {
  const phase = useSkeletonPhase(loading);
  const hadSkeleton = useRef(false);
  if (phase === "skeleton") hadSkeleton.current = true;
  if (phase === "pending") return null;
  if (phase === "skeleton") return <Skeleton variant={variant} count={count} label={label} />;
  const fade = hadSkeleton.current;
  return <div class={fade ? "velto-reveal" : "velto-gate"}>{children}</div>;
}
