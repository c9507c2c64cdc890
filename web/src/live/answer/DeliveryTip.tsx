// A short tip under the answer on how the candidate is speaking, shown for a while after they speak.
import { memo } from "preact/compat";
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { X } from "lucide-preact";
import type { Turn } from "../../session/state";
import { currentRun, deliveryTipText } from "./deliveryTip";

const VISIBLE_MS = 12_000;
const CHECK_MS = 3_000;

export const DeliveryTip = memo(function DeliveryTip({
  turnOrder,
  turns,
  active,
  now = Date.now,
}: {
  turnOrder: readonly string[];
  turns: Readonly<Record<string, Turn>>;
  /** False while paused or ended. */
  active: boolean;
  now?: () => number;
}) {
  const [dismissed, setDismissed] = useState(false);
  const run = useMemo(() => currentRun(turnOrder, turns), [turnOrder, turns]);
  const changed = useRef<{ key: string | null; at: number }>({ key: null, at: 0 });
  if ((run?.key ?? null) !== changed.current.key) changed.current = { key: run?.key ?? null, at: now() };
  const [, setTick] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setTick((n) => n + 1), CHECK_MS);
    return () => clearInterval(timer);
  }, []);

  const text = deliveryTipText(run);
  if (dismissed || !active || !text || now() - changed.current.at > VISIBLE_MS) return null;
  return (
    <div class="delivery-tip" role="status">
      <span>{text}</span>
      <button type="button" class="delivery-tip-close" aria-label="Hide delivery tips for this session" title="Hide delivery tips for this session" onClick={() => setDismissed(true)}>
        <X size={14} aria-hidden="true" />
      </button>
    </div>
  );
});
