// libFuzzer target over the sign-in receiver's request parsing: any bytes a local client may send.
// Built and run by bench/signin-fuzz.sh, not by the test suite.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "signin/callback_request.hpp"

namespace {

// The state the seeds and the dictionary carry, so the fuzzer reaches the code and error paths.
constexpr std::string_view kState = "Zq3-_k9vW2xYb7TnLp0sRfGhJuE4cA1d";

bool is_valid_utf8(const std::string& s) { return signin::utf8_lossy(s) == s; }

bool is_provider_code(const std::string& v) {
  if (v.empty() || v.size() > signin::kMaxProviderCodeBytes) return false;
  for (char c : v) {
    if (!((c >= 'a' && c <= 'z') || c == '_')) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const signin::CallbackOutcome outcome = signin::classify_callback_request(input, kState);
  switch (outcome.kind) {
    case signin::CallbackOutcome::Kind::Code:
      if (outcome.value.empty() || outcome.value.size() > signin::kMaxCodeBytes) __builtin_trap();
      if (!is_valid_utf8(outcome.value)) __builtin_trap();  // it goes into a JSON answer
      break;
    case signin::CallbackOutcome::Kind::Error:
      if (outcome.value != "google" && !is_provider_code(outcome.value)) __builtin_trap();
      break;
    case signin::CallbackOutcome::Kind::NotCallback:
      if (!outcome.value.empty()) __builtin_trap();
      break;
  }
  const signin::CallbackPage& page = signin::page_for(outcome);
  if (signin::response_head(page.status, 0).find("\r\n\r\n") == std::string::npos) __builtin_trap();

  if (!is_valid_utf8(signin::utf8_lossy(input))) __builtin_trap();
  const std::string decoded = signin::percent_decode(input);
  if (!is_valid_utf8(decoded) || decoded.size() > input.size() * 3) __builtin_trap();
  for (const char* key : {"state", "code", "error", ""}) {
    if (const auto v = signin::query_param(input, key); v && !is_valid_utf8(*v)) __builtin_trap();
  }
  (void)signin::request_head_done(input);
  return 0;
}
