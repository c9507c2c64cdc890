/*
 * Builds the JSON entries of both pickers through one helper, so they share the same keys.
 */
#include "audio/devices.hpp"

namespace audio {

namespace {

shell::Json device_entry(const std::string& id, const std::string& name, bool is_default) {
  shell::Json e = shell::Json::object();
  e["id"] = id;
  e["name"] = name;
  e["isDefault"] = is_default;
  e["isCommunications"] = false;
  return e;
}

}  // namespace

shell::Json audio_devices_json(const std::vector<InputDevice>& devices, const std::optional<std::string>& default_name) {
  shell::Json out = shell::Json::array();
  for (const auto& d : devices) {
    if (d.is_monitor) continue;
    // Without a default name, or when the default is a monitor, no entry is flagged as default.
    out.push_back(device_entry(d.name, d.description, default_name && *default_name == d.name));
  }
  return out;
}

shell::Json output_devices_json() {
  shell::Json out = shell::Json::array();
  out.push_back(device_entry("default", "All system audio", true));
  return out;
}

}  // namespace audio
