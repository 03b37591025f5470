// TLS for "https://" endpoints: the root store (the platform's certificates,
// or SSL_CERT_FILE / SSL_CERT_DIR instead, plus the built-in public roots),
// ALPN "h2" only, server name and host verification.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <openssl/ssl.h>

namespace vhc::client {

// Read on the calling thread; workers never read the environment.
struct TlsSettings {
  std::optional<std::string> cert_file;  // SSL_CERT_FILE
  std::optional<std::string> cert_dir;   // SSL_CERT_DIR, a colon-separated list
};
TlsSettings tls_settings_from_environment();

struct SslCtxFree {
  void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
using SslCtxPtr = std::unique_ptr<SSL_CTX, SslCtxFree>;

// Null when no platform root certificate is found at all (the built-in
// roots alone do not count) or OpenSSL refuses the settings.
SslCtxPtr make_tls_context(const TlsSettings& settings);

// Server name and the name or address the certificate must match.
bool configure_tls_peer(SSL* ssl, const std::string& host);

// The built-in public roots (PEM), embedded at build time.
std::string_view builtin_roots_pem();

}  // namespace vhc::client
