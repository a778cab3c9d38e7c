/*
 * Checks whether a TCP connection to a host and port can be opened: the name is resolved, the
 * addresses are tried in turn until one answers, and only the yes or no is kept, since each socket
 * is closed again.
 */
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/services.h"

namespace plat {

bool tcpConnectWithTimeout(const std::string& host, int port, int timeoutMs) {
  if (port <= 0 || port > 65535 || host.empty()) return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) return false;
  bool connected = false;
  for (addrinfo* a = found; a && !connected; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    int rc = connect(fd, a->ai_addr, a->ai_addrlen);
    if (rc == 0) {
      connected = true;
    } else if (errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs) == 1) {
        int err = 0;
        socklen_t len = sizeof err;
        // A writable socket only means the attempt has ended; a refused connection is writable
        // too, so SO_ERROR decides.
        connected = getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
      }
    }
    close(fd);
  }
  freeaddrinfo(found);
  return connected;
}

}  // namespace plat
