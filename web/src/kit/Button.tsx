import type { ComponentChildren, JSX } from "preact";
import { forwardRef } from "preact/compat";
import { useEffect, useRef } from "preact/hooks";
import { Check } from "lucide-preact";
import { announce } from "./announce";
import { Tooltip } from "./Tooltip";

export type ButtonVariant = "primary" | "secondary" | "ghost" | "danger" | "destructive" | "link";
export type ButtonSize = "sm" | "md" | "lg";

type NativeButton = Omit<JSX.HTMLAttributes<HTMLButtonElement>, "size" | "icon" | "loading">;

export interface ButtonProps extends NativeButton {
  variant?: ButtonVariant;
  size?: ButtonSize;
  loading?: boolean;
  loadingText?: ComponentChildren;
  done?: boolean;
  doneText?: string;
  disabled?: boolean;
  // Keeps a disabled button focusable and explains why it cannot be used.
  disabledReason?: string;
  tip?: ComponentChildren;
  icon?: ComponentChildren;
  type?: "button" | "submit" | "reset";
  children?: ComponentChildren;
}

// Announces the done text once each time the state turns on. A hook of its own: the effect lives as long
// as the button, and a closure made in the button's render would keep that render's click handler (and
// everything the handler holds) alive with it.
function useAnnounceDone(done: boolean, doneText: string) {
  const wasDone = useRef(done);
  useEffect(() => {
    if (done && !wasDone.current) announce(doneText);
    wasDone.current = done;
  }, [done, doneText]);
}

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  {
    variant = "primary",
    size = "md",
    loading = false,
    loadingText,
    done = false,
    doneText = "Saved",
    disabled,
    disabledReason,
    tip,
    icon,
    type = "button",
    class: cls,
    className,
    onClick,
    children,
    ...rest
  },
  ref,
) {
  const isDisabled = disabled ?? !!disabledReason;
  const explained = isDisabled && !!disabledReason;
  const inert = loading || explained;

  useAnnounceDone(done, doneText);

  const classes = [
    "velto-btn",
    `velto-btn-${variant}`,
    `velto-btn-${size}`,
    loading && "is-loading",
    done && "is-done",
    cls,
    className,
  ]
    .filter(Boolean)
    .join(" ");

  const body = loading ? (
    <>
      <span class="velto-spinner" aria-hidden="true" />
      {loadingText ?? <span class="velto-btn-hold">{children}</span>}
    </>
  ) : done ? (
    <>
      <Check class="velto-btn-icon" size={16} aria-hidden="true" />
      <span>{doneText}</span>
    </>
  ) : (
    <>
      {icon && (
        <span class="velto-btn-icon" aria-hidden="true">
          {icon}
        </span>
      )}
      {children}
    </>
  );

  const button = (
    <button
      ref={ref}
      type={type}
      class={classes}
      disabled={isDisabled && !explained}
      aria-disabled={explained ? "true" : undefined}
      aria-busy={loading ? "true" : undefined}
      onClick={(e) => {
        if (inert) {
          e.preventDefault();
          e.stopPropagation();
          return;
        }
        onClick?.(e);
      }}
      {...rest}
    >
      {body}
    </button>
  );

  // The wrapper stays while a reason is given, so the button keeps its element (and focus) as the
  // reason comes and goes.
  if (disabledReason === undefined && !tip) return button;
  return <Tooltip content={explained ? disabledReason : tip}>{button}</Tooltip>;
});

export interface IconButtonProps extends Omit<ButtonProps, "size" | "children" | "icon"> {
  label: string;
  icon: ComponentChildren;
  size?: ButtonSize;
  // The tooltip repeats the label unless told otherwise.
  tip?: ComponentChildren;
}

// Square buttons: sm 30 px, md 42 px, lg 46 px.
export const IconButton = forwardRef<HTMLButtonElement, IconButtonProps>(function IconButton(
  { label, icon, size = "sm", variant = "ghost", tip, class: cls, ...rest },
  ref,
) {
  // With a disabled reason the button shows its own tooltip (the reason while disabled, else the label).
  const own = rest.disabledReason !== undefined;
  const button = (
    <Button
      ref={ref}
      variant={variant}
      size={size}
      class={["velto-icon-btn", cls].filter(Boolean).join(" ")}
      aria-label={label}
      tip={own ? (tip ?? label) : undefined}
      {...rest}
    >
      <span class="velto-btn-icon" aria-hidden="true">
        {icon}
      </span>
    </Button>
  );
  if (own) return button;
  return (
    <Tooltip content={tip ?? label} describe={tip !== undefined && tip !== label}>
      {button}
    </Tooltip>
  );
});
