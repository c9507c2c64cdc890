#include "shell/web_memory.hpp"

#include <glib.h>

namespace shell {

// A live session with a long transcript (some 500 lines held, 230 drawn, a dozen answers) settles at
// about 160 MB of the web process's own memory once its garbage is collected. WebKit's default bound is
// the machine's memory up to 3 GB, strict from half of it: 1.5 GB before it presses for a collection.
// Here: caches are released past 205 MB, and a collection is pressed for past 256 MB (1.6 times that
// working set, so a normal session never reaches it and loses none of its compiled code), checked
// every 10 s.
WebMemoryBound web_memory_bound() { return {512, 0.4, 0.5, 10}; }

WebKitMemoryPressureSettings* web_memory_pressure_settings(const WebMemoryBound& bound) {
  auto* s = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(s, bound.limit_mb);
  // WebKit checks each threshold against the other as it is set (conservative below strict): set them
  // in the order that keeps that true whichever way they move from its defaults.
  if (bound.strict >= webkit_memory_pressure_settings_get_strict_threshold(s)) {
    webkit_memory_pressure_settings_set_strict_threshold(s, bound.strict);
    webkit_memory_pressure_settings_set_conservative_threshold(s, bound.conservative);
  } else {
    webkit_memory_pressure_settings_set_conservative_threshold(s, bound.conservative);
    webkit_memory_pressure_settings_set_strict_threshold(s, bound.strict);
  }
  webkit_memory_pressure_settings_set_poll_interval(s, bound.poll_seconds);
  return s;
}

const char* jsc_ram_size(const EnvLookup& env) {
  if (const char* own = env("JSC_forceRAMSize"); own && *own) return nullptr;
  return "268435456";
}

void choose_heap_size() {
  if (const char* v = jsc_ram_size([](const char* name) { return g_getenv(name); })) g_setenv("JSC_forceRAMSize", v, TRUE);
}

}  // namespace shell
