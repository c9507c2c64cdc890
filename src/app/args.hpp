// Reading an app command's arguments: exact, case-sensitive keys; optional values may be absent or
// null; a required one must be present (null counts as present and then fails its type).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/channel.hpp"
#include "shell/command.hpp"

namespace velto {

// {sessionId, requestId}.
struct SelectorRequest {
  std::string session_id;
  std::string request_id;
  bool operator==(const SelectorRequest&) const = default;
};

// {x, y, width, height}.
struct CaptureRegion {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const CaptureRegion&) const = default;
};

// The JSON reader's description of a value that does not fit ("invalid type: null, expected a boolean").
std::string describe(const shell::Json& v);

class ArgReader {
 public:
  using ChannelReader = std::function<shell::ChannelPtr(const shell::Json&)>;
  ArgReader(std::string_view command, const shell::Json& args, bool bytes_payload, ChannelReader channels = {})
      : command_(command), args_(args), bytes_(bytes_payload), channels_(std::move(channels)) {}

  template <class T>
  T required(std::string_view key) const {
    const shell::Json* v = lookup(key);
    if (!v) fail(key, "command " + std::string(command_) + " missing required key " + std::string(key));
    return convert<T>(key, *v);
  }

  template <class T>
  std::optional<T> optional(std::string_view key) const {
    const shell::Json* v = lookup(key);
    if (!v || v->is_null()) return std::nullopt;
    return convert<T>(key, *v);
  }

  shell::ChannelPtr channel(std::string_view key) const;

  // Throws the "invalid args" CommandError for the key.
  [[noreturn]] void fail(std::string_view key, const std::string& reason) const;

 private:
  const shell::Json* lookup(std::string_view key) const;
  template <class T>
  T convert(std::string_view key, const shell::Json& v) const;

  std::string_view command_;
  const shell::Json& args_;
  bool bytes_;
  ChannelReader channels_;
};

template <>
bool ArgReader::convert<bool>(std::string_view, const shell::Json&) const;
template <>
std::string ArgReader::convert<std::string>(std::string_view, const shell::Json&) const;
template <>
double ArgReader::convert<double>(std::string_view, const shell::Json&) const;
template <>
std::uint32_t ArgReader::convert<std::uint32_t>(std::string_view, const shell::Json&) const;
template <>
std::uint64_t ArgReader::convert<std::uint64_t>(std::string_view, const shell::Json&) const;
template <>
SelectorRequest ArgReader::convert<SelectorRequest>(std::string_view, const shell::Json&) const;

}  // namespace velto
