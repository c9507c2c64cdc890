// The refresh loop on its own thread while the page sets window privacy 1,000 times on the main thread:
// nothing deadlocks, window work stays on the main thread, and the loop never holds the privacy lock
// while it waits for the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "app/privacy.hpp"
#include "fake_windows.hpp"

using namespace velto;
using namespace std::chrono_literals;

namespace {

// Fails the test when a window is touched off the main thread.
struct MainOnlyWindow : tray_test::FakeWindow {
  MainOnlyWindow(std::string l, std::thread::id main) : FakeWindow(std::move(l)), main_(main) {}
  void check() {
    if (std::this_thread::get_id() != main_) off_main.fetch_add(1);
  }
  Handle native_handle() override { return check(), FakeWindow::native_handle(); }
  std::optional<std::string> set_content_protected(bool on) override {
    return check(), FakeWindow::set_content_protected(on);
  }
  std::optional<std::string> set_skip_taskbar(bool on) override { return check(), FakeWindow::set_skip_taskbar(on); }
  void hide() override { check(), FakeWindow::hide(); }
  std::atomic<int> off_main{0};
  std::thread::id main_;
};

struct Set : WindowSet {
  std::vector<std::unique_ptr<MainOnlyWindow>> list;
  std::vector<AppWindow*> windows() override {
    std::vector<AppWindow*> out;
    for (auto& w : list) out.push_back(w.get());
    return out;
  }
};

// The main thread's queue: other threads post work and wait for it, boundedly.
struct MainQueue {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::function<void()>> tasks;

  bool run_and_wait(std::function<void()> task) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    {
      std::lock_guard lk(mu);
      tasks.push_back([task = std::move(task), done] {
        task();
        done->store(true);
      });
    }
    auto end = std::chrono::steady_clock::now() + 8s;
    while (!done->load())
      if (std::chrono::steady_clock::now() > end)
        return false;
      else
        std::this_thread::yield();
    return true;
  }
  // Runs what is queued; `before` is called as each task is picked up.
  int drain(const std::function<void()>& before) {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lk(mu);
      batch.swap(tasks);
    }
    for (auto& t : batch) before(), t();
    return int(batch.size());
  }
};

TEST(PrivacyStress, RefreshLoopAndThousandSetsNeverDeadlock) {
  ManagedWindowPrivacy privacy;
  Set set;
  auto main_id = std::this_thread::get_id();
  set.list.push_back(std::make_unique<MainOnlyWindow>("main", main_id));
  set.list.push_back(std::make_unique<MainOnlyWindow>("region", main_id));
  MainQueue mainq;
  std::atomic<bool> stop{false};
  std::atomic<int> passes{0}, late{0}, lock_held_by_waiter{0};

  // Nothing may hang: a deadlock ends the process with a message instead of waiting for the harness.
  std::atomic<bool> finished{false};
  std::thread watchdog([&] {
    auto end = std::chrono::steady_clock::now() + 60s;
    while (!finished.load()) {
      if (std::chrono::steady_clock::now() > end) {
        std::fprintf(stderr, "deadlock: set_window_privacy and the refresh loop stopped making progress\n");
        std::_Exit(3);
      }
      std::this_thread::sleep_for(10ms);
    }
  });

  std::atomic<bool> loop_done{false};
  std::thread loop([&] {
    privacy_refresh_loop(RefreshHooks{
        [&](std::chrono::milliseconds d) {
          EXPECT_EQ(d, 2000ms);
          std::this_thread::sleep_for(50us);
          return !stop.load();
        },
        [&] {
          if (!mainq.run_and_wait([&] { apply_privacy_to_all_windows(privacy, set); })) late.fetch_add(1);
          passes.fetch_add(1);
        },
    });
    loop_done.store(true);
  });

  int served = 0;
  auto pick_up = [&] {
    // The loop is waiting for this task now: it must not hold the lock.
    if (!privacy.try_lock().owns_lock()) lock_held_by_waiter.fetch_add(1);
  };
  for (int i = 0; i < 1000; ++i) {
    bool shield = i % 2 == 0, hide = i % 3 == 0;
    auto st = set_window_privacy(privacy, set, shield, hide);
    ASSERT_EQ(st["windows"][0]["mode"], shield ? "excluded" : "off") << i;
    served += mainq.drain(pick_up);
  }
  // Let the loop get at least a few passes in, then stop it.
  auto end = std::chrono::steady_clock::now() + 10s;
  while (passes.load() < 5 && std::chrono::steady_clock::now() < end) served += mainq.drain(pick_up);
  stop.store(true);
  while (!loop_done.load()) served += mainq.drain(pick_up);
  loop.join();
  mainq.drain(pick_up);
  finished.store(true);
  watchdog.join();

  EXPECT_GE(passes.load(), 5);
  EXPECT_GE(served, passes.load());
  EXPECT_EQ(late.load(), 0);
  EXPECT_EQ(lock_held_by_waiter.load(), 0);
  for (auto& w : set.list) EXPECT_EQ(w->off_main.load(), 0) << w->label();
  EXPECT_FALSE(privacy.poisoned());
  // The last choice (i = 999: shield off, hidden) is what the windows show after the last pass.
  EXPECT_FALSE(set.list[0]->prot);
  EXPECT_TRUE(set.list[0]->skip);
  EXPECT_TRUE(set.list[1]->prot);
}

}  // namespace
