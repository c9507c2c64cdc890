// The plan and its credits, or the plan's usage where the account has no credits.
import { apiClient, type ApiClient, type Entitlements } from "../api";
import { Button } from "../kit/Button";
import { SectionHeader } from "../kit/display";
import { SpotIllustration } from "../kit/illustrations";
import { ErrorNotice } from "../kit/Notice";
import { useLoad } from "../kit/useLoad";
import { openBilling } from "../prefs/close";
import { LoadingGate } from "../kit/skeleton";
import { minutesLeft, usageLine } from "./format";

const ignore = () => {};
const billing = () => void openBilling().catch(ignore);

function Row({ title, line, value }: { title: string; line: string; value: string }) {
  return (
    <div class="settings-plan-row">
      <div class="settings-plan-row-text">
        <p class="settings-plan-row-title">{title}</p>
        <p class="settings-plan-row-line">{line}</p>
      </div>
      <p class="settings-plan-row-value">{value}</p>
    </div>
  );
}

function Credits({ plan, credits }: { plan: Entitlements; credits: NonNullable<Entitlements["credits"]> }) {
  const session = plan.limits?.max_session_minutes;
  return (
    <>
      <SectionHeader
        art={<SpotIllustration kind="credits" />}
        title="Credits"
        line="Bought on the website, spent here and there."
        actions={
          <Button size="sm" onClick={billing}>
            Buy credits
          </Button>
        }
      />
      <div class="settings-plan-rows">
        <Row
          title="Interview minutes"
          line="Live and mock interviews both use these."
          value={`${minutesLeft(credits.interview_minutes_left)} min left`}
        />
        <Row
          title="Resume credits"
          line="One per AI rewrite, tailoring, import or cover letter."
          value={credits.resume === null ? "Unlimited" : `${credits.resume} left`}
        />
      </div>
      <p class="settings-note">
        Credits never expire. {typeof session === "number" ? `Each session can run up to ${session} minutes. ` : ""}
        {"Packs are bought in your browser (Plan & billing) and land here once they're paid."}
      </p>
    </>
  );
}

function Usage({ plan }: { plan: Entitlements }) {
  const { usage, limits } = plan;
  return (
    <>
      <SectionHeader
        art={<SpotIllustration kind="usage" />}
        title="Plan & usage"
        line="What your plan includes and what's used."
        actions={
          <Button size="sm" variant="secondary" onClick={billing}>
            {"Plan & billing"}
          </Button>
        }
      />
      <p class="settings-plan-label">Plan: {plan.label}</p>
      <ul class="settings-usage">
        <li>{usageLine(Math.round(usage.live_minutes), limits.live_minutes, "live minutes")}</li>
        <li>{usageLine(Math.round(usage.mock_minutes), limits.mock_minutes, "mock interview minutes")}</li>
        <li>{usageLine(usage.screenshots, limits.screenshots, "screenshots")}</li>
      </ul>
      {typeof limits.max_session_minutes === "number" && (
        <p class="settings-note">Sessions can run up to {limits.max_session_minutes} minutes.</p>
      )}
    </>
  );
}

export function PlanSection({ api = apiClient }: { api?: ApiClient }) {
  const plan = useLoad(api.entitlements);
  if (plan.error && !plan.data) {
    return (
      <ErrorNotice title="Couldn't load your plan" onRetry={plan.reload} retrying={plan.loading}>
        {plan.error}
      </ErrorNotice>
    );
  }
  return (
    <LoadingGate loading={!plan.data} variant="line" count={3} label="Loading your plan and credits">
      {plan.data && (plan.data.credits ? <Credits plan={plan.data} credits={plan.data.credits} /> : <Usage plan={plan.data} />)}
    </LoadingGate>
  );
}
