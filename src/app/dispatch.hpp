// The app-command dispatcher: selects one of the 27 commands by its exact name, reads its arguments and
// answers, at once on the calling (main) thread for sync commands, or from a detached runtime task.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/args.hpp"
#include "shell/invoke.hpp"

namespace velto {

enum class CommandKind { Sync, Async };
enum class RunsOn { MainThread, Worker, BlockingPool };

struct CommandInfo {
  std::string_view name;
  CommandKind kind;
  RunsOn runs_on;
};

// The row of a name, or null when the name is not one of the 27 (length first, then exact bytes).
const CommandInfo* find_command(std::string_view name);

// The shell's invoke handler: false when the name is not one of the 27 (the call is left unanswered).
bool dispatch_app_command(shell::Invocation& inv);

// What one command call gets: the read arguments come separately, typed.
struct Call {
  shell::App* app = nullptr;
  std::string window_label;
  std::string_view command;
};

// Arguments of the commands that take any, as read.
struct StartCaptureArgs {
  std::uint64_t capture_id = 0;
  std::optional<std::string> mic_device_id;
  bool system_audio = false;
  std::optional<std::uint32_t> system_process_id;
  std::optional<std::string> system_process_exe;
  std::optional<std::string> system_device;
  shell::ChannelPtr on_event;
};
struct SetWindowPrivacyArgs {
  bool shield = false;
  bool hide_from_taskbar = false;
};

}  // namespace velto
