// The demo account's past sessions in full: transcript, questions, answers, summary, review, delivery
// and debrief, as the history screen reads them. Keyed by the session ids of scenarios.mjs.

const turn = (i, speaker, seconds, text) => ({ id: `tu-${i}`, speaker, start_ms: Math.round(seconds * 1000), text });

function turns(script) {
  return script.map(([speaker, seconds, text], i) => turn(i + 1, speaker, seconds, text));
}

const rubric = (structure, specifics, relevance, clarity, conciseness) => {
  const entry = ([score, reason, quote]) => ({ score, reason, quote });
  return {
    structure: entry(structure),
    specifics: entry(specifics),
    relevance: entry(relevance),
    clarity: entry(clarity),
    conciseness: entry(conciseness),
  };
};

const dims = (problem_framing, technical_depth, scalability, edge_case_rigor, communication_clarity) => ({
  problem_framing,
  technical_depth,
  scalability,
  edge_case_rigor,
  communication_clarity,
});

// ---- Interview · Senior Security Engineer: a long interview with a review ----

const INTERVIEW_TURNS = [
  ["interviewer", 4, "Thanks for joining. Let's start with a security incident you led from detection to close."],
  ["candidate", 11, "Sure. Last spring a build log leaked a cloud access key for about forty minutes before our scanner flagged it."],
  ["candidate", 22, "I paged the on-call, revoked the key, and we pulled the access logs for the whole window."],
  ["interviewer", 41, "What did the logs show?"],
  ["candidate", 46, "Two list calls from an unknown address, nothing written. We rotated every key that shared the role anyway."],
  ["interviewer", 70, "And after the incident?"],
  ["candidate", 75, "We moved the build to short-lived credentials and added a pre-commit secret check. Leaks of that kind dropped to zero."],
  ["interviewer", 190, "How would you threat model a new payments API?"],
  ["candidate", 198, "I'd start with the data flows: who calls it, what it stores, and where money moves."],
  ["candidate", 214, "Then STRIDE per boundary, um, with the card data path getting the most attention."],
  ["interviewer", 260, "Which threat worries you most there?"],
  ["candidate", 266, "Replay of a signed request. I'd want idempotency keys and a short signature window."],
  ["interviewer", 420, "Walk me through how you'd design secrets rotation for a fleet of services."],
  ["candidate", 432, "A central vault issues leases; services renew them, and rotation is just letting a lease expire."],
  ["candidate", 455, "The hard part is the long-lived database passwords, so I'd put those behind dynamic credentials first."],
  ["interviewer", 520, "What happens when the vault is down?"],
  ["candidate", 527, "Services keep their current lease until it expires, so we size leases to outlast a regional outage."],
  ["interviewer", 760, "Tell me about a time you disagreed with an engineering team."],
  ["candidate", 771, "Like, a team wanted to skip the review of a new login flow to hit a launch date."],
  ["candidate", 789, "I offered a two-hour focused review instead of the full one, and we found a session fixation bug."],
  ["interviewer", 1010, "Here's a small exercise: write a function that checks a webhook signature."],
  ["candidate", 1022, "I'll compute an HMAC over the raw body and compare it in constant time."],
  ["candidate", 1060, "And reject anything older than five minutes so a captured request can't be replayed."],
  ["interviewer", 1380, "How do you measure whether a security program is working?"],
  ["candidate", 1392, "Mean time to remediate criticals, the share of services with threat models, and how many findings come from our own reviews versus outside reports."],
  ["interviewer", 1700, "Have you worked with bug bounty programs?"],
  ["interviewer", 1960, "Last one: what would your first ninety days here look like?"],
  ["candidate", 1968, "Listen first: meet every team lead, read the last year of incidents, then pick two risks to fix visibly."],
  ["candidate", 1992, "By day ninety I'd want a threat model for the payments path and a paved road for secrets."],
  ["interviewer", 2380, "Great, that's all from me. Any questions for us?"],
];

