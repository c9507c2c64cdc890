// HTTPS requests for the updater on libcurl: the release description and the streamed archive.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace updater {

struct HttpError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct HttpRequest {
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  bool allow_plain_http = false;     // http:// (and redirects to it) only when the caller allowed it
  std::string ca_file;               // extra trust for tests; empty = the system's store
  long total_timeout_s = 0;          // 0 = none
  long stall_timeout_s = 60;         // abort when under 1 byte/s for this long
  std::uint64_t max_body = 512ull << 20;
};

struct HttpHead {
  long status = 0;
  std::string reason;
  std::optional<std::uint64_t> content_length;
};

// GET. `on_head` runs once before the first body byte; `on_chunk` per received chunk. Throws HttpError
// with a short reason on transport failure (including a body over max_body).
void http_get(const HttpRequest& req, const std::function<void(const HttpHead&)>& on_head,
              const std::function<void(const char*, size_t)>& on_chunk);

// The standard reason phrase of a status code ("Not Found"), for responses that carry none (HTTP/2).
std::string reason_phrase(long status);

}  // namespace updater
