// Starts one of the Python fakes of tools/fakes/ and learns its port from its
// first line of output ("port N").  Killed when the object goes.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace vhc::testing {

// Uses VHC_PYTHON when non-empty, else the virtual environment's python relative to the working
// directory if it is executable, else python3 from PATH.
inline std::string fake_python() {
  if (const char* p = std::getenv("VHC_PYTHON"); p && *p) return p;
  if (::access(".venv/bin/python", X_OK) == 0) return ".venv/bin/python";
  return "python3";
}

class FakeProcess {
 public:
  // argv points into args, which lives until the spawn is done; the child's stdout becomes the
  // pipe's write end.
  FakeProcess(const std::string& script, std::vector<std::string> args) {
    args.insert(args.begin(), {fake_python(), "tools/fakes/" + script});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const int rc = ::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    // The parent closes its write end next, so the read below sees EOF if the child exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
      ::close(out[0]);
      throw std::runtime_error("cannot start " + args[0]);
    }
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    // Reads until a newline arrives, EOF, an error, or 60 s pass with no data.
    while (line.find('\n') == std::string::npos && ::poll(&p, 1, 60000) > 0) {
      char buf[256];
      const ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    // If the output does not start with "port ", the child is killed before the throw.
    if (line.rfind("port ", 0) != 0) {
      stop();
      throw std::runtime_error(script + " did not start (is .venv set up?): " + line);
    }
    // For example, "port 40123\n" gives 40123.
    port_ = std::stoi(line.substr(5));
  }
  ~FakeProcess() { stop(); }
  FakeProcess(const FakeProcess&) = delete;
  FakeProcess& operator=(const FakeProcess&) = delete;

  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  // Kills and reaps the child; setting pid_ to 0 makes later calls, including the destructor's, do
  // nothing.
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
  int port_ = 0;
};

}  // namespace vhc::testing
