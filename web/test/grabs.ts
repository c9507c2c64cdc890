// X key grabs as the shell makes them, on the fake shell: one owner per combination, refusing
// duplicates and combinations that another program holds. Returns the set of held combinations.
import type { FakeShell } from "./fake-shell";

export function fakeGrabs(shell: FakeShell, takenElsewhere: string[] = []): Set<string> {
  const held = new Set<string>();
  shell.answer("plugin:global-shortcut|register", (args: Record<string, unknown>) => {
    const [accel] = args.shortcuts as string[];
    if (takenElsewhere.includes(accel!)) throw `Shortcut ${accel} is in use by another application`;
    if (held.has(accel!)) throw `Shortcut ${accel} is already registered`;
    held.add(accel!);
    return null;
  });
  shell.answer("plugin:global-shortcut|unregister", (args: Record<string, unknown>) => {
    for (const a of args.shortcuts as string[]) held.delete(a);
    return null;
  });
  shell.answer("plugin:global-shortcut|unregister_all", () => {
    held.clear();
    return null;
  });
  return held;
}
