import type { ComponentChildren, JSX } from "preact";
import { forwardRef } from "preact/compat";
import { useLayoutEffect } from "preact/hooks";
import { Search } from "lucide-preact";

export interface FieldProps {
  id: string;
  label: ComponentChildren;
  hint?: ComponentChildren;
  error?: ComponentChildren;
  required?: boolean;
  count?: number;
  max?: number;
  children: ComponentChildren;
  class?: string;
}

// A label, the control (whose id the caller gives), then the hint or the error and an optional counter.
export function Field({ id, label, hint, error, required, count, max, children, class: cls }: FieldProps) {
  const noteId = `${id}-note`;
  const note = error || hint;
  useLayoutEffect(() => {
    const control = document.getElementById(id);
    if (!control) return;
    if (note) control.setAttribute("aria-describedby", noteId);
    else control.removeAttribute("aria-describedby");
    if (error) control.setAttribute("aria-invalid", "true");
    else control.removeAttribute("aria-invalid");
  }, [id, !!note, !!error]);
  const over = max !== undefined && count !== undefined && count > max * 0.9;
  return (
    <div class={["velto-field", error && "has-error", cls].filter(Boolean).join(" ")}>
      <label class="velto-field-label" for={id}>
        {label}
        {required && (
          <>
            <span class="velto-field-star" aria-hidden="true">
              {" *"}
            </span>
            <span class="sr-only"> (required)</span>
          </>
        )}
      </label>
      {children}
      {(note || max !== undefined) && (
        <div class="velto-field-foot">
          {note && (
            <p id={noteId} class={error ? "velto-field-error" : "velto-field-hint"}>
              {note}
            </p>
          )}
          {max !== undefined && (
            <span class={["velto-field-count", over && "over"].filter(Boolean).join(" ")}>
              {count ?? 0} / {max}
            </span>
          )}
        </div>
      )}
    </div>
  );
}

const join = (...c: unknown[]) => c.filter(Boolean).join(" ");

export const TextInput = forwardRef<HTMLInputElement, JSX.InputHTMLAttributes<HTMLInputElement>>(function TextInput(
  { class: cls, type = "text", ...rest },
  ref,
) {
  return <input ref={ref} type={type} class={join("velto-input", cls)} {...rest} />;
});

export const TextArea = forwardRef<HTMLTextAreaElement, JSX.TextareaHTMLAttributes<HTMLTextAreaElement>>(function TextArea(
  { class: cls, ...rest },
  ref,
) {
  return <textarea ref={ref} class={join("velto-input", "velto-textarea", cls)} {...rest} />;
});

export const SelectInput = forwardRef<HTMLSelectElement, JSX.SelectHTMLAttributes<HTMLSelectElement>>(function SelectInput(
  { class: cls, children, ...rest },
  ref,
) {
  return (
    <select ref={ref} class={join("velto-input", "velto-select", cls)} {...rest}>
      {children}
    </select>
  );
});

export const SearchField = forwardRef<HTMLInputElement, JSX.InputHTMLAttributes<HTMLInputElement>>(function SearchField(
  { class: cls, "aria-label": ariaLabel, placeholder, ...rest },
  ref,
) {
  return (
    <div class={join("velto-search", cls)}>
      <Search class="velto-search-icon" size={16} aria-hidden="true" />
      <input
        ref={ref}
        type="search"
        class="velto-input"
        aria-label={ariaLabel ?? (typeof placeholder === "string" ? placeholder : "Search")}
        placeholder={placeholder}
        {...rest}
      />
    </div>
  );
});

export interface SwitchProps {
  label: ComponentChildren;
  description?: ComponentChildren;
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
  id?: string;
  class?: string;
}

export function Switch({ label, description, checked, onChange, disabled, id, class: cls }: SwitchProps) {
  const base = id ?? `velto-switch-${String(label).replace(/\W+/g, "-").toLowerCase()}`;
  return (
    <div class={join("velto-switch-row", disabled && "is-disabled", cls)}>
      <span class="velto-switch-text">
        <span id={`${base}-label`} class="velto-switch-label">
          {label}
        </span>
        {description && (
          <span id={`${base}-desc`} class="velto-switch-desc">
            {description}
          </span>
        )}
      </span>
      <button
        type="button"
        role="switch"
        id={base}
        aria-checked={checked}
        aria-labelledby={`${base}-label`}
        aria-describedby={description ? `${base}-desc` : undefined}
        disabled={disabled}
        class="velto-switch"
        onClick={() => onChange(!checked)}
      >
        <span class="velto-switch-thumb" aria-hidden="true" />
      </button>
    </div>
  );
}
