// The live screen's chunk: the screen itself lives with the live session code.
export { default } from "../../live/screen/LiveScreen";
