// update_env_file: the Python face of the env-file rewrite.  It runs with the
// interpreter lock held throughout, so calls within a process never overlap.
#include <string>

#include "config/env_error.hpp"
#include "config/env_file.hpp"
#include "python/args.hpp"
#include "python/errors.hpp"
#include "python/methods.hpp"

namespace vhc::py {
namespace {

constexpr const char kUpdateEnvFileDoc[] =
    "update_env_file(updates)\n--\n\n"
    "Update environment variables in `~/.vantrel/env` with atomic writes.\n\n"
    "Preserves comments, blank lines, and ordering. Keys mapped to ``None``\n"
    "are removed; keys mapped to a string are set or overwritten. New keys\n"
    "are appended at the end.\n\n"
    "Returns the path to the updated file.\n\n"
    "Raises ``OSError`` on I/O failures.";

PyObject* update_env_file(Args& args) {
  EnvUpdates updates = extract_env_updates_argument(args[0], "updates");
  std::string path;
  try {
    path = config::update_user_env_file(updates.entries);
  } catch (const config::EnvUpdateRefused& e) {
    throw_error(PyExc_ValueError, e.what());
  } catch (const config::EnvError& e) {
    throw_error(PyExc_OSError, e.text());
  }
  // A path that is not UTF-8 comes back with U+FFFD in place of bad bytes.
  return check(PyUnicode_DecodeUTF8(path.data(), static_cast<Py_ssize_t>(path.size()), "replace"));
}

const Function kUpdateEnvFile = function<&update_env_file>("update_env_file", kUpdateEnvFileDoc);

}  // namespace
}  // namespace vhc::py
