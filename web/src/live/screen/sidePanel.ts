// The side panel's open state and tab. Wide windows keep the open state in settings; narrower ones
// keep it for this screen only, starting closed.
import { useEffect, useRef, useState } from "preact/hooks";
import { settings } from "../../prefs/settings";
import { sidePanelOpen, WIDE_PX } from "../../session/status";

export type SidePanelTab = "transcript" | "chat" | "reading";

export interface SidePanel {
  open: boolean;
  tab: SidePanelTab;
  wide: boolean;
  setOpen: (open: boolean) => void;
  setTab: (tab: SidePanelTab) => void;
  /** Opens the panel on a tab. */
  show: (tab: SidePanelTab) => void;
}

function useWindowWidth(): number {
  const [width, setWidth] = useState(() => window.innerWidth);
  useEffect(() => {
    const update = () => setWidth(window.innerWidth);
    window.addEventListener("resize", update);
    update();
    return () => window.removeEventListener("resize", update);
  }, []);
  return width;
}

export function useSidePanel(mode: "compact" | "expanded"): SidePanel {
  const width = useWindowWidth();
  const wide = width >= WIDE_PX;
  const [stored, setStored] = useState(() => settings.sidePanel.get());
  const [local, setLocal] = useState(false);
  const [tab, setTab] = useState<SidePanelTab>("transcript");
  // The chat key in the compact window opens the panel in the window it grows into. The ask lasts until
  // the window's width next changes (or the panel is opened or closed by hand): grown wide, the open
  // panel is stored as a wide window's; grown to less than 768 px, it is that window's own.
  const [growing, setGrowing] = useState(false);
  const store = (open: boolean) => {
    setStored(open);
    settings.sidePanel.set(open);
  };
  const lastWidth = useRef(width);
  useEffect(() => {
    if (width === lastWidth.current) return;
    lastWidth.current = width;
    if (!growing) return;
    setGrowing(false);
    if (wide) store(true);
  }, [width]);
  const setOpen = (open: boolean) => {
    setGrowing(false);
    if (wide) store(open);
    else setLocal(open);
  };
  return {
    open: sidePanelOpen(mode, width, stored || (growing && wide), local),
    tab,
    wide,
    setOpen,
    setTab,
    show: (next) => {
      setTab(next);
      if (wide) return store(true);
      // Below 768 px the open state is this screen's own and is not stored.
      setLocal(true);
      if (mode === "compact") setGrowing(true);
    },
  };
}
