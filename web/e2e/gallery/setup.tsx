// The setup screen on its own, for what the router's pages cannot reach yet:
//   ?token=…[&job=<tracker entry>][&type=<session type>]
// The API address comes from the stored `velto.apiUrl`; `window.__started` holds what onStart got.
import { render } from "preact";
import { useEffect, useState } from "preact/hooks";
import "../../src/styles/app.css";
import { apiClient, setAuthToken, type User } from "../../src/api";
import { ConfirmHost } from "../../src/shell/dialogs";
import SetupScreen from "../../src/setup/SetupScreen";

const params = new URLSearchParams(location.search);
setAuthToken(params.get("token"));
document.documentElement.dataset.motion = "off";

function Page() {
  const [user, setUser] = useState<User | null>(null);
  useEffect(() => void apiClient.me().then(setUser, () => {}), []);
  return (
    <div class="app-frame">
      <div class="app-screen">
        <SetupScreen
          user={user}
          chrome={{ onNavigate: () => {}, onNewSession: () => {} }}
          {...(params.get("type") ? { initialType: params.get("type")! } : {})}
          {...(params.get("job") ? { initialJobId: params.get("job")! } : {})}
          onSignedInAgain={setUser}
          onStart={(session, launch) => ((window as unknown as { __started: unknown }).__started = { session, launch })}
        />
      </div>
      <ConfirmHost />
    </div>
  );
}

render(<Page />, document.getElementById("root")!);
