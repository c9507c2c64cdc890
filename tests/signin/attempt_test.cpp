/*
 * Runs sign-in attempts against a fake browser and checks what the caller gets back, how often the
 * window is brought forward and which attempt ids stay used up. Each test makes its calls on one
 * shared attempt state, directly or on a second thread when two calls must overlap. The opener
 * records every start page; the redirect then comes either at once, when redirect_with is set, or
 * when the test calls follow. An overlapping test therefore waits for the page to be opened before
 * it joins, replaces or cancels the attempt.
 */
#include "signin/attempt.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <future>
#include <string>
#include <thread>

#include "fake_browser.hpp"

using namespace std::chrono_literals;
using signin_test::FakeBrowser;

namespace {

// The fake browser only parses the start URL built from this base and connects to the receiver's
// port instead, so no backend has to listen here.
const std::string kApi = "http://127.0.0.1:1";

// A command answer: the JSON value or the error text.
struct Answer {
  // Empty when the call threw, which is how the tests tell failure from success.
  std::optional<shell::Json> value;
  std::string error;
};

// Turns only a CommandError into an answer. Any other exception passes through, and from start()
// it reappears at the future's get().
Answer call(shell::Managed<signin::GoogleAttempt>& attempts, const std::string& api, const std::string& id,
            const signin::SignInOptions& options) {
  try {
    return {signin::google_sign_in(attempts, api, id, options), {}};
  } catch (const shell::CommandError& e) {
    return {std::nullopt, e.what()};
  }
}

// Recomputes the challenge independently of the sign-in code. The 32-byte digest gives 43
// characters and a terminating NUL, which fit in the 64-byte buffer.
std::string b64url_sha256(const std::string& text) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  char out[64];
  sodium_bin2base64(out, sizeof out, digest, sizeof digest, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return out;
}

// An empty string passes too, so the callers also check the length.
bool is_base64url(const std::string& s) {
  return s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") == std::string::npos;
}

// Fixture whose attempt state, browser and window counter are shared by all calls of one test. The
// counter is atomic because calls made through start() run on other threads.
class SignInAttempt : public ::testing::Test {
 protected:
  signin::SignInOptions options() {
    signin::SignInOptions o;
    o.open_url = browser.opener();
    o.show_main_window = [this] { ++shown; };
    // Longer than the 5 s that wait_opened allows, so an attempt doesn't time out while a test is
    // still waiting for its page.
    o.limits.deadline = 10s;
    o.limits.poll = 20ms;
    o.limits.read_limit = 2s;
    return o;
  }
  // The options are copied into the task, which may outlive this call. A future from std::async
  // blocks in its destructor, so a test that stops early still waits for its attempt to end before
  // the fixture goes away.
  std::future<Answer> start(const std::string& id, signin::SignInOptions o) {
    return std::async(std::launch::async, [this, id, o] { return call(attempts, kApi, id, o); });
  }
  std::deque<std::string> history() { return attempts.lock()->history; }
  bool running() { return attempts.lock()->current.has_value(); }

