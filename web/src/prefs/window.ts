// Window modes, always-on-top and show/hide of the main window.
import { currentWindow, type WindowApi } from "../native/native";
import { settings } from "./settings";

export const WINDOW_MODES = {
  compact: { width: 380, height: 520 },
  expanded: { width: 920, height: 680 },
} as const;

export type WindowMode = keyof typeof WINDOW_MODES;

// Physical pixels of tolerance before a frame counts as outside the work area.
const WORK_AREA_SLACK = 2;

const ignore = () => {};

export async function setWindowMode(mode: WindowMode, win: WindowApi = currentWindow): Promise<void> {
  const maximized = await win.isMaximized().catch(() => false);
  if (maximized) {
    if (mode === "expanded") return;
    await win.unmaximize().catch(ignore);
  }

  const logical = WINDOW_MODES[mode];
  const scale = await win.scaleFactor().catch(() => null);
  if (typeof scale !== "number" || !(scale > 0)) {
    // Without the scale the shell converts logical pixels itself.
    await win.setSize(logical.width, logical.height, "logical");
    return;
  }
  const target = { width: Math.round(logical.width * scale), height: Math.round(logical.height * scale) };

  let frame;
  try {
    frame = await Promise.all([win.currentMonitor(), win.innerPosition(), win.outerPosition(), win.innerSize()]);
  } catch {
    frame = null;
  }
  const [monitor, inner, outer, size] = frame ?? [];
  if (!monitor || !inner || !outer || !size) {
    await win.setSize(target.width, target.height, "physical");
    return;
  }

  const area = monitor.workArea;
  const left = area.position.x;
  const top = area.position.y;
  const right = left + area.size.width;
  const bottom = top + area.size.height;
  const width = Math.min(target.width, area.size.width);
  const height = Math.min(target.height, area.size.height);

  let x = inner.x;
  let y = inner.y;
  const inside =
    inner.x >= left - WORK_AREA_SLACK &&
    inner.y >= top - WORK_AREA_SLACK &&
    inner.x + size.width <= right + WORK_AREA_SLACK &&
    inner.y + size.height <= bottom + WORK_AREA_SLACK;
  if (inside) {
    x = Math.max(left, Math.min(x, right - width));
    y = Math.max(top, Math.min(y, bottom - height));
  }

  // Move first so the grown window never pokes past the work area's edge.
  if (x !== inner.x || y !== inner.y) {
    await win.setPosition(x - (inner.x - outer.x), y - (inner.y - outer.y), "physical").catch(ignore);
  }
  await win.setSize(width, height, "physical");
}

export function getAlwaysOnTop(): boolean {
  return settings.alwaysOnTop.get();
}

export async function applyAlwaysOnTop(on: boolean, win: WindowApi = currentWindow): Promise<void> {
  settings.alwaysOnTop.set(on);
  await win.setAlwaysOnTop(on).catch(ignore);
}

export async function toggleMainWindow(win: WindowApi = currentWindow): Promise<void> {
  const [visible, minimized] = await Promise.all([
    win.isVisible().catch(() => false),
    win.isMinimized().catch(() => false),
  ]);
  if (visible && !minimized) {
    await win.hide().catch(ignore);
    return;
  }
  await win.unminimize().catch(ignore);
  await win.show().catch(ignore);
  await win.setFocus().catch(ignore);
}
