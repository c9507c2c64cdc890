// Long transfers and the worker pool: with only two workers, a held update check and a held download
// must leave the quick commands answering.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "app/dispatch.hpp"
#include "app/managed_state.hpp"
#include "app_call.hpp"
#include "context/app_context.hpp"

using namespace std::chrono_literals;
using shell::Json;

namespace {

// Accepts connections and never sends a byte until `drop` closes them: a server that has stalled.
class StalledServer {
 public:
  StalledServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(listen(fd_, 8), 0);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        const int c = accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        std::lock_guard lk(mu_);
        held_.push_back(c);
      }
    });
  }
  ~StalledServer() {
    drop();
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }
  size_t held() {
    std::lock_guard lk(mu_);
    return held_.size();
  }
  void drop() {
    shutdown(fd_, SHUT_RDWR);
    std::lock_guard lk(mu_);
    for (int c : held_) close(c);
    held_.clear();
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::vector<int> held_;
};

bool wait_until(const std::function<bool()>& done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(TransferPool, QuickCommandsAnswerWhileTheCheckAndTheDownloadHang) {
  unsetenv("http_proxy");
  unsetenv("https_proxy");
  shell::Builder b;
  b.worker_threads(2).manage<velto::CaptureState>().manage<velto::PendingUpdate>().invoke_handler(
      velto::dispatch_app_command);
  auto app = b.build(velto::app_context(velto::embedded_assets()), /*headless=*/true);
  // Declared after the app, so it lets the transfers go before the app ends.
  StalledServer server;
  const std::string base = "://127.0.0.1:" + std::to_string(server.port());

  auto check = apptest::start_call(*app, "check_update", {{"apiUrl", "https" + base}});
  ASSERT_TRUE(wait_until([&] { return server.held() == 1; })) << "the check never reached the server";
  app->state<velto::PendingUpdate>().lock()->found_update =
      updater::FoundUpdate{"0.1.67", "0.1.66", {}, {}, "http" + base + "/velto-0.1.67.tar.gz", "sig"};
  auto download = apptest::start_call(*app, "download_update", {{"onEvent", "__CHANNEL__:1"}});
  ASSERT_TRUE(wait_until([&] { return server.held() == 2; })) << "the download never reached the server";

  // Both transfers hang. A worker command and one of the blocking pool still answer at once.
  auto install = apptest::start_call(*app, "install_update", Json::object())->wait(5s);
  ASSERT_TRUE(install) << "a quick command waited for the transfers";
  EXPECT_EQ(install->value, "The update hasn't been downloaded yet.");
  auto again = apptest::start_call(*app, "check_update", {{"apiUrl", ""}})->wait(5s);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->value.value("version", ""), "0.1.67");
  EXPECT_FALSE(check->wait(0ms) || download->wait(0ms));

  // The server gives up: both end with their own failure texts, and the runtime outlives them.
  server.drop();
  auto checked = check->wait(20s);
  auto downloaded = download->wait(20s);
  ASSERT_TRUE(checked && downloaded);
  EXPECT_TRUE(checked->value.get<std::string>().starts_with("Update check failed: ")) << checked->value;
  EXPECT_TRUE(downloaded->value.get<std::string>().starts_with("Update download failed: ")) << downloaded->value;
  EXPECT_FALSE(app->state<velto::PendingUpdate>().lock()->update_downloading);
}

}  // namespace
