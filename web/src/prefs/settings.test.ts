import { describe, expect, it } from "vitest";
import { createLocalStore, createSettings } from "./settings";

// A Storage stand-in whose failures the test chooses.
class FakeStorage {
  data = new Map<string, string>();
  failSets = 0; // the next n setItem calls throw
  broken = false; // every call throws
  private check() {
    if (this.broken) throw new DOMException("denied", "SecurityError");
  }
  get length() {
    this.check();
    return this.data.size;
  }
  key(i: number) {
    this.check();
    return [...this.data.keys()][i] ?? null;
  }
  getItem(k: string) {
    this.check();
    return this.data.get(k) ?? null;
  }
  setItem(k: string, v: string) {
    this.check();
    if (this.failSets > 0) {
      this.failSets--;
      throw new DOMException("full", "QuotaExceededError");
    }
    this.data.set(k, v);
  }
  removeItem(k: string) {
    this.check();
    this.data.delete(k);
  }
}

interface Row {
  name: string;
  make: () => { storage: FakeStorage; getter: () => FakeStorage | null };
  // whether the first write reached the storage, and whether a later write does
  firstPersists: boolean;
  laterPersists: boolean;
}

const rows: Row[] = [
  {
    name: "working storage",
    make: () => {
      const s = new FakeStorage();
      return { storage: s, getter: () => s };
    },
    firstPersists: true,
    laterPersists: true,
  },
  {
    name: "no storage",
    make: () => ({ storage: new FakeStorage(), getter: () => null }),
    firstPersists: false,
    laterPersists: false,
  },
  {
    name: "a throwing getter",
    make: () => ({
      storage: new FakeStorage(),
      getter: () => {
        throw new DOMException("no access", "SecurityError");
      },
    }),
    firstPersists: false,
    laterPersists: false,
  },
  {
    name: "every call throws",
    make: () => {
      const s = new FakeStorage();
      s.broken = true;
      return { storage: s, getter: () => s };
    },
    firstPersists: false,
    laterPersists: false,
  },
  {
    name: "one quota error, then success",
    make: () => {
      const s = new FakeStorage();
      s.failSets = 1;
      return { storage: s, getter: () => s };
    },
    firstPersists: false,
    laterPersists: true,
  },
];

describe("LocalStore", () => {
  it.each(rows)("$name", ({ make, firstPersists, laterPersists }) => {
    const { storage, getter } = make();
    const store = createLocalStore(getter);
    const settings = createSettings(store);

    expect(store.getItem("velto.theme")).toBeNull();
    store.setItem("velto.theme", "dark");
    expect(store.getItem("velto.theme")).toBe("dark");
    expect(settings.theme.get()).toBe("dark");
    expect(store.keys()).toContain("velto.theme");

    // A reload: a new store over the same storage sees only what reached it.
    const reloaded = createSettings(createLocalStore(getter));
    expect(reloaded.theme.get()).toBe(firstPersists ? "dark" : "light");

    // The later write wins over any memory copy.
    store.setItem("velto.theme", "system");
    expect(store.getItem("velto.theme")).toBe("system");
    expect(createLocalStore(getter).getItem("velto.theme")).toBe(laterPersists ? "system" : null);

    // keys() is the union of memory and storage.
    if (!storage.broken) storage.data.set("velto.codeWrap", "on");
    store.setItem("velto.turnCue", "on");
    const keys = store.keys();
    expect(keys).toContain("velto.turnCue");
    if (laterPersists) expect(keys).toContain("velto.codeWrap");
    expect(new Set(keys).size).toBe(keys.length);

    // removeItem clears the memory copy and the storage.
    store.removeItem("velto.theme");
    store.removeItem("velto.turnCue");
    expect(store.getItem("velto.theme")).toBeNull();
    expect(store.getItem("velto.turnCue")).toBeNull();
    expect(settings.theme.get()).toBe("light");
    expect(settings.turnCue.get()).toBe(false);
  });

  it("keeps a memory copy only after a failed write, even if the storage changes later", () => {
    const s = new FakeStorage();
    const store = createLocalStore(() => s);
    s.data.set("velto.thinking", "low");
    expect(store.getItem("velto.thinking")).toBe("low");
    s.data.set("velto.thinking", "high"); // reads are not cached
    expect(store.getItem("velto.thinking")).toBe("high");

    s.failSets = 1;
    store.setItem("velto.thinking", "max");
    s.data.set("velto.thinking", "off"); // the other page wrote meanwhile
    expect(store.getItem("velto.thinking")).toBe("max");
    store.setItem("velto.thinking", "low");
    s.data.set("velto.thinking", "high");
    expect(store.getItem("velto.thinking")).toBe("high");
  });
});

