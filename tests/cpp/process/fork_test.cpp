#include "process/fork.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vhc::process {
namespace {

int g_child_hook_runs = 0;
void count_child_hook() { ++g_child_hook_runs; }

// Forks; the child runs `body` and ends with its result as exit status.
// Returns the child's exit status, or -1 when it did not end normally.
template <class F>
int in_child(F body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(Fork, ChildFindsEveryForkLockFreeAndItsGenerationAdvanced) {
  static auto* busy = new ForkLock;
  static auto* idle = new ForkLock;
  at_fork_child(&count_child_hook);

  // Another thread takes and drops the lock as fast as it can: the fork
  // happens whenever, and the lock must be free in the child regardless.
  std::atomic<bool> stop{false};
  std::thread churn([&] {
    while (!stop) {
      busy->lock();
      busy->unlock();
    }
  });
  const std::uint64_t parent_generation = fork_generation();
  for (int i = 0; i < 50; ++i) {
    int status = in_child([&] {
      bool free = busy->try_lock() && idle->try_lock();
      bool advanced = fork_generation() == parent_generation + 1;
      return free && advanced && g_child_hook_runs == 1 ? 0 : 1;
    });
    ASSERT_EQ(status, 0) << "fork " << i;
  }
  stop = true;
  churn.join();
  EXPECT_EQ(fork_generation(), parent_generation);
  EXPECT_EQ(g_child_hook_runs, 0);
  // The parent's locks work as before.
  EXPECT_TRUE(busy->try_lock());
  busy->unlock();
}

}  // namespace
}  // namespace vhc::process
