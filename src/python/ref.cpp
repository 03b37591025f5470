#include "python/ref.hpp"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "process/fork.hpp"
#include "python/interpreter_gate.hpp"

namespace vhc::py {
namespace {

thread_local int t_entries = 0;

struct PendingQueue {
  // Runtime threads queue here at any moment, a fork included.
  process::ForkLock& mu = *new process::ForkLock;
  std::vector<PyObject*> items;
  std::atomic<bool> nonempty{false};
};

// Leaked on purpose: a worker may still queue while the process exits.
PendingQueue& queue() {
  static auto* q = new PendingQueue;
  return *q;
}

}  // namespace

bool in_entry() noexcept { return t_entries > 0; }

void release(PyObject* o) noexcept {
  if (!o) return;
  if (t_entries > 0) {
    Py_DECREF(o);
    return;
  }
  PendingQueue& q = queue();
  std::lock_guard lock(q.mu);
  q.items.push_back(o);
  q.nonempty.store(true, std::memory_order_release);
}

void drain_pending_releases() noexcept {
  PendingQueue& q = queue();
  if (!q.nonempty.load(std::memory_order_acquire)) return;
  std::vector<PyObject*> taken;
  {
    std::lock_guard lock(q.mu);
    taken.swap(q.items);
    q.nonempty.store(false, std::memory_order_relaxed);
  }
  for (PyObject* o : taken) Py_DECREF(o);
}

EntryScope::EntryScope() noexcept {
  // A negative count marks a thread on which interpreter access is forbidden.
  if (t_entries < 0) std::abort();
  ++t_entries;
  drain_pending_releases();
}

EntryScope::~EntryScope() { --t_entries; }

GilScope::GilScope() noexcept : state_(PyGILState_Ensure()) {
  ++t_entries;
  drain_pending_releases();
}

GilScope::~GilScope() {
  --t_entries;
  PyGILState_Release(state_);
}

GilRelease::GilRelease() noexcept : saved_(t_entries) {
  t_entries = 0;
  state_ = PyEval_SaveThread();
}

GilRelease::~GilRelease() {
  // Once the interpreter is on its way out, this thread must not ask for the
  // lock again (see interpreter_gate.hpp).
  if (!gate::enter()) gate::park();
  PyEval_RestoreThread(state_);
  gate::leave();
  t_entries = saved_;
  drain_pending_releases();
}

}  // namespace vhc::py
