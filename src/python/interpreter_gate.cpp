#include "python/interpreter_gate.hpp"

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "process/fork.hpp"

namespace vhc::py::gate {
namespace {

struct State {
  process::ForkLock& mu = *new process::ForkLock;
  std::condition_variable_any idle;
  bool closed = false;
  int inside = 0;
};

void forget_threads() noexcept;

State& state() {
  // Leaked on purpose: parked threads and runtime threads outlive static
  // destruction.
  static auto* s = [] {
    process::at_fork_child(&forget_threads);
    return new State;
  }();
  return *s;
}

// In the child of a fork: the threads that were past the gate are gone.
void forget_threads() noexcept { state().inside = 0; }

// Long enough for every thread past the gate to get its turn with the lock
// (each needs it for a moment); short enough not to hold up an exit for long
// when some other extension keeps the lock.
constexpr auto kCloseWait = std::chrono::seconds(5);

bool finalizing() noexcept {
#if PY_VERSION_HEX >= 0x030D0000
  return Py_IsFinalizing() != 0;
#else
  return _Py_IsFinalizing() != 0;
#endif
}

}  // namespace

bool enter() noexcept {
  State& s = state();
  std::lock_guard lock(s.mu);
  if (s.closed || finalizing()) return false;
  ++s.inside;
  return true;
}

void leave() noexcept {
  State& s = state();
  {
    std::lock_guard lock(s.mu);
    --s.inside;
  }
  s.idle.notify_all();
}

void park() noexcept {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}

bool closed() noexcept {
  State& s = state();
  std::lock_guard lock(s.mu);
  return s.closed;
}

void close() noexcept {
  State& s = state();
  {
    std::lock_guard lock(s.mu);
    s.closed = true;
    if (s.inside == 0) return;
  }
  // The threads past the gate wait for the lock this thread holds.  Released
  // and retaken directly: this thread is the one that finalises, so the gate
  // does not apply to it.
  PyThreadState* saved = PyEval_SaveThread();
  {
    std::unique_lock lock(s.mu);
    s.idle.wait_for(lock, kCloseWait, [&] { return s.inside == 0; });
  }
  PyEval_RestoreThread(saved);
}

}  // namespace vhc::py::gate
