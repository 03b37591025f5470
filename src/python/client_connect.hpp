// Connecting a HarnessClient: what a connect needs from the environment,
// read on the calling thread (which holds the interpreter lock), and the
// constructor's wait for the connection.
#pragma once

#include <optional>
#include <string>

#include "client/harness_client.hpp"

namespace vhc::py {

// The certificate variables now, and for a Cloud Run endpoint the identity
// token's variables: the first fetch uses them as read here; a later refresh
// reads them again holding the interpreter lock.  Call with the lock held.
client::HarnessGrpcClient::ConnectOptions connect_options(std::string endpoint, std::string api_token,
                                                          std::optional<std::string> iap_token);

// Connects with the interpreter lock released, waking every few tens of
// milliseconds to let signal handlers run: a handler that raises
// (KeyboardInterrupt) abandons the attempt and throws PythonError.
client::HarnessGrpcClient::ConnectResult connect_interruptible(client::HarnessGrpcClient::ConnectOptions options);

}  // namespace vhc::py
