/*
 * Checks how microphone failures are worded, which input device a request leads to and what JSON
 * the device pickers get. The device lists are written out in the tests instead of being read from
 * a sound server. The tests share no state, so their order does not matter.
 */
#include "audio/microphone.hpp"

#include <gtest/gtest.h>

#include "audio/devices.hpp"

namespace audio {
namespace {

TEST(MicrophoneTexts, PermissionAndFailureWording) {
  const std::string denied = *microphone_permission_text(MicPermission::denied);
  // The prefix only: the hints about where a macOS app runs from are never added here.
  for (const std::string& e : {denied, std::string("no default microphone"), std::string("device \"USB\" not found")})
    EXPECT_EQ(microphone_failure_text(e), "Microphone unavailable: " + e);
  // These two states give an empty optional, so a caller has to test the result before
  // dereferencing it.
  EXPECT_FALSE(microphone_permission_text(MicPermission::not_determined));
  EXPECT_FALSE(microphone_permission_text(MicPermission::authorized));
  EXPECT_EQ(*microphone_permission_text(MicPermission::restricted),
            "This Mac blocks microphone access for Velto, which a profile or Screen Time restriction controls "
            "rather than Velto.");
  EXPECT_TRUE(denied.starts_with("Microphone access is off for Velto."));
}

TEST(MicrophoneDevices, Choice) {
  // Two entries share the id usb and one has an empty id: the first match wins (index 1, not 2),
  // and an empty wanted id selects index 3.
  const std::vector<InputDevice> devices = {
      {"spk.monitor", "Monitor of Speakers", true},
      {"usb", "USB Mic", false},
      {"usb", "USB Mic (second)", false},
      {"", "Nameless", false},
  };
  // A wanted id that is not found is an error even when a usable default exists, as with nope. A
  // monitor is refused both as the wanted device and as the default.
  const struct {
    std::optional<std::string> wanted;
    std::optional<std::string> default_name;
    std::optional<std::size_t> index;
    std::string error;
  } cases[] = {
      {"usb", std::nullopt, 1, ""},
      {"nope", "usb", std::nullopt, "device \"nope\" not found"},
      {"", "usb", 3, ""},
      {std::nullopt, "usb", 1, ""},
      {std::nullopt, "spk.monitor", std::nullopt, "no default microphone"},
      {std::nullopt, std::nullopt, std::nullopt, "no default microphone"},
      {"spk.monitor", std::nullopt, std::nullopt, "device \"spk.monitor\" not found"},
  };
  for (const auto& c : cases) {
    const auto got = choose_input_device(devices, c.wanted, c.default_name);
    EXPECT_EQ(got.index, c.index) << c.wanted.value_or("(none)");
    EXPECT_EQ(got.error, c.error) << c.wanted.value_or("(none)");
  }
  // An empty string still counts as a requested id, so the error quotes it instead of reporting a
  // missing default.
  EXPECT_EQ(choose_input_device({}, "", std::nullopt).error, "device \"\" not found");
}

TEST(MicrophoneDevices, PickerEntries) {
  const std::vector<InputDevice> devices = {
      {"spk.monitor", "Monitor of Speakers", true}, {"mic", "FakeMic", false}, {"usb", "USB", false}};
  // The monitor is left out and the other devices keep their order.
  EXPECT_EQ(audio_devices_json(devices, "mic").dump(),
            R"([{"id":"mic","name":"FakeMic","isDefault":true,"isCommunications":false},)"
            R"({"id":"usb","name":"USB","isDefault":false,"isCommunications":false}])");
  EXPECT_EQ(audio_devices_json(devices, std::nullopt).at(0).at("isDefault"), false);
  EXPECT_EQ(audio_devices_json({}, "mic").dump(), "[]");
  EXPECT_EQ(output_devices_json().dump(),
            R"([{"id":"default","name":"All system audio","isDefault":true,"isCommunications":false}])");
}

}  // namespace
}  // namespace audio
