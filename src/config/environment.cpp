/*
 * Wraps getenv, setenv and unsetenv behind one process-wide lock, so each access, and the
 * check-then-set in set_unless_present_utf8, happens as one step. The lock object is created on
 * first use and never destroyed.
 */
#include "config/environment.hpp"

#include <cstdlib>
#include <mutex>

#include "config/utf8.hpp"
#include "process/fork.hpp"
#include "text/fault.hpp"

namespace vhc::config::env {

namespace {

process::ForkLock& lock() {
  // Leaked on purpose: threads still running during static destruction keep it.
  static auto* m = new process::ForkLock;
  return *m;
}

std::optional<std::string> get_locked(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  // The value is copied while the lock is held, because a later setenv may invalidate the pointer
  // getenv returned.
  return std::string(v);
}

void set_locked(const std::string& name, const std::string& value) {
  if (::setenv(name.c_str(), value.c_str(), 1) != 0) {
    throw Fault("cannot set environment variable " + name);
  }
}

}  // namespace

std::optional<std::string> get(const char* name) {
  std::lock_guard guard(lock());
  return get_locked(name);
}

bool set_unless_present_utf8(const std::string& name, const std::string& value) {
  std::lock_guard guard(lock());
  // A present value with invalid UTF-8 is overwritten, while a present empty value is kept.
  if (auto current = get_locked(name.c_str()); current && is_valid_utf8(*current)) return false;
  set_locked(name, value);
  return true;
}

void set(const std::string& name, const std::string& value) {
  std::lock_guard guard(lock());
  set_locked(name, value);
}

void unset(const std::string& name) {
  std::lock_guard guard(lock());
  ::unsetenv(name.c_str());
}

}  // namespace vhc::config::env
