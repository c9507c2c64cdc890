// The release description the update endpoint answers with, and the update it offers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "updater/version.hpp"

namespace updater {

// Platform entries looked up in "platforms", in order.
inline constexpr std::string_view kPlatformKeys[] = {"linux-x86_64-tar", "linux-x86_64"};

struct FoundUpdate {
  std::string version;          // semantic-version form, leading "v"s gone
  std::string current_version;  // the running version
  std::optional<std::string> notes;
  std::optional<std::string> date;  // the UpdateInfo form of pub_date
  std::string url;
  std::string signature;  // standard Base64 of a minisign signature file
};

struct ParseError {
  std::string text;
};

// Parses the endpoint's JSON body. Throws ParseError with the failure text.
FoundUpdate parse_release(std::string_view body, std::string_view current_version);

// An RFC 3339 date-time written as "2025-03-04 0:00:00.0 +00:00:00"; nullopt when it is not one.
std::optional<std::string> format_pub_date(std::string_view rfc3339, std::string* reason = nullptr);

}  // namespace updater
