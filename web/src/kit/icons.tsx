import type { JSX } from "preact";

// The program's own icons: path outlines on a 256-unit square, in three weights.
export type IconWeight = "regular" | "bold" | "fill";

export interface IconProps extends Omit<JSX.SVGAttributes<SVGSVGElement>, "size"> {
  size?: number | string;
  weight?: IconWeight;
  label?: string;
  mirrored?: boolean;
}

export interface IconOptions {
  bold?: string[];
  fill?: string[];
  mirror?: boolean;
}

export type Icon = ((props: IconProps) => JSX.Element) & { displayName: string };

// Regular and bold weights stroke the outlines (bold thicker, or its own paths); fill fills its paths.
export function createIcon(name: string, paths: string | string[], options: IconOptions = {}): Icon {
  const regular = Array.isArray(paths) ? paths : [paths];
  const icon = ({ size = 24, weight = "regular", label, mirrored, class: cls, ...rest }: IconProps) => {
    const fill = weight === "fill";
    const d = fill ? (options.fill ?? regular) : weight === "bold" ? (options.bold ?? regular) : regular;
    const stroke = fill ? 0 : weight === "bold" && !options.bold ? 24 : 16;
    const mirror = mirrored ?? options.mirror ?? false;
    return (
      <svg
        xmlns="http://www.w3.org/2000/svg"
        viewBox="0 0 256 256"
        width={size}
        height={size}
        class={["velto-icon", `velto-icon-${name}`, mirror && "velto-icon-mirror", cls].filter(Boolean).join(" ")}
        fill={fill ? "currentColor" : "none"}
        stroke={fill ? "none" : "currentColor"}
        stroke-width={stroke}
        stroke-linecap="round"
        stroke-linejoin="round"
        role={label ? "img" : undefined}
        aria-label={label}
        aria-hidden={label ? undefined : "true"}
        focusable="false"
        {...rest}
      >
        {d.map((p) => (
          <path key={p} d={p} />
        ))}
      </svg>
    );
  };
  icon.displayName = name;
  return icon as Icon;
}

// The program's mark: a wave inside a speech bubble.
export const VeltoMark = createIcon(
  "velto-mark",
  ["M40 56h176a16 16 0 0 1 16 16v96a16 16 0 0 1-16 16H112l-48 40v-40H40a16 16 0 0 1-16-16V72a16 16 0 0 1 16-16z", "M80 120h16l16-32 24 64 16-32h24"],
  { fill: ["M40 56h176a16 16 0 0 1 16 16v96a16 16 0 0 1-16 16H112l-48 40v-40H40a16 16 0 0 1-16-16V72a16 16 0 0 1 16-16z"] },
);

// Answer arrow, mirrored for "back".
export const AnswerArrow = createIcon("answer-arrow", ["M96 64 32 128l64 64", "M32 128h120a72 72 0 0 1 72 72v8"], {
  mirror: false,
});

export const SoundBars = createIcon("sound-bars", ["M48 104v48", "M96 72v112", "M144 40v176", "M192 88v80"]);
