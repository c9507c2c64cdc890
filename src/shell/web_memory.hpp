// The web process's memory bound: WebKit's memory-pressure settings for the windows' web context.
#pragma once

#include <webkit2/webkit2.h>

namespace shell {

// WebKit sizes the page's garbage collector to the machine: on a desktop with many gigabytes it lets a
// page's garbage pile up to hundreds of megabytes before it collects. Past these footprints (a fraction
// of limit_mb, in megabytes) the web process releases its caches (conservative) and runs a full
// collection (strict), checking every poll_seconds.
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

}  // namespace shell
