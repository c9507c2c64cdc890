// The generated application context of Velto (built from context/*.json and the built web pages).
#pragma once

#include <string_view>

#include "shell/context.hpp"

namespace velto {

// The table of embedded web files, with its script digests and per-page inline digests.
shell::Assets embedded_assets();

// Pure construction of the application context around the embedded-file table.
shell::Context app_context(const shell::Assets& assets);

// Build-time settings.
extern const std::string_view kApiBase;
extern const std::string_view kWebBase;

}  // namespace velto
