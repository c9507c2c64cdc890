/*
 * Decides from the environment and the render nodes in /dev/dri whether to switch WebKit's
 * compositing off, and records the decision as an environment variable.
 */
#include "shell/compositing.hpp"

#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace shell {

namespace {

bool truthy(const char* v) { return v && *v && std::strcmp(v, "0") != 0 && g_ascii_strcasecmp(v, "false") != 0; }

bool has_render_node() {
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (!dir) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dir)) {
    if (!g_str_has_prefix(name, "renderD")) continue;
    std::string path = std::string("/dev/dri/") + name;
    // One node that this user can both read and write is enough.
    if (g_access(path.c_str(), R_OK | W_OK) == 0) found = true;
  }
  g_dir_close(dir);
  return found;
}

}  // namespace

bool compositing_off_without_gpu(const EnvLookup& env, bool render_node) {
  // Being set is what counts here: even "0" or an empty value is taken as the user's choice.
  if (env("WEBKIT_DISABLE_COMPOSITING_MODE") || env("WEBKIT_FORCE_COMPOSITING_MODE")) return false;
  return !render_node || truthy(env("LIBGL_ALWAYS_SOFTWARE"));
}

void choose_compositing() {
  if (compositing_off_without_gpu([](const char* name) { return g_getenv(name); }, has_render_node()))
    g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
}

}  // namespace shell
