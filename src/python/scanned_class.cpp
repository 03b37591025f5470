// Scanned: the control event that carries one scan result with the id of the
// event it concerns.  Its constructors take the result as plain data (the
// result's dict form), read by the result class's own reader.
#include <string>
#include <utility>
#include <variant>

#include "model/scanned.hpp"
#include "python/kit.hpp"

namespace vhc::py {
namespace {

using namespace vhc::model;

// Builds a Scanned whose variant holds ScanOf<Result>, with argument 0 as the source event id and
// argument 1 as the result. The same template backs the plain constructor and the three static
// factories; they differ only in which result type reads argument 1.
template <class Result>
Scanned make_scan(Args& a) {
  std::string source_event_id = a.get<std::string>(0);
  // The result arrives as a plain JSON value and is parsed by the result type's own Codec with a
  // default Ctx, so a dict that does not fit Result fails here rather than later.
  Result result = json::Codec<Result>::read(a.get<json::Value>(1), json::Ctx{});
  return Scanned{ScanOf<Result>{std::move(source_event_id), std::move(result)}};
}

PyObject* result_dict(const Scanned& s) {
  // std::visit dispatches on whichever ScanOf alternative is held and builds the dict from its
  // result, so callers get the same kind of object for every scan type.
  return std::visit([](const auto& scan) { return build_object(scan.result, nullptr); }, s.scan);
}

PyObject* typed_result(const Scanned& s) {
  // to_py wraps the held result in its own Python class, so the returned type follows the active
  // alternative rather than being fixed.
  return std::visit([](const auto& scan) { return to_py(scan.result); }, s.scan);
}

std::string_view scan_type(const Scanned& s) { return s.scan_type(); }
const std::string& source_event_id(const Scanned& s) { return s.source_event_id(); }

// The plain constructor is bound to EventScanResult, the same as `message`, so transcript digests
// and transcript scans can only be made through their named static factories.
const Class<Scanned> kScanned({
    .name = "Scanned",
    .doc = "Scanned(source_event_id, result)\n--\n\nResult of LLM-based event or transcript scanning.",
    .make = make_scan<EventScanResult>,
    .repr = [](const Scanned& s) {
      // Only the scan type and the id are shown, never the result itself.
      return repr::fill("Scanned(scan_type={}, source_event_id={})",
                        {repr::quoted(s.scan_type()), repr::quoted(s.source_event_id())});
    },
    .getters = {getter<&source_event_id>("source_event_id"),
                getter<&result_dict>("result",
                                     "Return the scan result as a plain dict (variant-agnostic).\n\n"
                                     "Use ``typed_result()`` to get a fully-typed Python object instead."),
                getter<&scan_type>("scan_type")},
    .methods =
        {
            method<&typed_result>("typed_result",
                                  "typed_result($self)\n--\n\nReturn the scan result as a typed Python object.\n\n"
                                  "Returns an ``EventScanResult``, ``TranscriptDigest``, or\n"
                                  "``TranscriptScanResult`` depending on ``scan_type``."),
            to_dict<Scanned>(),
            static_method<&make_scan<EventScanResult>>(
                "message", "message(source_event_id, result)\n--\n\nCreate a message-level scan result."),
            static_method<&make_scan<TranscriptDigest>>(
                "transcript_digest",
                "transcript_digest(source_event_id, result)\n--\n\nCreate a transcript digest scan result."),
            static_method<&make_scan<TranscriptScanResult>>(
                "transcript_scan",
                "transcript_scan(source_event_id, result)\n--\n\nCreate a transcript-level behavioral scan result."),
            from_dict<Scanned>(),
        },
});

}  // namespace
}  // namespace vhc::py
