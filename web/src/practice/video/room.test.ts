import { describe, expect, it } from "vitest";
import type { TranscriptLine } from "../../session/transcript/transcript";
import { AckPacer, captionWords, nextTurnAnnouncement, roomLayout, roomMood, stageReady, unsaidHidden, type MoodInput } from "./room";

const base: MoodInput = { hasLine: true, phase: "idle", muted: false, voiceOnLine: true, serverThinking: false, done: false, paused: false, hearing: false };

describe("video room rules", () => {
  it.each<[Partial<MoodInput>, string]>([
    [{ hasLine: false }, "joining"],
    [{ phase: "speaking", done: true }, "speaking"],
    [{ voiceOnLine: false }, "preparing"],
    [{ voiceOnLine: false, muted: true, done: true }, "thinking"],
    [{ muted: true, voiceOnLine: false }, "listening"],
    [{ serverThinking: true, paused: true }, "thinking"],
    [{ paused: true, hearing: true }, "paused"],
    [{ hearing: true }, "hearing"],
    [{}, "listening"],
  ])("mood of %j is %s", (patch, mood) => {
    expect(roomMood({ ...base, ...patch })).toBe(mood);
  });

  it("lays out by window size and motion", () => {
    expect(roomLayout(1100, 800, "full", false)).toMatchObject({ wide: true, side: true, twoColumn: true });
    expect(roomLayout(700, 680, "full", false)).toMatchObject({ side: false, twoColumn: false, short: false });
    expect(roomLayout(900, 500, "full", false)).toMatchObject({ landscapeShort: true, side: true, twoColumn: false, short: true });
    expect(roomLayout(380, 520, "full", false)).toMatchObject({ landscapeShort: false, side: false, short: true });
    expect(roomLayout(920, 680, "reduced", false)).toMatchObject({ staticVisuals: false, gentle: true });
    expect(roomLayout(920, 680, "full", true)).toMatchObject({ staticVisuals: true, gentle: false });
  });

  it("shows the stage once there is a line and the room settled, or at once when it speaks", () => {
    expect(stageReady(false, true, "speaking")).toBe(false);
    expect(stageReady(true, false, "preparing")).toBe(false);
    expect(stageReady(true, false, "speaking")).toBe(true);
    expect(stageReady(true, true, "idle")).toBe(true);
  });

  it("reveals caption words as they start and marks the one being said", () => {
    const text = "Tell me about a time";
    expect(captionWords(text, 0, null)).toEqual([]);
    expect(captionWords(text, 8, { start: 5 })).toEqual([
      { text: "Tell", current: false },
      { text: "me", current: true },
    ]);
    expect(captionWords(text, text.length, null).map((w) => w.text).join(" ")).toBe(text);
  });

  it("keeps what was not said yet out of the transcript", () => {
    const lines = [
      { id: "1", speaker: "interviewer", text: "Hello there.", final: true },
      { id: "2", speaker: "candidate", text: "Hi.", final: true },
      { id: "3", speaker: "interviewer", text: "Why this role?", final: true },
    ] as TranscriptLine[];
    expect(unsaidHidden(lines, "Why this role?", 0).map((l) => l.id)).toEqual(["1", "2"]);
    expect(unsaidHidden(lines, "Why this role?", 3).at(-1)).toMatchObject({ text: "Why", final: false });
    expect(unsaidHidden(lines, "Why this role?", 14)).toBe(lines);
    expect(unsaidHidden(lines, "Not in the transcript", 0)).toBe(lines);
  });

  it("alternates the turn announcement", () => {
    expect(nextTurnAnnouncement(null)).toBe("Your turn.");
    expect(nextTurnAnnouncement("Your turn.")).toBe("Your turn to answer.");
    expect(nextTurnAnnouncement("Your turn to answer.")).toBe("Your turn.");
  });

  it("acknowledges every other time the candidate had just spoken", () => {
    const pacer = new AckPacer();
    // Nobody spoke: no acknowledgement.
    expect(pacer.occasion(1000)).toBe(false);
    const said: boolean[] = [];
    for (let k = 0; k < 4; k++) {
      const t = 10_000 * (k + 1);
      pacer.active(t);
      said.push(pacer.occasion(t + 450));
    }
    expect(said).toEqual([true, false, true, false]);
    // Spoken too long ago, or the same speech asked about twice.
    pacer.active(50_000);
    expect(pacer.occasion(50_000 + 3451)).toBe(false);
    pacer.active(60_000);
    expect(pacer.occasion(60_500)).toBe(true);
    expect(pacer.occasion(61_000)).toBe(false);
  });
});
