// The three update commands: check, download with progress and verification, install and restart.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/channel.hpp"
#include "shell/command.hpp"
#include "shell/managed.hpp"
#include "updater/release.hpp"

namespace updater {

struct PendingUpdate {
  std::optional<FoundUpdate> found_update;
  std::optional<std::vector<unsigned char>> downloaded_bytes;  // complete and verified
  bool update_downloading = false;
};

struct Settings {
  std::string current_version;  // the running version
  std::string pubkey;           // standard Base64 of a minisign public-key file
  bool signed_version_required = true;
  std::string ca_file;  // extra trust for tests; empty = the system's store
};

// The endpoint for an API base address; throws shell::CommandError with the address texts.
std::string update_endpoint(const std::string& api_url, const std::string& current_version);

// `UpdateInfo` of an update: {version, currentVersion, notes, date}.
shell::Json update_info(const FoundUpdate& u);

shell::Json check_update(shell::Managed<PendingUpdate>& state, const Settings& settings, const std::string& api_url);

// Resolves (returns) once the archive is downloaded and verified; sends DownloadEvent messages.
void download_update(shell::Managed<PendingUpdate>& state, const Settings& settings, const shell::ChannelPtr& on_event);

// What the install needs from the rest of the program.
struct InstallHooks {
  // Refuses (returns the text) while a capture session exists; otherwise marks the capture state as installing.
  std::function<std::optional<std::string>()> begin_install;
  std::function<void()> end_install;
  // Replaces the installed bundle with the archive and returns the program to start in this process's
  // place; throws std::exception with the reason.
  std::function<std::filesystem::path(const std::vector<unsigned char>& archive)> install;
  // Starts `program` in place of this process; returns (or throws with the reason) only when it could not.
  std::function<void(const std::filesystem::path& program)> restart;
};

void install_update(shell::Managed<PendingUpdate>& state, const InstallHooks& hooks);

inline constexpr const char* kStillListening =
    "Velto is still listening. End the session (or stop the audio test), then restart to update.";

}  // namespace updater
