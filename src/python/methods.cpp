/*
 * Parses an entry's signature once, lazily, and registers each module function with its method
 * table when the Function is constructed.
 */
#include "python/methods.hpp"

namespace vhc::py {

void prepare_call(const char* cls, CallInfo* info) {
  if (!info || !info->sig.full_name.empty()) return;
  info->sig = Signature::parse(cls ? cls : "", info->name, info->doc);
}

Function::Function(Method m, bool testing) : method_(m) {
  add_registration(Registration{method_.def.ml_name, nullptr, &method_.def, method_.info, testing});
}

}  // namespace vhc::py
