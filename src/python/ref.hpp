// Owned Python references, and who may drop them.
//
// Only a thread that holds the interpreter lock may touch a reference count.
// The module keeps its own per-thread count of "entries" (native entry points
// and explicit lock scopes); a reference dropped on a thread whose count is 0
// (a runtime worker) is queued and released by the next entry on any thread.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <utility>

namespace vhc::py {

// Drops one reference: at once when this thread is inside an entry, otherwise
// through the pending-release queue.  Null is ignored.
void release(PyObject* o) noexcept;

// Releases everything queued by threads without the interpreter lock.  Called
// by every entry; needs the lock.
void drain_pending_releases() noexcept;

// Marks the current thread as holding the interpreter lock for the module's
// bookkeeping, and applies queued releases.  Every entry point opens one.
class EntryScope {
 public:
  EntryScope() noexcept;
  ~EntryScope();
  EntryScope(const EntryScope&) = delete;
  EntryScope& operator=(const EntryScope&) = delete;
};

// Takes the interpreter lock on a thread that does not hold it (completion
// threads of the runtime), as an entry.  Open one only past the interpreter
// gate (interpreter_gate.hpp).
class GilScope {
 public:
  GilScope() noexcept;
  ~GilScope();
  GilScope(const GilScope&) = delete;
  GilScope& operator=(const GilScope&) = delete;

 private:
  PyGILState_STATE state_;
};

// Releases the interpreter lock for a blocking wait inside an entry; while it
// is released, references dropped on this thread are queued.  A thread whose
// wait ends once the interpreter has begun to shut down never gets the lock
// back: it stays blocked in the destructor until the process ends.
class GilRelease {
 public:
  GilRelease() noexcept;
  ~GilRelease();
  GilRelease(const GilRelease&) = delete;
  GilRelease& operator=(const GilRelease&) = delete;

 private:
  PyThreadState* state_;
  int saved_;
};

// True when the current thread is inside an entry or a GilScope.
bool in_entry() noexcept;

// An owned (strong) reference.
class Ref {
 public:
  Ref() = default;
  // Takes ownership of a new reference (may be null).
  static Ref steal(PyObject* o) noexcept { return Ref(o); }
  // Adds a reference to a borrowed one.
  static Ref borrow(PyObject* o) noexcept {
    Py_XINCREF(o);
    return Ref(o);
  }
  Ref(Ref&& r) noexcept : p_(std::exchange(r.p_, nullptr)) {}
  Ref& operator=(Ref&& r) noexcept {
    if (this != &r) {
      release(p_);
      p_ = std::exchange(r.p_, nullptr);
    }
    return *this;
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { release(p_); }

  PyObject* get() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  // Hands the reference to the caller (a new reference for CPython).
  PyObject* release_ref() noexcept { return std::exchange(p_, nullptr); }

 private:
  explicit Ref(PyObject* o) noexcept : p_(o) {}
  PyObject* p_ = nullptr;
};

}  // namespace vhc::py
