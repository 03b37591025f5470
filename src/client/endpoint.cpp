#include "client/endpoint.hpp"

#include <array>

namespace vhc::client {

namespace {

constexpr std::size_t kMaxUriLength = 65534;
constexpr std::size_t kMaxSchemeLength = 64;

bool scheme_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

// Characters allowed in an authority besides the delimiters handled apart.
bool authority_char(unsigned char c) {
  return scheme_char(c) || c == '_' || c == '~' || c == '!' || c == '$' || c == '&' || c == '\'' ||
         c == '(' || c == ')' || c == '*' || c == ',' || c == ';' || c == '=';
}

bool path_char(unsigned char c) {
  return c == 0x21 || (c >= 0x24 && c <= 0x3B) || c == 0x3D || (c >= 0x40 && c <= 0x5F) ||
         (c >= 0x61 && c <= 0x7A) || c == 0x7C || c == 0x7E || c == '"' || c == '{' || c == '}';
}

bool query_char(unsigned char c) {
  return c == 0x21 || (c >= 0x24 && c <= 0x3B) || c == 0x3D || (c >= 0x3F && c <= 0x7E) || c == '"';
}

bool iequals_prefix(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Length of the scheme before "://", 0 when the text has none, or an error.
std::variant<std::size_t, std::string> scheme_length(std::string_view s) {
  // Returns the scheme length, not counting "://".
  if (iequals_prefix(s, "http://")) return std::size_t{4};
  if (iequals_prefix(s, "https://")) return std::size_t{5};
  if (s.size() > 3) {
    for (std::size_t i = 0; i < s.size(); ++i) {
      auto c = static_cast<unsigned char>(s[i]);
      if (c == ':') {
        // Example: in "localhost:50051" the colon is followed by "50", not "//", so the text
        // counts as having no scheme and all of it is the authority.
        if (s.size() < i + 3 || s.substr(i + 1, 2) != "//") break;
        if (i > kMaxSchemeLength) return std::string("scheme too long");
        return i;
      }
      if (!scheme_char(c)) break;
    }
  }
  return std::size_t{0};
}

// End of the authority, or an error text.
std::variant<std::size_t, std::string> authority_end(std::string_view s) {
  int colons = 0;
  bool open = false, close = false, percent = false;
  std::size_t end = s.size();
  std::size_t at = std::string_view::npos;
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c == '/' || c == '?' || c == '#') {
      end = i;
      break;
    }
    switch (c) {
      case ':':
        // Up to eight colons are allowed, enough for a bracketed IPv6 address; the ninth is
        // rejected.
        if (colons >= 8) return std::string("invalid authority");
        ++colons;
        break;
      case '[':
        if (percent || open) return std::string("invalid authority");
        open = true;
        break;
      case ']':
        if (!open || close) return std::string("invalid authority");
        close = true;
        // After "]" or "@" the count restarts, so only one colon, for the port, may follow the
        // host: "[::1]:50051" passes, "a:b:c" does not.
        colons = 0;
        percent = false;
        break;
      case '@':
        at = i;
        colons = 0;
        percent = false;
        break;
      // A "%" is only accepted inside brackets, since "]" clears it and one still set at the end
      // is rejected.
      case '%': percent = true; break;
      default:
        if (!authority_char(c)) return std::string("invalid uri character");
    }
  }
  if (open != close || colons > 1) return std::string("invalid authority");
  // An authority that ends in "@" has userinfo but no host.
  if (end > 0 && at == end - 1) return std::string("invalid authority");
  if (percent) return std::string("invalid authority");
  return end;
}

// Keeps the path and query (a fragment is dropped); false on a character
// that may not stand there.
bool path_and_query(std::string_view s, std::string& out) {
  std::size_t i = 0;
  bool query = false;
  for (; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c == '#') break;
    // From the first "?" on, each character is checked against the query set instead of the path
    // set.
    if (c == '?') query = true;
    if (!(query ? query_char(c) : path_char(c))) return false;
  }
  out = std::string(s.substr(0, i));
  return true;
}

}  // namespace

