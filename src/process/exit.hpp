// Process exit while the module's threads run.
//
// exit() runs the exit handlers and static destructors newest first, and
// some of them tear down libraries our threads may be inside at that moment
// (OpenSSL's at-exit cleanup, asio's OpenSSL state).  The one hook set here
// runs ahead of every handler registered before the last call to
// run_exit_hook_first(); it is meant to bring those threads to a stop.
#pragma once

namespace vhc::process {

// Returns true when the process may go on to the remaining handlers, false
// when it must end at once instead: then stdio is flushed and the process
// ends with exit's own status, skipping the handlers that would race live
// threads.
using ExitHook = bool (*)();

// Sets the hook (once; later calls keep the first) and runs it ahead of all
// handlers registered so far.
void set_exit_hook(ExitHook hook);

// Call right after initialising a library that may have registered exit
// cleanup of its own (once per library): moves the hook ahead of it.  A
// no-op until a hook is set.
void run_exit_hook_first();

}  // namespace vhc::process
