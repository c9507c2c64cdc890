// The built program under X with a window manager: the main window, a second launch, window state.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

extern char** environ;

namespace {

std::string sh(const std::string& cmd) {
  std::string out;
  FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

class Program : public ::testing::Test {
 protected:
  fs::path home;
  std::vector<pid_t> pids;

  void SetUp() override {
    char tmpl[] = "/tmp/velto-program-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    home = tmpl;
    for (const char* d : {"config", "data", "cache", "run"}) fs::create_directories(home / d);
    fs::permissions(home / "run", fs::perms::owner_all);
    // Private directories per test: tests may run in parallel, and the instance lock lives in "run".
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
  }

  // A launched process and everything under it, read before any of them is stopped. What WebKitWebDriver
  // launched must not outlive the test: it would keep its window and shortcuts on the shared display and
  // hold the test's output open.
  static std::vector<pid_t> process_tree(pid_t pid) {
    std::vector<pid_t> out{pid};
    for (size_t i = 0; i < out.size(); ++i) {
      try {
        for (auto& task : fs::directory_iterator("/proc/" + std::to_string(out[i]) + "/task")) {
          std::ifstream in(task.path() / "children");
          for (pid_t c; in >> c;) out.push_back(c);
        }
      } catch (const fs::filesystem_error&) {
        // it has ended
      }
    }
    return out;
  }

  void TearDown() override {
    for (pid_t p : pids) {
      for (pid_t q : process_tree(p)) kill(q, SIGKILL);
      waitpid(p, nullptr, 0);
    }
    fs::remove_all(home);
  }

  pid_t launch() {
    const char* path = VELTO_BINARY_DIR "/velto";
    char* argv[] = {const_cast<char*>(path), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, path, nullptr, nullptr, argv, environ), 0);
    pids.push_back(pid);
    return pid;
  }

  // Waits (bounded) for the process to end; its exit status, or nothing on timeout.
  std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      int st = 0;
      if (waitpid(pid, &st, WNOHANG) == pid) {
        std::erase(pids, pid);
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }

  std::string main_window(pid_t pid) {
    for (int i = 0; i < 300; ++i) {
      auto w = sh("xdotool search --all --onlyvisible --pid " + std::to_string(pid) + " --name '^Velto$' | head -1");
      if (!w.empty()) return w;
      std::this_thread::sleep_for(50ms);
    }
    return {};
  }

  // The frame's position (as the window manager placed it) and the client size.
  Geometry geometry(const std::string& wid) {
    Geometry g;
    auto info = sh("xwininfo -id " + wid);
    auto num = [&](const std::string& key) {
      auto at = info.find(key);
      return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + key.size());
    };
    g.x = num("Absolute upper-left X:") - num("Relative upper-left X:");
    g.y = num("Absolute upper-left Y:") - num("Relative upper-left Y:");
    g.width = num("Width:");
    g.height = num("Height:");
    return g;
  }

  bool eventually(const std::function<bool()>& f, std::chrono::milliseconds timeout = 5s) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      if (f()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return f();
  }
};

TEST_F(Program, FirstLaunchShowsTheMainWindowCentredAndAbove) {
  pid_t pid = launch();
  auto wid = main_window(pid);
  ASSERT_FALSE(wid.empty()) << "no window titled Velto";
  auto g = geometry(wid);
  // Made 620×640; the sign-in screen then asks for its expanded size, which keeps the top-left. On a
  // loaded machine the page may have done so before the window is first found.
  const bool made = g.width == 620 && g.height == 640;
  const bool expanded = g.width == 920 && g.height == 680;
  EXPECT_TRUE(made || expanded) << g.width << "×" << g.height;
  // Centred on the 1920×1080 screen as made (the frame adds a title bar).
  EXPECT_NEAR(g.x + 310, 960, 16);
  EXPECT_NEAR(g.y + 320, 540, 40);
  EXPECT_NE(sh("xprop -id " + wid + " _NET_WM_STATE").find("_NET_WM_STATE_ABOVE"), std::string::npos);
  EXPECT_NE(sh("xprop -id " + wid + " WM_NORMAL_HINTS").find("minimum size: 320 by 360"), std::string::npos);
  kill(pid, SIGTERM);
  EXPECT_EQ(wait_exit(pid, 10s), 0);
}

