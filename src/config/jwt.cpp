/*
 * Builds compact RS256 JSON Web Tokens with OpenSSL. The header and claims JSON are
 * base64url-encoded and joined by a dot, the PEM key is parsed from memory, and the SHA-256 RSA
 * signature of that joined text is appended as a third base64url part. Each OpenSSL failure clears
 * the thread's error queue before throwing IdentityTokenError.
 */
#include "config/jwt.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

#include "config/auth.hpp"

namespace vhc::config {

std::string base64url(std::string_view bytes) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    for (int s = 18; s >= 0; s -= 6) out.push_back(alphabet[(v >> s) & 63]);
  }
  // One or two leftover bytes give two or three characters, with no '=' padding. For example, 5
  // bytes make one full group of 4 characters plus 3, 7 in all.
  if (const std::size_t rest = bytes.size() - i) {
    const unsigned v = (at(i) << 16) | (rest == 2 ? at(i + 1) << 8 : 0);
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    if (rest == 2) out.push_back(alphabet[(v >> 6) & 63]);
  }
  return out;
}

std::string sign_rs256_jwt(std::string_view header_json, std::string_view claims_json,
                           std::string_view private_key_pem) {
  const std::string signing_input = base64url(header_json) + "." + base64url(claims_json);

  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(private_key_pem.data(), static_cast<int>(private_key_pem.size())), BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
  // Only RSA keys pass this check; an unparseable key or a key of another algorithm throws here.
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) {
    ERR_clear_error();  // leave nothing for the next TLS user on this thread
    throw IdentityTokenError("the private key is not a PEM RSA private key");
  }
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // EVP_DigestSign runs twice. With a null buffer it reports the maximum signature size; it then
  // signs into a buffer of that size, and the final size trims the buffer.
  std::size_t size = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(signing_input.data());
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &size, data, signing_input.size()) != 1) {
    ERR_clear_error();
    throw IdentityTokenError("cannot sign with the private key");
  }
  std::string signature(size, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size, data,
                     signing_input.size()) != 1) {
    ERR_clear_error();
    throw IdentityTokenError("cannot sign with the private key");
  }
  signature.resize(size);
  return signing_input + "." + base64url(signature);
}

}  // namespace vhc::config
