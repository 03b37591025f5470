// An internal fault: a state the code does not expect to reach.  It never
// unwinds into the interpreter: the binding turns it into the panic exception.
#pragma once

#include <stdexcept>
#include <string>

namespace vhc {

class Fault : public std::runtime_error {
 public:
  explicit Fault(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace vhc
