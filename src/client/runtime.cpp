#include "client/runtime.hpp"

#include <asio/executor_work_guard.hpp>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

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

}  // namespace

// Threads are started when work arrives and none is idle, up to `max`.
class TaskLane {
 public:
  explicit TaskLane(std::size_t max) : max_(max) {}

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

 private:
  void loop() {
    std::unique_lock g(mutex_);
    for (;;) {
      ++idle_;
      ready_.wait(g, [&] { return !queue_.empty(); });
      --idle_;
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
};

struct Runtime::Impl {
  struct Worker {
    asio::io_context loop{1};
    asio::executor_work_guard<asio::io_context::executor_type> guard{loop.get_executor()};
  };
  std::vector<std::unique_ptr<Worker>> workers;
  std::atomic<std::size_t> next{0};
  TaskLane completion{1};
  TaskLane blocking{64};
};

Runtime::Runtime() : impl_(std::make_unique<Impl>()) {
  std::size_t n = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
  for (std::size_t i = 0; i < n; ++i) {
    auto& w = impl_->workers.emplace_back(std::make_unique<Impl::Worker>());
    std::thread([loop = &w->loop] {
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
  // Leaked on purpose: no static destructor joins threads that may be inside
  // a connection when the process exits.
  static Runtime* runtime = new Runtime;
  return *runtime;
}

asio::io_context& Runtime::next_loop() {
  auto i = impl_->next.fetch_add(1, std::memory_order_relaxed) % impl_->workers.size();
  return impl_->workers[i]->loop;
}

std::size_t Runtime::worker_count() const { return impl_->workers.size(); }

void Runtime::post_blocking(std::function<void()> task) { impl_->blocking.post(std::move(task)); }
void Runtime::post_completion(std::function<void()> task) { impl_->completion.post(std::move(task)); }

}  // namespace vhc::client
