// Our dotenv format: the reader behind configuration loading and the value
// writer behind update_env_file, exact inverses for every value the writer
// accepts.
//
//   # comment                       blank lines and comments are skipped
//   export NAME=value               an "export " prefix is allowed
//   NAME = raw value # comment      blanks around "=" and the value dropped;
//                                   " #" starts a comment; nothing else is special
//   NAME='literal'                  nothing inside is special
//   NAME="a \"b\" \\ \$ ${OTHER}"   \\ \" \$ \' \n \r \t are escapes (any other
//                                   backslash stays); ${OTHER} is replaced by
//                                   the variable's current value (empty if unset)
//
// Quoted values may span lines.  A name is any run of characters other than
// "=", blanks and control characters.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vhc::config {

using DotenvEntry = std::function<void(std::string name, std::string value)>;
using DotenvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// Hands each entry to `entry` in file order.  The first malformed line throws
// EnvError (Dotenv) "Error parsing line: '{line}', error at line index: {i}";
// entries before it have been handed over.  A leading UTF-8 BOM is skipped;
// lines may end in CRLF.
void parse_dotenv(std::string_view content, const DotenvEntry& entry, const DotenvLookup& lookup);

// The text after "NAME=" that reads back as exactly `value`: the value itself
// when that is safe, else double-quoted with \\ \" \$ escapes.  `value` must
// hold no NUL, CR or LF (see env_update_refusal).
std::string dotenv_value_text(std::string_view value);

// Why update_env_file must refuse this pair, or nullopt when it is fine: a
// name that is empty, begins with "#" or holds "=", white space or a control
// character; a value holding NUL, CR or LF.
std::optional<std::string> env_update_refusal(std::string_view name, std::string_view value);
std::optional<std::string> env_name_refusal(std::string_view name);

}  // namespace vhc::config