TEST_F(Program, SecondLaunchHandsOverAndBringsTheWindowForward) {
  pid_t first = launch();
  auto wid = main_window(first);
  ASSERT_FALSE(wid.empty());
  sh("xdotool windowminimize " + wid);
  ASSERT_TRUE(eventually([&] { return sh("xprop -id " + wid + " _NET_WM_STATE").find("HIDDEN") != std::string::npos; }));

  pid_t second = launch();
  // It hands over and ends (about 0.3 s on an idle machine; the bound leaves room for a loaded one).
  auto status = wait_exit(second, 10s);
  ASSERT_TRUE(status.has_value()) << "the second launch did not end";
  EXPECT_EQ(*status, 0);

  EXPECT_TRUE(eventually([&] { return sh("xprop -id " + wid + " _NET_WM_STATE").find("HIDDEN") == std::string::npos; }))
      << "still minimised";
  EXPECT_TRUE(eventually([&] { return sh("xdotool getactivewindow") == wid; })) << "not focused";
  EXPECT_FALSE(wait_exit(first, 100ms).has_value()) << "the first instance must keep running";
  kill(first, SIGTERM);
  EXPECT_EQ(wait_exit(first, 10s), 0);
}

TEST_F(Program, WindowSizeAndPositionSurviveARestart) {
  pid_t pid = launch();
  auto wid = main_window(pid);
  ASSERT_FALSE(wid.empty());
  sh("xdotool windowsize " + wid + " 700 500");
  sh("xdotool windowmove " + wid + " 100 120");
  ASSERT_TRUE(eventually([&] {
    auto g = geometry(wid);
    return g.width == 700 && g.height == 500;
  }));
  auto before = geometry(wid);
  kill(pid, SIGTERM);
  ASSERT_EQ(wait_exit(pid, 10s), 0);

  std::ifstream in(home / "config/app.velto.desktop/.window-state.json");
  ASSERT_TRUE(in) << "no state file";
  auto state = nlohmann::json::parse(in);
  EXPECT_EQ(state["main"]["width"], 700);
  EXPECT_EQ(state["main"]["height"], 500);
  EXPECT_FALSE(state.contains("region"));

  pid_t again = launch();
  auto wid2 = main_window(again);
  ASSERT_FALSE(wid2.empty());
  ASSERT_TRUE(eventually([&] {
    auto g = geometry(wid2);
    return g.width == 700 && g.height == 500;
  })) << geometry(wid2).width << "x" << geometry(wid2).height;
  auto after = geometry(wid2);
  EXPECT_NEAR(after.x, before.x, 2);
  EXPECT_NEAR(after.y, before.y, 2);
  kill(again, SIGTERM);
  EXPECT_EQ(wait_exit(again, 10s), 0);
}

}  // namespace

#ifdef VELTO_AUTOMATION
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

int free_port() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

// A test build started with --automation lets WebDriver drive its main webview.
TEST_F(Program, WebDriverDrivesTheMainWebview) {
  int port = free_port();
  std::string portarg = "--port=" + std::to_string(port);
  char* argv[] = {const_cast<char*>("WebKitWebDriver"), portarg.data(), nullptr};
  pid_t wd = 0;
  ASSERT_EQ(posix_spawnp(&wd, "WebKitWebDriver", nullptr, nullptr, argv, environ), 0);
  pids.push_back(wd);
  std::string base = "http://127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(eventually([&] { return !sh("curl -s -m 1 " + base + "/status").empty(); }));
  std::string caps = R"({"capabilities":{"alwaysMatch":{"webkitgtk:browserOptions":{"binary":")" VELTO_BINARY_DIR
                     R"(/velto","args":["--automation"]}}}})";
  auto created = nlohmann::json::parse(
      sh("curl -s -m 30 -X POST " + base + "/session -H 'Content-Type: application/json' -d '" + caps + "'"), nullptr,
      false);
  ASSERT_TRUE(created.is_object() && created["value"].contains("sessionId")) << created.dump();
  std::string session = base + "/session/" + created["value"]["sessionId"].get<std::string>();
  EXPECT_EQ(created["value"]["capabilities"]["browserName"], "Velto");
  EXPECT_TRUE(eventually([&] { return sh("curl -s -m 5 " + session + "/title") == R"({"value":"Velto"})"; }, 15s));
  auto label = sh("curl -s -m 5 -X POST " + session +
                  "/execute/sync -H 'Content-Type: application/json' -d '{\"script\":\"return window.__VELTO__.label.window\",\"args\":[]}'");
  EXPECT_EQ(label, R"({"value":"main"})");
  sh("curl -s -m 5 -X DELETE " + session);
}

}  // namespace
#endif
