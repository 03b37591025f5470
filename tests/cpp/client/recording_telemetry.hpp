// A recording meter provider and a scripted propagator, installed for the
// whole client test binary before anything records.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "client/telemetry.hpp"

namespace vhc::testing {

struct Record {
  std::string meter, instrument;
  double value;
  client::telemetry::Attributes attributes;

  std::string attribute(const std::string& key) const;  // "" when absent
  std::int64_t int_attribute(const std::string& key) const;
};

class Recorder {
 public:
  std::vector<Record> records(const std::string& instrument);
  void clear();
  void add(Record r);
  // What instruments were created with.
  std::vector<client::telemetry::InstrumentSpec> specs;
  std::vector<std::string> spec_names;

 private:
  std::mutex mutex_;
  std::vector<Record> records_;
};

Recorder& recorder();

// Entries the installed propagator writes on every call (empty: none).
void set_propagated_entries(std::vector<std::pair<std::string, std::string>> entries);

}  // namespace vhc::testing
