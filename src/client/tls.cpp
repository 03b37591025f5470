#include "client/tls.hpp"

#include <dirent.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <asio/ssl/detail/openssl_init.hpp>

#include <mutex>
#include <string_view>
#include <vector>

#include "config/environment.hpp"
#include "process/exit.hpp"

namespace vhc::client {

namespace {

// Held for the life of the process (never destroyed, so asio never cleans the
// library up under a thread still using it).
asio::ssl::detail::openssl_init<>* g_asio_openssl = nullptr;

void init_openssl() {
  // No exit cleanup: runtime threads may still be inside the library when
  // the process exits.  When someone else initialised it first (Python's ssl
  // module does), its cleanup is registered already: the runtime's exit hook
  // goes ahead of it, and asio's OpenSSL state is kept alive past static
  // destruction.
  static std::once_flag once;
  std::call_once(once, [] {
    OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr);
    g_asio_openssl = new asio::ssl::detail::openssl_init<>;
    process::run_exit_hook_first();
  });
}

// Adds every certificate of a PEM source; returns how many were read.
std::size_t add_pem_certificates(X509_STORE* store, BIO* bio) {
  std::size_t count = 0;
  STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
  if (!infos) {
    ERR_clear_error();
    return 0;
  }
  for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
    X509_INFO* info = sk_X509_INFO_value(infos, i);
    if (info->x509) {
      X509_STORE_add_cert(store, info->x509);
      ++count;
    }
  }
  sk_X509_INFO_pop_free(infos, X509_INFO_free);
  ERR_clear_error();
  return count;
}

std::size_t add_file(X509_STORE* store, const std::string& path) {
  BIO* bio = BIO_new_file(path.c_str(), "r");
  if (!bio) {
    ERR_clear_error();
    return 0;
  }
  std::size_t n = add_pem_certificates(store, bio);
  BIO_free(bio);
  return n;
}

std::size_t add_directories(X509_STORE* store, std::string_view list) {
  std::size_t count = 0;
  while (!list.empty()) {
    auto colon = list.find(':');
    std::string dir(list.substr(0, colon));
    list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    if (dir.empty()) continue;
    DIR* d = opendir(dir.c_str());
    if (!d) continue;
    while (dirent* entry = readdir(d)) {
      std::string path = dir + "/" + entry->d_name;
      struct stat st;
      if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) count += add_file(store, path);
    }
    closedir(d);
  }
  return count;
}

std::size_t add_platform_roots(X509_STORE* store, const TlsSettings& s) {
  if (s.cert_file || s.cert_dir) {
    std::size_t n = 0;
    if (s.cert_file) n += add_file(store, *s.cert_file);
    if (s.cert_dir) n += add_directories(store, *s.cert_dir);
    return n;
  }
  std::size_t n = add_file(store, X509_get_default_cert_file());
  if (n == 0) n = add_directories(store, X509_get_default_cert_dir());
  return n;
}

// Parsed once per process.
const std::vector<X509*>& builtin_roots() {
  static const std::vector<X509*>* roots = [] {
    auto* v = new std::vector<X509*>;
    std::string_view pem = builtin_roots_pem();
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) v->push_back(cert);
    ERR_clear_error();
    BIO_free(bio);
    return v;
  }();
  return *roots;
}

}  // namespace

TlsSettings tls_settings_from_environment() {
  return {config::env::get("SSL_CERT_FILE"), config::env::get("SSL_CERT_DIR")};
}

SslCtxPtr make_tls_context(const TlsSettings& settings) {
  init_openssl();
  SslCtxPtr ctx(SSL_CTX_new(TLS_client_method()));
  if (!ctx) return nullptr;
  X509_STORE* store = X509_STORE_new();
  if (!store) return nullptr;
  SSL_CTX_set_cert_store(ctx.get(), store);  // the context owns it now
  if (add_platform_roots(store, settings) == 0) return nullptr;
  for (X509* cert : builtin_roots()) X509_STORE_add_cert(store, cert);
  ERR_clear_error();

  static const unsigned char kAlpn[] = {2, 'h', '2'};
  if (!SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION) ||
      !SSL_CTX_set1_groups_list(ctx.get(), "X25519:P-256:P-384") ||
      SSL_CTX_set_alpn_protos(ctx.get(), kAlpn, sizeof kAlpn) != 0)
    return nullptr;
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
  return ctx;
}

bool configure_tls_peer(SSL* ssl, const std::string& host) {
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1) return true;  // an address: no SNI
  ERR_clear_error();
  return SSL_set_tlsext_host_name(ssl, host.c_str()) == 1 && SSL_set1_host(ssl, host.c_str()) == 1;
}

}  // namespace vhc::client
