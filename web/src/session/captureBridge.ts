// The capture bridge without a screen: starts the native capture for a live session, keeps each
// source's state and message, feeds the health trackers and forwards every frame to the live socket
// as one binary message. useCaptureBridge wraps it for the live screen; a test or benchmark can drive
// it directly.
//
// Offers: CaptureBridge, CaptureView, CaptureCommands, AudioSink, and the notes that follow a failed
// source's text (MIC_ONLY_NOTE, BOTH_FAILED_NOTE, MEETING_ONLY_NOTE, NO_MEETING_NOTE).
//
// Frames come 20 times a second per source: their path touches no rendered state. Events and
// results of an older start (a newer id is current) or after dispose() change nothing.

import {
  audioErrorText,
  base64ToBytes,
  captureStatusText,
  nextCaptureId,
  startCapture,
  stopCapture,
  type AudioEvent,
  type CaptureStartResult,
  type StartCaptureOptions,
} from "../native/bridge";
import { cleanLaunch, type LaunchOptions } from "./launch";
import { AudioHealthTracker, type CaptureMessageTexts, type CaptureSource, type SourceState } from "./health";
import type { CaptureChannel } from "./protocol";

export const MIC_ONLY_NOTE = "Microphone capture is available; meeting audio is not.";
export const BOTH_FAILED_NOTE = "Check both audio sources before continuing.";
export const MEETING_ONLY_NOTE = "Meeting audio capture is available.";
export const NO_MEETING_NOTE = "No working meeting-audio capture is confirmed.";

export interface CaptureView {
  mic: SourceState;
  system: SourceState;
  messages: CaptureMessageTexts;
  restarting: boolean;
}

export interface CaptureCommands {
  startCapture: (options: StartCaptureOptions) => Promise<CaptureStartResult>;
  stopCapture: (captureId?: number | null) => Promise<unknown>;
  nextCaptureId: () => number;
}

/** Where frames go: the live socket's sendAudioBytes, which drops them while it is not open. */
export interface AudioSink {
  sendAudioBytes(channel: CaptureChannel, bytes: Uint8Array): boolean;
}

export interface CaptureBridgeOptions {
  launch: LaunchOptions;
  /** The live socket of this moment, or null. */
  sink: () => AudioSink | null;
  /** False while paused, ended or while the app's own voice is audible: frames are then not sent. */
  forwarding: () => boolean;
  /** Called when the view changes (never for a frame). */
  onChange?: (view: CaptureView) => void;
  /** A monotonic clock in ms. */
  now?: () => number;
  commands?: Partial<CaptureCommands>;
  /** Health trackers that outlive this bridge (the live screen keeps one pair across restarts). */
  trackers?: Record<CaptureSource, AudioHealthTracker>;
}

const sourceOf = (channel: number): CaptureSource => (channel === 0 ? "mic" : "system");

export class CaptureBridge {
  readonly trackers: Record<CaptureSource, AudioHealthTracker>;
  /** The rms of the latest microphone frame. */
  micAmplitude = 0;
  view: CaptureView;

  private readonly launch: LaunchOptions;
  private readonly options: CaptureBridgeOptions;
  private readonly commands: CaptureCommands;
  private readonly now: () => number;
  private currentId = 0;
  private inFlight: number | null = null;
  private disposed = false;

  constructor(options: CaptureBridgeOptions) {
    this.options = options;
    this.launch = cleanLaunch(options.launch);
    this.commands = { startCapture, stopCapture, nextCaptureId, ...options.commands };
    this.now = options.now ?? (() => performance.now());
    this.trackers = options.trackers ?? { mic: new AudioHealthTracker(), system: new AudioHealthTracker() };
    this.view = { mic: "recovering", system: this.launch.systemAudio ? "recovering" : "muted", messages: {}, restarting: false };
  }

