// The process-wide runtime, made on first use (never at import) and leaked,
// made anew in the child of a fork (whose copy has no threads):
// worker threads each running one event loop (a connection lives on one of
// them for its whole life, so its state needs no lock), and two pools for
// work that must not run on a worker: a completion lane (one thread; the
// Python bridge delivers results there under the interpreter lock) and a
// blocking lane (name resolution, identity-token fetches).
#pragma once

#include <asio/io_context.hpp>
#include <functional>
#include <memory>

namespace vhc::client {

class TaskLane;

class Runtime {
 public:
  static Runtime& get();

  // The loop a new connection is bound to, round robin.
  asio::io_context& next_loop();
  std::size_t worker_count() const;

  void post_blocking(std::function<void()> task);
  void post_completion(std::function<void()> task);

  // At process exit: stops every thread of the runtime for good, each once
  // it is outside any library (a task or handler in progress runs to its
  // end).  False when some did not stop in time.
  bool stop_threads();

  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

 private:
  Runtime();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vhc::client
