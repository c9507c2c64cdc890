// Names of downloads saved without asking: what a page suggests, made safe, and never over a file.
#include <gtest/gtest.h>

#include <set>

#include "shell/download_name.hpp"

namespace {

// Slash and backslash both separate components, and control characters are dropped, not replaced.
// Spaces at the ends and trailing dots go, but a leading dot stays. If nothing is left, the name
// is "download".
TEST(DownloadName, KeepsTheLastComponentWithoutControlCharacters) {
  struct Case {
    std::string suggested, name;
  } cases[] = {
      {"Interview_Senior.md", "Interview_Senior.md"},
      {"面接_バックエンド.md", "面接_バックエンド.md"},
      {"../../.ssh/authorized_keys", "authorized_keys"},
      {"C:\\Users\\x\\evil.md", "evil.md"},
      {"a\nb\tc\x7f.md", "abc.md"},
      {"  trailing. ", "trailing"},
      {"..", "download"},
      {".", "download"},
      {"dir/", "download"},
      {"", "download"},
      {".hidden", ".hidden"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::safe_download_name(c.suggested), c.name) << c.suggested;
}

TEST(DownloadName, LongNamesAreCutAtWholeCharacters) {
  std::string name;
  for (int i = 0; i < 100; ++i) name += "面";  // 3 bytes each
  // The input is 303 bytes. The limit of 255 bytes holds exactly 85 characters of 3 bytes, so the
  // extension is cut off as well.
  auto safe = shell::safe_download_name(name + ".md");
  EXPECT_EQ(safe.size(), 255u);
  EXPECT_EQ(safe, name.substr(0, 255));
}

TEST(DownloadName, FreePathNumbersBeforeTheExtension) {
  std::set<std::filesystem::path> taken;
  // The check for existing files is passed in, so the test needs no real folder. Each round marks
  // the last answer as taken to force the next number.
  auto exists = [&](const std::filesystem::path& p) { return taken.count(p) > 0; };
  const std::filesystem::path dir = "/dl";
  struct Case {
    std::string name, first, second;
  } cases[] = {
      {"notes.md", "/dl/notes (1).md", "/dl/notes (2).md"},
      {"archive.tar.gz", "/dl/archive.tar (1).gz", "/dl/archive.tar (2).gz"},
      {".hidden", "/dl/.hidden (1)", "/dl/.hidden (2)"},
      {"plain", "/dl/plain (1)", "/dl/plain (2)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::free_download_path(dir, c.name, exists), dir / c.name);
    taken.insert(dir / c.name);
    EXPECT_EQ(shell::free_download_path(dir, c.name, exists), c.first);
    taken.insert(c.first);
    EXPECT_EQ(shell::free_download_path(dir, c.name, exists), c.second);
  }
}

TEST(DownloadName, NumberedLongNamesStayWithinTheLimit) {
  std::string stem(252, 'a');
  std::set<std::filesystem::path> taken = {std::filesystem::path("/dl") / (stem + ".md")};
  // The name already fills 255 bytes and " (1)" needs 4 more, so the stem shrinks from 252 to 248
  // letters and the extension stays whole.
  auto p = shell::free_download_path("/dl", stem + ".md", [&](const std::filesystem::path& x) { return taken.count(x) > 0; });
  EXPECT_EQ(p.filename().string().size(), 255u);
  EXPECT_EQ(p.filename().string().substr(247), "a (1).md");
}

}  // namespace
