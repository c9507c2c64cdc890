#include "app/token_store.hpp"

#include <libsecret/secret.h>

#include <memory>

#include "shell/command.hpp"

namespace app {
namespace {

// Items are matched by their attributes only, so an item written by another Secret Service client
// (secret-tool, a keyring manager) for the same service and account is the same item.
const SecretSchema* token_schema() {
  static const SecretSchema schema = {
      "org.freedesktop.Secret.Generic",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
  };
  return &schema;
}

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct ValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

[[noreturn]] void fail(GError* raw) {
  ErrorPtr error(raw);
  throw shell::CommandError(error && error->message && *error->message ? error->message
                                                                       : "The keyring failed without saying why.");
}

}  // namespace

TokenEntry token_entry(std::string_view service) {
  if (service.empty()) throw shell::CommandError("The keyring entry has no service name.");
  return TokenEntry{std::string(service), "access_token"};
}

void save_token(const TokenEntry& entry, const std::string& token) {
  GError* error = nullptr;
  const std::string label = entry.service + " " + entry.account;
  const gboolean ok =
      secret_password_store_sync(token_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), token.c_str(), nullptr,
                                 &error, "service", entry.service.c_str(), "account", entry.account.c_str(), nullptr);
  if (!ok || error) fail(error);
}

std::optional<std::string> load_token(const TokenEntry& entry) {
  GError* error = nullptr;
  ValuePtr value(secret_password_lookup_binary_sync(token_schema(), nullptr, &error, "service",
                                                    entry.service.c_str(), "account", entry.account.c_str(),
                                                    nullptr));
  if (error) fail(error);
  if (!value) return std::nullopt;  // no item: not an error
  gsize length = 0;
  const gchar* data = secret_value_get(value.get(), &length);
  // g_utf8_validate with a length also refuses embedded NUL bytes.
  if (length > 0 && !g_utf8_validate(data, static_cast<gssize>(length), nullptr)) {
    throw shell::CommandError("The stored token is not valid UTF-8 text.");
  }
  return std::string(data, length);
}

void clear_token(const TokenEntry& entry) {
  GError* error = nullptr;
  // FALSE without an error means there was nothing to delete.
  secret_password_clear_sync(token_schema(), nullptr, &error, "service", entry.service.c_str(), "account",
                             entry.account.c_str(), nullptr);
  if (error) fail(error);
}

}  // namespace app
