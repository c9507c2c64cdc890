// Shared Vitest set-up for the web half.
export {};
