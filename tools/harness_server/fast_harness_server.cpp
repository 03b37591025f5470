// A local harness service on the C++ gRPC library, for measurements where
// the Python harness server would be the bottleneck.  It answers every
// request event with an "Allow" verdict for the same event id, the reply of
// harness_server.py without a script; it knows no scripts, TLS or policies.
//
//   harness_server_fast [--port N] [--threads N]
//
// Prints one JSON line when serving, {"port": N, "ca": null}, and exits when
// its stdin closes, so callers start it the same way as harness_server.py.
//
// Each thread drives a completion queue of its own with calls posted ahead,
// so no call waits for a thread to hand it over.
#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/grpcpp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "client/wire.hpp"

namespace {

using namespace vhc::client;

constexpr std::string_view kMethod = "/vantrel.harness.v1.HarnessService/Adjudicates";
constexpr int kMaxMessageBytes = 64 << 20;
// Calls each queue keeps posted: enough that a burst of new streams never
// finds a queue with none left.
constexpr int kPostedPerQueue = 256;

struct Options {
  int port = 0;
  int threads = 2;
};

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr, "harness_server_fast: %s\nusage: harness_server_fast [--port N] [--threads N]\n", why);
  std::exit(2);
}

int int_argument(const char* name, const char* text, int low, int high) {
  char* end = nullptr;
  long value = text ? std::strtol(text, &end, 10) : 0;
  if (!text || *text == '\0' || *end != '\0' || value < low || value > high)
    usage((std::string(name) + " takes a whole number from " + std::to_string(low) + " to " +
           std::to_string(high)).c_str());
  return static_cast<int>(value);
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--port") o.port = int_argument("--port", next, 0, 65535), ++i;
    else if (a == "--threads") o.threads = int_argument("--threads", next, 1, 256), ++i;
    else usage(("unknown argument " + std::string(a)).c_str());
  }
  return o;
}

// The request and the response share the layout of field 1 (repeated Event),
// and the response decoder skips the request's other field, so it reads the
// events of a request as well; decoding them whole is the work a real service
// does and rejects what a real service would.
grpc::Status answer(std::string_view request_bytes, std::string& response_bytes) {
  auto decoded = wire::decode_response(request_bytes);
  if (!decoded.response) return {grpc::StatusCode::INVALID_ARGUMENT, decoded.status.message};
  wire::Struct allow;
  allow.set("decision", wire::Value{std::string("Allow")});
  allow.set("mode", wire::Value{std::string("monitor")});
  wire::AdjudicatesResponse response;
  response.events.reserve(decoded.response->events.size());
  for (auto& event : decoded.response->events) {
    wire::Event& verdict = response.events.emplace_back();
    verdict.event_id = std::move(event.event_id);
    verdict.payload = allow;
  }
  wire::encode(response, response_bytes);
  return grpc::Status::OK;
}

std::string flatten(const grpc::ByteBuffer& buffer) {
  std::vector<grpc::Slice> slices;
  std::string out;
  if (!buffer.Dump(&slices).ok()) return out;
  out.reserve(buffer.Length());
  for (const auto& s : slices) out.append(reinterpret_cast<const char*>(s.begin()), s.size());
  return out;
}

// One call from its arrival to its status; the completion queue's tag.  When
// it ends it posts its successor, so each queue keeps the same number posted.
class Call {
 public:
  static void post(grpc::AsyncGenericService& service, grpc::ServerCompletionQueue& queue) {
    new Call(service, queue);
  }

  // `ok` false: the queue is shutting down, or the stream broke.
  void step(bool ok) {
    switch (stage_) {
      case Stage::Posted:
        if (!ok) return delete this;
        post(service_, queue_);
        if (context_.method() != kMethod) {
          stage_ = Stage::Finishing;
          return stream_.Finish({grpc::StatusCode::UNIMPLEMENTED, "unknown method " + context_.method()}, this);
        }
        stage_ = Stage::Reading;
        return stream_.Read(&request_, this);
      case Stage::Reading: {
        stage_ = Stage::Finishing;
        if (!ok) return stream_.Finish({grpc::StatusCode::INVALID_ARGUMENT, "no request message"}, this);
        std::string bytes;
        grpc::Status status = answer(flatten(request_), bytes);
        if (!status.ok()) return stream_.Finish(status, this);
        grpc::Slice slice(std::move(bytes));
        response_ = grpc::ByteBuffer(&slice, 1);
        return stream_.WriteAndFinish(response_, grpc::WriteOptions(), grpc::Status::OK, this);
      }
      case Stage::Finishing:
        return delete this;
    }
  }

 private:
  enum class Stage { Posted, Reading, Finishing };

  Call(grpc::AsyncGenericService& service, grpc::ServerCompletionQueue& queue)
      : service_(service), queue_(queue), stream_(&context_) {
    service_.RequestCall(&context_, &stream_, &queue_, &queue_, this);
  }

  grpc::AsyncGenericService& service_;
  grpc::ServerCompletionQueue& queue_;
  grpc::GenericServerContext context_;
  grpc::GenericServerAsyncReaderWriter stream_;
  grpc::ByteBuffer request_, response_;
  Stage stage_ = Stage::Posted;
};

void drive(grpc::AsyncGenericService& service, grpc::ServerCompletionQueue& queue) {
  for (int i = 0; i < kPostedPerQueue; ++i) Call::post(service, queue);
  void* tag;
  bool ok;
  while (queue.Next(&tag, &ok)) static_cast<Call*>(tag)->step(ok);
}

}  // namespace

int main(int argc, char** argv) {
  Options options = parse(argc, argv);
  grpc::AsyncGenericService service;
  grpc::ServerBuilder builder;
  int port = 0;
  builder.AddListeningPort("127.0.0.1:" + std::to_string(options.port), grpc::InsecureServerCredentials(), &port);
  builder.RegisterAsyncGenericService(&service);
  builder.SetMaxReceiveMessageSize(kMaxMessageBytes);
  builder.SetMaxSendMessageSize(kMaxMessageBytes);
  builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
  std::vector<std::unique_ptr<grpc::ServerCompletionQueue>> queues;
  for (int i = 0; i < options.threads; ++i) queues.push_back(builder.AddCompletionQueue());
  std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
  if (!server || port == 0) {
    std::fprintf(stderr, "harness_server_fast: cannot bind 127.0.0.1:%d\n", options.port);
    return 1;
  }
  std::vector<std::thread> threads;
  for (auto& queue : queues) threads.emplace_back(drive, std::ref(service), std::ref(*queue));
  std::printf("{\"port\": %d, \"ca\": null}\n", port);
  std::fflush(stdout);
  // Ends with its parent: stdin closes when the caller goes away.  Nothing is
  // left to save, so no orderly shutdown is waited for.
  char sink[256];
  for (ssize_t n; (n = read(STDIN_FILENO, sink, sizeof sink)) != 0;)
    if (n < 0 && errno != EINTR) break;
  _exit(0);
}
