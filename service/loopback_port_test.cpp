#include "service/loopback_port.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestran::service {
namespace {

TEST(LoopbackPortTest, ThePortFoundCanBeBound) {
  for (int i = 0; i < 5; ++i) {
    std::string error;
    int port = FindFreeLoopbackPort(&error);
    ASSERT_GT(port, 0) << error;
    ASSERT_LE(port, 65535);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // Another run on the machine may take it meanwhile; that is rare
    // enough, and the service retries, but here it would be a fault.
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0)
        << port;
    close(fd);
  }
}

}  // namespace
}  // namespace kestran::service
