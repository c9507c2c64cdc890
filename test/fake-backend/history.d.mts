// Types of the stand-in's past sessions for TypeScript tests.
import type { BackendState } from "./server.mjs";

export function sessionDetails(state: BackendState): Record<string, Record<string, any>>;
