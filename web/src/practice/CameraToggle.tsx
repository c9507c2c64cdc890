// One-way questions: the candidate may show their own camera, to practise looking at it.
import { useRef, useState } from "preact/hooks";
import { Button } from "../kit/Button";
import { CameraFeed } from "./camera/CameraFeed";
import { cameraSupported, useCameraPreview } from "./camera/useCameraPreview";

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
          <CameraFeed
            camera={camera}
            video={video}
            statusClass="camera-toggle-status"
            labels={{ cancel: "Cancel camera request", resume: "Resume camera preview", retry: "Retry camera preview" }}
            note={<p class="camera-toggle-note">You can continue practice without the camera.</p>}
          />
        </div>
      )}
    </div>
  );
}
