// Following the bottom of a growing list (the chat and the transcript): while stuck, every new item, size
// change or content change scrolls to the bottom; scrolling up unsticks and counts what arrives meanwhile;
// scrolling back near the bottom, or "Jump to latest", sticks again.
import type { RefObject } from "preact";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { useMotion } from "../../prefs/appearance";
import { useSystemReducedMotion } from "../code/canvas";

/** Within this distance of the bottom a scroll counts as following. */
export const STICK_PX = 48;
/** A scroll event this close to where the list scrolled itself is its own. */
const OWN_PX = 2;
/** A smooth jump ignores scroll events this long (unless it reaches the bottom), then snaps. */
export const JUMP_GUARD_MS = 900;
export const JUMP_SNAP_MS = 920;

export interface Follow {
  stuck: boolean;
  /** Items that arrived since the user scrolled away from the bottom. */
  unseen: number;
  /** Scrolled more than 2 px from the top: the top edge fades. */
  scrolled: boolean;
  jump: () => void;
}

/**
 * `key` changes whenever the list grows or its last item changes; `count` is the number of items that
 * count as seen or unseen.
 */
export function useFollow(list: RefObject<HTMLElement>, key: string, count: number): Follow {
  const [stuck, setStuckState] = useState(true);
  const [scrolled, setScrolled] = useState(false);
  const stuckRef = useRef(true);
  const seen = useRef(count);
  const own = useRef<number | null>(null);
  const guardUntil = useRef(0);
  const snap = useRef<ReturnType<typeof setTimeout>>();
  const motion = useMotion();
  const reduced = useSystemReducedMotion();
  const smooth = motion === "full" && !reduced;
  const countRef = useRef(count);
  countRef.current = count;
  if (stuck) seen.current = count;

  const setStuck = (value: boolean) => {
    stuckRef.current = value;
    if (value) seen.current = countRef.current;
    setStuckState(value);
  };

  const toBottom = () => {
    const el = list.current;
    if (!el) return;
    const target = el.scrollHeight - el.clientHeight;
    if (target - el.scrollTop < 1) return;
    el.scrollTop = target;
    own.current = el.scrollTop;
  };
  const follow = () => {
    if (stuckRef.current) toBottom();
  };

  useLayoutEffect(follow, [key]);

  useEffect(() => {
    const el = list.current;
    if (!el) return;
    const onScroll = () => {
      setScrolled(el.scrollTop > 2);
      if (own.current !== null && Math.abs(el.scrollTop - own.current) <= OWN_PX) {
        own.current = null;
        return;
      }
      own.current = null;
      const distance = el.scrollHeight - el.clientHeight - el.scrollTop;
      if (performance.now() < guardUntil.current) {
        if (distance < 1) guardUntil.current = 0;
        return;
      }
      if (distance <= STICK_PX) {
        if (!stuckRef.current) setStuck(true);
      } else if (stuckRef.current) setStuck(false);
    };
    const cancelGuard = () => {
      guardUntil.current = 0;
      clearTimeout(snap.current);
    };
    const resize = typeof ResizeObserver === "function" ? new ResizeObserver(follow) : null;
    const watchItems = () => {
      if (!resize) return;
      resize.disconnect();
      resize.observe(el);
      for (const child of el.children) resize.observe(child);
    };
    const content = new MutationObserver((records) => {
      if (records.some((r) => r.type === "childList" && r.target === el)) watchItems();
      follow();
    });
    content.observe(el, { childList: true, subtree: true, characterData: true });
    watchItems();
    el.addEventListener("scroll", onScroll, { passive: true });
    el.addEventListener("wheel", cancelGuard, { passive: true });
    el.addEventListener("touchstart", cancelGuard, { passive: true });
    el.addEventListener("keydown", cancelGuard);
    return () => {
      resize?.disconnect();
      content.disconnect();
      el.removeEventListener("scroll", onScroll);
      el.removeEventListener("wheel", cancelGuard);
      el.removeEventListener("touchstart", cancelGuard);
      el.removeEventListener("keydown", cancelGuard);
      clearTimeout(snap.current);
    };
  }, [list.current]);

  const jump = () => {
    setStuck(true);
    const el = list.current;
    if (!el) return;
    clearTimeout(snap.current);
    if (!smooth) {
      toBottom();
      return;
    }
    guardUntil.current = performance.now() + JUMP_GUARD_MS;
    el.scrollTo({ top: el.scrollHeight - el.clientHeight, behavior: "smooth" });
    snap.current = setTimeout(() => {
      guardUntil.current = 0;
      toBottom();
    }, JUMP_SNAP_MS);
  };

  return { stuck, unseen: stuck ? 0 : Math.max(0, count - seen.current), scrolled, jump };
}
