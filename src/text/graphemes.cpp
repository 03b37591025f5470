/*
 * Finds extended grapheme cluster boundaries one code point at a time. Each code point is decoded
 * and mapped to its property byte, then passed to BoundaryRules. BoundaryRules compares it with
 * the previous code point and keeps small running states for conjunct, emoji-ZWJ and
 * regional-indicator sequences. grapheme_prefix_bytes counts boundaries until cluster n ends and
 * returns that byte offset; truncate_graphemes cuts the string there and appends "..." when text
 * was dropped.
 */
#include "text/graphemes.hpp"

#include <cstdint>

#include "text/unicode.hpp"
#include "text/unicode_props.hpp"

namespace vhc::text {
namespace {

using detail::Gcb;
using detail::InCB;

// CR and LF count as controls too, so GB4/GB5 break on both sides of them (except CR LF, caught
// first by GB3).
bool is_control(Gcb g) { return g == Gcb::Control || g == Gcb::CR || g == Gcb::LF; }

// Decides the boundaries between consecutive code points.  The rules that
// look further back than one code point (GB9c, GB11, GB12/13) each keep a
// small state describing the text that ends at the previous code point.
class BoundaryRules {
 public:
  // The first code point only sets up prev_ and the states: no boundary is ever reported before
  // it.
  explicit BoundaryRules(std::uint8_t first) : prev_(first) { after(first); }

  // Feeds the next code point's properties; true when a cluster starts there.
  bool boundary_before(std::uint8_t cur) {
    // breaks must see the states for the text ending at prev_; after updates them to include cur
    // only once the decision is made.
    const bool result = breaks(cur);
    after(cur);
    return result;
  }

 private:
  enum class Conjunct : std::uint8_t { None, Consonant, Linked };  // GB9c
  enum class Pictographic : std::uint8_t { None, Pict, PictZwj };  // GB11

  // The rules are tried in order and the first match decides, so order matters: for example, an
  // Extend right after a control still breaks, because GB4/GB5 come before GB9.
  bool breaks(std::uint8_t cur) const {
    const Gcb p = detail::gcb(prev_);
    const Gcb c = detail::gcb(cur);
    if (p == Gcb::CR && c == Gcb::LF) return false;                                  // GB3
    if (is_control(p) || is_control(c)) return true;                                 // GB4, GB5
    if (p == Gcb::L && (c == Gcb::L || c == Gcb::V || c == Gcb::LV || c == Gcb::LVT)) return false;  // GB6
    if ((p == Gcb::LV || p == Gcb::V) && (c == Gcb::V || c == Gcb::T)) return false;  // GB7
    if ((p == Gcb::LVT || p == Gcb::T) && c == Gcb::T) return false;                  // GB8
    if (c == Gcb::Extend || c == Gcb::ZWJ || c == Gcb::SpacingMark) return false;     // GB9, GB9a
    if (p == Gcb::Prepend) return false;                                              // GB9b
    if (detail::incb(cur) == InCB::Consonant && conjunct_ == Conjunct::Linked) return false;  // GB9c
    if (detail::extended_pictographic(cur) && pictographic_ == Pictographic::PictZwj) return false;  // GB11
    // regional_run_ counts the RIs that end at prev_. An odd count means prev_ is unpaired, so cur
    // pairs with it. With three RIs, the run is 1 before the second (join) and 2 before the third
    // (break).
    if (p == Gcb::RI && c == Gcb::RI && regional_run_ % 2 == 1) return false;        // GB12, GB13
    return true;                                                                      // GB999
  }

  void after(std::uint8_t cur) {
    const Gcb c = detail::gcb(cur);
    const InCB incb = detail::incb(cur);

    // Any non-RI code point resets the run to zero.
    regional_run_ = c == Gcb::RI ? regional_run_ + 1 : 0;

    // Pict holds after a pictographic and any Extend that follows it; a ZWJ after that gives
    // PictZwj, the only state that lets GB11 join the next pictographic. Anything else clears the
    // state.
    if (detail::extended_pictographic(cur)) {
      pictographic_ = Pictographic::Pict;
    } else if (pictographic_ == Pictographic::Pict && c == Gcb::Extend) {
      // stays Pict
    } else if (pictographic_ == Pictographic::Pict && c == Gcb::ZWJ) {
      pictographic_ = Pictographic::PictZwj;
    } else {
      pictographic_ = Pictographic::None;
    }

    // A consonant starts a run. A linker after a consonant (or after an earlier linker) makes it
    // Linked. InCB Extend leaves the state as it is, and anything else clears it.
    if (incb == InCB::Consonant) {
      conjunct_ = Conjunct::Consonant;
    } else if (incb == InCB::Linker && conjunct_ != Conjunct::None) {
      conjunct_ = Conjunct::Linked;
    } else if (incb != InCB::Extend) {
      conjunct_ = Conjunct::None;
    }

    prev_ = cur;
  }

  std::uint8_t prev_;
  std::size_t regional_run_ = 0;
  Conjunct conjunct_ = Conjunct::None;
  Pictographic pictographic_ = Pictographic::None;
};

}  // namespace

std::size_t grapheme_prefix_bytes(std::string_view s, std::size_t n) {
  // A count of zero or an empty string returns 0 without decoding.
  if (n == 0 || s.empty()) return 0;
  std::size_t i = 0;
  BoundaryRules rules(detail::props(decode_utf8(s, i)));
  // The first cluster starts at byte 0, so one cluster is counted before the loop.
  std::size_t clusters = 1;
  while (i < s.size()) {
    const std::size_t start = i;
    if (rules.boundary_before(detail::props(decode_utf8(s, i)))) {
      // start is where cluster clusters+1 begins. Example: "e" U+0301 "x" with n=1: U+0301 is
      // Extend (no break), and x breaks while clusters==1, giving 3 bytes.
      if (clusters == n) return start;
      ++clusters;
    }
  }
  // s has n clusters or fewer, so all of it is kept.
  return s.size();
}

std::string truncate_graphemes(std::string_view s, std::size_t n) {
  const std::size_t keep = grapheme_prefix_bytes(s, n);
  // Nothing was cut: the text is returned without the ellipsis.
  if (keep == s.size()) return std::string(s);
  std::string out;
  // The extra three bytes are for "...".
  out.reserve(keep + 3);
  out.append(s.data(), keep);
  out += "...";
  return out;
}

}  // namespace vhc::text
