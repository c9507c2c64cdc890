// Stand-in until the settings screen lands: the window privacy panel and the global shortcuts as they
// stand, with what the last registration could not take.
import { Kbd } from "../../kit/display";
import type { AppChrome } from "../chrome";
import { WindowPrivacyPanel } from "../privacy";
import {
  formatCombo,
  GLOBAL_SHORTCUT_ACTIONS,
  GLOBAL_SHORTCUT_LABELS,
  isGlobalShortcutsEnabled,
  loadGlobalShortcuts,
  shortcutWarning,
  useFailedGlobalShortcuts,
} from "../shortcuts";
import { Placeholder } from "./Placeholder";

function ShortcutList() {
  const failed = useFailedGlobalShortcuts();
  const map = loadGlobalShortcuts();
  const enabled = isGlobalShortcutsEnabled();
  return (
    <section class="settings-shortcuts" aria-labelledby="settings-shortcuts-title">
      <h2 id="settings-shortcuts-title" class="velto-section-title">
        Global shortcuts
      </h2>
      <ul>
        {GLOBAL_SHORTCUT_ACTIONS.map((action) => {
          const warning = shortcutWarning(action, map, enabled, failed);
          return (
            <li key={action} data-action={action}>
              <span>{GLOBAL_SHORTCUT_LABELS[action]}</span>
              {warning && <span class="settings-shortcut-warning">{warning}</span>}
              <Kbd>{formatCombo(map[action])}</Kbd>
            </li>
          );
        })}
      </ul>
    </section>
  );
}

export default function SettingsScreen({ chrome }: { chrome: AppChrome; [key: string]: unknown }) {
  return (
    <Placeholder title="Settings" current="settings" chrome={chrome}>
      <div class="settings-standin">
        <WindowPrivacyPanel />
        <ShortcutList />
      </div>
    </Placeholder>
  );
}
