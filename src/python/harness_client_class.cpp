// HarnessClient: the Python face of the connected harness client.  An
// instance holds one shared reference to the connection; every call clones
// it into its task, so a call in flight keeps the connection up after the
// object is gone.  The constructor connects on the calling thread; the other
// members return asyncio futures whose work runs on the runtime.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "client/deadline.hpp"
#include "client/events.hpp"
#include "client/harness_client.hpp"
#include "client/runtime.hpp"
#include "config/client_config.hpp"
#include "config/env_error.hpp"
#include "process/fork.hpp"
#include "python/asyncio_bridge.hpp"
#include "python/client_connect.hpp"
#include "python/coerce_event.hpp"
#include "python/kit.hpp"

namespace vhc::py {

struct HarnessClientHandle {
  std::shared_ptr<client::HarnessGrpcClient> client;
  // The process the client was made in: in the child of a fork, its
  // connection's threads are gone and its socket is the parent's.
  std::uint64_t generation = process::fork_generation();

  HarnessClientHandle(std::shared_ptr<client::HarnessGrpcClient> c) : client(std::move(c)) {}
  HarnessClientHandle(HarnessClientHandle&&) = default;
  HarnessClientHandle& operator=(HarnessClientHandle&&) = default;
  ~HarnessClientHandle() {
    // Tearing it down in a child would touch the parent's connection state
    // from a copy no thread runs: left alone instead.
    if (client && !usable()) new std::shared_ptr(std::move(client));
  }

