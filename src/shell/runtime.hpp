// The shell's runtime: a fixed worker pool for short tasks, a blocking pool that grows on demand for long
// platform waits, and a queue of work for the main thread (the one that runs the GLib main loop).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace shell {

using Task = std::function<void()>;

class Runtime {
 public:
  explicit Runtime(unsigned workers = 0);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Detached task on a worker thread. An exception leaving the task is swallowed.
  void spawn(Task task);
  // Detached task on the blocking pool: a free thread takes it, or a new thread is started.
  void spawn_blocking(Task task);

  // The calling thread becomes the main thread (the one that runs the default GLib main context).
  void set_main_thread();
  bool is_main_thread() const;
  // Queues work for the main thread, run in the order queued.
  void run_on_main(Task task);
  // Runs the work on the main thread and waits for it, at most `timeout`. Refuses (returns false at once,
  // without running it) when called on the main thread; false as well when the wait times out.
  bool run_on_main_and_wait(Task task, std::chrono::milliseconds timeout = std::chrono::seconds(8));

  // For tests and benchmarks: threads of the blocking pool that exist now.
  size_t blocking_threads() const;

 private:
  void worker_loop();
  static int main_dispatch(void* queue);

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Task> queue_;
  std::vector<std::thread> workers_;
  bool stopping_ = false;

  // Blocking pool: threads retire after a while without work. Those that have ended, and those that
  // end soon after the runtime goes, are joined, so nothing of theirs (thread-local state of the
  // libraries they used) outlives the runtime; one still busy a moment later is left to finish alone.
  struct Blocking {
    std::mutex mu;
    std::condition_variable cv;
    std::condition_variable gone;  // a thread left its loop
    std::deque<Task> queue;
    size_t threads = 0, idle = 0;
    bool stopping = false;
    bool abandoned = false;  // the runtime is gone: the threads still running are detached
    std::map<std::thread::id, std::thread> live;
    std::vector<std::thread> ended;  // left their loop, to be joined
  };
  std::shared_ptr<Blocking> blocking_ = std::make_shared<Blocking>();
  static void blocking_loop(Blocking& b);

  struct MainQueue {
    std::mutex mu;
    std::deque<Task> queue;
    bool scheduled = false;
  };
  std::shared_ptr<MainQueue> main_ = std::make_shared<MainQueue>();
  std::thread::id main_id_;
};

}  // namespace shell
