// Reads arbitrary JSON as an event envelope the way every caller does
// (normaliser, then reader), and the trajectory-event union on both paths.
// Whatever reads must write back to text that reads as an equal value and is
// written the same way again; the text written straight from the value, and
// the value built through a Sink (what to_dict builds), with and without the
// inline-asset filter, must be those of the written value.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "json/text.hpp"
#include "json/value_builder.hpp"
#include "model/coding_card.hpp"
#include "model/event.hpp"

using namespace vhc;

namespace {

template <class T>
void round_trip(const T& x) {
  const std::string text = json::write_compact(json::Codec<T>::write(x));
  T again = json::Codec<T>::read(json::parse(text), json::Ctx{});
  if (!(again == x)) std::abort();
  if (json::write_compact(json::Codec<T>::write(again)) != text) std::abort();

  json::TextWriter direct;
  json::write_text(x, direct);
  if (direct.out.view() != text) std::abort();
  json::Value filtered = json::Codec<T>::write(x);
  model::kInlineAssetContent.apply(filtered);
  json::TextWriter direct_filtered{.filter = &model::kInlineAssetContent};
  json::write_text(x, direct_filtered);
  if (direct_filtered.out.view() != json::write_compact(filtered)) std::abort();

  json::ValueBuilder built;
  json::write_to(x, built);
  if (json::write_compact(built.take()) != text) std::abort();
  json::ValueBuilder built_filtered(&model::kInlineAssetContent);
  json::write_to(x, built_filtered);
  if (json::write_compact(built_filtered.take()) != direct_filtered.out.view()) std::abort();
}

template <class T, class Read>
void check(Read&& read) {
  std::optional<T> x;
  try {
    x = read();
  } catch (const json::DecodeError&) {
    return;
  }
  round_trip(*x);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  json::Value v;
  try {
    v = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const json::ParseError&) {
    return 0;
  }
  check<model::Event>([&] { return model::event_from_json_value(v); });
  // A whole envelope only stands at the top; its `event` member, or the input
  // itself, is also read as content held before its tag.
  const json::Value* inner = v.is_object() ? v.as_object().find("event") : nullptr;
  const json::Value& union_input = inner ? *inner : v;
  for (bool buffered : {false, true})
    check<model::TrajectoryEvent>([&] { return json::Codec<model::TrajectoryEvent>::read(json::Value(union_input), json::Ctx{buffered}); });
  return 0;
}
