// After a real conversation: a short debrief and a thank-you e-mail to copy or open in the mail app.
import { useEffect, useState } from "preact/hooks";
import { Check, Copy, Mail } from "lucide-preact";
import { apiClient } from "../../api";
import { Button, Notice } from "../../kit";
import { errorText } from "../../kit/format";
import { useCopy } from "../../kit/hooks";
import { openUrl } from "../../native/native";
import { readFollowUp, type FollowUp } from "../model";
import { emailText, failureText, mailtoUrl } from "./review";

const SECTIONS = [
  ["went_well", "What went well"],
  ["to_improve", "What to improve"],
  ["promised", "What you promised"],
  ["next_steps", "Next steps"],
] as const;

export function FollowUpCard({ sessionId, initial }: { sessionId: string; initial: FollowUp | null }) {
  const [followUp, setFollowUp] = useState(initial);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const [openFailure, setOpenFailure] = useState<string | null>(null);
  const { state: copied, copy } = useCopy();
  // A reload that brings one (written elsewhere) shows it.
  useEffect(() => {
    if (initial) setFollowUp(initial);
  }, [JSON.stringify(initial)]);

  const write = async (refresh: boolean) => {
    setBusy(true);
    setFailure(null);
    try {
      setFollowUp(readFollowUp(await apiClient.followUp(sessionId, refresh)));
    } catch (err) {
      setFailure(failureText(err, "Couldn't write the follow-up."));
    } finally {
      setBusy(false);
    }
  };

  const mail = followUp?.thank_you;
  return (
    <section class="velto-card history-card follow-up" aria-labelledby="follow-up-title">
      <div class="follow-up-head">
        <h3 id="follow-up-title" class="history-card-subtitle">
          Follow up
        </h3>
        {followUp && (
          <Button variant="secondary" size="sm" loading={busy} loadingText="Rewriting…" onClick={() => void write(true)}>
            Rewrite
          </Button>
        )}
      </div>
      {!followUp ? (
        <>
          <p class="history-meta">A quick debrief of this conversation and a thank-you email you can send today.</p>
          <div class="history-actions">
            <Button size="sm" loading={busy} loadingText="Writing…" onClick={() => void write(false)}>
              Write my follow-up
            </Button>
          </div>
        </>
      ) : (
        <>
          <div class="follow-up-sections">
            {SECTIONS.filter(([key]) => followUp.debrief[key].length > 0).map(([key, label]) => (
              <div key={key}>
                <h4 class="review-label">{label}</h4>
                <ul class="history-bullets">
                  {followUp.debrief[key].map((t, i) => (
                    <li key={i}>{t}</li>
                  ))}
                </ul>
              </div>
            ))}
          </div>
          {mail && (mail.subject || mail.body) && (
            <div class="follow-up-mail">
              <h4 class="review-label">Thank-you email</h4>
              <p class="follow-up-subject">{mail.subject}</p>
              <p class="history-prose follow-up-body">{mail.body}</p>
              <div class="history-actions">
                <Button
                  variant="secondary"
                  size="sm"
                  icon={copied === "copied" ? <Check size={15} /> : <Copy size={15} />}
                  onClick={() => void copy(emailText(mail.subject, mail.body))}
                >
                  {copied === "copied" ? "Copied" : copied === "failed" ? "Couldn't copy" : "Copy email"}
                </Button>
                <Button
                  variant="secondary"
                  size="sm"
                  icon={<Mail size={15} />}
                  onClick={() => {
                    setOpenFailure(null);
                    openUrl(mailtoUrl(mail.subject, mail.body)).catch((err) => setOpenFailure(errorText(err)));
                  }}
                >
                  Open in email app
                </Button>
              </div>
              {openFailure !== null && <Notice tone="error">{openFailure}</Notice>}
            </div>
          )}
        </>
      )}
      {failure !== null && <Notice tone="error">{failure}</Notice>}
    </section>
  );
}
