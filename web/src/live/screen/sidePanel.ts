// The side panel's open state and tab. Wide windows keep the open state in settings; narrower ones
// keep it for this screen only, starting closed.
import { useEffect, useState } from "preact/hooks";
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
  const setOpen = (open: boolean) => {
    if (wide) {
      setStored(open);
      settings.sidePanel.set(open);
    } else setLocal(open);
  };
  return {
    open: sidePanelOpen(mode, width, stored, local),
    tab,
    wide,
    setOpen,
    setTab,
    // Both states: the chat key may open the panel just before the window grows past the wide width.
    show: (next) => {
      setTab(next);
      setLocal(true);
      setStored(true);
      settings.sidePanel.set(true);
    },
  };
}