describe("settings accessors", () => {
  const withValues = (values: Record<string, string>) => {
    const s = new FakeStorage();
    for (const [k, v] of Object.entries(values)) s.data.set(k, v);
    return createSettings(createLocalStore(() => s));
  };

  it("read flags by the one value each key names", () => {
    const odd = withValues({
      "velto.desktop.alwaysOnTop": "maybe",
      "velto.turnCue": "maybe",
      "velto.globalShortcutsEnabled": "FALSE",
      "velto.scrollCapture": "true",
      "velto.sidePanel": "closed",
      "velto.interviewerMuted": "1",
    });
    expect(odd.alwaysOnTop.get()).toBe(true);
    expect(odd.turnCue.get()).toBe(false);
    expect(odd.globalShortcutsEnabled.get()).toBe(true);
    expect(odd.scrollCapture.get()).toBe(false);
    expect(odd.sidePanel.get()).toBe(false);
    expect(odd.interviewerMuted.get()).toBe(true);

    const s = withValues({});
    s.alwaysOnTop.set(false);
    s.codeWrap.set(true);
    expect(s.alwaysOnTop.get()).toBe(false);
    expect(s.codeWrap.get()).toBe(true);
  });

  it("give defaults for absent keys", () => {
    const s = withValues({});
    expect(s.theme.get()).toBe("light");
    expect(s.closeAction.get()).toBe("ask");
    expect(s.windowPrivacy.get()).toEqual({ shield: false, hideFromTaskbar: false, chosen: false });
    expect(s.globalShortcuts.get()).toEqual({});
    expect(s.apiUrl.get()).toBeNull();
    expect(s.promoSeen.get()).toBe(0);
    expect(s.promoHidden.get()).toEqual([]);
    expect(s.micDeviceId.get()).toBe("");
    expect(s.outputSource.get()).toBe("out:default");
    expect(s.responseTiming.get()).toBe("balanced");
    expect(s.experience.get()).toBe("auto");
    expect(s.answerShape.get()).toEqual({ length: "auto", style: "natural", autoAnswer: true });
    expect(s.liveLanguage.get()).toBe("en");
    expect(s.answerLanguage.get()).toBe("");
    expect(s.panelMode.get()).toBe("compact");
    expect(s.teleprompter.get()).toEqual({ fontSize: 28, width: 70, speed: 20 });
    expect(s.readAloudRate.get()).toBe(1);
    expect(s.interviewerPace.get()).toBe("normal");
    expect(s.adaptiveNext.get()).toBe(true);
    expect(s.videoTranscript.get()).toBe(true);
  });

  it("read broken JSON as the key's default and keep only true booleans", () => {
    const s = withValues({
      "velto.windowPrivacy": '{"shield":"yes","hideFromTaskbar":true,"chosen":1}',
      "velto.globalShortcuts": "{not json",
      "velto.answerShape": '{"length":"short","style":"loud"}',
      "velto.teleprompter": "[1,2]",
      "velto.promo.hidden": "nope",
      "velto.desktop.promo.hidden": '["a",2,"b"]',
      "velto.desktop.promo.seen": "x3",
      "velto.readAloud.rate": "2",
    });
    expect(s.windowPrivacy.get()).toEqual({ shield: false, hideFromTaskbar: true, chosen: false });
    expect(s.globalShortcuts.get()).toEqual({});
    expect(s.answerShape.get()).toEqual({ length: "short", style: "natural", autoAnswer: true });
    expect(s.teleprompter.get()).toEqual({ fontSize: 28, width: 70, speed: 20 });
    expect(s.promoHidden.get()).toEqual(["a", "b"]);
    expect(s.promoSeen.get()).toBe(0);
    expect(s.readAloudRate.get()).toBe(1);
    // Each teleprompter value is kept only inside its range.
    const t = withValues({ "velto.teleprompter": '{"speed":"fast","fontSize":500,"width":60}' });
    expect(t.teleprompter.get()).toEqual({ fontSize: 28, width: 60, speed: 20 });
  });
});
