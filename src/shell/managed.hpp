// Managed state: one object per type for the life of the application, behind its own lock. The lock has
// a poisoned mark that is set when an exception leaves a holder and never cleared; each call site
// decides whether to ignore it, skip its work or report an error.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>

namespace shell {

template <class T>
class Managed {
 public:
  class Guard {
   public:
    Guard(Managed& m, std::unique_lock<std::mutex> lock)
        : m_(&m), lock_(std::move(lock)), uncaught_(std::uncaught_exceptions()) {}
    Guard(Guard&& o) noexcept = default;
    ~Guard() {
      if (lock_.owns_lock() && std::uncaught_exceptions() > uncaught_) m_->poisoned_.store(true);
    }
    bool owns_lock() const { return lock_.owns_lock(); }
    explicit operator bool() const { return owns_lock(); }
    // Whether an earlier holder left by an exception.
    bool poisoned() const { return m_->poisoned_.load(); }
    T& operator*() const { return m_->value_; }
    T* operator->() const { return &m_->value_; }

   private:
    Managed* m_;
    std::unique_lock<std::mutex> lock_;
    int uncaught_;
  };

  Guard lock() { return Guard(*this, std::unique_lock(mutex_)); }
  // Does not wait: the guard owns no lock when another holder has it.
  Guard try_lock() { return Guard(*this, std::unique_lock(mutex_, std::try_to_lock)); }
  bool poisoned() const { return poisoned_.load(); }
  // For tests of the poisoned paths.
  void poison_for_test() { poisoned_.store(true); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_{};
};

}  // namespace shell
