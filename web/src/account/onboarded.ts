// Whether the first-run tour has run: "finished" or "skipped" once it ended either way; absent means due.
import { settings } from "../prefs/settings";

export type OnboardedChoice = "finished" | "skipped";

export const isOnboarded = (): boolean => settings.onboarded.get() !== null;

export const setOnboarded = (choice: OnboardedChoice): void => settings.onboarded.set(choice);

// "Show the welcome tour again" clears it before the tour reopens.
export const clearOnboarded = (): void => settings.onboarded.remove();
