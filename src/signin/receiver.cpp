/*
 * Waits for one sign-in callback over TCP on 127.0.0.1. An accept loop hands connections to
 * threads that read a request head, answer with a page and post the classified result to a
 * CallbackInbox shared with the loop. The loop looks into that inbox between accepts, and its
 * timed wait there doubles as the pause between tries on the non-blocking listener. The inbox is
 * held by shared_ptr, so a thread still reading when the loop returns can report without touching
 * freed memory.
 */
#include "signin/receiver.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

namespace signin {

namespace {

using Clock = std::chrono::steady_clock;

void start_detached(std::function<void()> job) { std::thread(std::move(job)).detach(); }

// A send may take only part of the data: if 200 of 500 bytes go out, the view shrinks to the
// remaining 300 and the loop goes on. MSG_NOSIGNAL turns a peer that hung up into an error return
// instead of a SIGPIPE, which would end the process by default.
bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The request head, or none when it could not be read in time (or at all).
std::optional<std::string> read_request_head(int fd, std::chrono::milliseconds read_limit) {
  // One deadline covers the whole head, so a peer that trickles single bytes cannot extend its
  // time with each of them.
  const auto deadline = Clock::now() + read_limit;
  std::string head;
  char chunk[kReadChunk];
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The cast cuts off fractions, so less than one millisecond left counts as expired; a negative
    // value must not reach poll, which would take it as "wait forever".
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (ready == 0) return std::nullopt;
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return std::nullopt;
    }
    // The peer finished sending early. What arrived so far, possibly nothing, is still returned
    // and left to the classifier.
    if (n == 0) return head;
    head.append(chunk, static_cast<std::size_t>(n));
    if (request_head_done(head)) return head;
  }
}

// Errors of one pending connection that Linux reports from accept; they say nothing about the
// listener, so the loop goes on (accept(2), "Error handling").
bool peer_network_error(int err) {
  switch (err) {
    case ECONNABORTED:
    case ENETDOWN:
    case EPROTO:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
      return true;
    default:
      return false;
  }
}

SignInOutcome from_callback(const CallbackOutcome& o) {
  if (o.kind == CallbackOutcome::Kind::Code) return {SignInOutcome::Kind::Code, o.value};
  return {SignInOutcome::Kind::ProviderError, o.value};
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  // The source gives up its descriptor before the old one here is closed, so exactly one object
  // owns it afterwards. The self-check keeps a self-move from doing needless work.
  if (this != &o) reset(o.release());
  return *this;
}

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

OsError::OsError(int err) : std::runtime_error(std::system_category().message(err)) {}

void CallbackInbox::send(CallbackOutcome outcome) {
  {
    // The lock covers the closed check and the push together, so no message can slip into the
    // queue after close has cleared it.
    std::lock_guard lock(mutex_);
    if (closed_) return;
    queue_.push_back(std::move(outcome));
  }
  cv_.notify_all();
}

std::optional<CallbackOutcome> CallbackInbox::receive(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate guards against spurious wake-ups and a message queued before the wait began.
  // With a zero timeout this is a plain look into the queue.
  cv_.wait_for(lock, timeout, [&] { return !queue_.empty(); });
  if (queue_.empty()) return std::nullopt;
  CallbackOutcome o = std::move(queue_.front());
  queue_.pop_front();
  return o;
}

void CallbackInbox::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  queue_.clear();
}

LoopbackListener open_loopback_listener() {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) throw OsError(errno);
  const int one = 1;
  if (::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) throw OsError(errno);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname below reads the choice back, in network
  // byte order.
  addr.sin_port = 0;
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw OsError(errno);
  if (::listen(fd.get(), 128) != 0) throw OsError(errno);
  socklen_t len = sizeof addr;
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) throw OsError(errno);
  return {std::move(fd), ntohs(addr.sin_port)};
}

void write_http_response(int connection, std::string_view status, std::string_view body) {
  if (send_all(connection, response_head(status, body.size()))) send_all(connection, body);
}

void handle_callback_connection(UniqueFd connection, const std::string& expected_state,
                                const std::shared_ptr<CallbackInbox>& sender, std::chrono::milliseconds read_limit) {
  CallbackOutcome outcome;
  const int flags = ::fcntl(connection.get(), F_GETFL);
  // The connection is made blocking so that writing the page waits for a slow reader instead of
  // failing; reading stays bounded by the poll in read_request_head. If this or the read fails,
  // the default outcome picks the page and is reported.
  if (flags >= 0 && ::fcntl(connection.get(), F_SETFL, flags & ~O_NONBLOCK) == 0) {
    if (auto head = read_request_head(connection.get(), read_limit)) {
      outcome = classify_callback_request(*head, expected_state);
    }
  }
  const CallbackPage& page = page_for(outcome);
  write_http_response(connection.get(), page.status, page_html(page));
  // The page is sent and the connection closed before the report, since the report can end the
  // loop and with it the caller's wait; the browser should have its answer by then.
  connection.reset();
  sender->send(std::move(outcome));
}

