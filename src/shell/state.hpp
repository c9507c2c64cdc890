// The managed-state registry: one object per type, registered before the build, reached by type from
// any handler or command for the life of the application.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeindex>
#include <utility>
#include <vector>

#include "shell/managed.hpp"

namespace shell {

class StateRegistry {
 public:
  // Registers an empty T; false when T is registered already (the first one stays).
  template <class T>
  bool manage() {
    std::lock_guard lk(mu_);
    for (auto& e : entries_)
      if (e.first == typeid(T)) return false;
    entries_.emplace_back(typeid(T), std::make_shared<Managed<T>>());
    return true;
  }

  template <class T>
  Managed<T>* try_get() {
    std::lock_guard lk(mu_);
    for (auto& e : entries_)
      if (e.first == typeid(T)) return static_cast<Managed<T>*>(e.second.get());
    return nullptr;
  }

  // Looking up a type that was never registered is a programming error: the program stops.
  template <class T>
  Managed<T>& get() {
    if (auto* m = try_get<T>()) return *m;
    std::fprintf(stderr, "state of type %s is not managed\n", typeid(T).name());
    std::abort();
  }

  // Types in registration order (for tests).
  std::vector<std::type_index> types() const {
    std::lock_guard lk(mu_);
    std::vector<std::type_index> out;
    for (auto& e : entries_) out.push_back(e.first);
    return out;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::pair<std::type_index, std::shared_ptr<void>>> entries_;
};

}  // namespace shell
