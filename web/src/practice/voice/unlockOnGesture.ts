// A voice the page refused to play goes on at the candidate's next tap or key press anywhere in the
// window: a key press reaches the page body when nothing on the screen has the focus.
import { useEffect } from "preact/hooks";
import { useLatest } from "../../kit/hooks";

export function useUnlockOnGesture(blocked: boolean, unlock: () => void): void {
  const latest = useLatest(unlock);
  useEffect(() => {
    if (!blocked) return;
    const onGesture = () => latest.current();
    window.addEventListener("pointerdown", onGesture, true);
    window.addEventListener("keydown", onGesture, true);
    return () => {
      window.removeEventListener("pointerdown", onGesture, true);
      window.removeEventListener("keydown", onGesture, true);
    };
  }, [blocked]);
}
