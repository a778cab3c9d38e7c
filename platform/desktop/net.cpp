/*
 * Makes a non-blocking TCP connect that ends on success, failure, a deadline or a write to a wake
 * descriptor. The host is resolved to a list of addresses, which are tried in turn until one
 * connects. Each attempt polls its socket together with the wake descriptor, and closes the socket
 * whatever the outcome.
 */
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

#include "platform/desktop/net.h"

namespace plat {

namespace {

using Clock = std::chrono::steady_clock;

// A zero timeout makes this a mere look. The descriptor is not read, so the wake stays set for
// later polls.
bool woken(int wakeFd) {
  if (wakeFd < 0) return false;
  pollfd p{wakeFd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

int msLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Clamped because poll() takes a negative timeout as "wait forever".
  return static_cast<int>(std::max<long long>(0, left));
}

// One address: true when the connection was made before the deadline or the wake.
bool connectOne(const addrinfo& a, Clock::time_point deadline, int wakeFd) {
  const int fd = socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol);
  if (fd < 0) return false;
  bool connected = false;
  if (connect(fd, a.ai_addr, a.ai_addrlen) == 0) {
    connected = true;
  } else if (errno == EINPROGRESS) {
    pollfd p[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
    const nfds_t n = wakeFd < 0 ? 1 : 2;
    for (;;) {
      // The time left is worked out anew after each signal, so interruptions cannot stretch the
      // deadline.
      const int rc = poll(p, n, msLeft(deadline));
      if (rc < 0 && errno == EINTR) continue;
      if (rc > 0 && (p[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
        int err = 0;
        socklen_t len = sizeof err;
        // A failed connect also makes the socket ready; SO_ERROR tells the two apart.
        connected = getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
      }
      break;
    }
  }
  close(fd);
  return connected;
}

}  // namespace

bool tcpConnectWithTimeout(const std::string& host, int port, int timeoutMs, int wakeFd) {
  if (port <= 0 || port > 65535 || host.empty()) return false;
  // One limit for the whole attempt, however many addresses the name has.
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) return false;
  bool connected = false;
  for (addrinfo* a = found; a && !connected; a = a->ai_next) {
    // The first address is tried even with no time left, so a timeout of 0 still gets one
    // immediate check.
    if (woken(wakeFd) || (a != found && msLeft(deadline) == 0)) break;
    connected = connectOne(*a, deadline, wakeFd);
  }
  freeaddrinfo(found);
  return connected;
}

bool tcpConnectWithTimeout(const std::string& host, int port, int timeoutMs) {
  return tcpConnectWithTimeout(host, port, timeoutMs, -1);
}

}  // namespace plat
