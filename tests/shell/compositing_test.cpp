// When the webviews draw without accelerated compositing: only without a GPU, never against the user's
// own choice.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "shell/compositing.hpp"

namespace {

TEST(Compositing, OffOnlyWithoutAGpuAndWithoutTheUsersOwnChoice) {
  struct Case {
    std::map<std::string, std::string> env;
    bool render_node;
    bool off;
  } cases[] = {
      {{}, false, true},
      {{}, true, false},
      {{{"LIBGL_ALWAYS_SOFTWARE", "1"}}, true, true},
      {{{"LIBGL_ALWAYS_SOFTWARE", "0"}}, true, false},
      {{{"LIBGL_ALWAYS_SOFTWARE", "false"}}, true, false},
      // The user's own setting stands, whichever way it goes.
      {{{"WEBKIT_FORCE_COMPOSITING_MODE", "1"}}, false, false},
      {{{"WEBKIT_DISABLE_COMPOSITING_MODE", "0"}}, false, false},
  };
  for (const auto& c : cases) {
    auto env = [&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(shell::compositing_off_without_gpu(env, c.render_node), c.off)
        << "render node " << c.render_node << ", " << c.env.size() << " variables";
  }
}

}  // namespace
