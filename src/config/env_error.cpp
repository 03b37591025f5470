/*
 * Builds the texts of EnvError: system errors become strerror text plus the errno number, and
 * context errors join a message to its source with ": ".
 */
#include "config/env_error.hpp"

#include <cstring>

#include "config/utf8.hpp"

namespace vhc::config {

std::string os_error_text(int error) {
  char buf[256];
  // GNU strerror_r: returns the text, which may not be in buf.
  const char* text = ::strerror_r(error, buf, sizeof buf);
  // For example, ENOENT on Linux gives "No such file or directory (os error 2)".
  return std::string(text) + " (os error " + std::to_string(error) + ")";
}

EnvError EnvError::context(std::string_view message, std::string_view source) {
  std::string text(message);
  text += ": ";
  text += source;
  return {Kind::Context, std::move(text)};
}

EnvError EnvError::from_io_with_context(int error, std::string_view message) {
  return context(message, os_error_text(error));
}

EnvError EnvError::from_persist_with_context(int error, std::string_view path) {
  return context("Failed to persist temp file to " + display_utf8(path),
                 "failed to persist temporary file: " + os_error_text(error));
}

}  // namespace vhc::config