/** A review item as the debrief shows it: the better answer, fill-ins filled, as the ideal. */
export function debriefItemOf(item, questionId, index, timeMs) {
  return {
    question_id: questionId,
    index,
    time_ms: timeMs,
    question: item.question,
    score: item.score,
    transcript: item.you_said,
    ideal_answer: item.better.replace(/\[([^\]]*)\]/g, "$1"),
    ideal_code: null,
    feedback: item.feedback,
    missing_points: item.missing_points,
    delivery_score: item.score,
    clarity_score: item.rubric?.clarity?.score ?? null,
    dimensions: item.dimensions ?? {},
    attempts: [],
  };
}

const at = (createdAt, seconds) => new Date(Date.parse(createdAt) + seconds * 1000).toISOString();

function interviewDetail(startedAt) {
  const q = (id, text, type, source, seconds, extra = {}) => ({
    id,
    text,
    type,
    is_follow_up: false,
    source,
    created_at: at(startedAt, seconds),
    ...extra,
  });
  const questions = [
    q("q-1", "Tell me about a security incident you led from detection to close.", "behavioral", "auto", 4),
    q("q-2", "How would you threat model a new payments API?", "technical", "auto", 190),
    q("q-3", "Which threat worries you most there?", "technical", "auto", 260, { is_follow_up: true }),
    q("q-4", "How would you design secrets rotation for a fleet of services?", "system_design", "manual", 420),
    q("q-5", "Write a function that checks a webhook signature.", "coding", "screenshot", 1010),
    q("q-6", "How do you measure whether a security program is working?", "technical", "chat", 1380),
    q("q-7", "Have you worked with bug bounty programs?", "behavioral", "auto", 1700),
  ];
  const answer = (id, questionId, question, direct, points, extra = {}) => ({
    id,
    question_id: questionId,
    content: { question, direct_answer: direct, talking_points: points, code: null },
    feedback: null,
    ...extra,
  });
  const answers = [
    answer(
      "an-1",
      "q-1",
      questions[0].text,
      "I led the response to a leaked cloud key: revoked it within minutes, confirmed nothing was written, then moved builds to short-lived credentials.",
      ["Contain first: revoke and rotate", "Prove the blast radius from logs", "Fix the root cause, not the symptom"],
      { feedback: { rating: "up", reason: null } },
    ),
    answer(
      "an-2",
      "q-2",
      questions[1].text,
      "Map the data flows, then walk STRIDE across each trust boundary, spending most time on the card data path.",
      ["Data flow diagram first", "STRIDE per boundary", "Rank by impact on money movement"],
    ),
    answer(
      "an-3",
      "q-4",
      questions[3].text,
      "Issue short leases from a central vault so rotation is expiry; start with dynamic database credentials, the riskiest long-lived secret.",
      ["Leases, not manual rotation", "Dynamic DB credentials first", "Leases outlast a regional outage"],
    ),
    {
      id: "an-4",
      question_id: "q-5",
      content: {
        question: questions[4].text,
        direct_answer: "Compute an HMAC-SHA256 over the raw body, compare in constant time, and refuse stale timestamps.",
        talking_points: ["Sign the raw bytes, not parsed JSON", "Constant-time comparison", "Five-minute replay window"],
        code: {
          language: "python",
          content:
            "import hashlib, hmac, time\n\n" +
            "def valid_webhook(secret: bytes, body: bytes, signature: str, sent_at: int) -> bool:\n" +
            "    if abs(time.time() - sent_at) > 300:\n" +
            "        return False\n" +
            "    expected = hmac.new(secret, f\"{sent_at}.\".encode() + body, hashlib.sha256).hexdigest()\n" +
            "    return hmac.compare_digest(expected, signature)\n",
        },
      },
      feedback: null,
    },
    answer(
      "an-5",
      "q-6",
      questions[5].text,
      "Track time to remediate critical findings, threat model coverage, and the share of findings we catch ourselves.",
      ["Time to remediate criticals", "Threat model coverage", "Internal versus external findings"],
    ),
    // Asked in chat, with no question detected in the call.
    answer(
      "an-6",
      null,
      "How do I explain <script> injection to a product manager?",
      "Say the page trusted text from a user and ran it as code; the fix is to always treat that text as text.",
      ["Trust boundary in plain words", "Escape on output"],
    ),
  ];
  const items = [
    {
      question: questions[0].text,
      you_said:
        "Last spring a build log leaked a cloud access key for about forty minutes before our scanner flagged it. I paged the on-call, revoked the key, and we pulled the access logs. We moved the build to short-lived credentials and added a pre-commit secret check.",
      score: 5,
      answer_s: 84,
      words: 190,
      speaking: { words_per_minute: 136, fillers: 1, top_fillers: ["um"], long_pauses: 0 },
      feedback: "A clear story with a measurable ending.",
      rubric: rubric(
        [5, "Situation, action and result in order.", "I paged the on-call, revoked the key"],
        [5, "Times and numbers make it concrete.", "about forty minutes"],
        [5, "Exactly what was asked.", "from detection to close"],
        [4, "One long sentence in the middle.", "and we pulled the access logs for the whole window"],
        [4, "Could drop the scanner detail.", "before our scanner flagged it"],
      ),
      improvement: "Name what you would do differently next time.",
      missing_points: [],
      dimensions: dims(5, 4, 3, 4, 5),
      better:
        "When a build log leaked a cloud key, I revoked it within [how many] minutes, proved from the logs that nothing was written, and moved every build to short-lived credentials, so that kind of leak has not happened since.",
    },
    {
      question: questions[1].text,
      you_said:
        "I'd start with the data flows: who calls it, what it stores, and where money moves. Then STRIDE per boundary, um, with the card data path getting the most attention.",
      score: 4,
      answer_s: 52,
      words: 140,
      speaking: { words_per_minute: 182, fillers: 3, top_fillers: ["um", "so"], long_pauses: 1 },
      feedback: "Good method; name the assets before the threats.",
      rubric: rubric(
        [4, "A clear order of steps.", "I'd start with the data flows"],
        [3, "No concrete threat named.", "STRIDE per boundary"],
        [5, "Stays on the API.", "where money moves"],
        [4, "Fast but clear.", null],
        [4, "Tight.", null],
      ),
      improvement: "Name one concrete threat and its control.",
      missing_points: ["Which assets are in scope", "Who the attackers are"],
      dimensions: dims(4, 4, 3, 3, 4),
      better:
        "I'd list the assets first, [card data and payout instructions], then walk STRIDE across each trust boundary, starting with the path where money moves.",
    },
    {
      question: questions[3].text,
      you_said:
        "A central vault issues leases; services renew them, and rotation is just letting a lease expire. The hard part is the long-lived database passwords.",
      score: 3,
      answer_s: 128,
      words: 230,
      speaking: { words_per_minute: 108, fillers: 6, top_fillers: ["like", "um", "you know"], long_pauses: 3 },
      feedback: "The design is right but the answer wanders before it gets there.",
      rubric: rubric(
        [3, "The key idea arrives late.", "The hard part is the long-lived database passwords"],
        [3, "No lease length or numbers.", null],
        [4, "On topic.", null],
        [3, "Several restarts.", null],
        [2, "Over two minutes.", null],
      ),
      improvement: "Lead with the lease idea, then the failure case.",
      missing_points: ["Lease length and renewal", "What happens when the vault is down", "Audit of secret access"],
      dimensions: dims(3, 3, 2, 2, 3),
      better:
        "Rotation should be expiry: a central vault issues leases of [lease length], services renew them, and the riskiest secret, [database passwords], moves to dynamic credentials first. If the vault is down, current leases keep working until they expire.",
    },
    {
      question: questions[4].text,
      you_said: "I'll compute an HMAC over the raw body and compare it in constant time, and reject anything older than five minutes.",
      score: 4,
      answer_s: 18,
      words: 40,
      speaking: { words_per_minute: 133, fillers: 0, top_fillers: [], long_pauses: 0 },
      feedback: "Correct and short; say why the raw body matters.",
      rubric: rubric(
        [4, "Steps in order.", null],
        [4, "Constant time named.", "compare it in constant time"],
        [5, "On task.", null],
        [5, "Clear.", null],
        [5, "Short.", null],
      ),
      improvement: "Explain why parsing before checking is unsafe.",
      missing_points: ["Sign the raw bytes"],
      dimensions: dims(4, 5, 3, 4, 4),
      better: "I sign the raw bytes, compare with a constant-time check, and refuse requests older than [time window].",
    },
    {
      question: questions[5].text,
      you_said:
        "Mean time to remediate criticals, the share of services with threat models, and how many findings come from our own reviews versus outside reports.",
      score: 2,
      answer_s: 16,
      words: 30,
      speaking: { words_per_minute: 112, fillers: 1, top_fillers: ["so"], long_pauses: 0 },
      feedback: "Three good metrics, but no targets or story. <b>Say why</b> each one matters.",
      rubric: rubric(
        [2, "A list, not an answer.", null],
        [2, "No numbers.", null],
        [4, "Relevant metrics.", null],
        [3, "Clear.", null],
        [4, "Short.", null],
      ),
      improvement: "Give one metric you moved and by how much.",
      missing_points: ["A target for each metric", "An example of a metric you improved"],
      dimensions: dims(2, 3, 2, 2, 3),
      better: "I'd watch three numbers: time to fix criticals [from X to Y days], threat model coverage, and the share of findings we catch ourselves. At [company] we moved the first from weeks to days.",
    },
    {
      question: questions[6].text,
      you_said: "",
      score: null,
      answer_s: null,
      words: 0,
      speaking: null,
      feedback: "No answer was heard for this question.",
      rubric: {},
      improvement: "Prepare a short story about working with outside researchers.",
      missing_points: ["Triage of reports", "Rewards and response times"],
      dimensions: {},
      better: "Yes: at [company] I triaged [number] reports a month and cut our first response to [time].",
    },
  ];
  const debriefItem = (qi, item, seconds, extra = {}) => ({
    ...debriefItemOf(item, questions[qi].id, qi + 1, seconds * 1000),
    delivery_score: item.score === null ? null : Math.max(1, item.score - 1),
    ...extra,
  });
  const debrief = {
    score_basis: "Each answer is scored 1–5 against what a strong senior security engineer would say.",
    items: [
      debriefItem(0, items[0], 4),
      debriefItem(1, items[1], 190),
      debriefItem(3, items[2], 420, {
        attempts: [
          {
            score: 3,
            feedback: "Better order; still no lease length.",
            missing_points: ["Lease length and renewal"],
            dimensions: dims(4, 3, 3, 2, 4),
          },
        ],
      }),
      debriefItem(4, items[3], 1010, { ideal_code: answers[3].content.code }),
      debriefItem(5, items[4], 1380),
      debriefItem(6, items[5], 1700),
    ],
  };
  return {
    report_status: "done",
    negotiation: false,
    turns: turns(INTERVIEW_TURNS),
    questions,
    answers,
    summary: {
      summary:
        "A strong technical interview for a senior security role. The incident story landed well; the system design answer on secrets rotation took long to reach its point, and the bug bounty question went unanswered.",
      questions_asked: questions.map((x) => x.text),
      follow_up_count: 1,
      language: "en",
      topics: ["Incident response", "Threat modelling", "Secrets management", "Webhook security", "Security metrics"],
      important_follow_ups: ["Which threat worries you most on the payments API?"],
      potential_weak_areas: ["Quantifying impact", "Bug bounty experience"],
      suggested_preparation: ["A two-minute version of the secrets rotation design", "One story about an outside security report"],
      review: {
        overall_score: 4.1,
        items,
        strengths: ["Concrete incident story with a measurable result", "Correct, secure webhook check"],
        improvements: ["Lead with the main idea in design answers", "Bring numbers to the metrics answer"],
        practice: ["Secrets rotation in two minutes", "Security metrics with targets", "A bug bounty story"],
        top_practice: [
          { practice: "Say the secrets rotation design in two minutes, lease idea first.", questions: [3] },
          { practice: "Give each security metric a target and one you improved.", questions: [5] },
          { practice: "Prepare a short story about handling outside reports.", questions: [6] },
        ],
      },
      delivery: {
        words_per_minute: 142,
        fillers_per_minute: 3.2,
        talk_share: 0.62,
        average_answer_words: 210,
        median_start_seconds: 2.4,
        long_pauses: 3,
        speaking_seconds: 1260,
        top_fillers: [
          { word: "um", count: 14 },
          { word: "like", count: 9 },
          { word: "you know", count: 4 },
        ],
        tips: ["Pause instead of saying “um” while you think.", "Start design answers with the one-line idea."],
      },
      follow_up: null,
    },
    debrief,
  };
}

