/*
 * Builds the decode-error text reported for an event whose payload is not a readable adjudication.
 */
#include "client/adjudications.hpp"

namespace vhc::client {

std::string undecodable_adjudication_text(const std::string& event_id) {
  return "Cannot deserialize adjudication response: " +
         validation_error_text("invalid adjudication DTO: could not decode payload for event '" + event_id + "'");
}

}  // namespace vhc::client
