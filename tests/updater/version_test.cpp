/*
 * Checks version parsing and ordering against the Semantic Versioning rules. Accepted text must
 * come back unchanged from text(), and rejected text must give an empty result. Ordering is tested
 * through the sign of compare, with identical as the stricter test.
 */
#include "updater/version.hpp"

#include <gtest/gtest.h>

using updater::compare;
using updater::parse_version;

TEST(Version, Parse) {
  struct Case {
    const char* text;
    bool ok;
    const char* normal;
  };
  for (auto c : std::initializer_list<Case>{
           {"0.1.67", true, "0.1.67"},
           {"1.0.0-alpha.1+build.5", true, "1.0.0-alpha.1+build.5"},
           {"0.1.067", false, ""},
           {"01.1.1", false, ""},
           {"1.0", false, ""},
           {"1.0.0-01", false, ""},
           {"1.0.0-", false, ""},
           {"1.0.0+", false, ""},
           {"1.0.0 ", false, ""},
           {"v1.0.0", false, ""},
           {"", false, ""},
       }) {
    auto v = parse_version(c.text);
    EXPECT_EQ(v.has_value(), c.ok) << c.text;
    // EXPECT_EQ does not stop the test, so this guard keeps an empty result from being
    // dereferenced.
    if (v) {
      EXPECT_EQ(v->text(), c.normal);
    }
  }
  EXPECT_EQ(updater::strip_v("vv0.1.67"), "0.1.67");
}

TEST(Version, Precedence) {
  // Must stay in strictly ascending order, since the loop compares neighbours in both directions.
  // Numeric parts compare as numbers, so beta.2 precedes beta.11.
  const char* ordered[] = {"1.0.0-alpha",      "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                           "1.0.0-beta.2",     "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
                           "1.0.1",            "1.1.0",         "2.0.0"};
  for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
    EXPECT_LT(compare(*parse_version(ordered[i]), *parse_version(ordered[i + 1])), 0) << ordered[i];
    EXPECT_GT(compare(*parse_version(ordered[i + 1]), *parse_version(ordered[i])), 0) << ordered[i];
  }
  // Build metadata does not affect precedence, yet identical still tells the two apart.
  EXPECT_EQ(compare(*parse_version("1.0.0+a"), *parse_version("1.0.0+b")), 0);
  EXPECT_FALSE(updater::identical(*parse_version("1.0.0+a"), *parse_version("1.0.0+b")));
}
