import { render } from "preact";
import "./styles/app.css";

function SelectorStart() {
  return <main aria-label="Select an area" />;
}

render(<SelectorStart />, document.getElementById("root")!);
