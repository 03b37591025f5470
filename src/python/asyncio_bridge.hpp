// Between the runtime's tasks and asyncio.
//
// An awaitable member returns a plain asyncio future made on the caller's
// running loop; its work runs on the runtime, and its outcome comes back on
// the runtime's completion lane, where the interpreter lock is taken once for
// every batch of ready outcomes and each one is handed to its loop with
// call_soon_threadsafe.  A future cancelled from Python is left alone, and
// the work in flight is abandoned through its Cancel handle.
//
// Interpreter shutdown: importing the module registers an atexit hook (atexit
// runs before finalisation begins).  From then on no native frame takes the
// interpreter lock back; outcomes still arriving are dropped unseen.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <functional>
#include <memory>

#include "client/harness_client.hpp"
#include "python/ref.hpp"

namespace vhc::py::bridge {

// Builds the outcome with the interpreter lock held: returns the result (a
// new reference) or throws.  A PythonError's pending exception becomes the
// future's exception; a fault becomes the bridge's fault exception (an
// Exception subclass, "Native task failed: {message}").
using Deliver = std::function<PyObject*()>;

// The task side of one future.  Shared by the task and the future's done
// callback; every member may be called from any thread.
class Completion {
 public:
  virtual ~Completion() = default;
  // The work in flight; cancelled at once when the future already is.
  virtual void track(std::shared_ptr<client::Cancel> handle) = 0;
  // True once the future has been cancelled from Python.
  virtual bool cancelled() const = 0;
  // Hands the outcome to the completion lane.  Only the first call counts.
  virtual void complete(Deliver deliver) = 0;
};

struct Awaitable {
  Ref future;  // what the member returns
  std::shared_ptr<Completion> completion;
};

// On the calling thread, with the lock held: asyncio's running loop (its
// RuntimeError when none runs), a copy of the current context, the future and
// its done callback.  Throws PythonError; nothing is left behind then.
Awaitable create_awaitable();

// Registers the shutdown hook, once per process; called by the module's
// import, before anything can hand work to the runtime that may come back
// for the lock.  Registering later, from the first call, would run Python
// code (the import system) in whatever thread makes that call, at any moment,
// finalisation included.
void register_exit_hook();

// Runs `body` with the interpreter lock on a runtime thread that does not
// hold it.  Returns false, without running it, once shutdown has begun.
bool with_interpreter(const std::function<void()>& body);

}  // namespace vhc::py::bridge
