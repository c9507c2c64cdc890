// The web process's memory bound: every value reaches WebKit, the web context takes the settings, and
// the heap is sized unless the user sized it.
#include <gtest/gtest.h>

#include <glib.h>
#include <webkit2/webkit2.h>

#include <map>
#include <string>

#include "shell/web_memory.hpp"

namespace {

// Counts the warnings and criticals GLib and WebKit log while it lives (a rejected setting logs one).
struct LogCount {
  static void count(const gchar*, GLogLevelFlags, const gchar*, gpointer data) { ++*static_cast<int*>(data); }
  int n = 0;
  guint ids[3];
  const char* domains[3] = {"WebKit", "GLib-GObject", "GLib"};
  LogCount() {
    for (int i = 0; i < 3; ++i)
      ids[i] = g_log_set_handler(domains[i], GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL), count, &n);
  }
  ~LogCount() {
    for (int i = 0; i < 3; ++i) g_log_remove_handler(domains[i], ids[i]);
  }
};

TEST(WebMemory, EveryValueReachesWebKitWhicheverWayTheThresholdsMoveFromItsDefaults) {
  // WebKit checks each threshold against the other as it is set, from its defaults (0.33 and 0.5).
  const shell::WebMemoryBound cases[] = {
      shell::web_memory_bound(),
      {300, 0.6, 0.8, 5},   // both above the default strict threshold
      {2048, 0.1, 0.2, 30},  // both below the default conservative threshold
      {1024, 0.4, 0.45, 1},  // between the defaults
  };
  for (const auto& b : cases) {
    LogCount logged;
    WebKitMemoryPressureSettings* s = shell::web_memory_pressure_settings(b);
    EXPECT_EQ(webkit_memory_pressure_settings_get_memory_limit(s), b.limit_mb);
    EXPECT_DOUBLE_EQ(webkit_memory_pressure_settings_get_conservative_threshold(s), b.conservative) << b.limit_mb;
    EXPECT_DOUBLE_EQ(webkit_memory_pressure_settings_get_strict_threshold(s), b.strict) << b.limit_mb;
    EXPECT_DOUBLE_EQ(webkit_memory_pressure_settings_get_poll_interval(s), b.poll_seconds) << b.limit_mb;
    EXPECT_EQ(webkit_memory_pressure_settings_get_kill_threshold(s), 0.0) << "the web process is never killed";
    EXPECT_EQ(logged.n, 0) << b.limit_mb;
    webkit_memory_pressure_settings_free(s);
  }
}

TEST(WebMemory, TheWebContextTakesTheSettings) {
  LogCount logged;
  WebKitMemoryPressureSettings* s = shell::web_memory_pressure_settings(shell::web_memory_bound());
  GObject* context = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", s, nullptr));
  webkit_memory_pressure_settings_free(s);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(logged.n, 0);
  g_object_unref(context);
}

TEST(WebMemory, TheHeapIsSizedTo256MiBUnlessTheUserSizedIt) {
  struct Case {
    std::map<std::string, std::string> env;
    const char* set;
  } cases[] = {
      {{}, "268435456"},
      {{{"JSC_forceRAMSize", ""}}, "268435456"},
      {{{"JSC_forceRAMSize", "1073741824"}}, nullptr},
  };
  for (const auto& c : cases) {
    auto env = [&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    const char* got = shell::jsc_ram_size(env);
    EXPECT_STREQ(got, c.set) << c.env.size() << " variables";
  }
}

}  // namespace