  shell::Managed<signin::GoogleAttempt> attempts;
  FakeBrowser browser;
  std::atomic<int> shown{0};
};

TEST_F(SignInAttempt, ReturnsTheCodeWithTheVerifierOfTheChallenge) {
  browser.redirect_with = "code=one-time-code";
  // The spaces and the final slash must go while the path stays: the page is expected under
  // /api/v1, without a double slash.
  const Answer answer = call(attempts, "  http://127.0.0.1:1/api/  ", "id-1", options());
  ASSERT_TRUE(answer.value) << answer.error;
  const auto page = browser.opened().at(0);
  EXPECT_EQ(page.url.rfind("http://127.0.0.1:1/api/v1/auth/google/start?desktop_port=", 0), 0u) << page.url;
  const std::string verifier = (*answer.value)["verifier"];
  // Comparing the whole dump also shows that the answer holds nothing besides the code and the
  // verifier.
  EXPECT_EQ(answer.value->dump(), R"({"code":"one-time-code","verifier":")" + verifier + R"("})");
  // 43 characters of unpadded base64url carry 32 bytes; the 32 characters of the state carry 24.
  EXPECT_EQ(verifier.size(), 43u);
  EXPECT_TRUE(is_base64url(verifier));
  EXPECT_EQ(page.state.size(), 32u);
  EXPECT_TRUE(is_base64url(page.state));
  EXPECT_EQ(b64url_sha256(verifier), page.challenge);
  EXPECT_EQ(shown.load(), 1);
  EXPECT_FALSE(running());
  EXPECT_EQ(history(), std::deque<std::string>{"id-1"});
  // Each attempt gets its own values.
  browser.redirect_with = "code=two";
  const Answer again = call(attempts, kApi, "id-2", options());
  ASSERT_TRUE(again.value);
  EXPECT_NE((*again.value)["verifier"], verifier);
  EXPECT_NE(browser.opened().at(1).state, page.state);
}

TEST_F(SignInAttempt, SecondCallWithTheSameIdJoinsTheFirst) {
  // redirect_with stays unset, so the attempt keeps waiting until the test follows the page
  // itself.
  auto first = start("same", options());
  ASSERT_TRUE(browser.wait_opened(1));
  auto second = start("same", options());
  ASSERT_EQ(second.wait_for(150ms), std::future_status::timeout);  // it waits for the first
  browser.follow(browser.opened().at(0), "code=shared");
  const Answer a = first.get(), b = second.get();
  ASSERT_TRUE(a.value && b.value);
  EXPECT_EQ(*a.value, *b.value);
  EXPECT_EQ(browser.opened().size(), 1u);
  EXPECT_EQ(shown.load(), 1);
}

TEST_F(SignInAttempt, JoinedCallersGetTheSameFailure) {
  auto first = start("same", options());
  ASSERT_TRUE(browser.wait_opened(1));
  auto second = start("same", options());
  // Gives the second call time to join. If it came after the failure, it would find the id used up
  // and get "duplicate" instead.
  ASSERT_EQ(second.wait_for(100ms), std::future_status::timeout);
  browser.follow(browser.opened().at(0), "error=access_denied");
  EXPECT_EQ(first.get().error, "access_denied");
  EXPECT_EQ(second.get().error, "access_denied");
}

TEST_F(SignInAttempt, NewIdReplacesTheRunningAttempt) {
  auto a = start("A", options());
  ASSERT_TRUE(browser.wait_opened(1));
  auto b = start("B", options());
  // Nobody follows A's page, so only B's start can end A this far ahead of its 10 s deadline.
  ASSERT_EQ(a.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(a.get().error, "cancelled");
  EXPECT_EQ(shown.load(), 0);  // a replaced attempt leaves the window alone
  ASSERT_TRUE(browser.wait_opened(2));
  const auto pages = browser.opened();
  EXPECT_NE(pages[1].port, pages[0].port);
  EXPECT_NE(pages[1].state, pages[0].state);
  browser.follow(pages[1], "code=b-code");
  const Answer answer_b = b.get();
  ASSERT_TRUE(answer_b.value);
  EXPECT_EQ((*answer_b.value)["code"], "b-code");
  EXPECT_EQ(shown.load(), 1);
  EXPECT_EQ(call(attempts, kApi, "A", options()).error, "duplicate");
  EXPECT_EQ(call(attempts, kApi, "B", options()).error, "duplicate");
  // The two duplicates were refused without opening another page.
  EXPECT_EQ(browser.opened().size(), 2u);
}

TEST_F(SignInAttempt, CancelEndsTheRunningWaitAndIsHarmlessOtherwise) {
  EXPECT_TRUE(signin::google_sign_in_cancel(attempts).is_null());
  EXPECT_FALSE(running());
  EXPECT_TRUE(history().empty());

  auto a = start("A", options());
  ASSERT_TRUE(browser.wait_opened(1));
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(signin::google_sign_in_cancel(attempts).is_null());
  ASSERT_EQ(a.wait_for(1s), std::future_status::ready);
  // Far below the 10 s deadline but well above the 20 ms poll, so the end must come from the
  // cancel, with some slack for a busy machine.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 300ms);
  EXPECT_EQ(a.get().error, "cancelled");
  EXPECT_EQ(shown.load(), 0);
  EXPECT_FALSE(running());
  EXPECT_EQ(call(attempts, kApi, "A", options()).error, "duplicate");
}

// All rows run on the same attempt state, so each needs an id of its own; a reused one would
// answer "duplicate" instead of the row's error.
TEST_F(SignInAttempt, FailureTable) {
  struct Case {
    const char* name;
    std::string api, id;
    std::function<void(signin::SignInOptions&)> setup;
    std::string error;
    int windows;      // times the window is brought forward
    bool remembered;  // a later call with the id is "duplicate"
  };
  const auto nothing = [](signin::SignInOptions&) {};
  const Case cases[] = {
      {"empty id", kApi, "", nothing, "failed: no attempt id", 0, false},
      {"id of 65 bytes", kApi, std::string(65, 'i'), nothing, "failed: no attempt id", 0, false},
      {"ftp base", "ftp://x", "ftp", nothing, "failed: the server address isn't valid", 0, true},
      {"no url", "not a url", "nourl", nothing, "failed: the server address isn't valid", 0, true},
      {"blank base", "   ", "blank", nothing, "failed: the server address isn't valid", 0, true},
      {"browser refuses", kApi, "refused",
       [](signin::SignInOptions& o) { o.open_url = [](const std::string&) { return std::string("no handler"); }; },
       "failed: couldn't open the browser: no handler", 0, true},
      {"opener throws", kApi, "thrown",
       [](signin::SignInOptions& o) {
         // The return type is spelled out because a body that only throws would deduce void, which
         // doesn't convert to the opener's optional string.
         o.open_url = [](const std::string&) -> std::optional<std::string> { throw std::runtime_error("boom"); };
       },
       "failed: couldn't open the browser: boom", 0, true},
      {"provider error", kApi, "provider",
       [this](signin::SignInOptions&) { browser.redirect_with = "error=access_denied"; }, "access_denied", 1, true},
      {"unusable provider error", kApi, "unusable",
       [this](signin::SignInOptions&) { browser.redirect_with = "error=Bad-Code"; }, "google", 1, true},
      {"deadline", kApi, "late",
       [this](signin::SignInOptions& o) {
         browser.redirect_with.reset();
         o.limits.deadline = 200ms;
       },
       "timeout", 1, true},
      {"receiver thread cannot start", kApi, "nothread",
       [this](signin::SignInOptions& o) {
         // A good redirect is on offer, so the failure can't be blamed on a missing one.
         browser.redirect_with = "code=abc";
         o.limits.start_thread = [](std::function<void()>) { throw std::runtime_error("no threads left"); };
       },
       "failed: no threads left", 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shown = 0;
    // Must come before setup, which may set a redirect for its own row; otherwise that redirect
    // would carry over into the next one.
    browser.redirect_with.reset();
    auto o = options();
    c.setup(o);
    const Answer answer = call(attempts, c.api, c.id, o);
    EXPECT_FALSE(answer.value);
    EXPECT_EQ(answer.error, c.error);
    EXPECT_EQ(shown.load(), c.windows);
    EXPECT_FALSE(running());
    if (c.remembered) {
      // The repeat uses a valid address and fresh options, so only the remembered id can make it
      // fail.
      EXPECT_EQ(call(attempts, kApi, c.id, options()).error, "duplicate");
    } else {
      // Calling again would just repeat the id's own error, so the history is searched instead.
      const auto remembered = history();
      EXPECT_TRUE(std::find(remembered.begin(), remembered.end(), c.id) == remembered.end());
    }
  }
}

TEST_F(SignInAttempt, OnlyTheSixteenNewestIdsAreRemembered) {
  // The bad address fails without a browser but still uses up the id, which makes it a quick way
  // to fill the history. Ids h0 to h16 are 17, one more than fits, so h0 drops out and h1 becomes
  // the oldest.
  for (int i = 0; i < 17; ++i) {
    EXPECT_EQ(call(attempts, "ftp://x", "h" + std::to_string(i), options()).error,
              "failed: the server address isn't valid");
  }
  EXPECT_EQ(history().size(), 16u);
  EXPECT_EQ(history().front(), "h1");
  // The first id starts anew (and pushes "h1" out); the others are still duplicates.
  EXPECT_EQ(call(attempts, "ftp://x", "h0", options()).error, "failed: the server address isn't valid");
  EXPECT_EQ(call(attempts, "ftp://x", "h1", options()).error, "failed: the server address isn't valid");
  // Re-adding h0 pushed out h1, and re-adding h1 pushed out h2. The history now runs from h3 to
  // h16, then h0 and h1, so h3 is the oldest id still refused.
  EXPECT_EQ(call(attempts, "ftp://x", "h3", options()).error, "duplicate");
}

TEST_F(SignInAttempt, IgnoresAPoisonedLock) {
  // Marks the lock as poisoned before the first call; the sign-in must still run through and
  // return its code.
  attempts.poison_for_test();
  browser.redirect_with = "code=fine";
  EXPECT_TRUE(call(attempts, kApi, "p", options()).value);
}

}  // namespace
