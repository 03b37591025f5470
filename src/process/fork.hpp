// What a fork() must leave usable in the child.
//
// A fork copies only the thread that calls it.  A mutex another thread held
// at that moment stays held for good in the child, and whatever that thread
// was changing stays half-changed; the module's threads themselves are gone.
#pragma once

#include <cstdint>
#include <mutex>

namespace vhc::process {

// A mutex that every fork finds free: a hook taken before each fork() takes
// all of them (in the order they were made) and releases them after it, in
// parent and child alike.  For process-lifetime state only (never destroyed),
// held briefly, and never while waiting for anything else (another ForkLock
// or the interpreter lock): the forking thread waits for it.
class ForkLock {
 public:
  ForkLock();
  ~ForkLock() = delete;
  ForkLock(const ForkLock&) = delete;
  ForkLock& operator=(const ForkLock&) = delete;

  void lock() { mu_.lock(); }
  void unlock() { mu_.unlock(); }
  bool try_lock() { return mu_.try_lock(); }

 private:
  friend struct ForkHooks;
  std::mutex mu_;
  ForkLock* next_ = nullptr;
};

// Runs `hook` in the child after every fork, once the ForkLocks are free, in
// the order the hooks were added: for state that belongs to threads the child
// does not have.  Add each hook once.
void at_fork_child(void (*hook)());

// 0 in the process that loaded the module; one more in each child of a fork.
// Something made under another generation belongs to threads that do not
// exist here.
std::uint64_t fork_generation();

}  // namespace vhc::process
