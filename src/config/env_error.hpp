// The error of configuration loading and env-file handling.  what() is the
// display text callers put into RuntimeError and OSError messages.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace vhc::config {

// "{strerror} (os error {n})", the form system errors take in our messages.
std::string os_error_text(int error);

class EnvError : public std::exception {
 public:
  enum class Kind { Message, Context, Dotenv };

  static EnvError message(std::string text) { return {Kind::Message, std::move(text)}; }
  // Shown as "{message}: {source}".
  static EnvError context(std::string_view message, std::string_view source);
  static EnvError dotenv(std::string text) { return {Kind::Dotenv, std::move(text)}; }

  static EnvError from_io_with_context(int error, std::string_view message);
  // "Failed to persist temp file to {path}: failed to persist temporary file: {os error}".
  static EnvError from_persist_with_context(int error, std::string_view path);

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  EnvError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
};

}  // namespace vhc::config
