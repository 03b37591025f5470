#include "python/asyncio_bridge.hpp"

#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "client/runtime.hpp"
#include "process/fork.hpp"
#include "python/errors.hpp"
#include "python/interpreter_gate.hpp"
#include "text/fault.hpp"

namespace vhc::py::bridge {
namespace {

// ---------------------------------------------------------------- shutdown

// Closes the interpreter gate before finalisation begins: from then on no
// runtime thread takes the interpreter lock, and outcomes still arriving are
// dropped unseen.
PyObject* on_exit(PyObject*, PyObject*) {
  gate::close();
  return Py_NewRef(Py_None);
}

PyMethodDef kOnExit = {"_vantrel_runtime_shutdown", &on_exit, METH_NOARGS, nullptr};

// ---------------------------------------------------------------- Python pieces

// Made once, with the lock held, and kept for the life of the process.
struct Statics {
  PyObject* get_running_loop = nullptr;
  PyObject* fault_type = nullptr;
  PyObject* completor = nullptr;
  PyObject* context_kwnames = nullptr;  // ("context",)
  PyObject* call_soon_threadsafe = nullptr;
  PyObject* create_future = nullptr;
  PyObject* add_done_callback = nullptr;
  PyObject* cancelled = nullptr;
  PyObject* set_result = nullptr;
  PyObject* set_exception = nullptr;
  bool ready = false;
};
Statics g_statics;

PyObject* intern(const char* s) {
  PyObject* o = PyUnicode_InternFromString(s);
  if (!o) throw PythonError{};
  return o;
}

// fut.cancelled(), strictly: throws PythonError when the call fails.
bool is_cancelled(PyObject* future) {
  Ref r = check_ref(PyObject_CallMethodNoArgs(future, g_statics.cancelled));
  int truth = PyObject_IsTrue(r.get());
  if (truth < 0) throw PythonError{};
  return truth != 0;
}

// Prints the pending exception the way the interpreter prints errors
// (SystemExit would end the process there, so it is reported as unraisable).
void print_pending(PyObject* context) {
  if (PyErr_ExceptionMatches(PyExc_SystemExit)) {
    PyErr_WriteUnraisable(context);
  } else {
    PyErr_PrintEx(0);
  }
}

// Runs on the loop thread: completor(future, setter, value).
PyObject* completor(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return guard<PyObject*>(nullptr, [&]() -> PyObject* {
    if (nargs != 3) throw_error(PyExc_TypeError, "completor takes 3 arguments");
    if (is_cancelled(args[0])) return Py_NewRef(Py_None);
    Ref done = check_ref(PyObject_CallOneArg(args[1], args[2]));
    return Py_NewRef(Py_None);
  });
}

PyMethodDef kCompletor = {"_vantrel_complete", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&completor)),
                          METH_FASTCALL, nullptr};

void make_statics() {
  if (g_statics.ready) return;
  Ref asyncio = check_ref(PyImport_ImportModule("asyncio"));
  Ref get_loop = check_ref(PyObject_GetAttrString(asyncio.get(), "get_running_loop"));
  Ref fault = check_ref(PyErr_NewExceptionWithDoc("_vantrel_native.TaskFault",
                                                  "Raised on a future whose native task faulted.",
                                                  PyExc_Exception, nullptr));
  Ref complete = check_ref(PyCFunction_New(&kCompletor, nullptr));
  Ref kwnames = check_ref(Py_BuildValue("(s)", "context"));

  g_statics.call_soon_threadsafe = intern("call_soon_threadsafe");
  g_statics.create_future = intern("create_future");
  g_statics.add_done_callback = intern("add_done_callback");
  g_statics.cancelled = intern("cancelled");
  g_statics.set_result = intern("set_result");
  g_statics.set_exception = intern("set_exception");
  g_statics.get_running_loop = get_loop.release_ref();
  g_statics.fault_type = fault.release_ref();
  g_statics.completor = complete.release_ref();
  g_statics.context_kwnames = kwnames.release_ref();
  g_statics.ready = true;
}

// ---------------------------------------------------------------- cancellation

