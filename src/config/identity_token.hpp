// Google identity tokens for a target audience, fetched over libcurl.
//
// Credentials, first found: the file named by GOOGLE_APPLICATION_CREDENTIALS,
// the well-known user credentials file of the cloud SDK, then the metadata
// server's identity endpoint (GCE_METADATA_HOST overrides its host).  Each
// fetch finds and reads them anew.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "config/auth.hpp"

namespace vhc::config {

// Every variable a fetch depends on, read in one go on a thread allowed to
// read the environment; the fetch itself never reads the environment, and
// libcurl is given the proxy and CA settings explicitly.
struct IdentityEnvironment {
  std::optional<std::string> google_application_credentials;
  std::optional<std::string> cloudsdk_config;  // the cloud SDK's configuration directory
  std::optional<std::string> home;             // HOME, else the user database's home
  std::optional<std::string> metadata_host;    // GCE_METADATA_HOST
  std::optional<std::string> https_proxy, http_proxy, all_proxy, no_proxy;  // either case
  std::optional<std::string> ssl_cert_file, ssl_cert_dir;

  static IdentityEnvironment from_process();
};

// A source that calls `read_environment` at the start of every fetch.  The
// default reads the process environment there and then, which suits the
// calling thread only: a source used from worker threads should be given a
// reader that returns a snapshot taken on the calling thread (or one that
// hops to a thread holding the interpreter lock).
std::shared_ptr<IdentityTokenSource> google_identity_token_source(
    std::function<IdentityEnvironment()> read_environment = IdentityEnvironment::from_process);

}  // namespace vhc::config
