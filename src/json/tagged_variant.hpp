// A std::variant as an adjacently tagged union: {"<tag>": name, "<content>":
// data}.  Declaring one is a table, no reader code:
//
//   using Action = std::variant<ToolCall, ShellCommand, WebFetch, FileOperation>;
//   template <> struct vhc::json::AdjacentUnion<Action> {
//     static constexpr std::string_view expecting = "adjacently tagged enum Action";
//     static constexpr std::string_view tag = "type", content = "data";
//     static constexpr std::string_view names[] = {"ToolCall", "ShellCommand", "WebFetch", "FileOperation"};
//   };
//
// names[i] is the tag of alternative i; each alternative is read and written
// by its own Codec.  Shapes, order of checks and texts are read_adjacent's.
#pragma once

#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "json/record.hpp"
#include "json/unions.hpp"

namespace vhc::json {

template <class V>
struct AdjacentUnion;

template <class V>
concept AdjacentTagged = requires {
  AdjacentUnion<V>::expecting;
  AdjacentUnion<V>::tag;
  AdjacentUnion<V>::content;
  AdjacentUnion<V>::names;
};

// Reads alternative `i` of V from its data.
template <class V>
V read_alternative(std::size_t i, Value&& v, Ctx c) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    using Reader = V (*)(Value&&, Ctx);
    static constexpr Reader readers[] = {+[](Value&& data, Ctx ctx) -> V {
      return V(std::in_place_index<I>, Codec<std::variant_alternative_t<I, V>>::read(std::move(data), ctx));
    }...};
    return readers[i](std::move(v), c);
  }(std::make_index_sequence<std::variant_size_v<V>>{});
}

template <class... Ts>
  requires AdjacentTagged<std::variant<Ts...>>
struct Codec<std::variant<Ts...>> {
  using V = std::variant<Ts...>;
  using U = AdjacentUnion<V>;
  static_assert(std::size(U::names) == sizeof...(Ts), "one tag per alternative");

  static V read(Value&& v, Ctx c) {
    static const AdjacentSpec spec{U::expecting, U::tag, U::content, Variants{U::names}};
    return read_adjacent(std::move(v), c, spec, read_alternative<V>);
  }
  static Value write(const V& x) {
    Value data = std::visit([](const auto& a) { return Codec<std::remove_cvref_t<decltype(a)>>::write(a); }, x);
    return write_adjacent(U::tag, U::names[x.index()], U::content, std::move(data));
  }
  template <class W>
  static void write_to(const V& x, W& w) {
    write_adjacent_to(U::tag, U::names[x.index()], U::content, w,
                      [&] { std::visit([&](const auto& a) { json::write_to(a, w); }, x); });
  }
};

}  // namespace vhc::json
