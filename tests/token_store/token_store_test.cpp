// Needs a session bus with an unlocked Secret Service: run under scripts/with-services.sh.
#include "app/token_store.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "shell/command.hpp"

namespace {

// Each test uses its own service name, so tests running side by side never share an item.
app::TokenEntry entry_for(const std::string& test) {
  // The process id keeps two runs against the same keyring apart.
  return app::token_entry("app.velto.test." + test + "." + std::to_string(getpid()));
}

// A command ended by a signal, or one that could not be started, gives -1, so it cannot pass for
// an exit code of 0.
int shell_status(const std::string& command) {
  const int rc = std::system(command.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// How many keyring items carry this entry's attributes.
int item_count(const app::TokenEntry& e) {
  // The names stand in single quotes in a shell command, so they must not contain one themselves.
  const std::string cmd = "secret-tool search --all service '" + e.service + "' account '" + e.account + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  int count = 0;
  char line[4096];
  while (fgets(line, sizeof line, p)) {
    // secret-tool begins each item it finds with its path in square brackets, so these lines count
    // the items.
    if (line[0] == '[') ++count;
  }
  pclose(p);
  return count;
}

TEST(TokenStore, EntryIsTheServiceAndTheAccessTokenAccount) {
  const auto e = app::token_entry("app.velto.desktop");
  EXPECT_EQ(e.service, "app.velto.desktop");
  EXPECT_EQ(e.account, "access_token");
  EXPECT_THROW(app::token_entry(""), shell::CommandError);
}

TEST(TokenStore, EmptyKeyringLoadsNothing) {
  const auto e = entry_for("empty");
  // Finding nothing is a normal result here, not an exception.
  EXPECT_EQ(app::load_token(e), std::nullopt);
}

TEST(TokenStore, SaveReplacesTheOneItem) {
  const auto e = entry_for("replace");
  app::save_token(e, "token-A");
  app::save_token(e, "token-B");
  EXPECT_EQ(app::load_token(e), std::optional<std::string>("token-B"));
  // Loading alone would not reveal a leftover token-A item beside the new one, so the items are
  // counted too.
  EXPECT_EQ(item_count(e), 1);
  // The keyring outlives the test, so the test removes what it stored.
  app::clear_token(e);
}

TEST(TokenStore, ClearTwiceSucceedsAndLeavesNothing) {
  const auto e = entry_for("clear");
  app::save_token(e, "token-A");
  EXPECT_NO_THROW(app::clear_token(e));
  // The second call finds no item and must still succeed.
  EXPECT_NO_THROW(app::clear_token(e));
  EXPECT_EQ(app::load_token(e), std::nullopt);
  EXPECT_EQ(item_count(e), 0);
}

TEST(TokenStore, TextRoundTrips) {
  const auto e = entry_for("text");
  // Covers an empty text, characters of several bytes and a long value. Each save replaces the one
  // before, so a single clear at the end is enough.
  for (const std::string& token : {std::string(), std::string("tök€n ✓"), std::string(4096, 'x')}) {
    app::save_token(e, token);
    const auto loaded = app::load_token(e);
    ASSERT_TRUE(loaded.has_value()) << "a stored empty text must not read back as no item";
    EXPECT_EQ(*loaded, token);
  }
  app::clear_token(e);
}

TEST(TokenStore, SecretThatIsNotUtf8IsAnError) {
  const auto e = entry_for("binary");
  // Octal 377 and 376 are the bytes FF and FE, which never occur in UTF-8. The attributes must
  // equal those of the entry, or load_token would find no item instead of a bad one.
  ASSERT_EQ(shell_status("printf '\\377\\376' | secret-tool store --label=velto-test service '" + e.service +
                         "' account access_token"),
            0);
  try {
    (void)app::load_token(e);
    FAIL() << "a secret that is not UTF-8 loaded as a token";
  } catch (const shell::CommandError& err) {
    EXPECT_STREQ(err.what(), "The stored token is not valid UTF-8 text.");
  }
  // The item written by another client is the same entry: clearing removes it.
  app::clear_token(e);
  EXPECT_EQ(app::load_token(e), std::nullopt);
}

}  // namespace
