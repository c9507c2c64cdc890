// The drawings that do not need the whole spot catalogue: the frame of a spot drawing around one glyph,
// and the larger scenes. Screens on the first paint import these directly to stay light.
import type { ComponentType } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import type { LucideProps } from "lucide-preact";

// Adds "in-view" once the element is first seen, which starts its drawing animation.
export function useInView<T extends Element>() {
  const ref = useRef<T>(null);
  const [seen, setSeen] = useState(false);
  useEffect(() => {
    const el = ref.current;
    if (!el || seen) return;
    if (typeof IntersectionObserver !== "function") {
      setSeen(true);
      return;
    }
    const io = new IntersectionObserver((entries) => {
      if (entries.some((e) => e.isIntersecting)) {
        setSeen(true);
        io.disconnect();
      }
    });
    io.observe(el);
    return () => io.disconnect();
  }, [seen]);
  return [ref, seen] as const;
}

export interface SpotFrameProps {
  glyph: ComponentType<LucideProps>;
  size?: "md" | "lg";
  bare?: boolean;
  class?: string;
}

// A line icon inside a soft ring in a 48-unit square, drawn in the accent colour once in view.
export function SpotFrame({ glyph: Glyph, size = "md", bare = false, class: cls }: SpotFrameProps) {
  const [ref, seen] = useInView<SVGSVGElement>();
  const px = size === "lg" ? 96 : 56;
  return (
    <svg
      ref={ref}
      viewBox="0 0 48 48"
      width={px}
      height={px}
      class={["velto-spot", `velto-spot-${size}`, bare && "bare", seen && "in-view", cls].filter(Boolean).join(" ")}
      aria-hidden="true"
      focusable="false"
    >
      {!bare && (
        <>
          <circle class="velto-spot-disc" cx="24" cy="24" r="22" />
          <circle class="velto-spot-ring" cx="24" cy="24" r="22" fill="none" />
        </>
      )}
      <Glyph x={12} y={12} width={24} height={24} size={24} class="velto-spot-glyph" strokeWidth={1.6} />
    </svg>
  );
}

type Scene = "success" | "security" | "support";

// Three larger drawings: a check with a burst of sparks, a shield, and a support scene.
export function WelcomeScene({ scene, class: cls }: { scene: Scene; class?: string }) {
  const [ref, seen] = useInView<SVGSVGElement>();
  return (
    <svg
      ref={ref}
      viewBox="0 0 120 96"
      width={150}
      height={120}
      class={["velto-scene", `velto-scene-${scene}`, seen && "in-view", cls].filter(Boolean).join(" ")}
      aria-hidden="true"
      focusable="false"
    >
      <ellipse class="velto-scene-floor" cx="60" cy="86" rx="40" ry="5" />
      {scene === "success" && (
        <g>
          <circle class="velto-scene-fill" cx="60" cy="46" r="26" />
          <path class="velto-scene-line" d="M48 46l8 8 16-17" />
          {[0, 60, 120, 180, 240, 300].map((a) => {
            const r = (a * Math.PI) / 180;
            const x1 = 60 + Math.cos(r) * 32;
            const y1 = 46 + Math.sin(r) * 32;
            return (
              <line
                key={a}
                class="velto-scene-spark"
                x1={x1}
                y1={y1}
                x2={60 + Math.cos(r) * 40}
                y2={46 + Math.sin(r) * 40}
              />
            );
          })}
        </g>
      )}
      {scene === "security" && (
        <g>
          <path class="velto-scene-fill" d="M60 14l26 10v20c0 18-11 30-26 36-15-6-26-18-26-36V24z" />
          <path class="velto-scene-line" d="M60 14l26 10v20c0 18-11 30-26 36-15-6-26-18-26-36V24z" />
          <path class="velto-scene-line" d="M50 47l7 7 13-14" />
        </g>
      )}
      {scene === "support" && (
        <g>
          <rect class="velto-scene-fill" x="18" y="18" width="56" height="36" rx="8" />
          <path class="velto-scene-line" d="M18 26a8 8 0 0 1 8-8h40a8 8 0 0 1 8 8v20a8 8 0 0 1-8 8H38l-12 10V54h0a8 8 0 0 1-8-8z" />
          <path class="velto-scene-line" d="M30 32h32M30 40h20" />
          <circle class="velto-scene-fill" cx="88" cy="56" r="16" />
          <circle class="velto-scene-line" cx="88" cy="52" r="5" />
          <path class="velto-scene-line" d="M79 66c2-5 5-7 9-7s7 2 9 7" />
        </g>
      )}
    </svg>
  );
}

// The hero drawing: a headset listening, a question card and an answer card.
export function ListeningScene({ quiet = false, class: cls }: { quiet?: boolean; class?: string }) {
  const [ref, seen] = useInView<SVGSVGElement>();
  return (
    <svg
      ref={ref}
      viewBox="0 0 240 140"
      width={240}
      height={140}
      class={["velto-scene", "velto-listening", seen && "in-view", cls].filter(Boolean).join(" ")}
      aria-hidden="true"
      focusable="false"
    >
      <g>
        <circle class="velto-scene-fill" cx="52" cy="70" r="38" />
        <path class="velto-scene-line" d="M30 78v-10a22 22 0 0 1 44 0v10" />
        <rect class="velto-scene-line" x="26" y="74" width="10" height="18" rx="4" />
        <rect class="velto-scene-line" x="68" y="74" width="10" height="18" rx="4" />
        <path class="velto-scene-line" d="M73 92c0 6-6 9-14 9" />
        {!quiet &&
          [0, 1, 2, 3].map((i) => (
            <line key={i} class="velto-scene-bar" x1={96 + i * 6} x2={96 + i * 6} y1={70 - (i % 2 ? 10 : 5)} y2={70 + (i % 2 ? 10 : 5)} />
          ))}
      </g>
      <g>
        <rect class="velto-scene-card" x="128" y="22" width="96" height="38" rx="8" />
        <text class="velto-scene-text" x="138" y="37">
          Question
        </text>
        <line class="velto-scene-line thin" x1="138" y1="48" x2="206" y2="48" />
      </g>
      <g>
        <rect class="velto-scene-card accent" x="128" y="72" width="96" height="48" rx="8" />
        <text class="velto-scene-text" x="138" y="87">
          Answer
        </text>
        {!quiet && (
          <>
            <line class="velto-scene-line thin" x1="138" y1="98" x2="212" y2="98" />
            <line class="velto-scene-line thin" x1="138" y1="108" x2="190" y2="108" />
          </>
        )}
      </g>
    </svg>
  );
}
