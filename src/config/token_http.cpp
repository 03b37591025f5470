/*
 * Performs one blocking libcurl easy request per call. curl is initialised once for the whole
 * process, and each call's fresh handle gets the URL, headers, timeouts and every proxy and CA
 * setting from TokenHttpSettings. The body is gathered into the response with a size cap, and the
 * HTTP status is read after a successful transfer. Transport failures throw IdentityTokenError;
 * HTTP error statuses are returned for the caller to judge.
 */
#include "config/token_http.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "config/auth.hpp"
#include "process/exit.hpp"

namespace vhc::config {

namespace {

// Initialised once, never cleaned up: other threads may still be fetching
// while the process exits.  Initialising may register the TLS library's exit
// cleanup, which must run only once those threads have stopped.
void init_curl() {
  static std::once_flag once;
  std::call_once(once, [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    process::run_exit_hook_first();
  });
}

// Returning 0 instead of size * n makes libcurl abort with a write error, so a body over 1 MiB
// (1048576 bytes) ends in a thrown "request ... failed".
std::size_t append_body(char* data, std::size_t size, std::size_t n, void* out) {
  auto* body = static_cast<std::string*>(out);
  // Token replies are small; refuse to buffer an endless one.
  if (body->size() + size * n > (1u << 20)) return 0;
  body->append(data, size * n);
  return size * n;
}

const char* optional_c_str(const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; }

}  // namespace

// Each byte is handled separately. For example, "a b/c" becomes "a%20b%2Fc", and a multi-byte
// character becomes one %XX per byte.
std::string url_encode(std::string_view s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

TokenHttpResponse token_http_request(const std::string& url, const std::optional<std::string>& form,
                                     const std::vector<std::string>& headers,
                                     const TokenHttpSettings& settings) {
  init_curl();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw IdentityTokenError("request to " + url + " failed: cannot create a request");
  curl_slist* list = nullptr;
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(list, curl_slist_free_all);

  TokenHttpResponse response;
  char error[CURL_ERROR_SIZE] = "";
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // Only http and https are allowed. NOSIGNAL keeps libcurl's timeouts from using signals, which
  // matters when fetches run on worker threads.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // The connection must be made within 10 seconds and the whole request must finish within 30.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &response.body);
  // An empty proxy and no-proxy list stop libcurl from reading the
  // environment for them.
  curl_easy_setopt(c, CURLOPT_PROXY, settings.proxy ? settings.proxy->c_str() : "");
  curl_easy_setopt(c, CURLOPT_NOPROXY, settings.no_proxy ? settings.no_proxy->c_str() : "");
  // When only one of file and directory is given, the other option is set to null, so the system
  // store is not used for it either.
  if (settings.ca_file || settings.ca_dir) {
    curl_easy_setopt(c, CURLOPT_CAINFO, optional_c_str(settings.ca_file));
    curl_easy_setopt(c, CURLOPT_CAPATH, optional_c_str(settings.ca_dir));
    curl_easy_setopt(c, CURLOPT_PROXY_CAINFO, optional_c_str(settings.ca_file));
    curl_easy_setopt(c, CURLOPT_PROXY_CAPATH, optional_c_str(settings.ca_dir));
  }
  if (form) {
    // libcurl does not copy POSTFIELDS, so form must outlive curl_easy_perform, which it does as a
    // caller's argument.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, form->c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(form->size()));
  }
  const CURLcode rc = curl_easy_perform(c);
  // The error buffer starts empty; when libcurl left no detail in it, the generic text for the
  // code is used.
  if (rc != CURLE_OK) {
    throw IdentityTokenError("request to " + url + " failed: " +
                             (*error ? std::string(error) : curl_easy_strerror(rc)));
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

}  // namespace vhc::config
