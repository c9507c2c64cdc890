// Stand-in until the history screen lands.
import type { AppChrome } from "../chrome";
import { Placeholder } from "./Placeholder";

export default function HistoryScreen({ chrome }: { chrome: AppChrome; [key: string]: unknown }) {
  return <Placeholder title="History" current="history" chrome={chrome} />;
}
