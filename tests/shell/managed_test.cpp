/*
 * Checks that an exception unwinding through a lock holder marks the value for good, that one
 * caught within the holder's scope does not, and that try_lock returns without the lock when it is
 * taken.
 */
#include "shell/managed.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(Managed, ExceptionLeavingAHolderPoisonsForGood) {
  shell::Managed<int> m;
  { *m.lock() = 1; }
  EXPECT_FALSE(m.poisoned());
  try {
    auto g = m.lock();
    *g = 2;
    // The holder is destroyed before the catch body runs, so the lock is free again below.
    throw std::runtime_error("boom");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(m.poisoned());
  auto g = m.lock();
  EXPECT_TRUE(g.poisoned());
  EXPECT_EQ(*g, 2);  // the value stays readable; the site decides what the mark means
}

TEST(Managed, ExceptionInsideAHolderThatIsCaughtThereDoesNotPoison) {
  shell::Managed<int> m;
  {
    auto g = m.lock();
    try {
      throw std::runtime_error("handled");
    } catch (const std::runtime_error&) {
    }
  }
  EXPECT_FALSE(m.poisoned());
}

TEST(Managed, TryLockSkipsWhenBusy) {
  shell::Managed<int> m;
  auto held = m.lock();
  auto tried = m.try_lock();
  EXPECT_FALSE(tried.owns_lock());
}
