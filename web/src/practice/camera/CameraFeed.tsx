// The candidate's camera preview, mirrored, with its state and a way on while it shows no frames.
import type { ComponentChildren, RefObject } from "preact";
import { Button } from "../../kit/Button";
import type { CameraPreview } from "./useCameraPreview";
import "./camera.css";

/** The words of the way back on; each place that shows a preview has its own. */
export interface CameraLabels {
  /** While the camera is being asked for. */
  cancel: string;
  /** After a pause. */
  resume: string;
  /** Every other state without frames: a failure, or connected with no frame yet. */
  retry: string;
}

export function CameraFeed({
  camera,
  video,
  statusClass,
  labels,
  note,
}: {
  camera: CameraPreview;
  video: RefObject<HTMLVideoElement>;
  statusClass: string;
  labels: CameraLabels;
  note?: ComponentChildren;
}) {
  return (
    <>
      <video
        ref={video}
        class={["camera-preview", "is-mirrored", !camera.ready && "is-waiting"].filter(Boolean).join(" ")}
        aria-label="Your camera (only on this device, not recorded)"
        muted
        playsInline
      />
      {!camera.ready && (
        <div class={`camera-status ${statusClass}`}>
          <p role="status">{camera.message || "Camera preview off"}</p>
          {camera.status === "starting" ? (
            <Button variant="ghost" size="sm" onClick={() => camera.pause()}>
              {labels.cancel}
            </Button>
          ) : camera.status === "paused" ? (
            <Button variant="ghost" size="sm" onClick={camera.retry}>
              {labels.resume}
            </Button>
          ) : (
            <Button variant="ghost" size="sm" onClick={camera.retry}>
              {labels.retry}
            </Button>
          )}
          {note}
        </div>
      )}
    </>
  );
}
