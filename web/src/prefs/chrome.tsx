// The frame around the screens: sidebar, header, account menu, navigation keys, the start-up spinner
// and the error boundary.
import { Component, type ComponentChildren } from "preact";
import { useEffect, useLayoutEffect, useState } from "preact/hooks";
import { useLatest } from "../kit/hooks";
import { FileText, History, House, Plus, Settings as SettingsIcon } from "lucide-preact";
import { DropdownMenu } from "../kit/DropdownMenu";
import { initialsOf } from "../kit/format";
import { VeltoMark } from "../kit/icons";
import { IS_MAC } from "../native/bridge";
import { TransparencyButton } from "./glass";
import { currentWindow } from "../native/native";
import { UpdatePill } from "./update";
import "./chrome.css";

export type NavTarget = "setup" | "home" | "documents" | "history" | "settings";

export interface AccountChrome {
  name: string | null;
  email: string;
  onBilling: () => void;
  onWeb: () => void;
  onSignOut: () => void;
}

export interface AppChrome {
  onNavigate: (name: NavTarget) => void;
  onNewSession: () => void;
  account?: AccountChrome;
}

// ---- Window dragging ----

const NO_DRAG = "button, a, input, select, textarea, label, summary, [role='menu'], [role='dialog'], [data-no-drag]";

// Starts a window drag from a press on the region itself, never from a control inside it.
export function dragFromPress(e: MouseEvent): void {
  if (e.button !== 0) return;
  const target = e.target as Element | null;
  if (target?.closest?.(NO_DRAG)) return;
  void currentWindow.startDragging().catch(() => {});
}

function useNarrow(limit: number): boolean {
  const read = () => typeof window !== "undefined" && window.innerWidth < limit;
  const [narrow, setNarrow] = useState(read);
  useEffect(() => {
    const update = () => setNarrow(read());
    window.addEventListener("resize", update);
    update();
    return () => window.removeEventListener("resize", update);
  }, [limit]);
  return narrow;
}

// ---- Navigation keys ----

const NUMBERED: Record<string, NavTarget> = { "1": "home", "2": "documents", "3": "history", "4": "settings" };
const NUMBER_OF: Record<NavTarget, string> = { setup: "N", home: "1", documents: "2", history: "3", settings: "4" };

// The route a key press asks for, or null when it is not a navigation key or must be left alone.
export function navKeyTarget(e: KeyboardEvent, doc: Document = document): NavTarget | null {
  if (e.defaultPrevented) return null;
  if (!(e.ctrlKey || e.metaKey) || e.shiftKey || e.altKey) return null;
  const target = e.key === "n" || e.key === "N" ? "setup" : (NUMBERED[e.key] ?? null);
  if (!target) return null;
  if (doc.querySelector('[role="dialog"], [role="alertdialog"], [role="menu"]')) return null;
  return target;
}

export function shortcutHint(target: NavTarget, mac: boolean = IS_MAC): string {
  return `${mac ? "⌘" : "Ctrl+"}${NUMBER_OF[target]}`;
}

