/*
 * Builds the text of a denial from a verdict's reason or a fallback, appending any policy context
 * the metadata yields.
 */
#include "model/adjudicated.hpp"

namespace vhc::model {

std::string deny_message(const Adjudicated& verdict, std::string_view default_reason) {
  std::string out(verdict.reason ? std::string_view(*verdict.reason) : default_reason);
  if (std::optional<std::string> context = build_policy_context(verdict.metadata)) {
    out += "\n\n";
    out += *context;
  }
  return out;
}

}  // namespace vhc::model
