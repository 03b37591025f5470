// The build machine's CA bundle, embedded so that a host with no usable
// certificate store still knows the public roots.
#include <string_view>

#include "client/tls.hpp"

__asm__(
    ".section .rodata\n"
    ".balign 16\n"
    ".hidden vhc_builtin_roots_begin\n"
    ".hidden vhc_builtin_roots_end\n"
    "vhc_builtin_roots_begin:\n"
    ".incbin \"/etc/ssl/certs/ca-certificates.crt\"\n"
    "vhc_builtin_roots_end:\n"
    ".byte 0\n"
    ".previous\n");

extern "C" const char vhc_builtin_roots_begin[];
extern "C" const char vhc_builtin_roots_end[];

namespace vhc::client {

std::string_view builtin_roots_pem() {
  return {vhc_builtin_roots_begin,
          static_cast<std::size_t>(vhc_builtin_roots_end - vhc_builtin_roots_begin)};
}

}  // namespace vhc::client
