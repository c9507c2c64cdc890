// Test-only page: every activity glyph state at the app's two sizes, in a scrolling box, under a
// wrapper whose theme class the test flips.
import { render } from "preact";
import "../../src/styles/app.css";
import { ActivityGlyph } from "../../src/session/code/ActivityGlyph";
import type { GlyphState } from "../../src/session/code/glyph";

const states: GlyphState[] = ["listening", "solving", "connecting", "composing", "breathing"];
const motion = new URLSearchParams(location.search).get("motion");
if (motion) document.documentElement.dataset.motion = motion;

render(
  <div id="themed" class="light">
    <div id="scroller" style={{ height: "200px", overflow: "auto" }}>
      <div style={{ display: "flex", gap: "8px" }}>
        {states.map((s) => (
          <ActivityGlyph key={s} state={s} size={64} label={s} />
        ))}
      </div>
      <div style={{ height: "1200px" }} />
    </div>
    <div style={{ display: "flex", gap: "8px" }}>
      {states.map((s) => (
        <ActivityGlyph key={s} state={s} size={20} />
      ))}
    </div>
  </div>,
  document.getElementById("root")!,
);
