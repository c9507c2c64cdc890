// The settings screen: plan, account, window privacy, appearance, shortcuts and About on one scrolling
// page with an index, then the administrator block for administrators.
import type { ComponentChildren } from "preact";
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import { apiClient, type ApiClient, type User } from "../api";
import { PageHeader } from "../kit/display";
import { AppHeader, type AppChrome } from "../prefs/chrome";
import { WindowPrivacyPanel } from "../prefs/privacy";
import { AboutSection } from "./AboutSection";
import { AccountSection } from "./AccountSection";
import { AdminSection } from "./admin/AdminSection";
import { AppearanceSection } from "./AppearanceSection";
import { PlanSection } from "./PlanSection";
import { ShortcutsSection } from "./ShortcutsSection";
import "./settings.css";

export const SETTINGS_SECTIONS = [
  { id: "settings-plan", label: "Plan & credits" },
  { id: "settings-account", label: "Account & privacy" },
  { id: "settings-window", label: "Window privacy" },
  { id: "settings-appearance", label: "Appearance" },
  { id: "settings-shortcuts", label: "Shortcuts" },
  { id: "settings-about", label: "About Velto" },
] as const;

export type SettingsSectionId = (typeof SETTINGS_SECTIONS)[number]["id"];

// The current section while scrolling: the first one in page order among those in the upper 40 %.
export function topmostVisible(visible: ReadonlySet<string>): SettingsSectionId | null {
  return SETTINGS_SECTIONS.find((s) => visible.has(s.id))?.id ?? null;
}

// A chosen entry stays current while its own scroll settles: the last sections cannot reach the top.
const CHOSEN_HOLD_MS = 800;

function useScrollSpy(scroller: { current: HTMLElement | null }) {
  const [current, setCurrent] = useState<SettingsSectionId>(SETTINGS_SECTIONS[0].id);
  const heldUntil = useRef(0);
  useEffect(() => {
    const root = scroller.current;
    if (!root || typeof IntersectionObserver !== "function") return;
    const visible = new Set<string>();
    const observer = new IntersectionObserver(
      (entries) => {
        for (const e of entries) {
          if (e.isIntersecting) visible.add(e.target.id);
          else visible.delete(e.target.id);
        }
        if (Date.now() < heldUntil.current) return;
        const top = topmostVisible(visible);
        if (top) setCurrent(top);
      },
      { root, rootMargin: "0px 0px -60% 0px" },
    );
    for (const s of SETTINGS_SECTIONS) {
      const el = root.querySelector(`#${s.id}`);
      if (el) observer.observe(el);
    }
    return () => observer.disconnect();
  }, []);
  const choose = useCallback((id: SettingsSectionId) => {
    heldUntil.current = Date.now() + CHOSEN_HOLD_MS;
    setCurrent(id);
    scroller.current?.querySelector(`#${id}`)?.scrollIntoView({ block: "start", behavior: "smooth" });
  }, []);
  return { current, choose };
}

function Section({ id, children }: { id: SettingsSectionId; children: ComponentChildren }) {
  const label = SETTINGS_SECTIONS.find((s) => s.id === id)!.label;
  return (
    <section id={id} class="velto-card settings-card" aria-label={label}>
      {children}
    </section>
  );
}

export interface SettingsScreenProps {
  user: User;
  chrome: AppChrome;
  onUser: (user: User) => void;
  onSignOut: () => void;
  onReplayTour: () => void;
  api?: ApiClient;
}

export default function SettingsScreen({ user, chrome, onUser, onSignOut, onReplayTour, api = apiClient }: SettingsScreenProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const { current, choose } = useScrollSpy(scroller);
  return (
    <div class="settings-screen">
      <AppHeader current="settings" onNavigate={chrome.onNavigate} onNewSession={chrome.onNewSession} account={chrome.account} />
      <div ref={scroller} class="settings-scroll">
        <div class="settings-layout">
          <nav class="settings-index" aria-label="Settings sections">
            <ul>
              {SETTINGS_SECTIONS.map((s) => (
                <li key={s.id}>
                  <a
                    href={`#${s.id}`}
                    aria-current={current === s.id ? "location" : undefined}
                    onClick={(e) => {
                      e.preventDefault();
                      choose(s.id);
                    }}
                  >
                    {s.label}
                  </a>
                </li>
              ))}
            </ul>
          </nav>
          <div class="settings-main">
            <PageHeader title="Settings" subtitle="Your plan, privacy, how Velto looks and its keyboard shortcuts." />
            <Section id="settings-plan">
              <PlanSection api={api} />
            </Section>
            <Section id="settings-account">
              <AccountSection user={user} onUser={onUser} onSignOut={onSignOut} api={api} />
            </Section>
            <Section id="settings-window">
              <WindowPrivacyPanel />
            </Section>
            <Section id="settings-appearance">
              <AppearanceSection />
            </Section>
            <Section id="settings-shortcuts">
              <ShortcutsSection />
            </Section>
            <Section id="settings-about">
              <AboutSection onReplayTour={onReplayTour} />
            </Section>
            <AdminSection api={api} />
          </div>
        </div>
      </div>
    </div>
  );
}
