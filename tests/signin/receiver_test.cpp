/*
 * Drives the callback receiver over real loopback sockets. Each request test starts a Receiver,
 * which runs the listener on its own thread, then talks to its port through TcpClient. Two results
 * are checked separately: the page a connection gets, and the outcome that ends the wait, since a
 * connection can be answered while the wait goes on and can still be served after it has ended.
 * Tests that measure one time limit shorten it before the Receiver is built, because the limits
 * are copied into the thread.
 */
#include "signin/receiver.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <future>
#include <string>
#include <thread>

#include "tcp_client.hpp"

using namespace std::chrono_literals;
using signin::SignInOutcome;
using signin_test::TcpClient;
using Kind = SignInOutcome::Kind;

namespace {

const std::string kState = "Zq3-_k9vW2xYb7TnLp0sRfGhJuE4cA1d";  // 32 characters, as the attempt makes them

// The 20 s deadline is far beyond the 5 s that outcome() allows, so a receiver that wrongly keeps
// waiting fails that check before it can time out.
signin::ReceiverLimits quick_limits() {
  signin::ReceiverLimits limits;
  limits.deadline = 20s;
  limits.poll = 20ms;
  limits.read_limit = 2s;
  return limits;
}

// One receiver running on its own thread, as the attempt runs it.
class Receiver {
 public:
  // The listener is opened on the calling thread, so the port is known when the constructor
  // returns and a client can use it at once.
  explicit Receiver(signin::ReceiverLimits limits = quick_limits()) {
    auto listener = signin::open_loopback_listener();
    port = listener.port;
    listener_fd = listener.fd.get();
    // The handle moves into the task, and mutable lets the task move it on. The task reads cancel
    // through this, so the object must stay in place while it runs.
    done_ = std::async(std::launch::async, [this, fd = std::move(listener.fd), limits]() mutable {
      return signin::run_callback_listener(std::move(fd), kState, cancel, limits);
    });
  }
  // Ends a wait that the test left running, rather than leaving it to the deadline. After
  // outcome() the future is no longer valid and must not be waited on, hence the check.
  ~Receiver() {
    cancel = true;
    if (done_.valid()) done_.wait_for(5s);
  }
  // Does not consume the result, so it can be asked repeatedly, but only before outcome().
  bool ended_within(std::chrono::milliseconds limit) { return done_.wait_for(limit) == std::future_status::ready; }
  // Call this once per receiver: get() takes the value and leaves the future invalid.
  SignInOutcome outcome() {
    EXPECT_TRUE(ended_within(5s));
    return done_.get();
  }

  std::uint16_t port = 0;
  // Only the number is kept. The handle belongs to the running listener, so use this only while
  // the wait is on.
  int listener_fd = -1;
  std::atomic<bool> cancel{false};

