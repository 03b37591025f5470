/*
 * Routes all client telemetry in the test binary into one in-memory Recorder. A namespace-scope
 * initializer installs a meter provider and a propagator. The provider's meters log each
 * instrument creation into spec_names, and for histograms also the bounds into specs. They hand
 * out counters and histograms that add one Record per measurement, tagged with the meter and
 * instrument name. The propagator writes whatever set_propagated_entries last stored; tests read
 * records by instrument name and clear them between cases.
 */
#include "recording_telemetry.hpp"

#include <memory>

namespace vhc::testing {

using namespace client::telemetry;

namespace {

struct RecordingCounter final : Counter {
  std::string meter, name;
  void add(std::uint64_t v, const Attributes& a) override {
    // Counter values are stored as doubles like histogram values, so Record needs only one value
    // type.
    recorder().add({meter, name, static_cast<double>(v), a});
  }
};
struct RecordingHistogram final : Histogram {
  std::string meter, name;
  void record(double v, const Attributes& a) override { recorder().add({meter, name, v, a}); }
};
struct RecordingMeter final : Meter {
  std::string name;
  std::shared_ptr<Counter> u64_counter(const InstrumentSpec& spec) override {
    recorder().spec_names.push_back(std::string(spec.name) + "|" + std::string(spec.description) + "|" +
                                    std::string(spec.unit));
    auto c = std::make_shared<RecordingCounter>();
    c->meter = name;
    c->name = spec.name;
    return c;
  }
  std::shared_ptr<Histogram> f64_histogram(const InstrumentSpec& spec) override {
    recorder().spec_names.push_back(std::string(spec.name) + "|" + std::string(spec.description) + "|" +
                                    std::string(spec.unit));
    // Only the bounds are kept, and counters add no entry, so specs lists histograms only.
    recorder().specs.push_back({"", "", "", spec.bounds});
    auto h = std::make_shared<RecordingHistogram>();
    h->meter = name;
    h->name = spec.name;
    return h;
  }
};
struct RecordingProvider final : MeterProvider {
  std::shared_ptr<Meter> meter(std::string_view name) override {
    auto m = std::make_shared<RecordingMeter>();
    m->name = name;
    return m;
  }
};

// Guarded by entries_mutex because inject may run while a test replaces the entries.
std::mutex entries_mutex;
std::vector<std::pair<std::string, std::string>> entries;

struct ScriptedPropagator final : TextMapPropagator {
  void inject(Injector& injector) override {
    std::lock_guard g(entries_mutex);
    for (const auto& [k, v] : entries) injector.set(k, v);
  }
};

const bool installed = [] {
  set_meter_provider(std::make_shared<RecordingProvider>());
  set_text_map_propagator(std::make_shared<ScriptedPropagator>());
  return true;
}();

}  // namespace

std::string Record::attribute(const std::string& key) const {
  for (const auto& [k, v] : attributes)
    if (k == key && std::holds_alternative<std::string>(v)) return std::get<std::string>(v);
  return {};
}

std::int64_t Record::int_attribute(const std::string& key) const {
  for (const auto& [k, v] : attributes)
    if (k == key && std::holds_alternative<std::int64_t>(v)) return std::get<std::int64_t>(v);
  // -1 marks an attribute that is missing or not an integer.
  return -1;
}

// Returns copies taken under the lock, so the caller can inspect them while calls keep adding
// records.
std::vector<Record> Recorder::records(const std::string& instrument) {
  std::lock_guard g(mutex_);
  std::vector<Record> out;
  for (const auto& r : records_)
    if (r.instrument == instrument) out.push_back(r);
  return out;
}

void Recorder::clear() {
  std::lock_guard g(mutex_);
  records_.clear();
}

void Recorder::add(Record r) {
  std::lock_guard g(mutex_);
  records_.push_back(std::move(r));
}

Recorder& recorder() {
  (void)installed;
  // Allocated once and never deleted, so the recorder stays usable during static destruction.
  static Recorder* r = new Recorder;
  return *r;
}

void set_propagated_entries(std::vector<std::pair<std::string, std::string>> e) {
  std::lock_guard g(entries_mutex);
  entries = std::move(e);
}

}  // namespace vhc::testing
