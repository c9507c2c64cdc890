// Where a download from a page is saved when nobody is asked: a safe file name from the page's
// suggestion, and the first name in a folder that is not taken yet.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace shell {

// The suggestion's last path component without control characters, at most 255 bytes (whole UTF-8
// characters), never "." or ".."; "download" when nothing is left.
std::string safe_download_name(std::string_view suggested);

// "name.ext" in `dir`, else "name (1).ext", "name (2).ext", … : the first that `exists` says is free.
std::filesystem::path free_download_path(const std::filesystem::path& dir, const std::string& name,
                                         const std::function<bool(const std::filesystem::path&)>& exists);

}  // namespace shell
