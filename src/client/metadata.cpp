/*
 * Holds request headers as an ordered list and checks header names and values before they are set.
 */
#include "client/metadata.hpp"

#include <algorithm>

namespace vhc::client {

void Metadata::set(std::string key, std::string value) {
  // Keys match exactly, case included; the new entry goes to the end, which moves a replaced key
  // after the others.
  std::erase_if(entries, [&](const auto& e) { return e.first == key; });
  entries.emplace_back(std::move(key), std::move(value));
}

const std::string* Metadata::find(std::string_view key) const {
  for (const auto& e : entries)
    if (e.first == key) return &e.second;
  return nullptr;
}

bool valid_header_value(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    // For example "a\tb" passes, while "a\nb" is rejected.
    return (c < 0x20 && c != '\t') || c == 0x7F;
  });
}

bool valid_header_name(std::string_view name) {
  if (name.empty()) return false;
  for (char ch : name) {
    auto c = static_cast<unsigned char>(ch);
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (c < 0x80 && std::string_view("!#$%&'*+-.^_`|~").find(ch) != std::string_view::npos);
    if (!ok) return false;
  }
  return true;
}

}  // namespace vhc::client