function useNavKeys(onNavigate: ((name: NavTarget) => void) | undefined, onNewSession: (() => void) | undefined) {
  const latest = useLatest({ onNavigate, onNewSession });
  const active = !!onNavigate;
  // Listening from the moment the header is in the page: a key pressed right after a screen change
  // would otherwise fall between the old header's listener and the new one's.
  useLayoutEffect(() => {
    if (!active) return;
    const onKey = (e: KeyboardEvent) => {
      const target = navKeyTarget(e);
      if (!target) return;
      e.preventDefault();
      const { onNavigate: nav, onNewSession: start } = latest.current;
      if (target === "setup") (start ?? (() => nav?.("setup")))();
      else nav?.(target);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [active]);
}

// ---- Sidebar ----

const ITEMS: Array<{ name: Exclude<NavTarget, "setup">; label: string; Icon: typeof House }> = [
  { name: "home", label: "Home", Icon: House },
  { name: "documents", label: "Documents", Icon: FileText },
  { name: "history", label: "History", Icon: History },
  { name: "settings", label: "Settings", Icon: SettingsIcon },
];

export function MacSidebar({ current, chrome }: { current: string; chrome: AppChrome }) {
  const narrow = useNarrow(480);
  const label = (text: string) => <span class={narrow ? "sr-only" : "sidebar-label"}>{text}</span>;
  return (
    <nav class={["sidebar", narrow && "is-narrow"].filter(Boolean).join(" ")} aria-label="Velto" onMouseDown={dragFromPress}>
      <div class="sidebar-brand">
        <VeltoMark size={22} weight="fill" class="sidebar-logo" aria-hidden="true" />
        {label("Velto")}
      </div>
      <button
        type="button"
        class="sidebar-item sidebar-new"
        title={`New session (${shortcutHint("setup")})`}
        aria-current={current === "setup" ? "page" : undefined}
        onClick={() => chrome.onNewSession()}
      >
        <Plus size={16} aria-hidden="true" />
        {label("New session")}
      </button>
      {!narrow && <p class="sidebar-section">Velto</p>}
      {ITEMS.map(({ name, label: text, Icon }) => (
        <button
          key={name}
          type="button"
          class="sidebar-item"
          title={`${text} (${shortcutHint(name)})`}
          aria-current={current === name ? "page" : undefined}
          onClick={() => chrome.onNavigate(name)}
        >
          <Icon size={16} aria-hidden="true" />
          {label(text)}
        </button>
      ))}
      <div class="sidebar-drag" aria-hidden="true" />
    </nav>
  );
}

// ---- Header ----

export interface AppHeaderProps {
  title?: string;
  current?: string;
  onNavigate?: (name: NavTarget) => void;
  onNewSession?: () => void;
  account?: AccountChrome;
  update?: boolean;
  standalone?: boolean;
  children?: ComponentChildren;
}

export function AppHeader({ title = "Velto", onNavigate, onNewSession, account, update = true, standalone, children }: AppHeaderProps) {
  useNavKeys(onNavigate, onNewSession);
  const narrow = useNarrow(480);
  return (
    <header class={["app-header", standalone && IS_MAC && "is-standalone"].filter(Boolean).join(" ")} onMouseDown={dragFromPress}>
      {!onNavigate && <span class="app-header-title">{title}</span>}
      <div class="app-header-controls">
        {update && <UpdatePill />}
        {children}
        {account && <AccountMenu account={account} />}
        {!narrow && <TransparencyButton />}
      </div>
    </header>
  );
}

export function AccountMenu({ account }: { account: AccountChrome }) {
  const who = account.name || account.email || "Your account";
  return (
    <DropdownMenu
      class="account-menu"
      buttonClass="account-button"
      label="Account"
      menuLabel="Account"
      align="end"
      title={account.email ? `Signed in as ${account.email}` : "Account"}
      trigger={<span aria-hidden="true">{initialsOf(who)}</span>}
      header={
        <div class="account-menu-who">
          <span class="account-menu-name">{account.name || "Signed in"}</span>
          <span class="account-menu-email">{account.email}</span>
        </div>
      }
      items={[
        { label: "Plan & billing", onSelect: account.onBilling },
        { label: "Velto on the web", onSelect: account.onWeb },
        { label: "Sign out", onSelect: account.onSignOut, danger: true },
      ]}
    />
  );
}

// ---- Busy marks ----

export function BusyMark({ size }: { size: number }) {
  return <VeltoMark size={size} weight="fill" class="logo-busy busy-mark" aria-hidden="true" />;
}

// Shown only when start-up takes long: a quick start goes straight to its first screen, without a
// spinner flashing by (and without its animation to draw).
export const BOOT_SPINNER_DELAY_MS = 400;

export function BootSpinner() {
  const [shown, setShown] = useState(false);
  useEffect(() => {
    const timer = setTimeout(() => setShown(true), BOOT_SPINNER_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);
  if (!shown) return <div class="boot-spinner" />;
  return (
    <div class="boot-spinner" role="status">
      <BusyMark size={40} />
      <p>Starting Velto…</p>
    </div>
  );
}

export function ScreenLoading() {
  return (
    <div class="screen-loading" role="status" aria-label="Loading">
      <BusyMark size={32} />
    </div>
  );
}

// ---- Error boundary ----

interface BoundaryProps {
  children?: ComponentChildren;
  onError?: (error: unknown) => void;
  fallback?: (error: unknown, reset: () => void) => ComponentChildren;
}

export class ErrorBoundary extends Component<BoundaryProps, { error: unknown; failed: boolean }> {
  override state = { error: null as unknown, failed: false };

  override componentDidCatch(error: unknown, info?: { componentStack?: string }) {
    console.error("Velto render error:", error, info?.componentStack ?? "");
    this.props.onError?.(error);
    this.setState({ error, failed: true });
  }

  reset = () => this.setState({ error: null, failed: false });

  override render() {
    if (!this.state.failed) return this.props.children;
    const { error } = this.state;
    if (this.props.fallback) return this.props.fallback(error, this.reset);
    const message = error instanceof Error && error.message ? error.message : "An unexpected error occurred.";
    return (
      <div class="error-boundary" role="alert">
        <h1>Something went wrong.</h1>
        <p>{message}</p>
        <div class="error-boundary-actions">
          <button type="button" class="velto-btn velto-btn-primary velto-btn-md" onClick={this.reset}>
            Try again
          </button>
          <button type="button" class="velto-btn velto-btn-secondary velto-btn-md" onClick={() => location.reload()}>
            Reload
          </button>
        </div>
      </div>
    );
  }
}
