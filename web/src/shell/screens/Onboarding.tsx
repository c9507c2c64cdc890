// Stand-in for the first-run tour: one step that stores its outcome.
import { Sheet } from "../sheet";
import { settings } from "../settings";

export default function Onboarding({ onDone }: { onDone: (choice: "home" | "start") => void }) {
  const finish = (choice: "finished" | "skipped", target: "home" | "start") => {
    settings.onboarded.set(choice);
    onDone(target);
  };
  return (
    <Sheet
      open
      size="md"
      title="Welcome to Velto"
      onClose={() => finish("skipped", "home")}
      footer={
        <>
          <button type="button" class="velto-btn velto-btn-ghost velto-btn-md" onClick={() => finish("finished", "home")}>
            Go to Home
          </button>
          <button type="button" class="velto-btn velto-btn-primary velto-btn-md" onClick={() => finish("finished", "start")}>
            Set up a session
          </button>
        </>
      }
    >
      <p>Velto listens to your call, spots the interviewer’s question, and streams a short answer you can glance at.</p>
    </Sheet>
  );
}
