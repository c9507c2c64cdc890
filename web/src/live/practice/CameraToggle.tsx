// One-way questions: the candidate may show their own camera, to practise looking at it.
import { useRef, useState } from "preact/hooks";
import { Button } from "../../kit/Button";
import { cameraSupported, useCameraPreview } from "../camera/useCameraPreview";

export function CameraToggle() {
  const [on, setOn] = useState(false);
  const video = useRef<HTMLVideoElement>(null);
  const camera = useCameraPreview(video, on, 320, 240);
  if (!cameraSupported()) return null;
  return (
    <div class="camera-toggle">
      <Button variant="secondary" size="sm" aria-pressed={on} onClick={() => setOn(!on)}>
        {on ? "Hide my camera" : "Show my camera, to practise looking at it"}
      </Button>
      {on && (
        <div class="camera-toggle-body">
          <video
            ref={video}
            class={["camera-preview", "is-mirrored", !camera.ready && "is-waiting"].filter(Boolean).join(" ")}
            aria-label="Your camera (only on this device, not recorded)"
            muted
            playsInline
          />
          {!camera.ready && (
            <div class="camera-toggle-status">
              <p role="status">{camera.message}</p>
              {camera.status === "starting" ? (
                <Button variant="ghost" size="sm" onClick={() => camera.pause()}>
                  Cancel camera request
                </Button>
              ) : camera.status === "paused" ? (
                <Button variant="ghost" size="sm" onClick={camera.retry}>
                  Resume camera preview
                </Button>
              ) : camera.status !== "on" ? (
                <Button variant="ghost" size="sm" onClick={camera.retry}>
                  Retry camera preview
                </Button>
              ) : null}
              <p class="camera-toggle-note">You can continue practice without the camera.</p>
            </div>
          )}
        </div>
      )}
    </div>
  );
}
