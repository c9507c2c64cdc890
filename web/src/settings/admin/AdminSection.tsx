// The administrator block: provider settings and three reports of the backend. It is drawn only once
// the backend says this account is an administrator; the backend refuses its calls to anyone else.
import { useEffect, useState } from "preact/hooks";
import { apiClient, type ApiClient } from "../../api";
import { AdminProviderSettings } from "./AdminProviderSettings";
import { CostDashboard, FeedbackDashboard, LatencyDashboard } from "./dashboards";

export function AdminSection({ api = apiClient }: { api?: ApiClient }) {
  const [admin, setAdmin] = useState(false);
  useEffect(() => {
    let alive = true;
    api.adminStatus().then(
      (s) => alive && setAdmin(s?.is_admin === true),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, [api]);
  if (!admin) return null;
  return (
    <div class="settings-admin">
      <section class="velto-card settings-card" aria-labelledby="settings-admin-title">
        <AdminProviderSettings api={api} />
      </section>
      <section class="velto-card settings-card" aria-label="Latency">
        <LatencyDashboard api={api} />
      </section>
      <section class="velto-card settings-card" aria-label="Answer ratings">
        <FeedbackDashboard api={api} />
      </section>
      <section class="velto-card settings-card" aria-label="Costs">
        <CostDashboard api={api} />
      </section>
    </div>
  );
}
