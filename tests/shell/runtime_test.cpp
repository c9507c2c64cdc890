// The runtime's pools and main-thread queue, the channel queue and the responder.
#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <future>
#include <map>
#include <thread>

#include "shell/invoke.hpp"
#include "shell/page_channel.hpp"
#include "shell/runtime.hpp"

using namespace std::chrono_literals;

namespace {

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(200us);
  }
  return true;
}

TEST(BlockingPool, TwentyLongWaitsDoNotDelayAShortTask) {
  shell::Runtime rt(2);
  std::atomic<int> finished_blockers{0};
  std::atomic<int> started{0};
  for (int i = 0; i < 20; ++i)
    rt.spawn_blocking([&] {
      ++started;
      std::this_thread::sleep_for(2s);
      ++finished_blockers;
    });
  std::promise<int> short_done;
  rt.spawn_blocking([&] { short_done.set_value(finished_blockers.load()); });
  auto f = short_done.get_future();
  ASSERT_EQ(f.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(f.get(), 0) << "the short task waited for a blocked one";
  EXPECT_GE(rt.blocking_threads(), 21u);
  // Let the blockers end before the runtime goes.
  for (int i = 0; i < 100 && finished_blockers < 20; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(finished_blockers.load(), 20);
}

TEST(BlockingPool, IdleThreadsAreReused) {
  shell::Runtime rt(1);
  for (int round = 0; round < 5; ++round) {
    std::promise<void> p;
    rt.spawn_blocking([&] { p.set_value(); });
    ASSERT_EQ(p.get_future().wait_for(5s), std::future_status::ready);
    // Wait until the thread is idle again, then the next task must reuse it.
    for (int i = 0; i < 100; ++i) std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(rt.blocking_threads(), 1u);
}

// A library's thread-local state (OpenSSL's, say) is cleaned up when its thread ends; for an idle
// blocking thread that is over once the runtime is gone, before its owner goes on to end the process.
// A thread held by a long task is not waited for beyond a moment.
TEST(BlockingPool, IdleThreadsHaveEndedWhenTheRuntimeGoes) {
  static std::atomic<bool> cleaned{false};
  struct Local {
    ~Local() {
      std::this_thread::sleep_for(100ms);
      cleaned = true;
    }
  };
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto busy_done = std::make_shared<std::atomic<bool>>(false);
  {
    shell::Runtime rt(1);
    rt.spawn_blocking([released, busy_done] {
      released.wait();
      *busy_done = true;
    });
    std::promise<void> ran;
    rt.spawn_blocking([&ran] {  // on a second thread: the first is busy
      thread_local Local local;
      (void)local;
      ran.set_value();
    });
    ran.get_future().wait();
    std::this_thread::sleep_for(20ms);  // back in the pool, idle
  }
  EXPECT_TRUE(cleaned) << "an idle thread outlived the runtime";
  EXPECT_FALSE(*busy_done);
  release.set_value();
  for (int i = 0; i < 200 && !*busy_done; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(*busy_done);
}

TEST(Workers, AnExceptionDoesNotEndAWorker) {
  shell::Runtime rt(1);
  rt.spawn([] { throw std::runtime_error("boom"); });
  std::promise<void> p;
  rt.spawn([&] { p.set_value(); });
  EXPECT_EQ(p.get_future().wait_for(5s), std::future_status::ready);
}

TEST(MainQueue, RunsInOrderAndWaitRefusesOnTheMainThread) {
  shell::Runtime rt(2);
  rt.set_main_thread();
  std::vector<int> order;
  for (int i = 0; i < 100; ++i) rt.run_on_main([&order, i] { order.push_back(i); });
  ASSERT_TRUE(pump_until([&] { return order.size() == 100; }));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);

  bool ran = false;
  EXPECT_FALSE(rt.run_on_main_and_wait([&] { ran = true; }));
  pump_until([] { return false; }, 20ms);
  EXPECT_FALSE(ran) << "work refused on the main thread must not run later either";

  // From a worker: waits for the main thread.
  std::atomic<int> result{-1};
  std::thread t([&] { result = rt.run_on_main_and_wait([&] { ran = true; }) ? 1 : 0; });
  ASSERT_TRUE(pump_until([&] { return result.load() != -1; }));
  t.join();
  EXPECT_EQ(result.load(), 1);
  EXPECT_TRUE(ran);

  // The main thread busy elsewhere: the wait ends at its bound.
  std::atomic<int> timed{-1};
  std::thread t2([&] { timed = rt.run_on_main_and_wait([] {}, 50ms) ? 1 : 0; });
  t2.join();
  EXPECT_EQ(timed.load(), 0);
  pump_until([] { return false; }, 20ms);
}

TEST(QueuedChannel, KeepsEachSendersOrderAndClosesWithThePage) {
  shell::Runtime rt(2);
  rt.set_main_thread();
  std::map<int, std::vector<int>> got;
  size_t total = 0;
  bool page_alive = true;
  auto ch = std::make_shared<shell::QueuedChannel>(rt, [&](std::vector<std::string>& batch) {
    if (!page_alive) return false;
    for (auto& m : batch) {
      auto j = shell::Json::parse(m);
      got[j["t"]].push_back(j["i"]);
      ++total;
    }
    return true;
  });
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t)
    senders.emplace_back([&, t] {
      for (int i = 0; i < 1000; ++i) ch->send(shell::Json{{"t", t}, {"i", i}});
    });
  for (auto& s : senders) s.join();
  ASSERT_TRUE(pump_until([&] { return total == 4000; }));
  for (int t = 0; t < 4; ++t) {
    ASSERT_EQ(got[t].size(), 1000u);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(got[t][i], i);
  }
  page_alive = false;
  EXPECT_TRUE(ch->send_text("1"));  // queued before the page is known to be gone
  ASSERT_TRUE(pump_until([&] { return ch->closed(); }));
  EXPECT_FALSE(ch->send_text("2"));
}

TEST(Responder, FirstAnswerWinsAndADroppedCallRejects) {
  std::vector<std::pair<bool, std::string>> out;
  {
    auto r = std::make_shared<shell::Responder>([&](bool ok, std::string j) { out.emplace_back(ok, j); });
    r->reject("first");
    r->resolve(1);
  }
  {
    auto r = std::make_shared<shell::Responder>([&](bool ok, std::string j) { out.emplace_back(ok, j); });
  }
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], std::make_pair(false, std::string("\"first\"")));
  EXPECT_FALSE(out[1].first);
}

}  // namespace
