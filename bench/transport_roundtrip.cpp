// Round trips of the Adjudicates call against a local server that is not the
// bottleneck, for our transport and for the C++ gRPC library's generic stub
// making the same calls on one channel.  The server is the local harness
// server built beside this program (harness_server_fast, a real gRPC server),
// or with --nghttpd, nghttpd serving a precomputed reply.  Prints latency at
// concurrency 1 and throughput at 64 and 512, each with its ratio to the
// baseline measured in the same run.
//
//   bench_transport_roundtrip [--nghttpd] [seconds-per-measurement]
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "client/framing.hpp"
#include "client/harness_client.hpp"

// The process environment, handed unchanged to each spawned server through posix_spawn and
// posix_spawnp.
extern char** environ;

namespace {

using namespace vhc::client;
using Clock = std::chrono::steady_clock;
// The gRPC method path used by the generic stub; start_nghttpd lays out its document root so that
// nghttpd serves the reply file at exactly this path.
constexpr const char* kMethod = "/vantrel.harness.v1.HarnessService/Adjudicates";

// A typical single-event request: a tool call envelope of about 600 bytes.
wire::AdjudicatesRequest sample_request() {
  // Wraps a C string as a string Value so that the struct building below stays short.
  auto s = [](const char* v) { return wire::Value{std::string(v)}; };
  wire::Struct agent, payload, data, args, event;
  agent.set("id", s("agent-42"));
  agent.set("name", s("coding-assistant"));
  args.set("command", s("ls -la /workspace/project && git status --short"));
  args.set("timeout_s", wire::Value{30.0});
  data.set("call_id", s("call-0d4c1f0e-8a2e-4f5b-9a61-2b7f3c9d1e44"));
  data.set("tool_name", s("shell"));
  data.set("arguments", wire::Value{args});
  payload.set("type", s("ToolCall"));
  payload.set("data", wire::Value{data});
  event.set("category", s("Action"));
  event.set("payload", wire::Value{payload});
  wire::Struct envelope;
  envelope.set("event_id", s("evt-6f1f7a0c-1b9e-4d7a-8a52-0c3e2f9b7d11"));
  envelope.set("trajectory_id", s("traj-1"));
  envelope.set("agent", wire::Value{agent});
  envelope.set("timestamp", s("2026-01-02T03:04:05.123Z"));
  envelope.set("event", wire::Value{event});
  envelope.set("actor", wire::Value{wire::Struct{{{"type", s("Agent")}}}});
  envelope.set("causality", wire::Value{wire::Struct{}});
  wire::AdjudicatesRequest r;
  // The event's id, trajectory and agent repeat the strings in its envelope, so both forms of the
  // request carry the same identity.
  r.events.push_back(wire::Event{"evt-6f1f7a0c-1b9e-4d7a-8a52-0c3e2f9b7d11", "traj-1", "agent-42",
                                 wire::Timestamp{1767323045, 123000000}, "action", "tool_call", envelope});
  return r;
}

// Builds one gRPC length-prefixed message as nghttpd's reply body: a zero compression-flag byte, a
// four-byte big-endian length, then the encoded response.
std::string framed_response() {
  wire::AdjudicatesResponse r;
  wire::Struct p;
  p.set("decision", wire::Value{std::string("Allow")});
  p.set("mode", wire::Value{std::string("monitor")});
  p.set("reason", wire::Value{std::string("no policy matched")});
  // A single event, because the client side of the benchmark counts a call as successful only when
  // its response holds exactly one event.
  r.events.push_back(wire::Event{.event_id = "evt-1", .payload = p});
  std::string body;
  wire::encode(r, body);
  // Five zero bytes. Byte 0 stays zero, meaning uncompressed, and bytes 1 to 4 receive the length.
  std::string out(5, '\0');
  // Writes the length most significant byte first. For a 300-byte body, 0x0000012C, bytes 1 to 4
  // become 00 00 01 2C; the char cast keeps only the low 8 bits of each shift.
  for (int i = 0; i < 4; ++i) out[1 + i] = static_cast<char>(body.size() >> (24 - 8 * i));
  return out + body;
}

// Binds a loopback socket to port 0 so the kernel picks an unused port, reads that port back with
// getsockname, then closes the socket. Another process can still take the port before nghttpd
// binds it.
int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// Readiness probe: true when a TCP connect to the loopback port succeeds. The probe connection is
// closed at once.
bool accepting(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// A server in its own process, stopped with the benchmark.
struct Server {
  pid_t pid = -1;
  int port = 0;
  int stdin_fd = -1;  // the harness server ends when this closes
  std::string name;
  Server() = default;
  Server(const Server&) = delete;
  // A harness server runs with stdin_fd set and stops when its stdin pipe closes. nghttpd has no
  // pipe and gets SIGTERM instead. Either way waitpid then reaps the child, so no server outlives
  // the benchmark's normal return.
  ~Server() {
    if (stdin_fd >= 0) close(stdin_fd);
    else if (pid > 0) kill(pid, SIGTERM);
    if (pid > 0) waitpid(pid, nullptr, 0);
  }
};

// Prints the message on stderr and exits with status 1.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

// nghttpd serving the reply file for the method path.
void start_nghttpd(Server& server) {
  server.name = "nghttpd with a precomputed reply";
  server.port = free_port();
  // mkdtemp replaces the six X characters in place and creates the directory, so the template must
  // be a writable array.
  char tmpl[] = "/tmp/vhc-bench-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  // The first component of kMethod, so that dir acts as the document root and the file below sits
  // at the method path.
  std::string svc = dir + "/vantrel.harness.v1.HarnessService";
  mkdir(svc.c_str(), 0755);
  std::ofstream(svc + "/Adjudicates", std::ios::binary) << framed_response();
  std::string port_s = std::to_string(server.port);
  // --no-tls makes nghttpd serve cleartext HTTP/2, which both clients dial. -d sets the document
  // root, and the fixed grpc-status 0 trailer makes every reply an OK gRPC response.
  const char* argv[] = {"nghttpd", "--no-tls", "-d", dir.c_str(), "--trailer=grpc-status: 0", port_s.c_str(), nullptr};
  if (posix_spawnp(&server.pid, "nghttpd", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    fail("cannot start nghttpd (Debian package nghttp2-server)");
  // Waits up to 200 × 10 ms = 2 s for the port to accept connections, then carries on even if it
  // never does.
  for (int i = 0; i < 200 && !accepting(server.port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The local harness server next to this program; it prints {"port": N, ...}
// once serving.
void start_harness_server(Server& server) {
  char self[4096];
  // readlink does not NUL-terminate its result, so one byte is kept free and set to NUL at offset
  // n.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) fail("cannot find this program's folder");
  self[n] = '\0';
  server.name = "local harness server (C++ gRPC)";
  std::string here(self);
  // This executable's directory, including the final '/', followed by the server's file name.
  std::string exe = here.substr(0, here.rfind('/') + 1) + "harness_server_fast";
  // The in pipe becomes the child's stdin, and the out pipe its stdout, which carries the port
  // line.
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) fail("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // The child closes the parent's pipe ends. The child then holds no write end of its own stdin,
  // so it sees EOF once the parent closes in[1].
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // Port 0 lets the server choose its own port, which it reports on stdout.
  const char* argv[] = {exe.c_str(), "--port", "0", nullptr};
  int rc = posix_spawn(&server.pid, exe.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  // The parent keeps only the write end. Server's destructor closes it to stop the server.
  server.stdin_fd = in[1];
  if (rc != 0) fail("cannot start " + exe + " (built with -DVHC_BUILD_BENCH=ON)");
  std::string line;
  char c;
  while (line.find('\n') == std::string::npos && read(out[0], &c, 1) == 1) line += c;
  close(out[0]);
  // The line must begin exactly with {"port": and an integer. For example, {"port": 40123, ...}
  // sets the port to 40123.
  if (std::sscanf(line.c_str(), "{\"port\": %d", &server.port) != 1) fail("harness server did not start: " + line);
}

// Keeps `concurrency` calls outstanding for `seconds`; each completion starts
// the next call.
using Start = std::function<void(std::function<void(bool ok)>)>;
struct Measure {
  double calls_per_second;
  std::size_t failures;
};

// Each launch starts one call, and that call's completion starts the next call from whatever
// thread runs the completion, so `concurrency` chains stay in flight until stop is set. After
// that, each chain ends with its last completion and decrements outstanding. The final wait keeps
// callbacks from touching these locals after run returns. For example, 30000 completions in 1.5 s
// give 20000 calls/s.
Measure run(const Start& start, int concurrency, double seconds) {
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> completed{0}, failures{0};
  std::mutex m;
  std::condition_variable cv;
  // Chains still running, guarded by m and waited on through cv.
  int outstanding = concurrency;
  std::function<void()> launch = [&] {
    start([&](bool ok) {
      completed.fetch_add(1, std::memory_order_relaxed);
      if (!ok) failures.fetch_add(1, std::memory_order_relaxed);
      if (!stop.load(std::memory_order_relaxed)) return launch();
      std::lock_guard g(m);
      if (--outstanding == 0) cv.notify_one();
    });
  };
  auto t0 = Clock::now();
  for (int i = 0; i < concurrency; ++i) launch();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  // The count and the elapsed time are both taken before the drain, so calls that finish after
  // stop do not affect the rate.
  std::size_t n = completed.load();
  double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
  std::unique_lock g(m);
  cv.wait(g, [&] { return outstanding == 0; });
  return {static_cast<double>(n) / elapsed, failures.load()};
}

}  // namespace

// The flag --nghttpd selects nghttpd, and any other argument is read as seconds by atof; text that
// is not a number gives 0.
int main(int argc, char** argv) {
  double seconds = 1.5;
  bool nghttpd = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--nghttpd") nghttpd = true;
    else seconds = std::atof(argv[i]);
  }
  Server server;
  if (nghttpd) start_nghttpd(server);
  else start_harness_server(server);
  // Our client takes a URL with a scheme, while the gRPC channel below takes a bare host:port.
  std::string endpoint = "http://127.0.0.1:" + std::to_string(server.port);
  wire::AdjudicatesRequest request = sample_request();

  // Ours.
  HarnessGrpcClient::ConnectOptions options;
  options.endpoint = endpoint;
  // Yields either a connected client pointer or a ClientError, which ends the program.
  auto connected = HarnessGrpcClient::connect_blocking(options);
  if (auto* e = std::get_if<ClientError>(&connected)) {
    std::fprintf(stderr, "%s\n", e->text().c_str());
    return 1;
  }
  auto ours = std::get<HarnessGrpcClient::Ptr>(connected);
  Start ours_start = [&](std::function<void(bool)> done) {
    // A call counts as successful only when a response arrives holding exactly one event.
    ours->call_adjudicates(request, 7000, [done = std::move(done)](CallResult r) {
      done(r.response && r.response->events.size() == 1);
    });
  };

  // The C++ gRPC library, one channel, the same request bytes.
  std::string body;
  // Encoded once; every gRPC call sends this same buffer.
  wire::encode(request, body);
  grpc::Slice slice(body);
  grpc::ByteBuffer request_buffer(&slice, 1);
  grpc::ChannelArguments args;
  // Gives the channel its own subchannel pool instead of the process-wide shared one.
  args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
  auto channel = grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(server.port),
                                           grpc::InsecureChannelCredentials(), args);
  // The generic stub sends raw bytes to a method path, with no generated service code.
  grpc::GenericStub stub(channel);
  Start grpc_start = [&](std::function<void(bool)> done) {
    // The context and the response buffer must outlive the asynchronous call. The shared_ptr
    // captured by the completion keeps them alive until that completion runs.
    struct State {
      grpc::ClientContext ctx;
      grpc::ByteBuffer response;
    };
    auto state = std::make_shared<State>();
    state->ctx.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(7));
    stub.UnaryCall(&state->ctx, kMethod, grpc::StubOptions(), &request_buffer, &state->response,
                   [state, done = std::move(done)](grpc::Status s) { done(s.ok()); });
  };

  std::printf("server: %s; %.1f s per measurement\n", server.name.c_str(), seconds);
  std::printf("%-26s %14s %14s %8s\n", "", "ours", "grpc++", "ratio");
  // At each level both clients get 0.3 s of warm-up, then one measured run each, in turn against
  // the same server.
  for (int concurrency : {1, 64, 512}) {
    run(ours_start, concurrency, 0.3);  // warm-up
    run(grpc_start, concurrency, 0.3);
    Measure a = run(ours_start, concurrency, seconds);
    Measure b = run(grpc_start, concurrency, seconds);
    if (a.failures || b.failures)
      std::printf("failures: ours %zu, grpc++ %zu\n", a.failures, b.failures);
    if (concurrency == 1) {
      // At concurrency 1 latency is the inverse of the rate; 20000 calls/s gives 50 µs. The ratio
      // us_b / us_a exceeds 1 when ours is faster.
      double us_a = 1e6 / a.calls_per_second, us_b = 1e6 / b.calls_per_second;
      std::printf("%-26s %11.1f us %11.1f us %7.2fx\n", "latency, concurrency 1", us_a, us_b, us_b / us_a);
    } else {
      char label[64];
      std::snprintf(label, sizeof label, "throughput, concurrency %d", concurrency);
      // Throughput ratio a / b, oriented so that above 1 means ours is faster, the same as the
      // latency line.
      std::printf("%-26s %10.0f /s %10.0f /s %7.2fx\n", label, a.calls_per_second, b.calls_per_second,
                  a.calls_per_second / b.calls_per_second);
    }
  }
  std::printf("ratio > 1: ours is faster\n");
  return 0;
}
