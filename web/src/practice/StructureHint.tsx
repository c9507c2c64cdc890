// A structure to lean on when the candidate is stuck, chosen from the question.
import { structureFor } from "./practice";

export function StructureHint({ text, questionType }: { text: string; questionType?: string | null }) {
  const s = structureFor(text, questionType);
  return (
    <details class="structure-hint">
      <summary>Stuck? Show a structure</summary>
      <p class="structure-name">{s.name}</p>
      <ol class="structure-steps">
        {s.steps.map(([label, detail]) => (
          <li key={label}>
            <strong>{label}</strong> · {detail}
          </li>
        ))}
      </ol>
    </details>
  );
}
