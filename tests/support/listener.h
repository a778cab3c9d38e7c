// Sockets on 127.0.0.1 for the connectivity check's tests: never the public host.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vexil::testing {

// A socket on 127.0.0.1 that accepts connects, refuses them (bound, not listening), or never
// answers them (its queue filled by a first connect, so later ones hang unanswered).
class Listener {
 public:
  enum class Kind { Accepts, Refuses, Silent };
  explicit Listener(Kind kind) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (kind == Kind::Accepts) listen(fd_, 16);
    if (kind == Kind::Silent) {
      listen(fd_, 0);
      filler_ = socket(AF_INET, SOCK_STREAM, 0);
      connect(filler_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
  }
  ~Listener() {
    if (filler_ >= 0) close(filler_);
    close(fd_);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1, filler_ = -1, port_ = 0;
};

}  // namespace vexil::testing
