// The web process's memory bound: WebKit's memory-pressure settings for the windows' web context, and
// the memory JavaScriptCore sizes its heap to.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/compositing.hpp"

namespace shell {

// Past these footprints of its own memory (a fraction of limit_mb, in megabytes) the web process releases
// its caches (conservative), and then also its compiled code and asks for an early collection (strict),
// checking every poll_seconds.
struct WebMemoryBound {
  unsigned limit_mb;
  double conservative;
  double strict;
  double poll_seconds;
};

WebMemoryBound web_memory_bound();

// The settings for the web context's "memory-pressure-settings"; free them with
// webkit_memory_pressure_settings_free.
WebKitMemoryPressureSettings* web_memory_pressure_settings(const WebMemoryBound& bound);

// JavaScriptCore sizes its heap to the machine's memory: told of many gigabytes, it lets a long session's
// garbage (each second's audio frames and redraws) grow the web process by 20 to 30 MiB a minute before
// a full collection, and the memory-pressure settings above do not force one. Told of 256 MiB
// (JSC_forceRAMSize, read by the web process at start), it collects in full once the heap is some tens of
// megabytes over its live size. The value for JSC_forceRAMSize, or nullptr to keep the user's own.
const char* jsc_ram_size(const EnvLookup& env);

// Applies that to this process's environment, which WebKit's processes inherit. Call before any thread
// starts.
void choose_heap_size();

}  // namespace shell
