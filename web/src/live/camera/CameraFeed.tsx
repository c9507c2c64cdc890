// The candidate's camera preview, mirrored, with its state and a way on while it shows no frames.
import type { ComponentChildren, RefObject } from "preact";
import { Button } from "../../kit/Button";
import type { CameraPreview } from "./useCameraPreview";
import "./camera.css";

export function CameraFeed({ camera, video, statusClass, note }: { camera: CameraPreview; video: RefObject<HTMLVideoElement>; statusClass: string; note?: ComponentChildren }) {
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
        <div class={statusClass}>
          <p role="status">{camera.message || "Camera preview off"}</p>
          {camera.status === "starting" ? (
            <Button variant="ghost" size="sm" onClick={() => camera.pause()}>
              Cancel camera request
            </Button>
          ) : camera.status === "paused" ? (
            <Button variant="ghost" size="sm" onClick={camera.retry}>
              Resume camera
            </Button>
          ) : camera.status !== "on" ? (
            <Button variant="ghost" size="sm" onClick={camera.retry}>
              Retry camera
            </Button>
          ) : null}
          {note}
        </div>
      )}
    </>
  );
}