// ---- Mock interview · Behavioral: practice with a practice list ----

function mockDetail(startedAt) {
  const questions = [
    { id: "mq-1", text: "Tell me about a product you launched.", type: "behavioral", is_follow_up: false, source: "auto", created_at: at(startedAt, 20) },
    { id: "mq-2", text: "How did you decide what to cut?", type: "behavioral", is_follow_up: true, source: "auto", created_at: at(startedAt, 240) },
    { id: "mq-3", text: "Describe a time a launch went wrong.", type: "behavioral", is_follow_up: false, source: "auto", created_at: at(startedAt, 520) },
  ];
  const items = [
    {
      question: questions[0].text,
      you_said: "I launched a reporting dashboard for small shops; it reached four thousand weekly users in two months.",
      score: 4,
      answer_s: 70,
      words: 160,
      speaking: { words_per_minute: 137, fillers: 2, top_fillers: ["so"], long_pauses: 0 },
      feedback: "A good result; say what you did yourself.",
      rubric: rubric([4, "Clear.", null], [4, "Numbers given.", "four thousand weekly users"], [5, "On topic.", null], [4, "Clear.", null], [4, "Fine.", null]),
      improvement: "Use “I” for your own decisions.",
      missing_points: ["Your own role"],
      dimensions: {},
      better: "I led the launch of a reporting dashboard for small shops; I [your decision], and it reached four thousand weekly users in two months.",
    },
    {
      question: questions[1].text,
      you_said: "We cut exports because few people asked for them.",
      score: 3,
      answer_s: 12,
      words: 20,
      speaking: { words_per_minute: 100, fillers: 0, top_fillers: [], long_pauses: 1 },
      feedback: "Too short to show judgement.",
      rubric: rubric([3, "Thin.", null], [2, "No data.", null], [4, "On topic.", null], [4, "Clear.", null], [5, "Short.", null]),
      improvement: "Say how you measured demand.",
      missing_points: ["How demand was measured", "Who agreed to the cut"],
      dimensions: {},
      better: "We cut exports after [data you used] showed few people needed them, and I agreed the cut with [stakeholder].",
    },
    {
      question: questions[2].text,
      you_said: "Um, a pricing page went live with the wrong currency and we rolled it back.",
      score: 3,
      answer_s: 25,
      words: 45,
      speaking: { words_per_minute: 108, fillers: 2, top_fillers: ["um"], long_pauses: 1 },
      feedback: "Say what you changed afterwards.",
      rubric: rubric([3, "Missing the lesson.", null], [3, "Some detail.", null], [4, "On topic.", null], [3, "Clear enough.", null], [4, "Short.", null]),
      improvement: "End with what changed in your process.",
      missing_points: ["What you changed afterwards"],
      dimensions: {},
      better: "A pricing page went live with the wrong currency; we rolled back in [minutes], and I added [the check you added] to every launch.",
    },
  ];
  return {
    report_status: "done",
    negotiation: false,
    turns: turns([
      ["interviewer", 20, "Tell me about a product you launched."],
      ["candidate", 26, "I launched a reporting dashboard for small shops; it reached four thousand weekly users in two months."],
      ["interviewer", 240, "How did you decide what to cut?"],
      ["candidate", 246, "We cut exports because few people asked for them."],
      ["interviewer", 520, "Describe a time a launch went wrong."],
      ["candidate", 528, "Um, a pricing page went live with the wrong currency and we rolled it back."],
    ]),
    questions,
    answers: [],
    summary: {
      summary: "A short behavioural practice round with good results stories that need more of your own decisions in them.",
      questions_asked: questions.map((x) => x.text),
      follow_up_count: 1,
      language: "en",
      topics: ["Product launches", "Prioritisation"],
      important_follow_ups: [],
      potential_weak_areas: ["Showing judgement"],
      suggested_preparation: ["One story about a hard trade-off"],
      review: {
        overall_score: 3.4,
        items,
        strengths: ["Results with numbers"],
        improvements: ["Say what you decided, not what the team did"],
        practice: ["Tell the launch story with your own decisions", "Back up a cut with data", "End a failure story with the lesson", "Keep answers under two minutes"],
        top_practice: [],
      },
      delivery: {
        words_per_minute: 124,
        fillers_per_minute: 1.1,
        talk_share: 0.71,
        average_answer_words: 75,
        median_start_seconds: 3.1,
        long_pauses: 2,
        speaking_seconds: 210,
        top_fillers: [{ word: "um", count: 3 }],
        tips: ["Longer answers: aim for sixty to ninety seconds."],
      },
      follow_up: null,
    },
    debrief: { score_basis: "Scored against a product manager's behavioural rubric.", items: [] },
  };
}

