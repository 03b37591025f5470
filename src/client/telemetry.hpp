// A small process-wide metrics and trace-context interface.  Nothing is
// installed by default: meters then hand out instruments that record nothing
// and no propagator writes anything.  An embedding program (or a test)
// installs its own implementation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vhc::client::telemetry {

using AttributeValue = std::variant<std::string, std::int64_t>;
using Attributes = std::vector<std::pair<std::string, AttributeValue>>;

class Counter {
 public:
  virtual ~Counter() = default;
  virtual void add(std::uint64_t value, const Attributes& attributes) = 0;
};

class Histogram {
 public:
  virtual ~Histogram() = default;
  virtual void record(double value, const Attributes& attributes) = 0;
};

struct InstrumentSpec {
  std::string_view name;
  std::string_view description;
  std::string_view unit;
  std::vector<double> bounds;  // histograms only
};

class Meter {
 public:
  virtual ~Meter() = default;
  virtual std::shared_ptr<Counter> u64_counter(const InstrumentSpec& spec) = 0;
  virtual std::shared_ptr<Histogram> f64_histogram(const InstrumentSpec& spec) = 0;
};

class MeterProvider {
 public:
  virtual ~MeterProvider() = default;
  virtual std::shared_ptr<Meter> meter(std::string_view name) = 0;
};

// The writer a propagator fills, one entry at a time.
class Injector {
 public:
  virtual ~Injector() = default;
  virtual void set(std::string_view key, std::string value) = 0;
};

class TextMapPropagator {
 public:
  virtual ~TextMapPropagator() = default;
  // Writes the current trace context.
  virtual void inject(Injector& injector) = 0;
};

void set_meter_provider(std::shared_ptr<MeterProvider> provider);
// The installed provider's meter, or one whose instruments record nothing.
std::shared_ptr<Meter> meter(std::string_view name);

void set_text_map_propagator(std::shared_ptr<TextMapPropagator> propagator);
std::shared_ptr<TextMapPropagator> text_map_propagator();  // null when none

}  // namespace vhc::client::telemetry
