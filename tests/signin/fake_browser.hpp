// A stand-in for the user's browser: it records the start pages it is asked to open and, when told
// to, follows the sign-in to the receiver with a raw GET of /callback.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "signin/attempt.hpp"
#include "tcp_client.hpp"

namespace signin_test {

struct StartPage {
  std::string url;
  std::string path;
  std::uint16_t port = 0;
  std::string challenge, state;
};

inline std::string query_value(const std::string& query, const std::string& key) {
  std::size_t start = 0;
  while (start <= query.size()) {
    const auto amp = query.find('&', start);
    const std::string piece = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    if (piece.rfind(key + "=", 0) == 0) return piece.substr(key.size() + 1);
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return {};
}

inline StartPage parse_start_page(const std::string& url) {
  StartPage page;
  page.url = url;
  CURLU* h = curl_url();
  if (curl_url_set(h, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* s = nullptr;
    if (curl_url_get(h, CURLUPART_PATH, &s, 0) == CURLUE_OK) page.path = s;
    curl_free(s);
    s = nullptr;
    if (curl_url_get(h, CURLUPART_QUERY, &s, 0) == CURLUE_OK) {
      const std::string q = s;
      page.port = static_cast<std::uint16_t>(std::stoi("0" + query_value(q, "desktop_port")));
      page.challenge = query_value(q, "desktop_challenge");
      page.state = query_value(q, "desktop_state");
    }
    curl_free(s);
  }
  curl_url_cleanup(h);
  return page;
}

class FakeBrowser {
 public:
  ~FakeBrowser() {
    for (auto& t : threads_) t.join();
  }

  // The query (after the state) the browser brings back once the page is open; none: it stays there.
  std::optional<std::string> redirect_with;
  std::optional<std::string> open_error;

  signin::UrlOpener opener() {
    return [this](const std::string& url) -> std::optional<std::string> {
      const StartPage page = parse_start_page(url);
      {
        std::lock_guard lock(mutex_);
        opened_.push_back(page);
      }
      cv_.notify_all();
      if (open_error) return open_error;
      if (redirect_with) follow(page, *redirect_with);
      return std::nullopt;
    };
  }

  // Sends the redirect on its own thread, as the browser would after the sign-in.
  void follow(const StartPage& page, const std::string& query) {
    std::lock_guard lock(mutex_);
    threads_.emplace_back([page, query] {
      try {
        TcpClient client(page.port);
        client.send("GET /callback?state=" + page.state + "&" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        client.read_all();
      } catch (...) {
      }
    });
  }

  bool wait_opened(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return opened_.size() >= n; });
  }
  std::vector<StartPage> opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<StartPage> opened_;
  std::vector<std::thread> threads_;
};

}  // namespace signin_test
