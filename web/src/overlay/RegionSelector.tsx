// The selector page: drag a rectangle over the screen (or take all of it), look at the picture, then
// hand it to the live session that asked for it, take it again or cancel. The page hides its own
// window while a picture is taken, so the selector is never in it.
import type { JSX } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { Button, Tooltip } from "../kit";
import {
  captureRegion,
  captureScreen,
  captureScrolling,
  checkRegionRequest,
  currentRegionRequest,
  REGION_CAPTURE_FAILED_EVENT,
  REGION_CAPTURED_EVENT,
  regionSelectorBackdrop,
  revealRegionSelector,
  type CaptureRegion,
  type SelectorRequest,
} from "../native/bridge";
import { currentWindow, emitTo } from "../native/native";
import { settings } from "../prefs/settings";
import {
  failureText,
  isSelection,
  isTallPicture,
  offersScrollToEnd,
  ownWidth,
  rectBetween,
  scrollNote,
  sizeLine,
  type Point,
  type Preview,
} from "./selection";
import "./selector.css";

// Long enough for the window system to take the hidden window off the screen before the picture.
export const HIDE_GAP_MS = 150;

const NO_REQUEST = "No live session requested this capture. Reopen the selector from the current session.";

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export function RegionSelector() {
  const [selection, setSelectionState] = useState<CaptureRegion | null>(null);
  const [preview, setPreview] = useState<Preview | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [scrollMode, setScrollMode] = useState(() => settings.scrollCapture.get());
  const [keyboardMode, setKeyboardMode] = useState(false);
  const [lastRegion, setLastRegion] = useState<CaptureRegion | null>(null);
  const [request, setRequestState] = useState<SelectorRequest | null>(null);
  const [backdrop, setBackdrop] = useState<string | null>(null);

  // Read by async steps and pointer events, which must see the latest values, not a render's.
  const selectionRef = useRef<CaptureRegion | null>(null);
  const requestRef = useRef<SelectorRequest | null>(null);
  const dragStart = useRef<Point | null>(null);
  const capturing = useRef(false);
  const analyzing = useRef(false);
  const closing = useRef(false);

  const setSelection = (rect: CaptureRegion | null) => {
    selectionRef.current = rect;
    setSelectionState(rect);
  };
  const setRequest = (r: SelectorRequest | null) => {
    requestRef.current = r;
    setRequestState(r);
  };

  const close = async () => {
    closing.current = true;
    try {
      await currentWindow.close();
    } catch (e) {
      closing.current = false;
      setError(`Could not close the selector. Try Cancel again: ${failureText(e)}`);
    }
  };

  const runCapture = async (capture: () => Promise<Preview>) => {
    if (capturing.current || closing.current) return;
    capturing.current = true;
    setBusy(true);
    setError(null);
    setRequest(null);
    try {
      const pending = await currentRegionRequest();
      if (closing.current) return;
      if (!pending) throw new Error(NO_REQUEST);
      setRequest(pending);
      await currentWindow.hide();
      await sleep(HIDE_GAP_MS);
      if (closing.current) return;
      const result = await capture();
      if (!closing.current) setPreview(result);
    } catch (e) {
      setError(failureText(e));
    } finally {
      capturing.current = false;
      if (!closing.current) {
        try {
          await revealRegionSelector(false);
        } catch (e) {
          // A picture nobody can see must not be left waiting: the live screen learns why, and the
          // selector goes away.
          const r = requestRef.current;
          if (r) {
            const message = `Screenshot preview kept hidden: ${failureText(e)}`;
            await emitTo("main", REGION_CAPTURE_FAILED_EVENT, { sessionId: r.sessionId, requestId: r.requestId, message }).catch(
              () => {},
            );
          }
          await close();
        }
        setKeyboardMode(false);
      }
      setBusy(false);
    }
  };

  const captureOf = (region: CaptureRegion, scrolling: boolean) => () =>
    scrolling ? captureScrolling(region) : captureRegion(region);

  const analyze = async () => {
    const r = requestRef.current;
    if (!preview || !r || analyzing.current) return;
    analyzing.current = true;
    setBusy(true);
    setError(null);
    try {
      await checkRegionRequest(r);
      if (closing.current) return;
      await emitTo("main", REGION_CAPTURED_EVENT, { sessionId: r.sessionId, requestId: r.requestId, pngBase64: preview.pngBase64 });
      await close();
    } catch (e) {
      setError(failureText(e));
    } finally {
      analyzing.current = false;
      setBusy(false);
    }
  };

  const takeKeyboard = async () => {
    try {
      await revealRegionSelector(true);
      setKeyboardMode(true);
    } catch (e) {
      setError(failureText(e));
    }
  };

  const setScroll = (on: boolean) => {
    setScrollMode(on);
    settings.scrollCapture.set(on);
  };

  const retake = () => {
    setRequest(null);
    setPreview(null);
    setSelection(null);
  };

  // Where the window cannot be see-through, the screen as it was when the selector opened.
  useEffect(() => {
    let current = true;
    regionSelectorBackdrop().then(
      (picture) => {
        if (current && picture) setBackdrop(`data:image/png;base64,${picture.pngBase64}`);
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, []);

  useEffect(() => {
    if (!keyboardMode) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        void close();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [keyboardMode]);

  // ---- Drawing ----

  const pointOf = (e: PointerEvent): Point => ({ x: e.clientX, y: e.clientY });

  const onPointerDown = (e: JSX.TargetedPointerEvent<HTMLDivElement>) => {
    if (preview || busy || e.button !== 0) return;
    try {
      e.currentTarget.setPointerCapture(e.pointerId);
    } catch {
      // Without capture the drag still works while the pointer stays over the page.
    }
    const p = pointOf(e);
    dragStart.current = p;
    setSelection(rectBetween(p, p));
  };

  const onPointerMove = (e: JSX.TargetedPointerEvent<HTMLDivElement>) => {
    if (dragStart.current) setSelection(rectBetween(dragStart.current, pointOf(e)));
  };

  const onPointerUp = () => {
    if (!dragStart.current) return;
    dragStart.current = null;
    // The rectangle as last drawn, not where the button came up.
    const drawn = selectionRef.current;
    if (!isSelection(drawn)) {
      setSelection(null);
      return;
    }
    setLastRegion(drawn);
    void runCapture(captureOf(drawn, scrollMode));
  };

  // Clicks must not take the focus from the application the user is capturing.
  const onMouseDown = (e: MouseEvent) => {
    if (!keyboardMode) e.preventDefault();
  };

  const exitHint = keyboardMode ? "Esc to cancel" : "click Cancel to exit";
  const keyboardButton = (tip: string, disabled: boolean) =>
    keyboardMode ? null : (
      <Button variant="secondary" size="sm" tip={tip} disabled={disabled} onClick={() => void takeKeyboard()}>
        Keyboard controls (takes focus)
      </Button>
    );
  const cancelButton = (
    <Button variant="ghost" size="sm" onClick={() => void close()}>
      Cancel
    </Button>
  );
  const alert = (extra?: JSX.Element | null) =>
    error && (
      <div class="selector-alert" role="alert" onPointerDown={(e) => e.stopPropagation()}>
        <span>{error}</span>
        {extra}
      </div>
    );

  const screenBelow = backdrop && <img class="selector-backdrop" src={backdrop} alt="" aria-hidden="true" />;

  if (preview) {
    const note = scrollNote(preview);
    const tall = isTallPicture(preview);
    const ratio = typeof window !== "undefined" && window.devicePixelRatio > 0 ? window.devicePixelRatio : 1;
    return (
      <>
        {screenBelow}
        <div class="selector selector-preview" data-keyboard={keyboardMode ? "on" : "off"} onMouseDown={onMouseDown}>
          <section class="selector-card" aria-label="Screenshot preview">
            <div class="selector-picture">
              <img
                src={`data:image/png;base64,${preview.pngBase64}`}
                alt="Selected area"
                class={tall ? "is-tall" : undefined}
                style={tall ? undefined : { width: ownWidth(preview, ratio) }}
              />
            </div>
            {note && (
              <div class="selector-note" role="status">
                <p>{note.text}</p>
                {note.tried && <p class="selector-note-tried">{note.tried}</p>}
              </div>
            )}
            {alert()}
            <div class="selector-actions">
              {keyboardButton("Gives this preview keyboard focus; the browser will lose focus", false)}
              <span class="selector-size">{sizeLine(preview)}</span>
              <span class="selector-actions-gap" />
              <Button size="sm" disabled={busy || !request} onClick={() => void analyze()}>
                Analyze
              </Button>
              {offersScrollToEnd(preview, lastRegion) && (
                <Button
                  variant="secondary"
                  size="sm"
                  tip="Scroll this area to the end and capture all of it"
                  disabled={busy}
                  onClick={() => {
                    const region = lastRegion;
                    if (!region) return;
                    setPreview(null);
                    void runCapture(captureOf(region, true));
                  }}
                >
                  Scroll to the end
                </Button>
              )}
              <Button variant="secondary" size="sm" disabled={busy} onClick={retake}>
                Retake
              </Button>
              {cancelButton}
            </div>
          </section>
        </div>
      </>
    );
  }

  const hint = scrollMode
    ? `Drag over the problem: Velto scrolls it to the end and joins it · copilot hides briefly · keep the mouse still · ${exitHint}`
    : `Drag to select an area · ${exitHint}`;

  return (
    <>
      {screenBelow}
      <div
        class="selector selector-drawing"
        data-keyboard={keyboardMode ? "on" : "off"}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={() => {
          // The system took the pointer away: nothing was chosen.
          dragStart.current = null;
          setSelection(null);
        }}
        onMouseDown={onMouseDown}
      >
        {!selection && <p class="selector-hint">{hint}</p>}
        <div class="selector-toolbar" role="toolbar" aria-label="Screenshot" onPointerDown={(e) => e.stopPropagation()}>
          {keyboardButton("Gives the selector keyboard focus; the browser will lose focus", busy)}
          <Tooltip content="For problems longer than the screen: Velto scrolls the selected area to the end and captures all of it">
            <button
              type="button"
              role="switch"
              aria-checked={scrollMode}
              class="selector-switch velto-btn velto-btn-secondary velto-btn-sm"
              disabled={busy}
              onClick={() => setScroll(!scrollMode)}
            >
              <span class="selector-switch-track" aria-hidden="true">
                <span class="selector-switch-thumb" />
              </span>
              {`Scroll to the end: ${scrollMode ? "On" : "Off"}`}
            </button>
          </Tooltip>
          <Button
            variant="secondary"
            size="sm"
            disabled={busy}
            onClick={() => {
              setLastRegion(null);
              void runCapture(captureScreen);
            }}
          >
            Capture full screen
          </Button>
          {cancelButton}
        </div>
        {selection && (
          <div
            class="selector-rect"
            style={{ left: `${selection.x}px`, top: `${selection.y}px`, width: `${selection.width}px`, height: `${selection.height}px` }}
          />
        )}
        {alert(
          scrollMode && lastRegion ? (
            <Button
              variant="secondary"
              size="sm"
              disabled={busy}
              onClick={() => {
                const region = lastRegion;
                setScroll(false);
                void runCapture(captureOf(region, false));
              }}
            >
              Capture this area without scrolling
            </Button>
          ) : null,
        )}
      </div>
    </>
  );
}
