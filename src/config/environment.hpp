// The one way this module reads and writes the process environment.
//
// Every access goes through one mutex, so a read here never races a write
// here.  Writes happen only on a thread holding the interpreter lock (where
// Python's own putenv runs too); worker threads do not read the environment
// at all: what they need is read on the calling thread and handed over.
#pragma once

#include <optional>
#include <string>

namespace vhc::config::env {

// The variable's bytes (not necessarily UTF-8), or nullopt when absent.
std::optional<std::string> get(const char* name);

// Sets the variable unless it is present with a valid UTF-8 value (a present
// empty value counts); true when it was set.  One atomic step, so two loaders
// cannot both decide a variable is free.
bool set_unless_present_utf8(const std::string& name, const std::string& value);

void set(const std::string& name, const std::string& value);
void unset(const std::string& name);

}  // namespace vhc::config::env
