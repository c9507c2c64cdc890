/*
 * Checks a minisign signature over a block of data with libsodium and reads the version out of the
 * signed comment. Both the public key and the signature arrive as Base64 of a whole minisign text
 * file, whose inner lines are Base64 again, so decoding happens twice. minisign_verify checks the
 * data first and the trusted comment second, and returns the comment only when both hold.
 * signed_version does no checking itself, so it should be given that returned comment.
 */
#include "updater/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace updater {

std::optional<std::string> base64_decode(std::string_view text) {
  if (sodium_init() < 0) return std::nullopt;
  // Four characters give at most three bytes, and the extra 3 cover a remainder: 56 characters get
  // a buffer of 45 for 42 bytes at most.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at the first invalid character without reporting an
  // error, so the comparison with the text's end is what rejects trailing characters, a newline
  // included.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

namespace {

// Returns views into `text`, which must outlive them. "a\r\nb\n" gives "a" and "b": the carriage
// return is dropped and a final newline adds no empty line.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto nl = text.find('\n');
    auto line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == text.npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

constexpr size_t kKeyIdLen = 8;

}  // namespace

std::string minisign_verify(std::string_view public_key_b64, std::string_view signature_b64,
                            std::span<const unsigned char> data) {
  if (sodium_init() < 0) throw VerifyError("the signature could not be checked: no crypto library");

  auto key_file = base64_decode(public_key_b64);
  if (!key_file) throw VerifyError("the public key is not valid Base64");
  auto key_lines = lines(*key_file);
  if (key_lines.size() < 2) throw VerifyError("the public key is not a minisign public key");
  auto key = base64_decode(key_lines[1]);
  // The decoded key is a 2-byte algorithm tag, an 8-byte key id and the 32-byte Ed25519 key, 42
  // bytes together.
  if (!key || key->size() != 2 + kKeyIdLen + crypto_sign_PUBLICKEYBYTES || key->compare(0, 2, "Ed") != 0)
    throw VerifyError("the public key is not a minisign public key");

  auto sig_file = base64_decode(signature_b64);
  if (!sig_file) throw VerifyError("the signature is not valid Base64");
  auto sig_lines = lines(*sig_file);
  constexpr std::string_view kTrusted = "trusted comment: ";
  // The four lines are a comment that is not checked, the signature, the trusted comment and the
  // global signature.
  if (sig_lines.size() < 4 || !sig_lines[2].starts_with(kTrusted))
    throw VerifyError("the signature is not a minisign signature");
  auto sig = base64_decode(sig_lines[1]);
  auto global = base64_decode(sig_lines[3]);
  if (!sig || sig->size() != 2 + kKeyIdLen + crypto_sign_BYTES || !global || global->size() != crypto_sign_BYTES)
    throw VerifyError("the signature is not a minisign signature");
  // "ED" means the signature was made over a BLAKE2b hash of the data, "Ed" over the data itself;
  // the case of the second letter decides.
  const bool prehashed = sig->compare(0, 2, "ED") == 0;
  if (!prehashed && sig->compare(0, 2, "Ed") != 0) throw VerifyError("the signature uses an unknown algorithm");
  // The ids only tell which key was used and give a clearer message; the proof is the signature
  // check below.
  if (std::memcmp(sig->data() + 2, key->data() + 2, kKeyIdLen) != 0)
    throw VerifyError("the signature was made with another key");

  const auto* pk = reinterpret_cast<const unsigned char*>(key->data() + 2 + kKeyIdLen);
  const auto* sig_bytes = reinterpret_cast<const unsigned char*>(sig->data() + 2 + kKeyIdLen);
  int bad;
  if (prehashed) {
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, data.data(), data.size(), nullptr, 0);
    bad = crypto_sign_verify_detached(sig_bytes, hash, sizeof hash, pk);
  } else {
    bad = crypto_sign_verify_detached(sig_bytes, data.data(), data.size(), pk);
  }
  if (bad) throw VerifyError("the signature does not match the archive");

  // The global signature covers the signature bytes and the trusted comment.
  const auto comment = sig_lines[2].substr(kTrusted.size());
  std::string signed_part(reinterpret_cast<const char*>(sig_bytes), crypto_sign_BYTES);
  signed_part += comment;
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_part.data()), signed_part.size(), pk))
    throw VerifyError("the trusted comment of the signature was changed");
  // Copied, because the view points into sig_file, which ends with this function.
  return std::string(comment);
}

// Walks through tab-separated fields and takes the first that starts with "version:", whose length
// is the 8 skipped. "file:x\tversion:1.2" gives "1.2"; a bare "version:" gives an empty string,
// not nullopt.
std::optional<std::string> signed_version(std::string_view comment) {
  while (true) {
    auto tab = comment.find('\t');
    auto field = comment.substr(0, tab);
    if (field.starts_with("version:")) return std::string(field.substr(8));
    if (tab == comment.npos) return std::nullopt;
    comment.remove_prefix(tab + 1);
  }
}

}  // namespace updater
