// app_icon with a fixture application: a copy of `sleep` under a temporary data directory, its desktop
// entry and a 128×96 icon in the hicolor theme, found before the system's data directories. GIO reads the data
// directories once per process, so they are set before anything else runs.
#include "audio/app_icon.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "audio/commands.hpp"

extern char** environ;

namespace audio {
namespace {

namespace fs = std::filesystem;

class Child {
 public:
  explicit Child(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) pid_ = -1;
  }
  ~Child() { end(); }
  void end() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

class AppIcon : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new fs::path(fs::temp_directory_path() / ("velto-icon-" + std::to_string(getpid())));
    const fs::path& root = *root_;
    fs::create_directories(root / "data/applications");
    fs::create_directories(root / "data/icons/hicolor/128x128/apps");
    fs::create_directories(root / "home/icons");
    fs::create_directories(root / "bin");
    fs::copy_file(fs::path(SLEEP_PATH), root / "bin/velto-icon-fixture");
    std::ofstream(root / "data/applications/velto-icon-fixture.desktop")
        << "[Desktop Entry]\nType=Application\nName=Icon Fixture\nExec=" << (root / "bin/velto-icon-fixture").string()
        << " %U\nIcon=velto-icon-fixture\n";
    GdkPixbuf* pic = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 128, 96);
    gdk_pixbuf_fill(pic, 0x3366ccff);
    gdk_pixbuf_save(pic, (root / "data/icons/hicolor/128x128/apps/velto-icon-fixture.png").c_str(), "png", nullptr,
                    nullptr);
    g_object_unref(pic);
    // The system directories stay after the fixture's: gdk-pixbuf finds its image loaders there.
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    setenv("XDG_DATA_DIRS",
           ((root / "data").string() + ":" + (dirs && *dirs ? dirs : "/usr/local/share:/usr/share")).c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "home").c_str(), 1);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(*root_, ec);
    delete root_;
  }
  static fs::path* root_;
};
fs::path* AppIcon::root_ = nullptr;

// Width and height from the PNG header.
std::pair<uint32_t, uint32_t> png_size(const std::string& data_url) {
  const std::string prefix = "data:image/png;base64,";
  EXPECT_TRUE(data_url.starts_with(prefix));
  gsize len = 0;
  guchar* bytes = g_base64_decode(data_url.substr(prefix.size()).c_str(), &len);
  std::pair<uint32_t, uint32_t> size{0, 0};
  static const unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (len >= 24 && std::equal(std::begin(kSignature), std::end(kSignature), bytes)) {
    auto be32 = [&](std::size_t at) {
      return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) | (uint32_t{bytes[at + 2]} << 8) |
             bytes[at + 3];
    };
    size = {be32(16), be32(20)};
  }
  g_free(bytes);
  return size;
}

TEST_F(AppIcon, FixtureApplicationGivesItsIconScaledDown) {
  Child app({(*root_ / "bin/velto-icon-fixture").string(), "30"});
  ASSERT_GT(app.pid(), 0);
  const auto url = app_icon(static_cast<uint64_t>(app.pid()));
  ASSERT_TRUE(url);
  EXPECT_EQ(png_size(*url), std::make_pair(64u, 48u));
  // The command form gives the same string, also when it names the process's own binary.
  EXPECT_EQ(audio::app_icon(static_cast<uint32_t>(app.pid()), std::nullopt), shell::Json(*url));
  EXPECT_EQ(app_icon(static_cast<uint64_t>(app.pid()), std::string("velto-icon-fixture")), url);
  // An id declared by a sandboxed client may be another process here: its icon is not that app's.
  EXPECT_FALSE(app_icon(static_cast<uint64_t>(app.pid()), std::string("zoom")));
  EXPECT_EQ(audio::app_icon(static_cast<uint32_t>(app.pid()), std::optional<std::string>("zoom")), shell::Json(nullptr));

  app.end();
  EXPECT_FALSE(app_icon(static_cast<uint64_t>(app.pid()))) << "ended process";
}

TEST_F(AppIcon, NullCases) {
  Child plain({SLEEP_PATH, "30"});  // no desktop entry runs `sleep`
  ASSERT_GT(plain.pid(), 0);
  EXPECT_FALSE(app_icon(static_cast<uint64_t>(plain.pid())));
  EXPECT_FALSE(app_icon(uint64_t{1} << 31));
  EXPECT_FALSE(app_icon(uint64_t{0}));
  EXPECT_EQ(audio::app_icon(uint32_t{0x80000000u}, std::nullopt), shell::Json(nullptr));
}

}  // namespace
}  // namespace audio
