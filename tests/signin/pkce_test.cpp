/*
 * Checks the helpers of a sign-in attempt by their return values and exceptions alone, with no
 * socket or browser involved. The tests share no state, so they can run in any order. Where a
 * result is random, its length, alphabet and uniqueness are checked instead of its value;
 * elsewhere the expected text is spelled out in full.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "signin/attempt.hpp"

namespace {

TEST(Pkce, ChallengeIsTheRfc7636Example) {
  // RFC 7636, appendix B.
  EXPECT_EQ(signin::pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Pkce, RandomTokensAreUnpaddedBase64url) {
  // Both kinds of token go into one set, so 50 rounds of 2 must leave 100 entries; a single repeat
  // would leave fewer.
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    // Base64url without padding turns 3 bytes into 4 characters: 24 bytes give exactly 32, and 32
    // bytes give 40 for ten full groups plus 3 for the last two bytes. By the same count, 700
    // bytes give 932 + 2.
    const std::string verifier = signin::random_token(32), state = signin::random_token(24);
    EXPECT_EQ(verifier.size(), 43u);
    EXPECT_EQ(state.size(), 32u);
    for (const auto& t : {verifier, state}) {
      EXPECT_EQ(t.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                std::string::npos);
      seen.insert(t);
    }
  }
  EXPECT_EQ(seen.size(), 100u);
  EXPECT_EQ(signin::random_token(700).size(), 934u);  // more than one chunk of the random source
}

TEST(StartUrl, Table) {
  const std::string q = "desktop_port=5123&desktop_challenge=CH-_&desktop_state=ST_-";
  struct Case {
    std::string base, url;
  } cases[] = {
      {"https://api.example.com", "https://api.example.com/v1/auth/google/start?" + q},
      {"https://api.example.com/", "https://api.example.com/v1/auth/google/start?" + q},
      {" \t http://localhost:8000 \n", "http://localhost:8000/v1/auth/google/start?" + q},
      {"https://example.com/api/", "https://example.com/api/v1/auth/google/start?" + q},
      {"https://example.com/api//", "https://example.com/api/v1/auth/google/start?" + q},
      {"https://example.com/api?a=1#frag", "https://example.com/api/v1/auth/google/start?a=1&" + q + "#frag"},
      {"http://10.0.0.2:9/", "http://10.0.0.2:9/v1/auth/google/start?" + q},
  };
  for (const auto& c : cases) EXPECT_EQ(signin::sign_in_start_url(c.base, 5123, "CH-_", "ST_-"), c.url) << c.base;
}

TEST(StartUrl, RejectsWhatIsNotAnHttpUrl) {
  for (const char* base : {"ftp://x", "not a url", "", "   ", "file:///etc/passwd", "/v1", "localhost:8000"}) {
    try {
      signin::sign_in_start_url(base, 1, "c", "s");
      ADD_FAILURE() << base;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "the server address isn't valid") << base;
    }
  }
}

TEST(Attempts, HistoryKeepsTheNewestSixteen) {
  std::deque<std::string> history;
  // The numbers 0 to 19 go in, so the four oldest, 0 to 3, must have left at the front.
  for (int i = 0; i < 20; ++i) signin::remember_attempt(history, std::to_string(i));
  EXPECT_EQ(history.size(), 16u);
  EXPECT_EQ(history.front(), "4");
  EXPECT_EQ(history.back(), "19");
}

}  // namespace