  /** Starts (or restarts) capture; refused while a start of the current id is still answering. */
  start(): void {
    if (this.disposed || (this.inFlight !== null && this.inFlight === this.currentId)) return;
    const id = this.commands.nextCaptureId();
    this.currentId = id;
    this.inFlight = id;
    this.update({
      mic: "recovering",
      system: this.launch.systemAudio ? "recovering" : "muted",
      messages: {},
      restarting: true,
    });
    const current = () => !this.disposed && this.currentId === id;
    const l = this.launch;
    let answer: Promise<CaptureStartResult>;
    try {
      answer = this.commands.startCapture({
        captureId: id,
        systemAudio: l.systemAudio,
        ...(l.micDeviceId !== undefined && { micDeviceId: l.micDeviceId }),
        ...(l.systemProcessId !== undefined && { systemProcessId: l.systemProcessId }),
        ...(l.systemProcessExe !== undefined && { systemProcessExe: l.systemProcessExe }),
        ...(l.systemDevice !== undefined && { systemDevice: l.systemDevice }),
        onEvent: (event) => {
          if (current()) this.handleEvent(event);
        },
      });
    } catch (err) {
      answer = Promise.reject(err);
    }
    answer
      .then(
        (result) => {
          if (current()) this.applyResult(result);
        },
        (err: unknown) => {
          if (current()) this.update({ mic: "muted", system: "muted", messages: { start: audioErrorText(err) } });
        },
      )
      .finally(() => {
        if (this.inFlight === id) this.inFlight = null;
        if (current()) this.update({ restarting: false });
      });
  }

  /** Stops the current capture (the user ended the session, or it ended); failures are ignored. */
  stop(): void {
    if (this.currentId !== 0) this.stopId(this.currentId);
  }

  /** Stops and forgets the current capture: later events and results change nothing. */
  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    this.stop();
    this.currentId = 0;
  }

  /** One capture event of the current start. */
  handleEvent(event: AudioEvent): void {
    switch (event.kind) {
      case "frame": {
        const rms = typeof event.rms === "number" ? event.rms : 0;
        this.trackers[sourceOf(event.channel)].feed(rms, this.now());
        if (event.channel === 0) this.micAmplitude = rms;
        if (!this.options.forwarding()) return;
        const sink = this.options.sink();
        if (!sink) return;
        let bytes: Uint8Array;
        try {
          bytes = base64ToBytes(event.pcm);
        } catch {
          return; // a damaged frame is skipped, not forwarded
        }
        sink.sendAudioBytes(event.channel as CaptureChannel, bytes);
        return;
      }
      case "status": {
        const source = sourceOf(event.channel);
        this.update({
          [source]: event.state === "lost" ? "recovering" : "active",
          messages: { ...this.view.messages, [source]: captureStatusText(event) },
        });
        return;
      }
      case "error": {
        const source = sourceOf(event.channel);
        const text = audioErrorText(event.message, undefined, event.channel === 1 ? "meeting" : undefined);
        this.update({ [source]: "muted", messages: { ...this.view.messages, [source]: text } });
        return;
      }
    }
  }

  private applyResult(result: CaptureStartResult): void {
    const systemAudio = this.launch.systemAudio;
    const micWorks = result?.mic === true && !result.micError;
    const meetingWorks = systemAudio && result?.system === true && !result.systemError;
    const messages = { ...this.view.messages };
    if (systemAudio && result?.systemError) {
      messages.system = `${audioErrorText(result.systemError, undefined, "meeting")} ${micWorks ? MIC_ONLY_NOTE : BOTH_FAILED_NOTE}`;
    }
    if (result?.micError) {
      messages.mic = `${audioErrorText(result.micError)} ${meetingWorks ? MEETING_ONLY_NOTE : NO_MEETING_NOTE}`;
    }
    this.update({ mic: micWorks ? "active" : "muted", system: meetingWorks ? "active" : "muted", messages });
  }

  private stopId(id: number): void {
    try {
      void this.commands.stopCapture(id).catch(() => {});
    } catch {
      // a failed stop is ignored
    }
  }

  private update(patch: Partial<CaptureView>): void {
    this.view = { ...this.view, ...patch };
    this.options.onChange?.(this.view);
  }
}
