import "./styles/app.css";
import { startMainPage } from "./app/start";

startMainPage();
