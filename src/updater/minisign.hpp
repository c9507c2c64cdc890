// Verifying minisign signatures (prehashed "ED" and legacy "Ed") with libsodium.
#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace updater {

struct VerifyError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// `public_key_b64` and `signature_b64` are standard Base64 of a minisign public-key file and of a
// signature file. Checks the key id, the signature over `data`, then the global signature over the
// trusted comment. Returns the trusted comment; throws VerifyError.
std::string minisign_verify(std::string_view public_key_b64, std::string_view signature_b64,
                            std::span<const unsigned char> data);

// The first TAB-separated field of a trusted comment that begins "version:", without that prefix.
std::optional<std::string> signed_version(std::string_view trusted_comment);

// Standard padded Base64 decoding; nullopt on anything else.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace updater
