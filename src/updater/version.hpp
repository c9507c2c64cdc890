// Semantic versions (2.0 rules) as the updater compares them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace updater {

struct Version {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated identifiers
  std::string build;             // ignored for ordering

  std::string text() const;
};

// Strict parse: no leading zeros in numbers, identifiers of [0-9A-Za-z-]. No leading "v".
std::optional<Version> parse_version(std::string_view text);
// Removes every leading "v".
std::string_view strip_v(std::string_view text);

// Precedence: -1, 0, 1 (build metadata ignored).
int compare(const Version& a, const Version& b);
// Equal in every part, build metadata included.
bool identical(const Version& a, const Version& b);

}  // namespace updater
