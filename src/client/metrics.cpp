/*
 * Records outbound RPC counts and durations, and counts trace-context entries dropped from request
 * metadata. Instruments are created on first use. record_rpc takes the service and method as split
 * by rpc_names, and MetadataInjector filters what the trace propagator writes into a call's
 * metadata.
 */
#include "client/metrics.hpp"

namespace vhc::client {

namespace {

struct RpcInstruments {
  std::shared_ptr<telemetry::Counter> requests;
  std::shared_ptr<telemetry::Histogram> duration;

  RpcInstruments() {
    auto m = telemetry::meter("vantrel-rpc-metrics");
    requests = m->u64_counter({"rpc.client.requests",
                               "Outbound RPC count partitioned by rpc.grpc.status_code", "", {}});
    duration = m->f64_histogram(
        {"rpc.client.duration",
         "Outbound RPC wall-clock duration (ms) partitioned by rpc.grpc.status_code",
         "ms",
         {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000}});
    // One sample tagged bootstrap is recorded when the instruments are built.
    requests->add(1, {{"bootstrap", std::string("1")}});
  }
};

struct PropagationInstruments {
  std::shared_ptr<telemetry::Counter> dropped;

  PropagationInstruments() {
    auto m = telemetry::meter("vantrel-telemetry.meta");
    dropped = m->u64_counter(
        {"vantrel.propagation.inject.dropped",
         "Outbound text-map propagator produced a key or value that was not valid ASCII "
         "metadata; the entry was dropped to avoid panicking on the RPC path. Attribute "
         "`reason`: `non_ascii_key` | `non_ascii_value`.",
         "",
         {}});
    dropped->add(1, {{"bootstrap", std::string("1")}});
  }
};

// Leaked: records may come from threads still running at exit.
RpcInstruments& rpc_instruments() {
  static RpcInstruments* i = new RpcInstruments;
  return *i;
}
PropagationInstruments& propagation_instruments() {
  static PropagationInstruments* i = new PropagationInstruments;
  return *i;
}

void drop(const char* reason) {
  propagation_instruments().dropped->add(1, {{"reason", std::string(reason)}});
}

}  // namespace

void record_rpc(std::string_view service, std::string_view method, std::int64_t status_code,
                std::chrono::steady_clock::time_point start) {
  auto& inst = rpc_instruments();
  telemetry::Attributes attrs{
      {"rpc.system", std::string("grpc")},
      {"rpc.service", std::string(service)},
      {"rpc.method", std::string(method)},
      {"rpc.grpc.status_code", status_code},
  };
  inst.requests->add(1, attrs);
  auto now = std::chrono::steady_clock::now();
  // A start time that is not before now records zero rather than a negative duration.
  double ms = now > start ? std::chrono::duration<double, std::milli>(now - start).count() : 0.0;
  inst.duration->record(ms, attrs);
}

// For example "/pkg.Svc/Adjudicates" gives service "pkg.Svc" and method "Adjudicates"; a path with
// no slash is all service with method UNKNOWN, and "pkg.Svc/" gives method UNKNOWN.
std::pair<std::string_view, std::string_view> rpc_names(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {path, "UNKNOWN"};
  std::string_view method = path.substr(slash + 1);
  return {path.substr(0, slash), method.empty() ? std::string_view("UNKNOWN") : method};
}

void MetadataInjector::set(std::string_view key, std::string value) {
  // An invalid name is counted under non_ascii_key and an invalid value under non_ascii_value;
  // neither reaches the metadata.
  if (!valid_header_name(key)) return drop("non_ascii_key");
  if (!valid_header_value(value)) return drop("non_ascii_value");
  // Keys are lowercased (ASCII only) before being set, so keys that differ only in case replace
  // one another.
  std::string lower(key);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  metadata_.set(std::move(lower), std::move(value));
}

void inject_trace_context(Metadata& metadata) {
  // Without a configured propagator the metadata is left unchanged.
  if (auto propagator = telemetry::text_map_propagator()) {
    MetadataInjector injector(metadata);
    propagator->inject(injector);
  }
}

}  // namespace vhc::client
