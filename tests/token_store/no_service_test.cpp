// With no Secret Service reachable every command fails with the library's text and stores nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/token_store.hpp"
#include "shell/command.hpp"

namespace {

// Before libsecret connects anywhere: the session bus is a socket nobody listens on.
const bool kBusPointedAway = [] {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velto-test/bus", 1);
  return true;
}();

template <typename F>
std::string error_of(F&& f) {
  try {
    f();
  } catch (const shell::CommandError& e) {
    return e.what();
  }
  return "";
}

TEST(TokenStoreWithoutService, EveryCommandAnswersAnErrorText) {
  ASSERT_TRUE(kBusPointedAway);
  const auto e = app::token_entry("app.velto.test.noservice");
  const std::string save = error_of([&] { app::save_token(e, "token-A"); });
  const std::string load = error_of([&] { (void)app::load_token(e); });
  const std::string clear = error_of([&] { app::clear_token(e); });
  EXPECT_FALSE(save.empty());
  EXPECT_FALSE(load.empty()) << "a keyring that cannot be reached must not look like an empty one";
  EXPECT_FALSE(clear.empty());
  EXPECT_EQ(save.find("token-A"), std::string::npos);
}

}  // namespace
