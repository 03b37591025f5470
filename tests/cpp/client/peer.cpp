/*
 * Runs a Python test peer as a child process and learns where it listens. The constructor spawns
 * the script with pipes on its standard input and output, reads the first output line and takes
 * the port and CA path from it. The write end of the child's stdin stays open until stop closes
 * it, kills the process and reaps it. temp_dir and unused_port are standalone helpers for tests
 * that need a scratch directory or a port with no listener.
 */
#include "peer.hpp"

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace vhc::testing {

namespace {

// An executable interpreter in the project's virtual environment, looked up relative to the
// working directory, wins over python3 found on PATH.
std::string python() {
  if (access(".venv/bin/python", X_OK) == 0) return ".venv/bin/python";
  return "python3";
}

// Finds `"key": ` in a one-line JSON object and returns a quoted value without its quotes, a bare
// value up to the next comma or brace, or "" for null or a missing key; for `{"port": 4321, "ca":
// null}`, port gives "4321" and ca gives "".
std::string json_field(const std::string& line, const std::string& key) {
  auto at = line.find("\"" + key + "\": ");
  if (at == std::string::npos) return {};
  // Skips the two quotes, the colon and the space around the key.
  at += key.size() + 4;
  if (line.compare(at, 4, "null") == 0) return {};
  if (line[at] == '"') return line.substr(at + 1, line.find('"', at + 1) - at - 1);
  return line.substr(at, line.find_first_of(",}", at) - at);
}

}  // namespace

Peer::Peer(const std::string& script, std::vector<std::string> args) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // The child must not keep the parent's pipe ends: if it held the write end of its own stdin, it
  // would never see that input close.
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // -u turns off Python's output buffering, so the ready line arrives as soon as it is printed.
  std::vector<std::string> argv_s{python(), "-u", script};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot start " + script);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  // With the parent's copy of the write end closed, the read loop stops at EOF if the child exits
  // before printing a line.
  close(out[1]);
  stdin_fd_ = in[1];
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(out[0]);
  port_ = std::atoi(json_field(line, "port").c_str());
  ca_ = json_field(line, "ca");
  // A missing or unparsable port gives 0 from atoi, so the child is stopped before the error is
  // thrown.
  if (port_ == 0) {
    stop();
    throw std::runtime_error("peer " + script + " did not start: " + line);
  }
}

Peer::~Peer() { stop(); }

void Peer::stop() {
  // pid_ becomes -1 below, so a second stop, such as the destructor's after an explicit stop, does
  // nothing.
  if (pid_ <= 0) return;
  close(stdin_fd_);
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string Peer::endpoint(const std::string& scheme) const {
  return scheme + "://127.0.0.1:" + std::to_string(port_);
}

std::string temp_dir() {
  char tmpl[] = "/tmp/vhc-test-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
  return tmpl;
}

int unused_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The zero-initialised port asks the kernel for any free loopback port, which getsockname reads
  // back; closing the socket then leaves nothing listening there.
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

}  // namespace vhc::testing
