// Test-only page: the shell's visual pieces in light and dark, for screenshots.
import { render } from "preact";
import "../../src/styles/app.css";
import { startAppearance } from "../../src/prefs/appearance";
import { GlassControls, TransparencyButton } from "../../src/prefs/glass";

startAppearance();

function Gallery() {
  return (
    <main style={{ display: "grid", gap: "1rem", padding: "1rem", gridTemplateColumns: "1fr 1fr" }}>
      <section class="surface panel stack-sm" style={{ borderRadius: "12px", border: "1px solid rgb(var(--line))" }}>
        <h2 style={{ margin: 0, fontSize: "1rem" }}>Settings form</h2>
        <GlassControls />
      </section>
      <section class="surface panel" style={{ borderRadius: "12px", border: "1px solid rgb(var(--line))" }}>
        <header style={{ display: "flex", justifyContent: "flex-end" }}>
          <TransparencyButton />
        </header>
      </section>
    </main>
  );
}

render(<Gallery />, document.getElementById("root")!);
