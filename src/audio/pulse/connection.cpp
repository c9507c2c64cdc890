/*
 * Turns libpulse's callback interface into blocking calls with a deadline. A query first makes
 * sure the context is connected, issues its request under the main loop lock, then sleeps on a
 * separate mutex and condition variable until a callback on the loop thread marks its slot done.
 * Results are collected in a struct on the caller's stack, so an operation has to be finished or
 * cancelled before the query returns. One missed deadline sets a flag that is never cleared, and
 * later queries then fail at once.
 */
#include "audio/pulse/connection.hpp"

namespace audio::pulse {

Connection::Connection() {
  mainloop_ = pa_threaded_mainloop_new();
  if (!mainloop_) return;
  pa_threaded_mainloop_set_name(mainloop_, "velto-pulse");
  context_ = pa_context_new(pa_threaded_mainloop_get_api(mainloop_), "Velto");
  if (!context_) return;
  started_ = pa_threaded_mainloop_start(mainloop_) == 0;
}

// The lock's scope closes before the loop is stopped: stopping joins the loop thread, which needs
// that lock to finish. A loop that never started has no thread, so its context is released without
// locking.
Connection::~Connection() {
  if (context_) {
    if (started_) {
      Lock lock(*this);
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    } else {
      pa_context_unref(context_);
    }
  }
  if (mainloop_) {
    if (started_) pa_threaded_mainloop_stop(mainloop_);
    pa_threaded_mainloop_free(mainloop_);
  }
}

std::string Connection::last_error() const { return pa_strerror(pa_context_errno(context_)); }

// The flag is set under the mutex so that a waiter between testing it and going to sleep cannot
// miss the notification. All slots share one condition variable, hence waking everyone.
void Connection::mark_done(Pending& p) {
  {
    std::lock_guard lock(signal_mutex_);
    p.done = true;
  }
  signal_cv_.notify_all();
}

bool Connection::wait(Pending& p, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(signal_mutex_);
  // The predicate is tested before sleeping, so a slot already done gives true even when the
  // deadline is now.
  return signal_cv_.wait_until(lock, deadline, [&] { return p.done; });
}

bool Connection::await_operation(pa_operation* op, Pending& p) {
  const auto now = std::chrono::steady_clock::now();
  const bool answered = wait(p, unresponsive() ? now : now + kServerWait);
  // Callbacks run with this lock held, so none can be halfway through the caller's stack data when
  // the operation is cancelled. An answer that slips in after the deadline but before the lock
  // still counts as a timeout.
  Lock lock(*this);
  if (!answered) {
    pa_operation_cancel(op);
    mark_unresponsive();
  }
  pa_operation_unref(op);
  return answered;
}

void Connection::on_context_state(pa_context* c, void* userdata) {
  auto* self = static_cast<Connection*>(userdata);
  switch (pa_context_get_state(c)) {
    // Failure and termination wake the waiter too, so a refused connection ends the wait early;
    // ensure_ready reads the state again to tell them apart.
    case PA_CONTEXT_READY:
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      self->mark_done(self->connected_);
      break;
    default:
      break;
  }
}

std::optional<std::string> Connection::ensure_ready() {
  if (unresponsive()) return std::string(kNoAnswerText);
  // Held through the whole attempt, so a second caller blocks until the first outcome is known and
  // then returns it.
  std::lock_guard once(connect_mutex_);
  if (connect_tried_) return connect_error_;
  connect_tried_ = true;
  if (!started_) {
    connect_error_ = "Couldn't start the sound server connection.";
    return connect_error_;
  }
  {
    Lock lock(*this);
    pa_context_set_state_callback(context_, &on_context_state, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      connect_error_ = last_error();
      return connect_error_;
    }
  }
  if (!wait(connected_, std::chrono::steady_clock::now() + kServerWait)) {
    mark_unresponsive();
    connect_error_ = kNoAnswerText;
    return connect_error_;
  }
  Lock lock(*this);
  if (pa_context_get_state(context_) != PA_CONTEXT_READY) connect_error_ = last_error();
  return connect_error_;
}

namespace {

struct ServerInfoOp {
  Connection* conn;
  Connection::Pending pending;
  std::optional<ServerInfo> info;
  std::string error;
};

void on_server_info(pa_context* c, const pa_server_info* i, void* userdata) {
  auto* op = static_cast<ServerInfoOp*>(userdata);
  if (i) {
    ServerInfo info;
    if (i->default_source_name) info.default_source = i->default_source_name;
    if (i->default_sink_name) info.default_sink = i->default_sink_name;
    op->info = std::move(info);
  } else {
    op->error = pa_strerror(pa_context_errno(c));
  }
  op->conn->mark_done(op->pending);
}

struct SourceListOp {
  Connection* conn;
  Connection::Pending pending;
  std::vector<SourceInfo> list;
  std::string error;
  bool failed = false;
};

// Called once per source with eol 0, then once more with a positive value at the end of the list
// or a negative one on error. Only that last call marks the slot done.
void on_source_info(pa_context* c, const pa_source_info* i, int eol, void* userdata) {
  auto* op = static_cast<SourceListOp*>(userdata);
  if (eol < 0) {
    op->failed = true;
    op->error = pa_strerror(pa_context_errno(c));
  } else if (eol == 0 && i) {
    SourceInfo s;
    if (i->name) s.name = i->name;
    // A source without a description shows its name instead.
    s.description = i->description ? i->description : s.name;
    s.is_monitor = i->monitor_of_sink != PA_INVALID_INDEX;
    s.spec = i->sample_spec;
    s.map = i->channel_map;
    op->list.push_back(std::move(s));
    return;
  }
  op->conn->mark_done(op->pending);
}

}  // namespace

Answer<ServerInfo> Connection::server_info() {
  if (auto e = ensure_ready()) return {std::nullopt, *e};
  ServerInfoOp op{this, {}, std::nullopt, {}};
  pa_operation* o;
  {
    Lock lock(*this);
    o = pa_context_get_server_info(context_, &on_server_info, &op);
    if (!o) return {std::nullopt, last_error()};
  }
  if (!await_operation(o, op.pending)) return {std::nullopt, kNoAnswerText};
  if (!op.info) return {std::nullopt, op.error};
  return {std::move(op.info), {}};
}

Answer<std::vector<SourceInfo>> Connection::sources() {
  if (auto e = ensure_ready()) return {std::nullopt, *e};
  SourceListOp op{this, {}, {}, {}, false};
  pa_operation* o;
  {
    Lock lock(*this);
    o = pa_context_get_source_info_list(context_, &on_source_info, &op);
    if (!o) return {std::nullopt, last_error()};
  }
  if (!await_operation(o, op.pending)) return {std::nullopt, kNoAnswerText};
  if (op.failed) return {std::nullopt, op.error};
  return {std::move(op.list), {}};
}

}  // namespace audio::pulse
