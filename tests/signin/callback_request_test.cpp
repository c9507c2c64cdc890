#include "signin/callback_request.hpp"

#include <gtest/gtest.h>

#include <string>

using signin::percent_decode;
using signin::query_param;
using signin::utf8_lossy;

namespace {

const std::string kFFFD = "\xEF\xBF\xBD";

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpart) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},                     // a whole three-byte sequence stays
      {"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},           // and a four-byte one
      {"a\xFFz", "a" + kFFFD + "z"},                        // a byte that never starts a sequence
      {"\xF0\x90\x80", kFFFD},                              // a truncated sequence is one replacement
      {"\xE2\x82", kFFFD},                                  // also at the very end
      {"\xC0\x80", kFFFD + kFFFD},                          // overlong lead: every byte on its own
      {"\xED\xA0\x80", kFFFD + kFFFD + kFFFD},              // surrogates are not text
      {"\xF4\x90\x80\x80", kFFFD + kFFFD + kFFFD + kFFFD},  // above U+10FFFF
      {"\xE2\x82z", kFFFD + "z"},                           // resumes at the byte that broke the sequence
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
}

TEST(PercentDecode, EscapesPlusAndBrokenEscapes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"st%61te", "state"}, {"%4A%4a", "JJ"},
      {"a+b", "a b"},       {"%2B", "+"},
      {"%", "%"},           {"%4", "%4"},
      {"%zz1", "%zz1"},     {"%%41", "%A"},
      {"100%", "100%"},     {"%E2%82%AC", "\xE2\x82\xAC"},
      {"%FF", kFFFD},       {"%00x", std::string("\0x", 2)},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

TEST(QueryParam, FirstDecodedMatchWins) {
  struct Case {
    std::string query, key;
    std::optional<std::string> value;
  } cases[] = {
      {"state=a&code=b", "code", "b"},
      {"code=first&code=second", "code", "first"},
      {"st%61te=x", "state", "x"},
      {"state", "state", ""},       // a piece without "=" has the empty value
      {"error=", "error", ""},      // an empty value is still present
      {"code=a=b", "code", "a=b"},  // only the first "=" splits
      {"code=a+b%26c", "code", "a b&c"},
      {"", "state", std::nullopt},
      {"&&state2=x", "state", std::nullopt},
      {"STATE=x", "state", std::nullopt},  // keys are case-sensitive
  };
  for (const auto& c : cases) EXPECT_EQ(query_param(c.query, c.key), c.value) << c.query;
}

TEST(RequestHead, ReadingStopsAtTheBlankLineOrTheLimit) {
  EXPECT_FALSE(signin::request_head_done("GET / HTTP/1.1\r\n"));
  EXPECT_TRUE(signin::request_head_done("GET / HTTP/1.1\r\n\r\n"));
  EXPECT_FALSE(signin::request_head_done("GET / HTTP/1.1\n\n"));
  EXPECT_FALSE(signin::request_head_done(std::string(8191, 'x')));
  EXPECT_TRUE(signin::request_head_done(std::string(8192, 'x')));
}

TEST(Pages, AreSelfContainedDocuments) {
  for (const auto* page : {&signin::kSuccessPage, &signin::kErrorPage, &signin::kNotFoundPage}) {
    const std::string html = signin::page_html(*page);
    EXPECT_EQ(html.rfind("<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">", 0), 0u);
    EXPECT_NE(html.find("<title>" + std::string(page->heading) + "</title>"), std::string::npos);
    EXPECT_NE(html.find("<body><main><h1>" + std::string(page->heading) + "</h1><p>" + std::string(page->paragraph) +
                        "</p></main></body></html>"),
              std::string::npos);
    for (const char* banned : {"<script", "<img", "<link", "<form", "\n"}) {
      EXPECT_EQ(html.find(banned), std::string::npos) << banned;
    }
  }
}

}  // namespace
