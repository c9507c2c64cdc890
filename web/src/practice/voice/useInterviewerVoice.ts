// The interviewer's voice as a hook: the screen gives it the line to speak and its options, and reads
// the phase, the engine and the tracker of what is being said.
import { useEffect, useRef, useState } from "preact/hooks";
import { apiClient } from "../../api";
import type { PlayerEnv } from "./clipPlayer";
import { VoiceEngine, type VoiceEngineKind, type VoiceLine, type VoiceOptions, type VoicePhase } from "./engine";
import type { SpeakClient } from "./natural";
import type { SpeechTracker } from "./tracker";

export interface InterviewerVoice {
  supported: boolean;
  /** Preparing or speaking. */
  speaking: boolean;
  /** Sound is coming out: speaking, or an acknowledgement playing. */
  audible: boolean;
  phase: VoicePhase;
  lineId: string | null;
  engine: VoiceEngineKind;
  activity: SpeechTracker;
  repeat(): void;
  stop(): void;
  interrupt(): void;
  unlock(): void;
  ack(): void;
}

export function useInterviewerVoice(
  line: VoiceLine | null,
  options: VoiceOptions,
  deps: { client?: SpeakClient; env?: PlayerEnv; synth?: () => SpeechSynthesis | null } = {},
): InterviewerVoice {
  const engine = useRef<VoiceEngine | null>(null);
  if (!engine.current) engine.current = new VoiceEngine(options, { client: deps.client ?? apiClient, env: deps.env, synth: deps.synth });
  const e = engine.current;
  e.update(options);
  const [, render] = useState(0);

  useEffect(() => {
    const off = e.subscribe(() => render((n) => n + 1));
    return () => {
      off();
      e.dispose();
    };
  }, []);

  // Also once the natural voice's status is known: a line waits for it.
  useEffect(() => {
    e.say(line);
  }, [line?.id, line?.text, options.natural === "pending"]);

  const s = e.state;
  return {
    supported: e.supported,
    speaking: s.phase === "preparing" || s.phase === "speaking",
    audible: s.phase === "speaking" || s.acking,
    phase: s.phase,
    lineId: s.lineId,
    engine: s.engine,
    activity: e.tracker,
    repeat: () => e.repeat(),
    stop: () => e.stop(),
    interrupt: () => e.interrupt(),
    unlock: () => e.unlock(),
    ack: () => e.ack(),
  };
}
