/*
 * Turns the JSON arguments of one command call into typed values, or throws a CommandError that
 * names the key and the command. A read goes through lookup, which finds the raw value, then
 * through the convert specialization for the wanted type, which checks the JSON type before
 * extracting. Mismatches are reported through fail, so their texts share one form. The reader
 * keeps views and a reference, so the command name and the JSON must outlive it.
 */
#include "app/args.hpp"

#include <limits>

namespace velto {

using shell::Json;

std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::string:
      // Broken UTF-8 is replaced because dump would otherwise throw its own error and the caller
      // would lose the text about the key.
      return "string " + v.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case Json::value_t::array:
      return "sequence";
    default:
      return "map";
  }
}

const Json* ArgReader::lookup(std::string_view key) const {
  // A bytes payload has no keys, so even an optional read fails here, while a command that reads
  // no keys is unaffected.
  if (bytes_)
    fail(key, "command " + std::string(command_) + " expected a value for key " + std::string(key) +
                  " but the IPC call used a bytes payload");
  // With non-object args each key counts as absent: optional gives nullopt and required reports a
  // missing key.
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

void ArgReader::fail(std::string_view key, const std::string& reason) const {
  throw shell::CommandError("invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: " + reason);
}

template <>
bool ArgReader::convert<bool>(std::string_view key, const Json& v) const {
  if (!v.is_boolean()) fail(key, "invalid type: " + describe(v) + ", expected a boolean");
  return v.get<bool>();
}

template <>
std::string ArgReader::convert<std::string>(std::string_view key, const Json& v) const {
  if (!v.is_string()) fail(key, "invalid type: " + describe(v) + ", expected a string");
  return v.get<std::string>();
}

template <>
double ArgReader::convert<double>(std::string_view key, const Json& v) const {
  // Integers pass as well, so 3 reads as 3.0.
  if (!v.is_number()) fail(key, "invalid type: " + describe(v) + ", expected f64");
  return v.get<double>();
}

namespace {
// With U as uint32_t, 4294967295 is returned, 4294967296 and -1 are an invalid value, and 1.5 is
// an invalid type.
template <class U>
U unsigned_of(const ArgReader& r, std::string_view key, const Json& v, const char* name) {
  // A non-negative integer can be stored as signed or unsigned. The sign is tested before the
  // uint64 read, where -1 would wrap to a huge number.
  if (v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)) {
    auto n = v.get<std::uint64_t>();
    if (n > std::numeric_limits<U>::max())
      r.fail(key, "invalid value: integer `" + v.dump() + "`, expected " + name);
    return U(n);
  }
  if (v.is_number_integer()) r.fail(key, "invalid value: integer `" + v.dump() + "`, expected " + name);
  r.fail(key, "invalid type: " + describe(v) + ", expected " + name);
}
}  // namespace

template <>
std::uint32_t ArgReader::convert<std::uint32_t>(std::string_view key, const Json& v) const {
  return unsigned_of<std::uint32_t>(*this, key, v, "u32");
}

template <>
std::uint64_t ArgReader::convert<std::uint64_t>(std::string_view key, const Json& v) const {
  return unsigned_of<std::uint64_t>(*this, key, v, "u64");
}

template <>
SelectorRequest ArgReader::convert<SelectorRequest>(std::string_view key, const Json& v) const {
  if (!v.is_object()) fail(key, "invalid type: " + describe(v) + ", expected struct SelectorRequest");
  SelectorRequest r;
  // sessionId is checked first, so when both fields are missing the error names that one. Unknown
  // fields are ignored.
  for (auto [field, out] : {std::pair{"sessionId", &r.session_id}, std::pair{"requestId", &r.request_id}}) {
    auto it = v.find(field);
    if (it == v.end()) fail(key, std::string("missing field `") + field + "`");
    if (!it->is_string()) fail(key, "invalid type: " + describe(*it) + ", expected a string");
    *out = it->get<std::string>();
  }
  return r;
}

shell::ChannelPtr ArgReader::channel(std::string_view key) const {
  const Json* v = lookup(key);
  if (!v) fail(key, "command " + std::string(command_) + " missing required key " + std::string(key));
  // Without a channel reader no value can become a channel, so a present key is reported as a type
  // mismatch.
  if (!channels_) fail(key, "invalid type: " + describe(*v) + ", expected a channel");
  try {
    return channels_(*v);
  } catch (const std::exception& e) {
    fail(key, e.what());
  }
}

}  // namespace velto
