#include "process/fork.hpp"

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <vector>

namespace vhc::process {

// The registry is itself guarded by a plain mutex that the prepare hook takes
// first, so no lock is added or hook installed while a fork is under way.
struct ForkHooks {
  std::mutex mu;
  ForkLock* first = nullptr;
  ForkLock* last = nullptr;
  std::vector<void (*)()> child_hooks;
  std::atomic<std::uint64_t> generation{0};

  static ForkHooks& get() {
    // Leaked on purpose, like the locks it lists.
    static ForkHooks* hooks = [] {
      auto* h = new ForkHooks;
      if (pthread_atfork(&prepare, &parent, &child) != 0) std::abort();
      return h;
    }();
    return *hooks;
  }

  static void prepare() {
    ForkHooks& h = get();
    h.mu.lock();
    for (ForkLock* l = h.first; l; l = l->next_) l->mu_.lock();
  }

  static void release_all(ForkHooks& h) {
    for (ForkLock* l = h.first; l; l = l->next_) l->mu_.unlock();
    h.mu.unlock();
  }

  static void parent() { release_all(get()); }

  static void child() {
    ForkHooks& h = get();
    h.generation.fetch_add(1, std::memory_order_relaxed);
    release_all(h);
    for (auto hook : h.child_hooks) hook();
  }
};

ForkLock::ForkLock() {
  ForkHooks& h = ForkHooks::get();
  std::lock_guard g(h.mu);
  (h.last ? h.last->next_ : h.first) = this;
  h.last = this;
}

void at_fork_child(void (*hook)()) {
  ForkHooks& h = ForkHooks::get();
  std::lock_guard g(h.mu);
  h.child_hooks.push_back(hook);
}

std::uint64_t fork_generation() { return ForkHooks::get().generation.load(std::memory_order_relaxed); }

}  // namespace vhc::process
