// Installing a verified archive over the running program's bundle, and restarting in place.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace updater {

struct InstallError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An installed bundle carries this file beside the executable (written by `cmake --install`).
inline constexpr const char* kBundleMarker = ".velto-bundle";

// The bundle directory of the running program; throws InstallError for a development build.
std::filesystem::path running_bundle();

// Unpacks a gzip-compressed tar archive into `dest` (which must exist and be empty). Refuses absolute names,
// "..", links that leave `dest`, hard links to outside files and device nodes. Throws InstallError.
void unpack_archive(const std::vector<unsigned char>& archive, const std::filesystem::path& dest);

struct InstallSeams {
  // Exchanges two directories atomically; replaceable so tests can make it fail.
  std::function<void(const std::filesystem::path&, const std::filesystem::path&)> exchange;
};

// Unpacks beside `bundle`, checks the one top-level directory holds `executable` and the marker, swaps it
// in, then removes the old tree. Nothing is left behind on failure; the old bundle stays in place.
void install_bundle(const std::vector<unsigned char>& archive, const std::filesystem::path& bundle,
                    const std::string& executable, const InstallSeams& seams = {});

// Replaces the process with `exe` and the same arguments: signal mask emptied, descriptors above 2 closed.
// Returns only on failure.
void restart_in_place(const std::filesystem::path& exe, char** argv);

}  // namespace updater
