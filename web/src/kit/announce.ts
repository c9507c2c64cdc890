// One shared, visually hidden, polite live region for short spoken confirmations.
let region: HTMLElement | null = null;
let timer: ReturnType<typeof setTimeout> | undefined;

function liveRegion(): HTMLElement {
  if (region && region.isConnected) return region;
  region = document.createElement("div");
  region.id = "velto-announcer";
  region.className = "sr-only";
  region.setAttribute("aria-live", "polite");
  region.setAttribute("aria-atomic", "true");
  document.body.append(region);
  return region;
}

// Clearing first and writing a moment later makes screen readers speak a repeated text again.
export function announce(text: string): void {
  const r = liveRegion();
  r.textContent = "";
  clearTimeout(timer);
  timer = setTimeout(() => {
    r.textContent = text;
  }, 50);
}
