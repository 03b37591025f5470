// Who may still take the interpreter lock back.
//
// CPython 3.12 ends a thread that asks for the lock once finalisation has
// begun with pthread_exit: a forced unwind that meets our noexcept frames and
// becomes std::terminate.  So every place where native code takes the lock
// on its own (the end of a GilRelease, a GilScope on a runtime thread) passes
// this gate first.  An atexit hook (atexit runs before finalisation begins)
// closes it and waits for the threads already past it; a thread that finds it
// closed never takes the lock again.
#pragma once

namespace vhc::py::gate {

// True when the caller may take the lock; it must call leave() once it has
// it.  False once the gate is closed or finalisation has begun.
bool enter() noexcept;
void leave() noexcept;

// For a thread that must never run Python again: blocks it for good.  The
// process is on its way out; the thread ends with it.
[[noreturn]] void park() noexcept;

// True once close() has run.
bool closed() noexcept;

// Called with the lock held, from the atexit hook: closes the gate, then
// waits (lock released, bounded) for the threads already past it.
void close() noexcept;

}  // namespace vhc::py::gate
