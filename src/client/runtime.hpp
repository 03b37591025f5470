// The process-wide runtime, made on first use (never at import) and leaked:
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

  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

 private:
  Runtime();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vhc::client