std::variant<Uri, std::string> parse_uri(std::string_view s) {
  if (s.size() > kMaxUriLength) return std::string("uri too long");
  if (s.empty()) return std::string("empty string");
  // A leading "/" or a lone "*" is a path with no scheme or authority.
  if (s[0] == '/' || (s.size() == 1 && s[0] == '*')) {
    // An origin form names no host; the connector refuses it.
    Uri uri;
    if (!path_and_query(s, uri.path_and_query)) return std::string("invalid uri character");
    return uri;
  }
  auto scheme = scheme_length(s);
  if (auto* e = std::get_if<std::string>(&scheme)) return *e;
  std::size_t scheme_len = std::get<std::size_t>(scheme);
  Uri uri;
  std::string_view rest = s;
  if (scheme_len > 0) {
    uri.scheme = std::string(s.substr(0, scheme_len));
    // Skips the scheme and "://".
    rest = s.substr(scheme_len + 3);
  }
  auto end = authority_end(rest);
  if (auto* e = std::get_if<std::string>(&end)) return *e;
  std::size_t auth_end = std::get<std::size_t>(end);
  if (scheme_len == 0) {
    // Without a scheme, any path, query or fragment makes the text invalid; the bare authority
    // leaves the scheme empty, which connect_target then rejects.
    if (auth_end != rest.size()) return std::string("invalid format");
    uri.authority = std::string(rest);
    return uri;
  }
  if (auth_end == 0) return std::string("invalid format");
  uri.authority = std::string(rest.substr(0, auth_end));
  if (!path_and_query(rest.substr(auth_end), uri.path_and_query))
    return std::string("invalid uri character");
  return uri;
}

std::variant<Target, std::string> connect_target(const Uri& uri, bool tls_configured) {
  if (uri.scheme.empty()) return std::string("invalid URL, scheme is missing");
  std::string scheme = uri.scheme;
  for (char& c : scheme)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  bool https = scheme == "https";
  if (https && !tls_configured) return std::string("Connecting to HTTPS without TLS enabled");
  std::string_view hostport = uri.authority;
  // Userinfo up to the last "@" is dropped from both host and :authority.
  if (auto at = hostport.rfind('@'); at != std::string_view::npos) hostport.remove_prefix(at + 1);
  Target t;
  t.tls = tls_configured;
  t.scheme = tls_configured ? "https" : "http";
  std::string_view host = hostport, port;
  if (!hostport.empty() && hostport[0] == '[') {
    auto close = hostport.find(']');
    // The brackets are removed from host but kept in the authority; authority_end has already made
    // sure a "]" follows.
    host = hostport.substr(1, close - 1);
    std::string_view after = hostport.substr(close + 1);
    if (!after.empty() && after[0] == ':') port = after.substr(1);
  } else if (auto colon = hostport.rfind(':'); colon != std::string_view::npos) {
    host = hostport.substr(0, colon);
    port = hostport.substr(colon + 1);
  }
  if (host.empty()) return std::string("invalid URL, host is missing");
  if (port.empty()) {
    // An empty port, as in "h" or "h:", falls back to the URI scheme's default.
    t.port = https ? 443 : 80;
  } else {
    unsigned value = 0;
    for (char c : port) {
      // Example: "70000" fails once the running value passes 65535; a non-digit fails at once.
      if (c < '0' || c > '9' || (value = value * 10 + static_cast<unsigned>(c - '0')) > 65535)
        return std::string("invalid port");
    }
    t.port = static_cast<std::uint16_t>(value);
  }
  t.host = std::string(host);
  t.authority = std::string(hostport);
  return t;
}

bool wants_tls(std::string_view endpoint) { return endpoint.substr(0, 8) == "https://"; }

}  // namespace vhc::client
