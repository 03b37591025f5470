// Locale-independent number texts.  Doubles use the shortest digits that read
// back to the same value, laid out in one of two ways.
#pragma once

#include <cstdint>
#include <string>

#include "json/text_buffer.hpp"

namespace vhc::json {

// Plain notation when 1e-5 <= |x| < 1e16 (whole numbers keep ".0"), otherwise
// an exponent with its sign: "2.0", "1e+20", "1.5e-7".  Used inside error texts.
std::string format_double_message(double x);
// The same, but the exponent carries no "+": "1e20".  Used by the JSON writer.
void append_double_json(std::string& out, double x);

void append_u64(std::string& out, std::uint64_t n);
void append_i64(std::string& out, std::int64_t n);

// The same for the compact writers' buffer.
void append_double_json(TextBuffer& out, double x);
void append_u64(TextBuffer& out, std::uint64_t n);
void append_i64(TextBuffer& out, std::int64_t n);

}  // namespace vhc::json
