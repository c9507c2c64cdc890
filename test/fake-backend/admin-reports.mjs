// The administrator's reports of the stand-in backend: latency by leg, answer ratings and provider
// costs for a period of days. The shortest period each report offers is empty, so every report's
// empty state can be seen: no timed session in the last day, nothing rated or billed in the last week.

export function latencyReport(days) {
  if (days <= 1) return { sessions: 0, metrics: {} };
  return {
    sessions: days >= 30 ? 41 : 12,
    metrics: {
      first_token_after_speech: { p50: 1240, p95: 2810, n: 230 },
      question_after_speech: { p50: 610, p95: 1420, n: 231 },
      first_token_after_question: { p50: 640, p95: 1390, n: 229 },
      stt_final: { p50: 320, p95: 780, n: 240 },
      // Partials were not measured in this period: the leg has no row.
      stt_first_partial: { p50: null, p95: null, n: 0 },
    },
  };
}

export function feedbackReport(days) {
  if (days <= 7) return { up: 0, down: 0, satisfaction: null, rated_share: null, reasons: {}, by_type: {}, by_model: {} };
  return {
    up: 40,
    down: 6,
    satisfaction: 40 / 46,
    rated_share: 0.21,
    reasons: { too_long: 3, too_generic: 2, inappropriate: 1 },
    by_type: { behavioral: { up: 18, down: 2 }, system_design: { up: 12, down: 3 }, coding: { up: 10, down: 1 } },
    by_model: { "deepseek-chat": { up: 33, down: 5 }, "deepseek-reasoner": { up: 7, down: 1 } },
  };
}

export function costReport(days) {
  if (days <= 7) return { has_data: false, totals: {}, notes: {}, images: {}, live: {}, llm: [], per_user: [] };
  return {
    has_data: true,
    totals: {
      cost_usd: 12.4,
      llm_usd: 2.9,
      stt_usd: 9.1,
      vision_usd: 0.004,
      image_usd: 0.4,
      savings_usd: 0.7,
      cache_hit_ratio: 0.62,
      tokens_in_per_answer: 3120,
      tokens_out_per_answer: 240,
      unpriced_calls: 3,
    },
    notes: { stt: "Deepgram streaming, per audio minute", images: "Priced per image" },
    images: { requests: 8, portraits: 4, models: [{ provider: "openai", model: "gpt-image-1" }] },
    live: { hours: 21.5, sessions: 41 },
    llm: [
      { provider: "deepseek", model: "deepseek-chat", calls: 1890, tokens_in: 5_900_000, tokens_out: 452_000, cached_tokens: 3_800_000, cost_usd: 2.61, unpriced_calls: 0 },
      { provider: "deepseek", model: "deepseek-reasoner", calls: 96, tokens_in: 300_000, tokens_out: 61_000, cached_tokens: 45_000, cost_usd: 0.28, unpriced_calls: 0 },
      { provider: "openrouter", model: "qwen-2.5-72b", calls: 3, tokens_in: 9_000, tokens_out: 700, cached_tokens: 0, cost_usd: null, unpriced_calls: 3 },
    ],
    per_user: [
      { user_id: "u-1", email: "demo@velto.test", plan: "Pro", cost_usd: 7.2 },
      { user_id: "u-2", email: "ana@example.com", plan: "Pro", cost_usd: 2.1 },
      { user_id: "u-3", email: null, plan: "Free", cost_usd: 1.4 },
      { user_id: "u-4", email: "lee@example.com", plan: "Free", cost_usd: 0.9 },
      { user_id: "u-5", email: "kim@example.com", plan: "Free", cost_usd: 0.5 },
      { user_id: "u-6", email: "max@example.com", plan: "Free", cost_usd: 0.3 },
    ],
  };
}
