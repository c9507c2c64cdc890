// Stand-in until the documents screen lands.
import type { AppChrome } from "../chrome";
import { Placeholder } from "./Placeholder";

export default function DocumentsScreen({ chrome }: { chrome: AppChrome; [key: string]: unknown }) {
  return <Placeholder title="Documents" current="documents" chrome={chrome} />;
}
