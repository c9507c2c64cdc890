// Stand-in until the settings screen lands.
import type { AppChrome } from "../chrome";
import { Placeholder } from "./Placeholder";

export default function SettingsScreen({ chrome }: { chrome: AppChrome; [key: string]: unknown }) {
  return <Placeholder title="Settings" current="settings" chrome={chrome} />;
}
