// The env-file reader on arbitrary bytes, and the writer's promise: every
// name and value it accepts reads back exactly as written, whatever the rest
// of the file holds.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/dotenv.hpp"
#include "config/env_error.hpp"
#include "config/utf8.hpp"

using namespace vhc::config;

namespace {

std::vector<std::pair<std::string, std::string>> parse(std::string_view content) {
  std::vector<std::pair<std::string, std::string>> out;
  parse_dotenv(
      content, [&](std::string k, std::string v) { out.emplace_back(std::move(k), std::move(v)); },
      [](const std::string& name) -> std::optional<std::string> { return "<" + name + ">"; });
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  try {
    parse(input);
  } catch (const EnvError& e) {
    if (e.kind() != EnvError::Kind::Dotenv) std::abort();
  }

  // Split the input into a value and a name at the first NUL byte.
  const auto split = input.find('\0');
  const std::string value(input.substr(0, split));
  const std::string name = split == std::string_view::npos ? "K" : std::string(input.substr(split + 1));
  if (!is_valid_utf8(value) || !is_valid_utf8(name) || env_update_refusal(name, value)) return 0;
  const std::string line = name + "=" + dotenv_value_text(value);
  const auto entries = parse("# before\n" + line + "\n  # after\n");
  if (entries.size() != 1 || entries[0].first != name || entries[0].second != value) std::abort();
  return 0;
}
