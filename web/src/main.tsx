import { render } from "preact";
import "./styles/app.css";

function StartView() {
  return (
    <main class="start-view">
      <h1>Velto</h1>
    </main>
  );
}

render(<StartView />, document.getElementById("root")!);
