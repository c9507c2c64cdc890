// Types of the stand-in backend's long talk, for the TypeScript tests that drive it.
export interface LongTalkOptions {
  lineMs: number;
  questionMs: number;
  answerWords: number;
  answerChunks: number;
  forMs: number;
}
export const LONG_TALK_DEFAULTS: LongTalkOptions;
export function prose(count: number, offset?: number): string;
export function playLongTalk(
  send: (type: string, data: Record<string, unknown>) => void,
  later: (ms: number, fn: () => void) => void,
  options?: Partial<LongTalkOptions>,
): void;