// What the future's done callback and the task share: the task's handle and
// the one-shot cancellation signal.
class CancelState {
 public:
  void track(std::shared_ptr<client::Cancel> handle) {
    {
      std::lock_guard lock(mu_);
      if (finished_) return;
      if (!cancelled_) {
        handle_ = std::move(handle);
        return;
      }
    }
    handle->cancel();
  }

  void cancel() {
    std::shared_ptr<client::Cancel> handle;
    {
      std::lock_guard lock(mu_);
      if (cancelled_) return;
      cancelled_ = true;
      handle = std::move(handle_);
    }
    if (handle) handle->cancel();
  }

  bool cancelled() const {
    std::lock_guard lock(mu_);
    return cancelled_;
  }

  // The work is over: its handle is no longer needed.
  void finish() {
    std::lock_guard lock(mu_);
    finished_ = true;
    handle_.reset();
  }

 private:
  mutable std::mutex mu_;
  std::shared_ptr<client::Cancel> handle_;
  bool cancelled_ = false;
  bool finished_ = false;
};

constexpr const char* kCancelCapsule = "vantrel_harness_client.cancel";

void free_cancel_capsule(PyObject* capsule) {
  delete static_cast<std::shared_ptr<CancelState>*>(PyCapsule_GetPointer(capsule, kCancelCapsule));
}

// The future's done callback: a cancelled future abandons the work.
PyObject* on_done(PyObject* capsule, PyObject* future) {
  return guard<PyObject*>(nullptr, [&]() -> PyObject* {
    auto* state = static_cast<std::shared_ptr<CancelState>*>(PyCapsule_GetPointer(capsule, kCancelCapsule));
    if (!state) throw PythonError{};
    if (is_cancelled(future)) (*state)->cancel();
    return Py_NewRef(Py_None);
  });
}

PyMethodDef kOnDone = {"_vantrel_on_done", &on_done, METH_O, nullptr};

// ---------------------------------------------------------------- delivery

struct Ready {
  Ref loop;
  Ref future;
  Deliver deliver;
};

// The pending exception as an object (no panic rule: it goes to the future).
Ref take_exception() { return Ref::steal(PyErr_GetRaisedException()); }

Ref fault_exception(const std::string& message) {
  std::string text = "Native task failed: " + message;
  return Ref::steal(PyObject_CallFunction(g_statics.fault_type, "s#", text.data(), static_cast<Py_ssize_t>(text.size())));
}

void deliver_one(Ready& r) {
  try {
    if (is_cancelled(r.future.get())) return;
  } catch (const PythonError&) {
    print_pending(r.future.get());
  }
  Ref value;
  PyObject* setter_name = g_statics.set_result;
  try {
    value = check_ref(r.deliver());
  } catch (const PythonError&) {
    value = take_exception();
    setter_name = g_statics.set_exception;
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
    value = take_exception();
    setter_name = g_statics.set_exception;
  } catch (const std::exception& e) {
    value = fault_exception(e.what());
    setter_name = g_statics.set_exception;
  } catch (...) {
    value = fault_exception("unknown exception");
    setter_name = g_statics.set_exception;
  }
  r.deliver = nullptr;
  if (!value) return print_pending(r.future.get());
  Ref setter = Ref::steal(PyObject_GetAttr(r.future.get(), setter_name));
  if (!setter) return print_pending(r.future.get());
  PyObject* args[] = {r.loop.get(), g_statics.completor, r.future.get(), setter.get(), value.get(), Py_None};
  Ref scheduled = Ref::steal(PyObject_VectorcallMethod(g_statics.call_soon_threadsafe, args, 5,
                                                       g_statics.context_kwnames));
  // A loop that is closed cannot take it: reported, and the future stays pending.
  if (!scheduled) print_pending(r.loop.get());
}

// Outcomes waiting for the completion lane; one lane task drains them all
// under one acquisition of the lock.
struct Outbox {
  process::ForkLock& mu = *new process::ForkLock;
  std::vector<Ready> items;
  bool scheduled = false;
};

void forget_outbox_after_fork();

