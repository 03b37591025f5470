/*
 * Reads and writes the Scanned payload as an adjacently tagged union. The reader matches
 * "scan_type" against kScanTags and passes the matching index, with the "data" value, to
 * read_data, which decodes that ScanOf alternative. The writer visits the held alternative and
 * emits its tag beside its encoded data. The tags in kScanTags must stay in the order of the
 * Scanned::Variant alternatives, because the index alone picks the decoder.
 */
#include "model/scanned.hpp"

#include <utility>

#include "json/unions.hpp"

namespace vhc::model {
namespace {

constexpr std::string_view kScanTags[] = {
    ScanKind<EventScanResult>::tag, ScanKind<TranscriptDigest>::tag, ScanKind<TranscriptScanResult>::tag};
const json::AdjacentSpec kScannedSpec{"adjacently tagged enum Scanned", "scan_type", "data",
                                      json::Variants{kScanTags}};

template <class Result>
Scanned read_scan(json::Value&& data, json::Ctx c) {
  return Scanned{json::Codec<ScanOf<Result>>::read(std::move(data), c)};
}

// Index 0 reads a Message scan and 1 a TranscriptDigest; any other index reads a TranscriptScan.
Scanned read_data(std::size_t variant, json::Value&& data, json::Ctx c) {
  switch (variant) {
    case 0: return read_scan<EventScanResult>(std::move(data), c);
    case 1: return read_scan<TranscriptDigest>(std::move(data), c);
    default: return read_scan<TranscriptScanResult>(std::move(data), c);
  }
}

}  // namespace
}  // namespace vhc::model

namespace vhc::json {

model::Scanned Codec<model::Scanned>::read(Value&& v, Ctx c) {
  return read_adjacent(std::move(v), c, model::kScannedSpec, [](std::size_t variant, Value&& data, Ctx dc) {
    return model::read_data(variant, std::move(data), dc);
  });
}

Value Codec<model::Scanned>::write(const model::Scanned& s) {
  return std::visit(
      [](const auto& scan) {
        using Scan = std::decay_t<decltype(scan)>;
        return write_adjacent("scan_type", model::ScanKind<decltype(scan.result)>::tag, "data",
                              Codec<Scan>::write(scan));
      },
      s.scan);
}

}  // namespace vhc::json
