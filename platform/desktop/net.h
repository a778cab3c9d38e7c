// The desktop's sockets, for its connectivity checks.
#pragma once

#include <string>

namespace plat {

/// A TCP connect with a timeout that a write to wakeFd (an eventfd) cuts short; -1 for none.
bool tcpConnectWithTimeout(const std::string& host, int port, int timeoutMs, int wakeFd);
/// The same, with nothing to cut it short.
bool tcpConnectWithTimeout(const std::string& host, int port, int timeoutMs);

}  // namespace plat
