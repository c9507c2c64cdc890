import "./styles/app.css";
import { startMainPage } from "./shell/start";

startMainPage();
