// The new session screen lives with the rest of the setup.
export { default } from "../../setup/SetupScreen";
