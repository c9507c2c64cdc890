// While any modal is open the page does not scroll. A counter across open modals; the scrollbar's room
// is kept when one was showing so the page does not shift.
let count = 0;
let saved: { overflow: string; paddingRight: string } | null = null;

export function lockScroll(): () => void {
  if (count++ === 0) {
    const body = document.body;
    const bar = window.innerWidth - document.documentElement.clientWidth;
    saved = { overflow: body.style.overflow, paddingRight: body.style.paddingRight };
    if (bar > 0) {
      const pad = parseFloat(getComputedStyle(body).paddingRight) || 0;
      body.style.paddingRight = `${pad + bar}px`;
    }
    body.style.overflow = "hidden";
    body.dataset.scrollLocked = "true";
  }
  let released = false;
  return () => {
    if (released) return;
    released = true;
    if (--count === 0 && saved) {
      document.body.style.overflow = saved.overflow;
      document.body.style.paddingRight = saved.paddingRight;
      delete document.body.dataset.scrollLocked;
      saved = null;
    }
  };
}

export function scrollLockCount(): number {
  return count;
}