Outbox& outbox() {
  static auto* o = [] {
    process::at_fork_child(&forget_outbox_after_fork);
    return new Outbox;
  }();
  return *o;
}

// In the child of a fork, the drain that was scheduled belongs to the old
// runtime's threads, which are gone: its outcomes are for futures of the
// parent's calls, and are dropped unseen (leaked: dropping them could run
// code of the parent's).
void forget_outbox_after_fork() {
  Outbox& o = outbox();
  new std::vector<Ready>(std::move(o.items));
  o.scheduled = false;
}

void drain() {
  Outbox& o = outbox();
  std::vector<Ready> batch;
  {
    std::lock_guard lock(o.mu);
    batch.swap(o.items);
    o.scheduled = false;
  }
  with_interpreter([&] {
    if (!gate::closed()) {
      for (Ready& r : batch) {
        try {
          deliver_one(r);
        } catch (...) {
          translate_exception();
          PyErr_WriteUnraisable(nullptr);
        }
      }
    }
    batch.clear();
  });
  // Refused at shutdown: the batch's references go to the release queue,
  // which nobody drains any more.
}

void post(Ready r) {
  Outbox& o = outbox();
  bool start;
  {
    std::lock_guard lock(o.mu);
    o.items.push_back(std::move(r));
    start = !o.scheduled;
    o.scheduled = true;
  }
  if (start) client::Runtime::get().post_completion(&drain);
}

class CallCompletion final : public Completion {
 public:
  CallCompletion(Ref loop, Ref future, std::shared_ptr<CancelState> cancel)
      : loop_(std::move(loop)), future_(std::move(future)), cancel_(std::move(cancel)) {}

  void track(std::shared_ptr<client::Cancel> handle) override { cancel_->track(std::move(handle)); }
  bool cancelled() const override { return cancel_->cancelled(); }

  void complete(Deliver deliver) override {
    Ready r;
    {
      std::lock_guard lock(mu_);
      if (completed_) return;
      completed_ = true;
      r = Ready{std::move(loop_), std::move(future_), std::move(deliver)};
    }
    cancel_->finish();
    post(std::move(r));
  }

 private:
  std::mutex mu_;
  bool completed_ = false;
  Ref loop_, future_;
  std::shared_ptr<CancelState> cancel_;
};

}  // namespace

void register_exit_hook() {
  static bool registered = false;
  if (registered) return;
  Ref atexit = check_ref(PyImport_ImportModule("atexit"));
  Ref hook = check_ref(PyCFunction_New(&kOnExit, nullptr));
  Ref done = check_ref(PyObject_CallMethod(atexit.get(), "register", "O", hook.get()));
  registered = true;
}

bool with_interpreter(const std::function<void()>& body) {
  if (!gate::enter()) return false;
  {
    GilScope scope;
    body();
  }
  gate::leave();
  return true;
}

Awaitable create_awaitable() {
  make_statics();
  Ref loop = check_ref(PyObject_CallNoArgs(g_statics.get_running_loop));
  Ref context = check_ref(PyContext_CopyCurrent());
  Ref future = check_ref(PyObject_CallMethodNoArgs(loop.get(), g_statics.create_future));
  auto cancel = std::make_shared<CancelState>();
  auto* held = new std::shared_ptr<CancelState>(cancel);
  Ref capsule = Ref::steal(PyCapsule_New(held, kCancelCapsule, &free_cancel_capsule));
  if (!capsule) {
    delete held;
    throw PythonError{};
  }
  Ref callback = check_ref(PyCFunction_New(&kOnDone, capsule.get()));
  // The callback runs in the caller's context, like the rest of its work.
  PyObject* args[] = {future.get(), callback.get(), context.get()};
  check_ref(PyObject_VectorcallMethod(g_statics.add_done_callback, args, 2,
                                      g_statics.context_kwnames));
  auto completion = std::make_shared<CallCompletion>(std::move(loop), Ref::borrow(future.get()), std::move(cancel));
  return Awaitable{std::move(future), std::move(completion)};
}

}  // namespace vhc::py::bridge