SignInOutcome run_callback_listener(UniqueFd listener, std::string expected_state, const std::atomic<bool>& cancel,
                                    const ReceiverLimits& limits) {
  const auto deadline = Clock::now() + limits.deadline;
  const int flags = ::fcntl(listener.get(), F_GETFL);
  // accept must return at once when nobody is connecting, or the loop could not notice messages,
  // cancellation or the deadline.
  if (flags < 0 || ::fcntl(listener.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
    return {SignInOutcome::Kind::Failed, OsError(errno).what()};
  }
  auto inbox = std::make_shared<CallbackInbox>();
  // Whatever way the loop ends, later reports are dropped.
  struct CloseInbox {
    CallbackInbox& inbox;
    ~CloseInbox() { inbox.close(); }
  } close_inbox{*inbox};
  // With no starter set, the conditional builds a temporary std::function, which this const
  // reference keeps alive for the rest of the function.
  const auto& start_thread = limits.start_thread ? limits.start_thread : start_detached;
  std::chrono::milliseconds wait{0};

  while (true) {
    // A message already waiting wins over cancellation and the deadline.
    for (auto message = inbox->receive(wait); message; message = inbox->receive(std::chrono::milliseconds(0))) {
      // A NotCallback message does not end the wait. The first receive may sleep for `wait`, the
      // following ones only drain what is queued.
      if (message->kind != CallbackOutcome::Kind::NotCallback) return from_callback(*message);
    }
    wait = std::chrono::milliseconds(0);
    if (cancel.load()) return {SignInOutcome::Kind::Cancelled, {}};
    if (Clock::now() >= deadline) return {SignInOutcome::Kind::TimedOut, {}};

    UniqueFd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection) {
      // errno is saved at once, before other calls can overwrite it.
      const int err = errno;
      if (err == EINTR || peer_network_error(err)) continue;
      if (err == EAGAIN || err == EWOULDBLOCK) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // With a poll of 100 ms and 30 ms left, the next wait is 30 ms. The lower bound of 1 ms
        // prevents a spin when `left` has been cut to zero. A thread's message ends this wait
        // early, while a new connection or a cancellation is noticed only after it.
        wait = std::max(std::chrono::milliseconds(1), std::min(limits.poll, left));
        continue;
      }
      return {SignInOutcome::Kind::Failed, OsError(err).what()};
    }

    // Only this loop raises the counter and threads only lower it, so the check and the later
    // increment need no common lock to keep the limit.
    if (inbox->live_connections.load() >= limits.max_connections) {
      // Too many connections at once: answer without a thread (the socket buffer takes the page).
      const CallbackPage& page = kNotFoundPage;
      const int cf = ::fcntl(connection.get(), F_GETFL);
      // Non-blocking, so a peer that does not read cannot hold up the accept loop; a page that
      // does not fit is cut short.
      if (cf >= 0) ::fcntl(connection.get(), F_SETFL, cf | O_NONBLOCK);
      write_http_response(connection.get(), page.status, page_html(page));
      continue;
    }

    inbox->live_connections.fetch_add(1);
    struct Job {
      UniqueFd connection;
      std::string state;
      std::shared_ptr<CallbackInbox> inbox;
      std::chrono::milliseconds read_limit;
    };
    // std::function needs a copyable callable, but UniqueFd can only be moved, so the job sits
    // behind a shared_ptr. It owns all the thread uses, because the loop's locals may be gone
    // before the thread ends.
    auto job = std::make_shared<Job>(Job{std::move(connection), expected_state, inbox, limits.read_limit});
    try {
      start_thread([job] {
        try {
          handle_callback_connection(std::move(job->connection), job->state, job->inbox, job->read_limit);
        } catch (...) {
          // Nothing must leave a thread; the wait simply goes on.
        }
        // Placed after the catch so that the slot is freed on failure too.
        job->inbox->live_connections.fetch_sub(1);
      });
    } catch (...) {
      // The job was not started, so its slot is given back here; unwinding then closes the inbox
      // and the descriptors.
      inbox->live_connections.fetch_sub(1);
      throw;
    }
  }
}

}  // namespace signin