// ---- Meeting · Weekly sync: ended, no review yet ----

function meetingDetail(startedAt) {
  return {
    report_status: "done",
    negotiation: false,
    turns: turns([
      ["interviewer", 12, "Let's go through the open security findings first."],
      ["candidate", 20, "Two criticals are fixed; the third needs the platform team's release next week."],
      ["interviewer", 95, "Can we ship the login change before that?"],
      ["candidate", 102, "Yes, it doesn't touch the affected service."],
    ]),
    questions: [
      { id: "wq-1", text: "Can we ship the login change before that?", type: "general", is_follow_up: false, source: "auto", created_at: at(startedAt, 95) },
      { id: "wq-2", text: "Who owns the third finding?", type: "general", is_follow_up: true, source: "manual", created_at: at(startedAt, 300) },
    ],
    answers: [
      {
        id: "wa-1",
        question_id: "wq-1",
        content: { question: "Can we ship the login change before that?", direct_answer: "Yes: it doesn't touch the affected service.", talking_points: [], code: null },
        feedback: null,
      },
    ],
    summary: {
      summary: "Weekly security sync: two critical findings fixed, one waiting on the platform release.",
      questions_asked: ["Can we ship the login change before that?", "Who owns the third finding?"],
      follow_up_count: 1,
      language: "en",
      topics: ["Security findings", "Release planning"],
      important_follow_ups: ["Confirm the platform release date"],
      potential_weak_areas: [],
      suggested_preparation: [],
      review: null,
      delivery: null,
      follow_up: null,
    },
  };
}

/** The full records of the demo sessions, by session id. */
export function demoDetails(sessions) {
  const start = (id) => {
    const s = sessions.find((x) => x.id === id);
    return s?.started_at ?? s?.created_at ?? new Date().toISOString();
  };
  return {
    "s-demo-1": interviewDetail(start("s-demo-1")),
    "s-demo-2": mockDetail(start("s-demo-2")),
    "s-demo-3": meetingDetail(start("s-demo-3")),
  };
}
