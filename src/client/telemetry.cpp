/*
 * Holds the process-wide meter provider and propagator under one reader-writer lock, and supplies
 * instruments that record nothing when no provider is installed. Setters take the lock
 * exclusively, and readers copy the shared pointer under a shared lock.
 */
#include "client/telemetry.hpp"

#include <mutex>
#include <shared_mutex>

namespace vhc::client::telemetry {

namespace {

struct NoopCounter final : Counter {
  void add(std::uint64_t, const Attributes&) override {}
};
struct NoopHistogram final : Histogram {
  void record(double, const Attributes&) override {}
};
struct NoopMeter final : Meter {
  std::shared_ptr<Counter> u64_counter(const InstrumentSpec&) override {
    return std::make_shared<NoopCounter>();
  }
  std::shared_ptr<Histogram> f64_histogram(const InstrumentSpec&) override {
    return std::make_shared<NoopHistogram>();
  }
};

// Leaked on purpose: instruments may be used by threads that outlive
// static destruction.
struct Slots {
  std::shared_mutex lock;
  std::shared_ptr<MeterProvider> provider;
  std::shared_ptr<TextMapPropagator> propagator;
};
Slots& slots() {
  static Slots* s = new Slots;
  return *s;
}

}  // namespace

void set_meter_provider(std::shared_ptr<MeterProvider> provider) {
  std::unique_lock g(slots().lock);
  slots().provider = std::move(provider);
}

std::shared_ptr<Meter> meter(std::string_view name) {
  std::shared_ptr<MeterProvider> provider;
  {
    std::shared_lock g(slots().lock);
    // The provider is copied out so that its meter() runs without the lock held. A provider
    // replaced in the meantime stays alive through this copy.
    provider = slots().provider;
  }
  if (provider) return provider->meter(name);
  // When nothing is installed, each call makes a fresh no-op meter.
  return std::make_shared<NoopMeter>();
}

void set_text_map_propagator(std::shared_ptr<TextMapPropagator> propagator) {
  std::unique_lock g(slots().lock);
  slots().propagator = std::move(propagator);
}

std::shared_ptr<TextMapPropagator> text_map_propagator() {
  std::shared_lock g(slots().lock);
  return slots().propagator;
}

}  // namespace vhc::client::telemetry
