// The live hook: one LiveSocket and one LiveState per session, and the actions the screens use.
// Actions are optimistic: the local state changes first, then the message is sent.

import { useEffect, useMemo, useReducer, useRef } from "preact/hooks";
import { useLatest } from "../kit/hooks";
import {
  answerPinData,
  answerRequestData,
  chatMessageData,
  devSimulateData,
  mockAnswerData,
  mockVoiceData,
  speakerCorrectData,
  type AnswerLength,
  type AnswerSize,
  type AnswerStyle,
  type ExperienceLevel,
  type LiveSettings,
  type MockVoiceEvent,
  type ResponseTiming,
  type ThinkingEffort,
} from "./protocol";
import { LiveSocket, type LiveSocketOptions, type LiveTicketSource } from "./socket";
import { initialLiveState, liveReducer, type LiveAction, type LiveState } from "./state";

/** The settings that the live setters also keep as the user's defaults. */
export type StoredLiveDefault = "response_timing" | "thinking" | "experience" | "coding_language";

export interface UseLiveSessionOptions {
  createSocket?: LiveSocketOptions["createSocket"];
  backoffMs?: number;
  maxBackoffMs?: number;
  maxAttempts?: number;
  /** Writes a setting back as the user's default answer option; failures are ignored. */
  storeDefault?: (key: StoredLiveDefault, value: string) => void;
}

export interface LiveActions {
  answer(questionText?: string, options?: { size?: AnswerSize; simpler?: boolean }): void;
  clear(): void;
  stop(): void;
  pin(answerId: string, pinned: boolean): void;
  chat(text: string): void;
  setLength(value: AnswerLength): void;
  setStyle(value: AnswerStyle): void;
  setAutoAnswer(value: boolean): void;
  setResponseTiming(value: ResponseTiming): void;
  setThinking(value: ThinkingEffort): void;
  setExperience(value: ExperienceLevel): void;
  setCodingLanguage(value: string, questionText?: string): void;
  mockNext(): void;
  mockVoice(event: MockVoiceEvent, lineId: string, detail?: string): void;
  mockAnswer(text: string): void;
  viewAnswer(answerId: string | null): void;
  pause(): void;
  resume(): void;
  togglePause(): void;
  end(): void;
  simulate(fixture: string, speed?: number): void;
  correctSpeaker(turnId: string, speaker: "candidate" | "interviewer"): void;
  dismissError(): void;
}

export interface LiveSession {
  live: LiveState;
  actions: LiveActions;
  client: LiveSocket;
}

// Page-wide, so two chat messages in the same millisecond still get distinct ids.
let chatCounter = 0;

