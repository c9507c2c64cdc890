/*
 * Checks signature verification against signatures made by the real minisign tool, then the
 * reading of the version from a trusted comment. The fixture makes two key pairs and one file, so
 * each failure case can change a single input: key, data, comment or encoding.
 */
#include "updater/minisign.hpp"

#include <gtest/gtest.h>

#include "fixtures.hpp"

using namespace testfx;

class Minisign : public ::testing::Test {
 protected:
  TempDir dir;
  std::string pub, other_pub;
  fs::path file;
  std::string data = "archive bytes\n";
  void SetUp() override {
    pub = make_key(dir.path, "k");
    other_pub = make_key(dir.path, "o");
    file = dir.path / "a.tgz";
    write(file, data);
  }
  // Returns the trusted comment on success, or "ERR " and the reason.
  std::string verify(const std::string& key, const std::string& sig, const std::string& bytes) {
    try {
      return updater::minisign_verify(key, sig, std::vector<unsigned char>(bytes.begin(), bytes.end()));
    } catch (const updater::VerifyError& e) {
      return std::string("ERR ") + e.what();
    }
  }
};

TEST_F(Minisign, PrehashedAndLegacySignaturesPass) {
  EXPECT_EQ(verify(pub, sign(dir.path, "k", file, "timestamp:1\tversion:0.1.67"), data), "timestamp:1\tversion:0.1.67");
  EXPECT_EQ(verify(pub, sign(dir.path, "k", file, "legacy", true), data), "legacy");
}

TEST_F(Minisign, Failures) {
  const auto sig = sign(dir.path, "k", file, "version:0.1.67");
  EXPECT_EQ(verify(other_pub, sig, data), "ERR the signature was made with another key");
  auto flipped = data;
  // Flips one bit, turning the leading "a" into a backquote.
  flipped[0] ^= 1;
  EXPECT_EQ(verify(pub, sig, flipped), "ERR the signature does not match the archive");
  // An edited trusted comment fails the global signature.
  auto file_text = *updater::base64_decode(sig);
  auto at = file_text.find("version:0.1.67");
  // Both texts are 14 characters long, so only the last digit changes.
  file_text.replace(at, 14, "version:0.1.68");
  EXPECT_EQ(verify(pub, b64(file_text), data), "ERR the trusted comment of the signature was changed");
  EXPECT_EQ(verify(pub, "%%%", data), "ERR the signature is not valid Base64");
  // Valid Base64, but it decodes to just three bytes.
  EXPECT_EQ(verify("AAAA", sig, data), "ERR the public key is not a minisign public key");
}

TEST(SignedVersion, Fields) {
  EXPECT_EQ(updater::signed_version("timestamp:1\tfile:v2\tversion:0.1.67"), "0.1.67");
  // The first version field wins, and its v is kept.
  EXPECT_EQ(updater::signed_version("version:v0.1.67\tversion:9"), "v0.1.67");
  EXPECT_EQ(updater::signed_version("timestamp:1\tfile:x"), std::nullopt);
  // Fields are split at tabs, and the name must start the field.
  EXPECT_EQ(updater::signed_version("my version:1"), std::nullopt);
}
