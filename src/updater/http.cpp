/*
 * Performs a blocking GET with libcurl and passes the response on as it arrives. http_get sets up
 * a Transfer on its stack, on_header fills in the head, and on_body announces that head once
 * before it hands over data. Exceptions from the caller's functions and an oversized body are
 * recorded in the Transfer, stop the transfer, and are raised again when curl has returned. An
 * HTTP error status such as 404 is not a failure here: it reaches the caller through the head.
 */
#include "updater/http.hpp"

#include <curl/curl.h>

#include <cctype>
#include <charconv>
#include <memory>

namespace updater {

std::string reason_phrase(long status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 410: return "Gone";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

namespace {

// State shared between http_get and the two curl callbacks for one request. The function pointers
// refer to the caller's objects, which live until http_get returns.
struct Transfer {
  const std::function<void(const HttpHead&)>* on_head;
  const std::function<void(const char*, size_t)>* on_chunk;
  HttpHead head;
  bool head_sent = false;
  std::uint64_t received = 0;
  std::uint64_t max_body = 0;
  bool too_big = false;
  std::exception_ptr error;
};

// Removes the line ending as well as blanks: " 42\r\n" becomes "42". The casts matter because
// isspace is undefined for negative char values.
std::string trim(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}

size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string line(data, size * n);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line (after a redirect or 100 Continue) starts a new head.
    t->head = {};
    auto sp1 = line.find(' ');
    if (sp1 != std::string::npos) {
      auto rest = line.substr(sp1 + 1);
      // Parsing stops at the first non-digit, so "200 OK" gives 200; with no number the status
      // stays 0.
      std::from_chars(rest.data(), rest.data() + rest.size(), t->head.status);
      auto sp2 = rest.find(' ');
      // HTTP/2 responses have no phrase, which leaves the reason empty until it is filled from
      // reason_phrase.
      if (sp2 != std::string::npos) t->head.reason = trim(rest.substr(sp2 + 1));
    }
  } else if (auto colon = line.find(':'); colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    // Header names are case-insensitive, so they are compared in lower case.
    for (auto& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (name == "content-length") {
      auto value = trim(line.substr(colon + 1));
      std::uint64_t v = 0;
      auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
      // The whole value must be a number: "12abc" or an overflowing value leaves content_length
      // unset rather than half parsed.
      if (!value.empty() && ec == std::errc() && p == value.data() + value.size()) t->head.content_length = v;
    }
  }
  return size * n;
}

// Curl stops the transfer when the returned count differs from the length it passed, so returning
// 0 for a non-empty chunk is the way to abort. Bodies of redirects being followed do not arrive
// here, hence the head announced is the final one.
size_t on_body(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t len = size * n;
  try {
    if (!t->head_sent) {
      // Set before the call, so the head is not announced again if on_head throws.
      t->head_sent = true;
      if (t->head.reason.empty()) t->head.reason = reason_phrase(t->head.status);
      (*t->on_head)(t->head);
    }
    if (len == 0) return 0;
    // A body of exactly max_body passes: with a limit of 100 and 90 received, 10 more are accepted
    // and 11 are refused. The refused chunk is not delivered, but earlier ones already were.
    if (t->received + len > t->max_body) {
      t->too_big = true;
      return 0;
    }
    t->received += len;
    (*t->on_chunk)(data, len);
  } catch (...) {
    // An exception must not unwind through curl's C frames, so it is kept here and rethrown by
    // http_get.
    t->error = std::current_exception();
    return 0;
  }
  return len;
}

}  // namespace

void http_get(const HttpRequest& req, const std::function<void(const HttpHead&)>& on_head,
              const std::function<void(const char*, size_t)>& on_chunk) {
  // A function-local static is initialised once even when several threads make the first call
  // together; a failure is remembered too.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) throw HttpError("the HTTP library could not start");
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw HttpError("the HTTP library could not start");
  CURL* c = curl.get();

  Transfer t{&on_head, &on_chunk, {}, false, 0, req.max_body, false, nullptr};
  curl_slist* headers = nullptr;
  for (const auto& h : req.headers) headers = curl_slist_append(headers, h.c_str());
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(headers, curl_slist_free_all);
  char error[CURL_ERROR_SIZE] = {};

  const char* protocols = req.allow_plain_http ? "http,https" : "https";
  curl_easy_setopt(c, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
  // Redirects obey the same list, so an https request cannot be led to http unless the caller
  // allowed it.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  // Keeps curl from using signals for timeouts, which would be unsuitable in a program with
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // The asterisk matches every host, so proxies, including those from environment variables, are
  // not used.
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  if (req.total_timeout_s > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT, req.total_timeout_s);
  if (req.stall_timeout_s > 0) {
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, req.stall_timeout_s);
  }
  if (!req.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, req.ca_file.c_str());

  const CURLcode rc = curl_easy_perform(c);
  // The recorded causes are checked before rc, because both also make curl report a general write
  // error that would hide them.
  if (t.error) std::rethrow_exception(t.error);
  if (t.too_big) throw HttpError("the download is larger than the allowed size");
  if (rc != CURLE_OK) throw HttpError(error[0] ? error : curl_easy_strerror(rc));
  if (!t.head_sent) {
    // An empty body: the head still counts.
    if (t.head.reason.empty()) t.head.reason = reason_phrase(t.head.status);
    // No curl frame is on the stack here, so an exception from on_head can propagate directly.
    on_head(t.head);
  }
}

}  // namespace updater
