// Test peers in their own processes, on 127.0.0.1: the grpcio harness server
// and the raw HTTP/2 peer.  A peer prints {"port": N, "ca": …} when ready and
// exits when its standard input closes, so it never outlives the test.
#pragma once

#include <string>
#include <vector>

namespace vhc::testing {

class Peer {
 public:
  // `script` is relative to the source directory, e.g.
  // "tools/h2_peer/h2_peer.py"; `args` are passed on.
  Peer(const std::string& script, std::vector<std::string> args = {});
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  int port() const { return port_; }
  const std::string& ca_file() const { return ca_; }
  std::string endpoint(const std::string& scheme = "http") const;
  void stop();

 private:
  int pid_ = -1;
  int stdin_fd_ = -1;
  int port_ = 0;
  std::string ca_;
};

// A fresh temporary directory (removed by the OS later).
std::string temp_dir();
// A loopback port with nothing listening on it.
int unused_port();

}  // namespace vhc::testing