 private:
  // Declared last so that it is destroyed first: a future from std::async waits for its task on
  // destruction, and the task still needs cancel.
  std::future<SignInOutcome> done_;
};

struct Response {
  std::string head, body;
  std::string status_line() const { return head.substr(0, head.find("\r\n")); }
  // Gives an empty string if either tag is missing, so a wrong page fails the comparison instead
  // of making substr throw. The 4 is the length of the opening tag.
  std::string heading() const {
    const auto a = body.find("<h1>"), b = body.find("</h1>");
    return a == std::string::npos || b == std::string::npos ? "" : body.substr(a + 4, b - a - 4);
  }
};

// The head keeps its closing blank line so that it can be compared whole with expected_head.
// Without a blank line, all the bytes count as head.
Response split(const std::string& raw) {
  const auto end = raw.find("\r\n\r\n");
  if (end == std::string::npos) return {raw, ""};
  return {raw.substr(0, end + 4), raw.substr(end + 4)};
}

// The head is compared byte for byte, so the order of the headers matters and an extra one fails.
// The caller passes the size of the body it received, which ties Content-Length to the bytes that
// came.
std::string expected_head(const std::string& status, std::size_t length) {
  return "HTTP/1.1 " + status +
         "\r\n"
         "Content-Type: text/html; charset=utf-8\r\n"
         "Content-Length: " +
         std::to_string(length) +
         "\r\n"
         "Cache-Control: no-store\r\n"
         "Referrer-Policy: no-referrer\r\n"
         "X-Content-Type-Options: nosniff\r\n"
         "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; form-action 'none'; "
         "frame-ancestors 'none'\r\n"
         "Connection: close\r\n"
         "\r\n";
}

std::string get(const std::string& target) { return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

constexpr const char* kOk = "200 OK";
constexpr const char* kNotFound = "404 Not Found";
constexpr const char* kSignedIn = "You're signed in to Velto";
constexpr const char* kCouldNot = "Velto couldn't sign you in";
constexpr const char* kNothing = "Not found";

// Status and outcome are separate columns because a callback that reports a failure still gets 200
// OK, with the page that says so, and ends the wait.
struct Case {
  const char* name;
  std::string request;
  bool close_after_send;  // half-close after the request (needed where no blank CR LF line ends it)
  const char* status;
  const char* heading;
  std::optional<SignInOutcome> ends;  // none: the wait goes on
};

// The rows fix the order of decisions. Method, path and the first state value must match, or the
// answer is 404 and the wait goes on. After that an error parameter, even an empty one, wins over
// a code. An error such as access_denied is passed on; one that is empty, over 32 characters, or
// has an upper-case letter or a dash becomes "google", as does a code that is missing, empty or
// over 200 bytes.
std::vector<Case> request_table() {
  const std::string s = "state=" + kState;
  // Keeps the first 31 characters and changes the last, here d to e, so a comparison that stops
  // one character early would accept it.
  const std::string last_wrong = kState.substr(0, 31) + (kState.back() == 'd' ? "e" : "d");
  const std::string c200(200, 'c'), c201(201, 'c');
  const std::string e32(32, 'e'), e33(33, 'e');
  // The request line is complete but no blank line follows, and the client does not half-close.
  // The head limit therefore has to end the reading, and the request line alone must be enough to
  // take the code.
  std::string huge = "GET /callback?" + s + "&code=big HTTP/1.1\r\n";
  huge += std::string(9 * 1024, 'x');  // header junk without a blank line
  return {
      {"favicon", get("/favicon.ico"), false, kNotFound, kNothing, std::nullopt},
      {"post", "POST /callback?" + s + "&code=abc HTTP/1.1\r\n\r\n", false, kNotFound, kNothing, std::nullopt},
      {"trailing slash", get("/callback/?" + s + "&code=abc"), false, kNotFound, kNothing, std::nullopt},
      {"lower-case get", "get /callback?" + s + "&code=abc HTTP/1.1\r\n\r\n", false, kNotFound, kNothing, std::nullopt},
      {"no space", "GET/callback?" + s + "&code=abc\r\n\r\n", false, kNotFound, kNothing, std::nullopt},
      {"empty request", "\r\n\r\n", false, kNotFound, kNothing, std::nullopt},
      {"state wrong in last char", get("/callback?state=" + last_wrong + "&code=abc"), false, kNotFound, kNothing,
       std::nullopt},
      {"state of 31", get("/callback?state=" + kState.substr(0, 31) + "&code=abc"), false, kNotFound, kNothing,
       std::nullopt},
      {"state of 33", get("/callback?state=" + kState + "A&code=abc"), false, kNotFound, kNothing, std::nullopt},
      {"state missing", get("/callback?code=abc"), false, kNotFound, kNothing, std::nullopt},
      {"state twice, wrong first", get("/callback?state=" + last_wrong + "&" + s + "&code=abc"), false, kNotFound,
       kNothing, std::nullopt},
      {"state twice, right first", get("/callback?" + s + "&state=" + last_wrong + "&code=abc"), false, kOk, kSignedIn,
       SignInOutcome{Kind::Code, "abc"}},
      {"escaped key", get("/callback?st%61te=" + kState + "&code=abc"), false, kOk, kSignedIn,
       SignInOutcome{Kind::Code, "abc"}},
      {"plus in value", get("/callback?" + s + "&code=a+b%2Fc"), false, kOk, kSignedIn,
       SignInOutcome{Kind::Code, "a b/c"}},
      {"code of 200 bytes", get("/callback?" + s + "&code=" + c200), false, kOk, kSignedIn,
       SignInOutcome{Kind::Code, c200}},
      {"code of 201 bytes", get("/callback?" + s + "&code=" + c201), false, kOk, kCouldNot,
       SignInOutcome{Kind::ProviderError, "google"}},
      {"error wins over code", get("/callback?" + s + "&code=abc&error=access_denied"), false, kOk, kCouldNot,
       SignInOutcome{Kind::ProviderError, "access_denied"}},
      {"error of 32", get("/callback?" + s + "&error=" + e32), false, kOk, kCouldNot,
       SignInOutcome{Kind::ProviderError, e32}},
      {"error with upper case", get("/callback?" + s + "&error=Access_denied"), false, kOk, kCouldNot,
       SignInOutcome{Kind::ProviderError, "google"}},
      {"error with dash", get("/callback?" + s + "&error=access-denied"), false, kOk, kCouldNot,
       SignInOutcome{Kind::ProviderError, "google"}},
      {"error of 33", get("/callback?" + s + "&error=" + e33), false, kOk, kCouldNot,
       SignInOutcome{Kind::ProviderError, "google"}},
      {"empty error", get("/callback?" + s + "&code=abc&error="), false, kOk, kCouldNot,
       SignInOutcome{Kind::ProviderError, "google"}},
      {"empty code", get("/callback?" + s + "&code="), false, kOk, kCouldNot,
       SignInOutcome{Kind::ProviderError, "google"}},
      {"no code", get("/callback?" + s), false, kOk, kCouldNot, SignInOutcome{Kind::ProviderError, "google"}},
      {"LF-only lines", "GET /callback?" + s + "&code=abc HTTP/1.1\nHost: 127.0.0.1\n\n", true, kOk, kSignedIn,
       SignInOutcome{Kind::Code, "abc"}},
      {"head over the limit", huge, false, kOk, kSignedIn, SignInOutcome{Kind::Code, "big"}},
  };
}

TEST(CallbackReceiver, RequestTable) {
  for (const auto& c : request_table()) {
    SCOPED_TRACE(c.name);
    // Each row needs a fresh receiver, since an accepted callback ends the wait.
    Receiver receiver;
    Response response;
    {
      TcpClient client(receiver.port);
      client.send(c.request);
      if (c.close_after_send) client.shutdown_write();
      response = split(client.read_all());
      // Unread bytes left at close turn the close into a reset, so only short requests see an orderly end.
      if (c.request.size() < signin::kHeadLimit) {
        EXPECT_TRUE(client.peer_closed());
      }
    }
    EXPECT_EQ(response.head, expected_head(c.status, response.body.size()));
    EXPECT_EQ(response.heading(), c.heading);
    if (c.ends) {
      EXPECT_EQ(receiver.outcome(), *c.ends);
    } else {
      // The wait goes on: a proper callback afterwards is still taken.
      TcpClient next(receiver.port);
      next.send(get("/callback?state=" + kState + "&code=next"));
      EXPECT_EQ(split(next.read_all()).heading(), kSignedIn);
      EXPECT_EQ(receiver.outcome(), (SignInOutcome{Kind::Code, "next"}));
    }
  }
}

TEST(CallbackReceiver, IdleConnectionGetsNotFoundWhileAnotherEndsTheWait) {
  auto limits = quick_limits();
  // The idle read lasts about 600 ms, longer than the 50 ms pause and the 400 ms allowed below
  // together, so a wait held up by the idle connection fails the check.
  limits.read_limit = 600ms;
  Receiver receiver(limits);
  TcpClient idle(receiver.port);
  // Gives the receiver time to accept the idle connection first.
  std::this_thread::sleep_for(50ms);
  TcpClient browser(receiver.port);
  browser.send(get("/callback?state=" + kState + "&code=xyz"));
  EXPECT_EQ(split(browser.read_all()).heading(), kSignedIn);
  // Ends while the idle connection is still being read.
  ASSERT_TRUE(receiver.ended_within(400ms));
  EXPECT_EQ(receiver.outcome(), (SignInOutcome{Kind::Code, "xyz"}));
  // The outcome has already been taken, yet the idle connection still gets its answer when its
  // read limit passes: serving a connection may outlast the wait.
  const Response late = split(idle.read_all());
  EXPECT_EQ(late.status_line(), "HTTP/1.1 404 Not Found");
}

TEST(CallbackReceiver, IdleConnectionAloneDoesNotEndTheWait) {
  auto limits = quick_limits();
  limits.read_limit = 300ms;
  Receiver receiver(limits);
  TcpClient idle(receiver.port);
  const auto start = std::chrono::steady_clock::now();
  const Response response = split(idle.read_all());
  // The connection was made before the clock was read, so the receiver may have started its 300 ms
  // a little earlier; 250 ms allows for that.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
  EXPECT_EQ(response.status_line(), "HTTP/1.1 404 Not Found");
  EXPECT_FALSE(receiver.ended_within(100ms));
  // Cancelling shows that the wait was really still running: the idle connection has left no
  // outcome of its own.
  receiver.cancel = true;
  EXPECT_EQ(receiver.outcome().kind, Kind::Cancelled);
}

// The request has 92 characters, so at this pace it would take over 9 s to send. A limit that
// restarted with each byte would let it through; a total of 500 ms cuts it off after about five.
TEST(CallbackReceiver, TricklingClientGetsNoMoreThanTheReadLimitInTotal) {
  auto limits = quick_limits();
  limits.read_limit = 500ms;
  Receiver receiver(limits);
  TcpClient slow(receiver.port);
  const auto start = std::chrono::steady_clock::now();
  std::string raw;
  // One byte every 100 ms never lets a single read wait long, yet the whole head is over time.
  for (char ch : get("/callback?state=" + kState + "&code=late")) {
    // Stops the sending even if the receiver never closes, so a failure costs 2 s rather than the
    // whole request.
    if (std::chrono::steady_clock::now() - start > 2s) break;
    try {
      slow.send(std::string(1, ch));
    } catch (const std::exception&) {
      break;
    }
    std::this_thread::sleep_for(100ms);
  }
  raw = slow.read_all(1s);
  EXPECT_EQ(split(raw).status_line(), "HTTP/1.1 404 Not Found");
  EXPECT_FALSE(receiver.ended_within(50ms));
}

TEST(CallbackReceiver, PeersThatResetDoNotHarmTheProcess) {
  Receiver receiver;
  for (int i = 0; i < 20; ++i) {
    TcpClient rude(receiver.port);
    // Odd rounds send a whole request, so the reset can meet the answer being written. Even rounds
    // send 20 characters, which end right after "state=", so it meets a read that is still waiting
    // for more.
    rude.send(i % 2 ? get("/favicon.ico") : get("/callback?state=" + kState + "&code=abc&x=").substr(0, 20));
    rude.reset();
  }
  std::this_thread::sleep_for(200ms);  // let the connection threads write into the reset sockets
  TcpClient browser(receiver.port);
  browser.send(get("/callback?state=" + kState + "&code=after"));
  EXPECT_EQ(split(browser.read_all()).heading(), kSignedIn);
  // A write to a reset socket raises SIGPIPE, which by default kills the process. Getting here
  // shows that it did not, and that none of the 20 resets ended the wait.
  EXPECT_EQ(receiver.outcome(), (SignInOutcome{Kind::Code, "after"}));
}

TEST(CallbackReceiver, CancelMidReadEndsTheWaitAndTheConnectionStillGetsItsPage) {
  Receiver receiver;  // the read limit (2 s) outlasts this test's steps
  TcpClient browser(receiver.port);
  // The blank line is held back, so the connection is still reading when the cancel comes.
  browser.send("GET /callback?state=" + kState + "&code=abc HTTP/1.1\r\n");
  std::this_thread::sleep_for(100ms);
  const auto start = std::chrono::steady_clock::now();
  receiver.cancel = true;
  // The 200 ms are far below the 2 s read limit, so the wait cannot pass by sitting out the
  // unfinished read.
  ASSERT_TRUE(receiver.ended_within(200ms));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms);
  EXPECT_EQ(receiver.outcome().kind, Kind::Cancelled);
  // Completes the head after the wait has ended. The page still says signed in although the
  // outcome was Cancelled, because the page follows from the request.
  browser.send("\r\n");
  const Response response = split(browser.read_all());
  EXPECT_EQ(response.status_line(), "HTTP/1.1 200 OK");
  EXPECT_EQ(response.heading(), kSignedIn);
}

TEST(CallbackReceiver, DeadlineEndsTheWait) {
  auto limits = quick_limits();
  limits.deadline = 150ms;
  Receiver receiver(limits);
  EXPECT_EQ(receiver.outcome().kind, Kind::TimedOut);
}

TEST(CallbackReceiver, AcceptFailureEndsTheWaitWithTheSystemError) {
  Receiver receiver;
  // Lets the thread begin its wait before the socket is shut down under it.
  std::this_thread::sleep_for(50ms);
  ::shutdown(receiver.listener_fd, SHUT_RDWR);  // makes accept fail with EINVAL
  // The text is the system's own message for EINVAL, handed on unchanged.
  EXPECT_EQ(receiver.outcome(), (SignInOutcome{Kind::Failed, "Invalid argument"}));
}

TEST(CallbackReceiver, ConnectionsBeyondTheCapAreAnsweredAtOnce) {
  auto limits = quick_limits();
  limits.max_connections = 2;
  limits.read_limit = 3s;
  Receiver receiver(limits);
  TcpClient idle1(receiver.port), idle2(receiver.port);
  // Both idle connections must hold their slots before the third arrives, or the third would be
  // served normally.
  std::this_thread::sleep_for(100ms);
  TcpClient third(receiver.port);
  third.send(get("/callback?state=" + kState + "&code=abc"));
  const auto start = std::chrono::steady_clock::now();
  const Response response = split(third.read_all(2s));
  // Staying under 1 s, against a read limit of 3 s, shows that the third connection did not wait
  // for a slot to come free.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_EQ(response.status_line(), "HTTP/1.1 404 Not Found");
  // The refused request carried the right state and a code, so this shows that a connection over
  // the cap is turned away without its callback being taken.
  EXPECT_FALSE(receiver.ended_within(50ms));
  // Once a slot is free, a callback is taken again.
  idle1.send(get("/callback?state=" + kState + "&code=freed"));
  EXPECT_EQ(split(idle1.read_all()).heading(), kSignedIn);
  EXPECT_EQ(receiver.outcome(), (SignInOutcome{Kind::Code, "freed"}));
}

TEST(CallbackReceiver, ListenerIsLoopbackOnlyAndCloseOnExec) {
  auto listener = signin::open_loopback_listener();
  EXPECT_NE(listener.port, 0);
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(listener.fd.get(), reinterpret_cast<sockaddr*>(&addr), &len), 0);
  EXPECT_EQ(ntohl(addr.sin_addr.s_addr), INADDR_LOOPBACK);
  // Close-on-exec keeps the listening socket out of programs the process starts, which could
  // otherwise hold the port open.
  EXPECT_TRUE(::fcntl(listener.fd.get(), F_GETFD) & FD_CLOEXEC);
}

}  // namespace
