import { render } from "preact";
import "./styles/app.css";
import { RegionSelector } from "./overlay/RegionSelector";

render(<RegionSelector />, document.getElementById("root")!);
