// The live screen's header tools: the phone companion in the expanded header and the defense card among
// the notices of expanded, non-mock sessions. Both keep their state here, with the screen, so a switch
// to compact and back loses neither.
import type { ComponentChildren } from "preact";
import { useEffect } from "preact/hooks";
import { apiClient, WEB_APP_URL } from "../../api";
import type { LivePartContext } from "../../session/livePart";
import type { LiveTool } from "../screen/WindowOptions";
import { DefenseCard, useDefense } from "./DefenseCard";
import { captureWithoutWindow, fitPicture } from "./diagram";
import { PhoneCompanion, useCompanion } from "./PhoneCompanion";
import "./tools.css";

/** The header tools (phone companion, diagram critique) as the frame draws them. */
export interface LiveTools {
  /** Expanded header, before the window options. */
  headerEnd?: ComponentChildren;
  /** Notice region, after the recovery rows. */
  notice?: ComponentChildren;
}

export function useLiveTools(ctx: LivePartContext & { tool: LiveTool | null; opened: () => void }): LiveTools {
  const id = ctx.session.id;
  const ended = ctx.live.state === "ended";
  const companion = useCompanion({ start: () => apiClient.startCompanion(id), stop: () => apiClient.stopCompanion(id) });
  const defense = useDefense({
    notes: (notes) => apiClient.defenseNotes(id, notes),
    file: (file, name, notes) => apiClient.defenseFile(id, file, name, notes),
    capture: async () => fitPicture(await captureWithoutWindow()),
  });

  useEffect(() => {
    if (ctx.tool !== "companion") return;
    companion.setOpen(true);
    ctx.opened();
  }, [ctx.tool]);
  useEffect(() => {
    if (ended) companion.setOpen(false);
  }, [ended]);

  return {
    headerEnd: <PhoneCompanion state={companion} webBase={WEB_APP_URL} disabled={ended} />,
    notice:
      !ctx.mock && !ctx.compact ? (
        <DefenseCard
          defense={defense}
          openRequest={ctx.tool === "critique"}
          onOpened={ctx.opened}
        />
      ) : undefined,
  };
}
