import { render } from "preact";
import "./styles/app.css";
import { startAppearance } from "./shell/appearance";

function StartView() {
  return (
    <main class="start-view">
      <h1>Velto</h1>
    </main>
  );
}

startAppearance();
render(<StartView />, document.getElementById("root")!);
