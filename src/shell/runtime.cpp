#include "shell/runtime.hpp"

#include <glib.h>

#include <algorithm>

namespace shell {

namespace {

void run_quietly(Task& t) {
  // A thread body catches everything: an exception never ends a pool thread.
  try {
    t();
  } catch (...) {
  }
}

constexpr auto kBlockingIdle = std::chrono::seconds(10);
// How long the runtime's end waits for the blocking threads to leave: idle ones leave at once, and a
// task that is just ending gets this long to end.
constexpr auto kBlockingLeave = std::chrono::seconds(1);

}  // namespace

Runtime::Runtime(unsigned workers) {
  if (workers == 0) workers = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
  for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { worker_loop(); });
  main_id_ = std::this_thread::get_id();
}

Runtime::~Runtime() {
  {
    std::lock_guard lk(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : workers_) t.join();
  auto& b = *blocking_;
  std::vector<std::thread> ended;
  {
    std::unique_lock lk(b.mu);
    b.stopping = true;
    b.queue.clear();
    b.cv.notify_all();
    b.gone.wait_for(lk, kBlockingLeave, [&] { return b.threads == 0; });
    ended.swap(b.ended);
    for (auto& [id, t] : b.live) t.detach();
    b.abandoned = true;
  }
  for (auto& t : ended) t.join();
}

void Runtime::spawn(Task task) {
  {
    std::lock_guard lk(mu_);
    queue_.push_back(std::move(task));
  }
  cv_.notify_one();
}

void Runtime::worker_loop() {
  for (;;) {
    Task t;
    {
      std::unique_lock lk(mu_);
      cv_.wait(lk, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping
      t = std::move(queue_.front());
      queue_.pop_front();
    }
    run_quietly(t);
  }
}

void Runtime::spawn_blocking(Task task) {
  auto b = blocking_;
  std::vector<std::thread> ended;
  bool start = false;
  {
    std::lock_guard lk(b->mu);
    if (b->stopping) return;
    b->queue.push_back(std::move(task));
    ended.swap(b->ended);
    // Start a thread unless enough idle ones are waiting for the queued tasks. It is listed before it
    // can take the lock, so it always finds itself when it leaves.
    if (b->idle < b->queue.size()) {
      try {
        std::thread t([b] { blocking_loop(*b); });
        b->live.emplace(t.get_id(), std::move(t));
        ++b->threads;
        start = true;
      } catch (const std::system_error&) {
        // No new thread: an existing one (if any) takes the task when it is free.
      }
    }
  }
  if (!start) b->cv.notify_one();
  for (auto& t : ended) t.join();
}

void Runtime::blocking_loop(Blocking& b) {
  std::unique_lock lk(b.mu);
  for (;;) {
    if (b.queue.empty()) {
      ++b.idle;
      bool woke = b.cv.wait_for(lk, kBlockingIdle, [&] { return b.stopping || !b.queue.empty(); });
      --b.idle;
      if (!woke || b.queue.empty()) break;
    }
    Task t = std::move(b.queue.front());
    b.queue.pop_front();
    lk.unlock();
    run_quietly(t);
    t = nullptr;
    lk.lock();
  }
  --b.threads;
  auto self = b.live.find(std::this_thread::get_id());
  if (!b.abandoned) b.ended.push_back(std::move(self->second));  // joined by the next spawn or the runtime's end
  b.live.erase(self);
  b.gone.notify_all();
}

size_t Runtime::blocking_threads() const {
  std::lock_guard lk(blocking_->mu);
  return blocking_->threads;
}

void Runtime::set_main_thread() { main_id_ = std::this_thread::get_id(); }

bool Runtime::is_main_thread() const { return std::this_thread::get_id() == main_id_; }

namespace {

// Runs one queued task per dispatch and re-arms for the rest first, so a task that runs a nested main
// loop (a modal wait) does not hold up the tasks queued behind it.
void arm_main(std::shared_ptr<void> holder, gboolean (*fn)(gpointer));

}  // namespace

void Runtime::run_on_main(Task task) {
  auto m = main_;
  bool schedule = false;
  {
    std::lock_guard lk(m->mu);
    m->queue.push_back(std::move(task));
    if (!m->scheduled) schedule = m->scheduled = true;
  }
  if (schedule) arm_main(m, &Runtime::main_dispatch);
}

gboolean Runtime::main_dispatch(gpointer p) {
  auto m = std::static_pointer_cast<MainQueue>(*static_cast<std::shared_ptr<void>*>(p));
  Task t;
  bool rearm = false;
  {
    std::lock_guard lk(m->mu);
    if (m->queue.empty()) {
      m->scheduled = false;
      return G_SOURCE_REMOVE;
    }
    t = std::move(m->queue.front());
    m->queue.pop_front();
    rearm = !m->queue.empty();
    if (!rearm) m->scheduled = false;
  }
  if (rearm) arm_main(m, &Runtime::main_dispatch);
  run_quietly(t);
  return G_SOURCE_REMOVE;
}

namespace {

void arm_main(std::shared_ptr<void> holder, gboolean (*fn)(gpointer)) {
  // Always deferred, even on the main thread, so queued work never runs inside its caller.
  GSource* src = g_idle_source_new();
  g_source_set_priority(src, G_PRIORITY_DEFAULT);
  g_source_set_callback(src, fn, new std::shared_ptr<void>(std::move(holder)),
                        [](gpointer p) { delete static_cast<std::shared_ptr<void>*>(p); });
  g_source_attach(src, nullptr);
  g_source_unref(src);
}

}  // namespace

bool Runtime::run_on_main_and_wait(Task task, std::chrono::milliseconds timeout) {
  if (is_main_thread()) return false;
  struct Done {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
  };
  auto d = std::make_shared<Done>();
  run_on_main([d, task = std::move(task)]() mutable {
    run_quietly(task);
    std::lock_guard lk(d->mu);
    d->done = true;
    d->cv.notify_all();
  });
  std::unique_lock lk(d->mu);
  return d->cv.wait_for(lk, timeout, [&] { return d->done; });
}

}  // namespace shell
