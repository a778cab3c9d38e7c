/*
 * Checks tcpConnectWithTimeout over loopback: a connection to a listening socket must succeed,
 * while a closed port, port 0 and an empty host must all give false.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/desktop/net.h"

namespace plat {
namespace {

TEST(TcpConnect, ReachesAListenerAndFailsOnAClosedPort) {
  const int server = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname below reads the chosen number back into
  // addr.
  addr.sin_port = 0;
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(server, 1), 0);
  socklen_t len = sizeof addr;
  getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len);
  const int port = ntohs(addr.sin_port);
  // No accept() is needed, since the kernel completes the handshake through the listen backlog.
  EXPECT_TRUE(tcpConnectWithTimeout("127.0.0.1", port, 1000));
  close(server);
  EXPECT_FALSE(tcpConnectWithTimeout("127.0.0.1", port, 1000)) << "nobody listens any more";
  EXPECT_FALSE(tcpConnectWithTimeout("127.0.0.1", 0, 100));
  EXPECT_FALSE(tcpConnectWithTimeout("", 80, 100));
}

}  // namespace
}  // namespace plat