  bool usable() const { return generation == process::fork_generation(); }
};

namespace {

using client::ClientError;
using client::HarnessGrpcClient;

constexpr const char kNoToken[] =
    "No token provided and VANTREL_API_TOKEN not set (checked VANTREL_API_TOKEN, VANTREL_TOKEN, and ~/.vantrel/env)";
constexpr const char kNoConfiguredToken[] = "VANTREL_API_TOKEN not set (checked VANTREL_API_TOKEN and ~/.vantrel/env)";

// ---------------------------------------------------------------- outcomes

bridge::Deliver failure(std::string text) {
  return [text = std::move(text)]() -> PyObject* { throw_error(PyExc_RuntimeError, text); };
}

template <class T>
bridge::Deliver success(T value) {
  return [value = std::move(value)]() mutable -> PyObject* { return to_py(std::move(value)); };
}

bridge::Deliver connected(HarnessGrpcClient::ConnectResult result) {
  if (auto* error = std::get_if<ClientError>(&result)) return failure("Failed to connect: " + error->text());
  return [client = std::get<HarnessGrpcClient::Ptr>(std::move(result))]() mutable -> PyObject* {
    return create_instance(type_of<HarnessClientHandle>(), HarnessClientHandle{std::move(client)});
  };
}

// Every verdict of the response, or the failure as the client reports it.
std::variant<std::vector<model::Adjudicated>, ClientError> verdicts_of(client::CallResult result) {
  auto response = HarnessGrpcClient::outcome(std::move(result));
  if (auto* error = std::get_if<ClientError>(&response)) return std::move(*error);
  return client::adjudications_from(std::get<client::wire::AdjudicatesResponse>(std::move(response)));
}

// `adjudicate` keeps the last verdict and shows failures by their kind.
bridge::Deliver one_verdict(client::CallResult result) {
  auto verdicts = verdicts_of(std::move(result));
  if (auto* list = std::get_if<std::vector<model::Adjudicated>>(&verdicts); list && !list->empty())
    return success(std::move(list->back()));
  ClientError error = std::holds_alternative<ClientError>(verdicts) ? std::get<ClientError>(std::move(verdicts))
                                                                     : ClientError::decode("Empty adjudicates response");
  return failure("Adjudication failed: " + client::to_rpc_error(std::move(error)).text());
}

// `adjudicates` returns the verdicts as they came and shows failures as the
// client's own text.
bridge::Deliver all_verdicts(client::CallResult result) {
  auto verdicts = verdicts_of(std::move(result));
  if (auto* error = std::get_if<ClientError>(&verdicts)) return failure("Adjudication failed: " + error->text());
  return success(std::get<std::vector<model::Adjudicated>>(std::move(verdicts)));
}

// ---------------------------------------------------------------- tasks

void start_connect(HarnessGrpcClient::ConnectOptions options, std::shared_ptr<bridge::Completion> completion) {
  auto attempt = HarnessGrpcClient::connect(
      std::move(options), [completion](HarnessGrpcClient::ConnectResult r) { completion->complete(connected(std::move(r))); });
  completion->track(std::move(attempt));
}

constexpr const char kForked[] =
    "Adjudication failed: this HarnessClient was created before the process forked and cannot be used in the "
    "child; create a new HarnessClient in this process";

PyObject* start_adjudication(const HarnessClientHandle& self, std::vector<model::Event> events,
                             bridge::Deliver (*outcome)(client::CallResult)) {
  if (!self.usable()) throw_error(PyExc_RuntimeError, kForked);
  const auto& client = self.client;
  bridge::Awaitable awaitable = bridge::create_awaitable();
  // Read where the environment may be read, and anew for every call.
  std::uint32_t deadline_ms = client::deadline_ms_from_environment();
  // The request is built here, while the events are at hand: handing it to a
  // worker first would cost one more thread switch on every call, most of a
  // round trip's latency on a local service.
  client::wire::AdjudicatesRequest request = client::adjudicates_request(events);
  events = {};
  auto completion = awaitable.completion;
  auto call = client->call_adjudicates(std::move(request), deadline_ms, [completion, outcome](client::CallResult r) {
    completion->complete(outcome(std::move(r)));
  });
  completion->track(std::move(call));
  return awaitable.future.release_ref();
}

// ---------------------------------------------------------------- members

HarnessClientHandle make_client(Args& a) {
  auto endpoint = a.get<std::optional<std::string>>(0);
  auto token = a.get<std::optional<std::string>>(1);
  client::Runtime::get();
  if (!endpoint || !token) {
    config::ClientConfig config;
    try {
      config = config::load_client_config();
    } catch (const config::EnvError& e) {
      throw_error(PyExc_RuntimeError, "Failed to load config: " + e.text());
    }
    if (!endpoint) endpoint = std::move(config.harness_endpoint);
    if (!token) token = std::move(config.api_token);
    if (!token) throw_error(PyExc_RuntimeError, kNoToken);
  }
  // A configured IAP token is not used here; connect_default uses it.
  auto result = connect_interruptible(connect_options(std::move(*endpoint), std::move(*token), std::nullopt));
  if (auto* error = std::get_if<ClientError>(&result))
    throw_error(PyExc_RuntimeError, "Failed to connect: " + error->text());
  return HarnessClientHandle{std::get<HarnessGrpcClient::Ptr>(std::move(result))};
}

PyObject* connect(Args& a) {
  std::string endpoint = a.get<std::string>(0);
  std::string token = a.get<std::string>(1);
  bridge::Awaitable awaitable = bridge::create_awaitable();
  start_connect(connect_options(std::move(endpoint), std::move(token), std::nullopt), awaitable.completion);
  return awaitable.future.release_ref();
}

PyObject* connect_default() {
  bridge::Awaitable awaitable = bridge::create_awaitable();
  client::Runtime::get().post_blocking([completion = awaitable.completion] {
    // Loading may put env-file variables into the environment, which only
    // a thread holding the interpreter lock changes.
    std::optional<HarnessGrpcClient::ConnectOptions> options;
    bridge::Deliver refused;
    bool ran = bridge::with_interpreter([&] {
      try {
        config::ClientConfig config = config::load_client_config();
        if (!config.api_token) {
          refused = failure(kNoConfiguredToken);
        } else {
          options = connect_options(std::move(config.harness_endpoint), std::move(*config.api_token),
                                    std::move(config.iap_token));
        }
      } catch (const config::EnvError& e) {
        refused = failure(e.text());
      } catch (const std::exception& e) {
        std::string message = e.what();
        refused = [message]() -> PyObject* { throw Fault(message); };
      }
    });
    if (!ran) return;
    if (refused) return completion->complete(std::move(refused));
    start_connect(std::move(*options), completion);
  });
  return awaitable.future.release_ref();
}

PyObject* adjudicate(const HarnessClientHandle& self, Args& a) {
  std::vector<model::Event> events;
  events.push_back(coerce_event(a[0]));
  return start_adjudication(self, std::move(events), &one_verdict);
}

PyObject* adjudicates(const HarnessClientHandle& self, Args& a) {
  std::vector<Ref> items = extract_sequence_argument(a[0], "events");
  std::vector<model::Event> events;
  events.reserve(items.size());
  for (const Ref& item : items) events.push_back(coerce_event(item.get()));
  items.clear();
  return start_adjudication(self, std::move(events), &all_verdicts);
}

Ref enter(Self<HarnessClientHandle> self) { return Ref::borrow(self.object); }

// Leaving a `with` block releases nothing: the client stays usable.
bool exit(const HarnessClientHandle&, Args&) { return false; }

const Class<HarnessClientHandle> kHarnessClient({
    .name = "HarnessClient",
    .doc = "HarnessClient(endpoint=None, token=None)\n--\n\n"
           "gRPC client for the Vantrel Harness Service.\n\n"
           "Wraps the native ``HarnessGrpcClient`` with Bearer-token authentication.\n"
           "All methods are native async and return Python coroutines to be awaited\n"
           "with ``asyncio``.\n\n"
           "Example:\n\n"
           "```python\n"
           "from vantrel_harness_client import Agent, Event, HarnessClient, ToolCall\n\n"
           "client = HarnessClient(\"http://127.0.0.1:50051\", \"my-api-token\")\n"
           "agent = Agent(\"agent-1\", \"local\")\n"
           "call = ToolCall(\"Bash\", {\"command\": \"ls\"})\n"
           "event = Event(agent, \"trajectory-1\", call)\n"
           "result = await client.adjudicate(event)\n"
           "print(result.decision)\n"
           "```",
    .make = make_client,
    .repr = [](const HarnessClientHandle&) { return std::string("HarnessClient(mode='grpc')"); },
    .equality = false,
    .methods =
        {
            static_method<&connect>("connect",
                                    "connect(endpoint, token)\n--\n\n"
                                    "Connect to a Harness gRPC endpoint asynchronously.\n\n"
                                    "Args:\n"
                                    "    endpoint: The gRPC endpoint URL.\n"
                                    "    token: Bearer token for authentication.\n\n"
                                    "Returns:\n"
                                    "    A new :class:`HarnessClient` instance.\n\n"
                                    "Raises:\n"
                                    "    RuntimeError: If the connection fails."),
            static_method<&connect_default>(
                "connect_default",
                "connect_default()\n--\n\n"
                "Connect using default settings from ``~/.vantrel/env`` and environment\n"
                "variables. Returns a coroutine.\n\n"
                "Raises:\n"
                "    RuntimeError: If no API token is configured or connection fails."),
            method<&adjudicate>("adjudicate",
                                "adjudicate($self, event)\n--\n\n"
                                "Adjudicate a single event against configured policies.\n\n"
                                "Args:\n"
                                "    event: An :class:`Event`, a dict (from ``Event.to_dict()``), or a JSON string.\n\n"
                                "Returns:\n"
                                "    An :class:`Adjudicated` result with decision, reason, and policy metadata.\n\n"
                                "Raises:\n"
                                "    ValueError: If ``event`` cannot be deserialized.\n"
                                "    RuntimeError: If adjudication fails."),
            method<&adjudicates>("adjudicates",
                                 "adjudicates($self, events)\n--\n\n"
                                 "Adjudicate a batch of events against configured policies.\n\n"
                                 "Args:\n"
                                 "    events: A list of :class:`Event` objects, dicts, or JSON strings to evaluate.\n\n"
                                 "Returns:\n"
                                 "    A list of :class:`Adjudicated` results, one per input event.\n\n"
                                 "Raises:\n"
                                 "    ValueError: If any element cannot be deserialized.\n"
                                 "    RuntimeError: If adjudication fails."),
            method<&enter>("__enter__", "__enter__($self)\n--\n\n"),
            method<&exit>("__exit__", "__exit__($self, _exc_type, _exc_val, _exc_tb)\n--\n\n"),
        },
});

}  // namespace
}  // namespace vhc::py
