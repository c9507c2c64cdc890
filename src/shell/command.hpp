// What an app command is to the shell: JSON arguments in, JSON or one error text out.
#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace shell {

// Ordered: the web side and the tests read keys in the order the program writes them.
using Json = nlohmann::ordered_json;

// Thrown by a command to answer with one error text; the page's promise rejects with exactly `what()`.
struct CommandError : std::runtime_error {
  explicit CommandError(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace shell
