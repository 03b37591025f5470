// The control payload that reports a scan: one event's scan, or a digest or
// behavioural scan of a whole transcript, with the id of the source event.
//
// JSON: {"scan_type": "Message" | "TranscriptDigest" | "TranscriptScan",
//        "data": {"source_event_id": ..., "result": {...}}}; the data is an
// object only.  json::Codec<Scanned> reads it on both paths and writes it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "json/record.hpp"
#include "json/unions.hpp"
#include "model/scans.hpp"

namespace vhc::model {

template <class Result>
struct ScanOf {
  std::string source_event_id;
  Result result;
  friend bool operator==(const ScanOf&, const ScanOf&) = default;
};

// Per result type: the JSON tag, the Python-facing text and the expected-value
// text of its data object.
template <class Result>
struct ScanKind;
template <>
struct ScanKind<EventScanResult> {
  static constexpr std::string_view tag = "Message", text = "message",
                                    expecting = "struct variant Scanned::Message";
};
template <>
struct ScanKind<TranscriptDigest> {
  static constexpr std::string_view tag = "TranscriptDigest", text = "transcript_digest",
                                    expecting = "struct variant Scanned::TranscriptDigest";
};
template <>
struct ScanKind<TranscriptScanResult> {
  static constexpr std::string_view tag = "TranscriptScan", text = "transcript_scan",
                                    expecting = "struct variant Scanned::TranscriptScan";
};

struct Scanned {
  // Alternatives in variant order: their indices are the buffered variant indices.
  using Variant = std::variant<ScanOf<EventScanResult>, ScanOf<TranscriptDigest>, ScanOf<TranscriptScanResult>>;
  Variant scan;

  const std::string& source_event_id() const {
    return std::visit([](const auto& s) -> const std::string& { return s.source_event_id; }, scan);
  }
  // "message", "transcript_digest" or "transcript_scan".
  std::string_view scan_type() const {
    return std::visit([](const auto& s) { return ScanKind<decltype(s.result)>::text; }, scan);
  }
  friend bool operator==(const Scanned&, const Scanned&) = default;
};

}  // namespace vhc::model

template <class Result>
struct vhc::json::Schema<vhc::model::ScanOf<Result>> {
  using R = vhc::model::ScanOf<Result>;
  static constexpr std::string_view name = vhc::model::ScanKind<Result>::tag;
  static constexpr std::string_view expecting = vhc::model::ScanKind<Result>::expecting;
  static constexpr bool positional = false;
  static constexpr Field<R> fields[] = {
      field<&R::source_event_id>("source_event_id"),
      field<&R::result>("result"),
  };
};

template <>
struct vhc::json::Codec<vhc::model::Scanned> {
  static vhc::model::Scanned read(Value&& v, Ctx c);
  static Value write(const vhc::model::Scanned& s);
  template <class W>
  static void write_to(const vhc::model::Scanned& s, W& w) {
    std::visit(
        [&](const auto& scan) {
          write_adjacent_to("scan_type", vhc::model::ScanKind<decltype(scan.result)>::tag, "data", w,
                            [&] { json::write_to(scan, w); });
        },
        s.scan);
  }
};
