// Stand-in until the new session screen lands.
import type { AppChrome } from "../chrome";
import { Placeholder } from "./Placeholder";

export default function SetupScreen({ chrome }: { chrome: AppChrome; [key: string]: unknown }) {
  return <Placeholder title="New session" current="setup" chrome={chrome} />;
}
