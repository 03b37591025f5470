#include "process/exit.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace vhc::process {
namespace {

std::atomic<ExitHook> g_hook{nullptr};
std::atomic<bool> g_ran{false};

// Registered once per call of run_exit_hook_first(); only the first to run
// (the newest) does the work.
void on_process_exit(int status, void*) {
  if (g_ran.exchange(true)) return;
  ExitHook hook = g_hook.load();
  if (!hook || hook()) return;
  std::fflush(nullptr);
  _exit(status);
}

}  // namespace

void set_exit_hook(ExitHook hook) {
  ExitHook none = nullptr;
  g_hook.compare_exchange_strong(none, hook);
  run_exit_hook_first();
}

void run_exit_hook_first() {
  if (!g_hook.load() || g_ran.load()) return;
  // glibc keeps every registration; a few per process at most.
  on_exit(&on_process_exit, nullptr);
}

}  // namespace vhc::process