export function useLiveSession(
  apiBaseUrl: string,
  sessionId: string,
  initialSettings: LiveSettings,
  getTicket: LiveTicketSource,
  autoConnect = true,
  options: UseLiveSessionOptions = {},
): LiveSession {
  const [live, dispatch] = useReducer<LiveState, LiveAction, LiveSettings>(
    liveReducer,
    initialSettings,
    initialLiveState,
  );

  // The latest state, advanced by every action as it is dispatched, so the open hook and
  // togglePause never read a state one render old.
  const latest = useRef<LiveState>(live);
  const mounted = useRef(false);
  const getTicketRef = useLatest(getTicket);
  const optionsRef = useLatest(options);

  const apply = (action: LiveAction) => {
    latest.current = liveReducer(latest.current, action);
    dispatch(action);
  };
  const applyRef = useLatest(apply);

  const client = useMemo(
    () =>
      new LiveSocket({
        apiBaseUrl,
        sessionId,
        getTicket: () => getTicketRef.current(),
        createSocket: options.createSocket,
        backoffMs: options.backoffMs,
        maxBackoffMs: options.maxBackoffMs,
        maxAttempts: options.maxAttempts,
        onOpen: (socket) => {
          const s = latest.current;
          socket.send("session.start", { settings: { ...s.requestedSettings } });
          if (s.userPaused && s.state !== "ended") socket.send("session.pause", {});
        },
      }),
    // One socket per API base URL and session id; the other options are read when it is made.
    [apiBaseUrl, sessionId],
  );

  useEffect(() => {
    mounted.current = true;
    const offMessage = client.on((env) => {
      if (mounted.current) applyRef.current({ ...env, receivedAt: Date.now() });
    });
    const offStatus = client.onStatus((status, detail, info) => {
      if (!mounted.current) return;
      const action: LiveAction = { type: "local/connection", status };
      if (detail !== undefined) action.detail = detail;
      if (info !== undefined) action.info = info;
      applyRef.current(action);
    });
    if (autoConnect) client.connect();
    return () => {
      mounted.current = false;
      offMessage();
      offStatus();
      client.close();
    };
    // autoConnect is read when the socket is wired up.
  }, [client]);

  const actions = useMemo<LiveActions>(() => {
    const run = (action: LiveAction) => applyRef.current(action);
    const storeDefault = (key: StoredLiveDefault, value: string) => {
      try {
        optionsRef.current.storeDefault?.(key, value);
      } catch {
        // storage failures never stop the session
      }
    };
    const update = (settings: LiveSettings) => {
      run({ type: "local/settings", settings });
      client.send("settings.update", { ...settings });
    };
    const pause = () => {
      run({ type: "local/pause", paused: true });
      client.send("session.pause", {});
    };
    const resume = () => {
      run({ type: "local/pause", paused: false });
      client.send("session.resume", {});
    };
    return {
      answer: (questionText, opts) => client.send("answer.request", answerRequestData(questionText, opts)),
      clear: () => {
        run({ type: "local/clear" });
        client.send("answer.clear", {});
      },
      stop: () => client.send("answer.stop", {}),
      pin: (answerId, pinned) => {
        run({ type: "local/pin", answer_id: answerId, pinned });
        client.send("answer.pin", answerPinData(answerId, pinned));
      },
      chat: (text) => {
        const data = chatMessageData(text);
        if (!data) return;
        chatCounter += 1;
        const now = Date.now();
        run({ type: "local/chat_sent", id: `u-${now}-${chatCounter}`, text: data.text, ts: now });
        client.send("chat.message", data);
      },
      setLength: (value) => update({ length: value }),
      setStyle: (value) => update({ style: value }),
      setAutoAnswer: (value) => update({ auto_answer: value }),
      setResponseTiming: (value) => {
        storeDefault("response_timing", value);
        update({ response_timing: value });
      },
      setThinking: (value) => {
        storeDefault("thinking", value);
        update({ thinking: value });
      },
      setExperience: (value) => {
        storeDefault("experience", value);
        update({ experience: value });
      },
      setCodingLanguage: (value, questionText) => {
        storeDefault("coding_language", value);
        update({ coding_language: value });
        if (questionText?.trim()) client.send("answer.request", answerRequestData(questionText));
      },
      // At most once per question: the button, the answer key and the one-way timer all come here.
      mockNext: () => {
        const s = latest.current;
        const id = s.mock?.questionId;
        if (!id || s.mockNextSentFor === id) return;
        run({ type: "local/mock_next" });
        client.send("mock.next", {});
      },
      mockVoice: (event, lineId, detail) => client.send("mock.voice", mockVoiceData(event, lineId, detail)),
      mockAnswer: (text) => {
        const data = mockAnswerData(text);
        if (data) client.send("mock.answer", data);
      },
      viewAnswer: (answerId) => run({ type: "local/view", answer_id: answerId }),
      pause,
      resume,
      togglePause: () => (latest.current.userPaused ? resume() : pause()),
      end: () => client.send("session.end", {}),
      simulate: (fixture, speed) => client.send("dev.simulate", devSimulateData(fixture, speed)),
      correctSpeaker: (turnId, speaker) => {
        run({ type: "local/speaker", turn_id: turnId, speaker });
        client.send("speaker.correct", speakerCorrectData(turnId, speaker));
      },
      dismissError: () => run({ type: "local/dismiss_error" }),
    };
  }, [client]);

  return { live, actions, client };
}
