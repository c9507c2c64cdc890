// Where the API client reads and writes its server setting, and how it clears the stored token and
// reloads the page. Start-up points these at the shared settings store and the native bridge with
// `configureApiHost`; until then the setting is read from local storage directly.

export const API_URL_KEY = "velto.apiUrl";

export interface ApiHost {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
  // Deletes the stored access token (the native `clear_token`); rejects with the store's text.
  clearToken(): Promise<unknown>;
  reload(): void;
}

function storage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

const defaultHost: ApiHost = {
  getItem(key) {
    try {
      return storage()?.getItem(key) ?? null;
    } catch {
      return null;
    }
  },
  setItem(key, value) {
    try {
      storage()?.setItem(key, value);
    } catch {
      // A refused write leaves the old setting in place.
    }
  },
  removeItem(key) {
    try {
      storage()?.removeItem(key);
    } catch {
      // Nothing to remove.
    }
  },
  // Until the bridge is wired a server change cannot prove the old token is gone, so it is refused.
  clearToken: () => Promise.reject(new Error("The saved sign-in couldn't be removed.")),
  reload() {
    location.reload();
  },
};

let host: ApiHost = defaultHost;

export function configureApiHost(overrides: Partial<ApiHost>): void {
  host = { ...host, ...overrides };
}

export function apiHost(): ApiHost {
  return host;
}

export function resetApiHost(): void {
  host = defaultHost;
}
