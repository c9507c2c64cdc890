// End to end through the desktop's real URL handling: GIO finds the default handler for web links in
// a private XDG configuration and starts it; the handler (curl) opens the start page, follows its
// redirect to the receiver, and the attempt returns the code with the verifier of its challenge.
//
// The start page here is a tiny local stand-in that answers with the redirect a backend would send.
#include <gtest/gtest.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "fake_browser.hpp"
#include "signin/attempt.hpp"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A start page that redirects to the receiver named in its query, like the backend's.
class StartPageServer {
 public:
  StartPageServer() : listener_(signin::open_loopback_listener()) {
    thread_ = std::thread([this] { serve(); });
  }
  ~StartPageServer() {
    stop_ = true;
    thread_.join();
  }
  std::uint16_t port() const { return listener_.port; }
  std::string request_target() {
    std::lock_guard lock(mutex_);
    return target_;
  }

 private:
  void serve() {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      pollfd p{listener_.fd.get(), POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      signin::UniqueFd conn(::accept4(listener_.fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!conn) continue;
      std::string head;
      char buf[1024];
      while (head.find("\r\n\r\n") == std::string::npos && head.size() < 8192) {
        pollfd c{conn.get(), POLLIN, 0};
        if (::poll(&c, 1, 5000) <= 0) break;
        const ssize_t n = ::recv(conn.get(), buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<std::size_t>(n));
      }
      const auto sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
      if (sp1 == std::string::npos || sp2 == std::string::npos) continue;
      const std::string target = head.substr(sp1 + 1, sp2 - sp1 - 1);
      {
        std::lock_guard lock(mutex_);
        target_ = target;
      }
      const auto page = signin_test::parse_start_page("http://127.0.0.1" + target);
      const std::string response = "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" + std::to_string(page.port) +
                                   "/callback?state=" + page.state +
                                   "&code=code-from-the-start-page\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      ::send(conn.get(), response.data(), response.size(), MSG_NOSIGNAL);
    }
  }

  signin::LoopbackListener listener_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string target_;
  std::thread thread_;
};

TEST(BrowserHandler, DefaultHandlerFollowsTheStartPageBackToTheReceiver) {
  char dir_template[] = "/tmp/velto-signin-XXXXXX";
  ASSERT_NE(::mkdtemp(dir_template), nullptr);
  const fs::path root = dir_template;
  const fs::path page_out = root / "page.html";
  const fs::path handler = root / "browser.sh";
  write_file(handler, "#!/bin/sh\nexec curl -sS -L --noproxy '*' --max-time 15 -o \"$VELTO_TEST_PAGE_OUT\" \"$1\"\n");
  fs::permissions(handler, fs::perms::owner_all);
  write_file(root / "data/applications/velto-test-browser.desktop",
             "[Desktop Entry]\nType=Application\nName=Velto test browser\nNoDisplay=true\nExec=" + handler.string() +
                 " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
  write_file(root / "config/mimeapps.list",
             "[Default Applications]\nx-scheme-handler/http=velto-test-browser.desktop\n"
             "x-scheme-handler/https=velto-test-browser.desktop\n");
  // Before GLib's first look at the environment, which it caches.
  ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  ::setenv("VELTO_TEST_PAGE_OUT", page_out.c_str(), 1);

  StartPageServer start_page;
  shell::Managed<signin::GoogleAttempt> attempts;
  signin::SignInOptions options;  // the real opener
  std::atomic<int> shown{0};
  options.show_main_window = [&] { ++shown; };
  options.limits.deadline = 20s;

  shell::Json result;
  try {
    result =
        signin::google_sign_in(attempts, "http://127.0.0.1:" + std::to_string(start_page.port()), "e2e-1", options);
  } catch (const shell::CommandError& e) {
    FAIL() << e.what();
  }
  EXPECT_EQ(result["code"], "code-from-the-start-page");
  EXPECT_EQ(shown.load(), 1);

  // The start page saw the challenge of the verifier returned (the check the backend makes at the exchange).
  const auto page = signin_test::parse_start_page("http://127.0.0.1" + start_page.request_target());
  EXPECT_EQ(page.path, "/v1/auth/google/start");
  const std::string verifier = result["verifier"];
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
  char challenge[64];
  sodium_bin2base64(challenge, sizeof challenge, digest, sizeof digest, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  EXPECT_EQ(page.challenge, challenge);

  // The handler ended on the receiver's success page.
  std::string html;
  for (int i = 0; i < 100 && html.find("</html>") == std::string::npos; ++i) {
    std::this_thread::sleep_for(50ms);
    html = read_file(page_out);
  }
  EXPECT_NE(html.find("<h1>You're signed in to Velto</h1>"), std::string::npos) << html;
  fs::remove_all(root);
}

}  // namespace
