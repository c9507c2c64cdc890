// The banner rows of the live screen: connection, audio, providers, usage and the last server error.
import { useState } from "preact/hooks";
import { useMounted } from "../../kit/hooks";
import { Button } from "../../kit/Button";
import type { LiveState } from "../../session/state";
import { bannerRows, type BannerRow } from "../../session/status";

export interface BannerHandlers {
  onReconnect: () => void;
  onBuyMinutes: () => void;
  /** Ends the other live session the server named, then reconnects this one. */
  onEndOtherSession: (sessionId: string) => Promise<unknown>;
  onDismissError: () => void;
}

function EndOther({ id, onEnd }: { id: string; onEnd: (id: string) => Promise<unknown> }) {
  const [busy, setBusy] = useState(false);
  const alive = useMounted();
  return (
    <Button
      variant="secondary"
      size="sm"
      loading={busy}
      loadingText="Ending…"
      onClick={() => {
        setBusy(true);
        onEnd(id).finally(() => alive.current && setBusy(false));
      }}
    >
      End it and use this one
    </Button>
  );
}

function Row({ row, on }: { row: BannerRow; on: BannerHandlers }) {
  return (
    <div class={`live-banner tone-${row.tone}`} data-banner={row.key}>
      <p class="live-banner-text">{row.text}</p>
      {row.actions.length > 0 && (
        <div class="live-banner-actions">
          {row.actions.map((action) => {
            switch (action) {
              case "endOther":
                return <EndOther key={action} id={row.otherSessionId!} onEnd={on.onEndOtherSession} />;
              case "buyMinutes":
                return (
                  <Button key={action} variant="primary" size="sm" onClick={on.onBuyMinutes}>
                    Buy minutes
                  </Button>
                );
              case "buyMore":
                return (
                  <Button key={action} variant="secondary" size="sm" onClick={on.onBuyMinutes}>
                    Buy more
                  </Button>
                );
              case "reconnect":
                return (
                  <Button key={action} variant="secondary" size="sm" onClick={on.onReconnect}>
                    Reconnect
                  </Button>
                );
              case "dismissError":
                return (
                  <Button key={action} variant="ghost" size="sm" onClick={on.onDismissError}>
                    Dismiss
                  </Button>
                );
            }
          })}
        </div>
      )}
    </div>
  );
}

export function LiveBanners({ live, sessionId, on }: { live: LiveState; sessionId?: string; on: BannerHandlers }) {
  const rows = bannerRows(live, sessionId);
  if (rows.length === 0) return null;
  return (
    <div class="live-banners" role="alert">
      {rows.map((row) => (
        <Row key={row.key} row={row} on={on} />
      ))}
    </div>
  );
}
