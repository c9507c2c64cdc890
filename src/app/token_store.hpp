// The backend's access token in the user's keyring (Secret Service, through libsecret).
// One item: service = the application identifier, account "access_token", secret = the token as UTF-8.
// Every function returns its value or throws shell::CommandError with the keyring's own text. There is
// no fallback: without a Secret Service nothing is stored, and the user signs in again next launch.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app {

struct TokenEntry {
  std::string service;
  std::string account;
};

// The keyring entry of the access token for this application identifier.
TokenEntry token_entry(std::string_view service);

// Creates the item, or replaces its secret.
void save_token(const TokenEntry& entry, const std::string& token);

// The stored token, or nothing when there is no item.
std::optional<std::string> load_token(const TokenEntry& entry);

// Removes the item; a missing item counts as success.
void clear_token(const TokenEntry& entry);

}  // namespace app
