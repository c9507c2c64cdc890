// Stand-in until the live screen lands.
import { Placeholder } from "./Placeholder";

export default function LiveScreen({ session, onExit }: { session: { id: string }; onExit: () => void; [key: string]: unknown }) {
  return (
    <Placeholder title="Live session" current="live">
      <p class="placeholder-line" data-session={session.id}>
        Session {session.id}
      </p>
      <button type="button" class="velto-btn velto-btn-secondary velto-btn-md" onClick={onExit}>
        Back to Home
      </button>
    </Placeholder>
  );
}
