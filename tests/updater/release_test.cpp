/*
 * Checks how an update response becomes the values the updater reports, and how a server address
 * becomes the endpoint to ask. The response tests pass raw JSON and the running version, 0.1.66,
 * to parse_release, then look at the fields it fills and the JSON that update_info builds from
 * them. Failures are matched by message text: parse_release throws ParseError, which carries it in
 * text, while update_endpoint throws shell::CommandError, read through what().
 */
#include "updater/release.hpp"

#include <gtest/gtest.h>

#include "updater/updater.hpp"

using updater::format_pub_date;
using updater::parse_release;

TEST(Release, DateText) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The offset is carried over, not converted to UTC. The hour loses its leading zero but minutes
  // and seconds keep theirs, and the fraction drops trailing zeros down to one digit: .120 gives
  // .12, .000 gives .0.
  for (auto c : std::initializer_list<Case>{
           {"2025-03-04T00:00:00Z", "2025-03-04 0:00:00.0 +00:00:00"},
           {"2025-03-04T13:05:09.120Z", "2025-03-04 13:05:09.12 +00:00:00"},
           {"2025-03-04T13:05:09.000-08:00", "2025-03-04 13:05:09.0 -08:00:00"},
           {"2024-02-29t07:30:00+05:30", "2024-02-29 7:30:00.0 +05:30:00"},
       }) {
    EXPECT_EQ(format_pub_date(c.in), std::optional<std::string>(c.out)) << c.in;
  }
  // The day is checked against the calendar: 29 February passes above for 2024, a leap year, and
  // fails here for 2025. A missing offset or trailing text also yields nullopt.
  for (auto bad : {"2025-03-04", "2025-02-29T00:00:00Z", "2025-03-04T00:00:00", "2025-13-01T00:00:00Z",
                   "04/03/2025 00:00", "2025-03-04T00:00:00Zjunk"})
    EXPECT_EQ(format_pub_date(bad), std::nullopt) << bad;
}

TEST(Release, Fields) {
  // The plain entry stands first in the text and also sorts first, so getting S1 proves the tar
  // key is preferred by name.
  auto u = parse_release(R"({"version":"v0.1.67","notes":"n","pub_date":"2025-03-04T00:00:00Z",
    "platforms":{"linux-x86_64":{"url":"https://x/b.tgz","signature":"S2"},
                 "linux-x86_64-tar":{"url":"https://x/a.tgz","signature":"S1"}}})",
                         "0.1.66");
  EXPECT_EQ(u.version, "0.1.67");
  EXPECT_EQ(u.url, "https://x/a.tgz");  // the tar entry comes first
  EXPECT_EQ(u.signature, "S1");
  // The comparison is on the dumped string, so key order matters as well as values.
  EXPECT_EQ(updater::update_info(u).dump(),
            R"({"version":"0.1.67","currentVersion":"0.1.66","notes":"n","date":"2025-03-04 0:00:00.0 +00:00:00"})");

  auto fallback = parse_release(R"({"version":"0.1.67","platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})", "0.1.66");
  EXPECT_EQ(fallback.url, "u");
  auto flat = parse_release(R"({"version":"0.1.67","url":"u","signature":"s"})", "0.1.66");
  EXPECT_EQ(flat.signature, "s");
  // Absent notes and pub_date stay in the output as null; the keys are not dropped.
  EXPECT_EQ(updater::update_info(flat).dump(), R"({"version":"0.1.67","currentVersion":"0.1.66","notes":null,"date":null})");
}

TEST(Release, FailureTexts) {
  struct Case {
    const char* body;
    const char* text_prefix;
  };
  for (auto c : std::initializer_list<Case>{
           {R"({"version":"0.1.67","signature":"s"})", "the `url` field was not set on the updater response"},
           {R"({"version":"0.1.67","url":"u"})", "the `signature` field was not set on the updater response"},
           {R"({"version":"0.1.67","pub_date":"yesterday","url":"u","signature":"s"})", "invalid value for `pub_date`: "},
           {R"({"version":"0.1.67","platforms":{"darwin-x86_64":{"url":"u","signature":"s"}}})",
            "the platform `linux-x86_64-tar` or `linux-x86_64` was not found"},
           {R"({"version":"0.1.067","url":"u","signature":"s"})", "invalid value for `version`"},
           {R"([1])", "the updater response is not a JSON object"},
       }) {
    try {
      parse_release(c.body, "0.1.66");
      // Reached only when parse_release accepts the body, which would otherwise let the case pass
      // unnoticed.
      ADD_FAILURE() << c.body;
    } catch (const updater::ParseError& e) {
      EXPECT_TRUE(e.text.starts_with(c.text_prefix)) << e.text;
    }
  }
}

TEST(Endpoint, AddressRules) {
  struct Case {
    const char* api;
    const char* result;  // endpoint, or the error text
  };
  for (auto c : std::initializer_list<Case>{
           {"  https://api.example.com/base///  ", "https://api.example.com/base/v1/desktop/update/linux/x86_64/0.1.66"},
           {"https://api.example.com", "https://api.example.com/v1/desktop/update/linux/x86_64/0.1.66"},
           {"\u00a0https://api.example.com/\u3000", "https://api.example.com/v1/desktop/update/linux/x86_64/0.1.66"},
           {"not a url", "Invalid server URL"},
           {"", "Invalid server URL"},
           {"https://h/api?x=1", "Invalid server URL"},
           {"https://h/api#frag", "Invalid server URL"},
           {"http://example.com", "Updates need an https server"},
           {"http://[::1]:8000", "Updates need an https server"},
           {"ftp://localhost", "Updates need an https server"},
           {"http://localhost:8000", "The configured updater endpoint must use a secure protocol like `https`."},
           {"http://127.0.0.1", "The configured updater endpoint must use a secure protocol like `https`."},
       }) {
    std::string got;
    try {
      got = updater::update_endpoint(c.api, "0.1.66");
    } catch (const shell::CommandError& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.result) << c.api;
  }
}
