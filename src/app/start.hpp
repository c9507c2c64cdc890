#pragma once

#include <string>
#include <vector>

#include "shell/app.hpp"

namespace velto {

// The program's managed state (every command's and handler's state), registered on `builder`.
void manage_state(shell::Builder& builder);

// The program's plugins, managed state and handlers, in start-up order.
void configure(shell::Builder& builder, std::vector<std::string> args);

// Starts the program and runs its event loop; returns the process exit code.
int run(int argc, char** argv);

}  // namespace velto
