// The client's own records on the process-wide telemetry interface: one count
// and one duration per call, and a count of trace-context entries that could
// not be sent as metadata.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/metadata.hpp"
#include "client/telemetry.hpp"

namespace vhc::client {

// Created on the first record of the process, which also adds the creation
// record (`bootstrap` = "1") to the requests counter.
void record_rpc(std::string_view service, std::string_view method, std::int64_t status_code,
                std::chrono::steady_clock::time_point start);

// "/pkg.Service/Method" → {"pkg.Service", "Method"}; an empty or missing
// method is "UNKNOWN".
std::pair<std::string_view, std::string_view> rpc_names(std::string_view path);

// The propagator's writer into one call's metadata.  Keys are folded to lower
// case; an entry that cannot be sent is dropped and counted.
class MetadataInjector final : public telemetry::Injector {
 public:
  explicit MetadataInjector(Metadata& metadata) : metadata_(metadata) {}
  void set(std::string_view key, std::string value) override;

 private:
  Metadata& metadata_;
};

// Runs the installed propagator, if any, into `metadata`.
void inject_trace_context(Metadata& metadata);

}  // namespace vhc::client
