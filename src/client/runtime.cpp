#include "client/runtime.hpp"

#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "process/exit.hpp"
#include "process/fork.hpp"

namespace vhc::client {

namespace {

// A task that throws must not end the thread (and with it the process).
void run_guarded(const std::function<void()>& task) {
  try {
    task();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vantrel_harness_client: runtime task failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "vantrel_harness_client: runtime task failed\n");
  }
}

// How long process exit waits for the runtime's threads to stop somewhere
// safe: a task in progress (reading the CA store, a name lookup) finishes
// first.  Past it, the process ends without the libraries' exit cleanup.
constexpr auto kExitWait = std::chrono::seconds(3);

// Where the runtime's threads stop for good once the process exits.
class ParkingLot {
 public:
  // Counts the caller as parked and blocks it for good.
  [[noreturn]] void park() {
    std::unique_lock g(mu_);
    ++parked_;
    changed_.notify_all();
    for (;;) never_.wait(g);
  }

  bool wait_for(std::size_t threads) {
    std::unique_lock g(mu_);
    return changed_.wait_for(g, kExitWait, [&] { return parked_ >= threads; });
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_, never_;
  std::size_t parked_ = 0;
};

thread_local bool t_runtime_thread = false;

}  // namespace

// Threads are started when work arrives and none is idle, up to `max`.
class TaskLane {
 public:
  TaskLane(std::size_t max, ParkingLot& lot) : max_(max), lot_(lot) {}

  void post(std::function<void()> task) {
    std::unique_lock g(mutex_);
    queue_.push_back(std::move(task));
    if (idle_ == 0 && threads_ < max_) {
      ++threads_;
      std::thread([this] { loop(); }).detach();
    } else {
      ready_.notify_one();
    }
  }

  // Every thread of the lane parks once its task is done; returns how many
  // threads the lane has.
  std::size_t stop() {
    std::lock_guard g(mutex_);
    stopping_ = true;
    ready_.notify_all();
    return threads_;
  }

 private:
  void loop() {
    t_runtime_thread = true;
    std::unique_lock g(mutex_);
    for (;;) {
      ++idle_;
      ready_.wait(g, [&] { return !queue_.empty() || stopping_; });
      --idle_;
      if (stopping_) {
        g.unlock();
        lot_.park();
      }
      auto task = std::move(queue_.front());
      queue_.pop_front();
      g.unlock();
      run_guarded(task);
      g.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  std::size_t max_, threads_ = 0, idle_ = 0;
  bool stopping_ = false;
  ParkingLot& lot_;
};

struct Runtime::Impl {
  struct Worker {
    asio::io_context loop{1};
    asio::executor_work_guard<asio::io_context::executor_type> guard{loop.get_executor()};
  };
  ParkingLot lot;
  std::vector<std::unique_ptr<Worker>> workers;
  std::atomic<std::size_t> next{0};
  TaskLane completion{1, lot};
  TaskLane blocking{64, lot};

  // Brings every thread to a stop outside any library; false if some did not
  // stop in time.
  bool stop() {
    std::size_t threads = workers.size() + completion.stop() + blocking.stop();
    // A handler runs to its end first, so a worker never stops inside one.
    for (auto& w : workers) asio::post(w->loop, [this] { lot.park(); });
    if (t_runtime_thread) --threads;  // exit called from one of ours: it cannot wait for itself
    return lot.wait_for(threads);
  }
};

namespace {

// The runtime of this process.  Leaked on purpose: no static destructor joins
// threads that may be inside a connection when the process exits, and in the
// child of a fork the old one (whose threads are gone) is dropped unseen.
std::atomic<Runtime*> g_current{nullptr};

process::ForkLock& creation_lock() {
  static auto* lock = new process::ForkLock;
  return *lock;
}

void forget_runtime_after_fork() { g_current.store(nullptr); }

bool stop_at_exit() {
  Runtime* runtime = g_current.load();
  return !runtime || runtime->stop_threads();
}

}  // namespace

Runtime::Runtime() : impl_(std::make_unique<Impl>()) {
  std::size_t n = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
  for (std::size_t i = 0; i < n; ++i) {
    auto& w = impl_->workers.emplace_back(std::make_unique<Impl::Worker>());
    std::thread([loop = &w->loop] {
      t_runtime_thread = true;
      for (;;) {
        try {
          loop->run();
          return;
        } catch (const std::exception& e) {
          std::fprintf(stderr, "vantrel_harness_client: worker task failed: %s\n", e.what());
        } catch (...) {
          std::fprintf(stderr, "vantrel_harness_client: worker task failed\n");
        }
      }
    }).detach();
  }
}

Runtime& Runtime::get() {
  if (Runtime* runtime = g_current.load(std::memory_order_acquire)) return *runtime;
  std::lock_guard g(creation_lock());
  Runtime* runtime = g_current.load(std::memory_order_relaxed);
  if (!runtime) {
    static bool hooked = [] {
      process::at_fork_child(&forget_runtime_after_fork);
      process::set_exit_hook(&stop_at_exit);
      return true;
    }();
    (void)hooked;
    runtime = new Runtime;
    g_current.store(runtime, std::memory_order_release);
  }
  return *runtime;
}

asio::io_context& Runtime::next_loop() {
  auto i = impl_->next.fetch_add(1, std::memory_order_relaxed) % impl_->workers.size();
  return impl_->workers[i]->loop;
}

std::size_t Runtime::worker_count() const { return impl_->workers.size(); }

void Runtime::post_blocking(std::function<void()> task) { impl_->blocking.post(std::move(task)); }
void Runtime::post_completion(std::function<void()> task) { impl_->completion.post(std::move(task)); }

bool Runtime::stop_threads() { return impl_->stop(); }

}  // namespace vhc::client
