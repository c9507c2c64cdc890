// The code of a coding answer and, in a second tab, a 30-second spoken walkthrough of it.
import type { ComponentChildren } from "preact";
import { useEffect, useId, useRef, useState } from "preact/hooks";
import { useLatest, useMounted } from "../../kit/hooks";
import { Button } from "../../kit/Button";
import { TabPanel, Tabs } from "../../kit/pickers";
import { errorText } from "../../kit/format";

export interface SpokenWalkthrough {
  intuition: string;
  commentary: string[];
  complexity_defense: string;
}

/** The walkthrough when it is complete: an intuition, exactly three commentary items and a defense. */
export function completeWalkthrough(value: unknown): SpokenWalkthrough | null {
  if (!value || typeof value !== "object") return null;
  const w = value as Record<string, unknown>;
  const commentary = Array.isArray(w.commentary) ? w.commentary.filter((c): c is string => typeof c === "string" && c.trim() !== "") : [];
  if (typeof w.intuition !== "string" || !w.intuition.trim()) return null;
  if (typeof w.complexity_defense !== "string" || !w.complexity_defense.trim()) return null;
  if (commentary.length !== 3 || (w.commentary as unknown[]).length !== 3) return null;
  return { intuition: w.intuition, commentary, complexity_defense: w.complexity_defense };
}

type Load = { state: "idle" } | { state: "loading" } | { state: "failed"; message: string } | { state: "done"; value: SpokenWalkthrough | null };

export function WalkthroughTabs({
  answerId,
  complete,
  walkthrough,
  load,
  children,
}: {
  answerId: string;
  complete: boolean;
  walkthrough: unknown;
  load?: (answerId: string) => Promise<unknown>;
  children: ComponentChildren;
}) {
  const id = `walkthrough-${useId()}`;
  const [tab, setTab] = useState<"code" | "spoken">("code");
  // A walkthrough belongs to its answer: a load for another answer counts as none. A reply settles only
  // the load that asked for it, so one that arrives while another answer is shown is kept for its own
  // answer, and one whose load was replaced (another answer started one) is dropped: its answer then
  // reads as never loaded and loads again when shown.
  const [loadedFor, setLoadedFor] = useState<{ answerId: string; load: Load; run: number }>({ answerId, load: { state: "idle" }, run: 0 });
  const loaded: Load = loadedFor.answerId === answerId ? loadedFor.load : { state: "idle" };
  const runs = useRef(0);
  const alive = useMounted();
  // Read when a fetch starts: the effect below lives as long as the answer is shown, and holding the
  // screen's loader of that render would keep the whole render.
  const loader = useLatest(load);

  const own = completeWalkthrough(walkthrough);
  const fetchOne = () => {
    const load = loader.current;
    if (!load) return;
    const forId = answerId;
    const run = ++runs.current;
    const settle = (next: Load) =>
      alive.current && setLoadedFor((now) => (now.run === run ? { answerId: forId, load: next, run } : now));
    setLoadedFor({ answerId: forId, load: { state: "loading" }, run });
    load(forId).then(
      (value) => settle({ state: "done", value: completeWalkthrough(value) }),
      (err) => settle({ state: "failed", message: errorText(err) || "Could not prepare the walkthrough." }),
    );
  };
  // The spoken tab fetches one when the answer has none of its own, is complete, and none was fetched.
  useEffect(() => {
    if (tab === "spoken" && !own && complete && loaded.state === "idle") fetchOne();
  }, [tab, complete, !own, loaded.state, answerId]);

  const shown = own ?? (loaded.state === "done" ? loaded.value : null);
  return (
    <div class="walkthrough">
      <Tabs
        id={id}
        label="Coding answer view"
        value={tab}
        onChange={setTab}
        tabs={[
          { value: "code", label: "Code" },
          { value: "spoken", label: "30s Spoken Walkthrough" },
        ]}
      />
      <TabPanel id={id} value="code" selected={tab === "code"}>
        {children}
      </TabPanel>
      <TabPanel id={id} value="spoken" selected={tab === "spoken"} class="walkthrough-spoken">
        {shown ? (
          <>
            <h4>Before typing</h4>
            <p>{shown.intuition}</p>
            <h4>While writing</h4>
            <ol>
              {shown.commentary.map((c, i) => (
                <li key={i}>{c}</li>
              ))}
            </ol>
            <h4>Complexity defense</h4>
            <p>{shown.complexity_defense}</p>
          </>
        ) : loaded.state === "loading" ? (
          <p role="status">Preparing a walkthrough of this solution…</p>
        ) : loaded.state === "failed" ? (
          <div role="alert" class="walkthrough-failed">
            <p>{loaded.message}</p>
            <Button variant="secondary" size="sm" onClick={fetchOne}>
              Retry
            </Button>
          </div>
        ) : (
          <p class="answer-muted">
            {complete
              ? "This saved answer has no spoken walkthrough."
              : "The spoken walkthrough appears as Velto finishes this coding answer."}
          </p>
        )}
      </TabPanel>
    </div>
  );
}
