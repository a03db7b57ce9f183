#include <string>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/socket.h"
#include "testutil.h"

namespace {

class SocketTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(platform::SocketLayerStart()); }
  void TearDown() override { platform::SocketLayerStop(); }
};

TEST_F(SocketTest, ConnectResults) {
  platform::TcpSocket s;
  ASSERT_TRUE(s.Create());
  ASSERT_TRUE(s.SetBlocking(false));
  EXPECT_EQ(s.ConnectWithin("not-an-address", 1, 1000), platform::TcpSocket::kBadAddress);
  EXPECT_EQ(s.ConnectWithin("1.2.3", 1, 1000), platform::TcpSocket::kBadAddress);

  // Nobody listens on port 1 of loopback: refused at once, not after the
  // whole time-out.
  platform::TcpSocket refused;
  ASSERT_TRUE(refused.Create());
  ASSERT_TRUE(refused.SetBlocking(false));
  // A time-out beyond the test's own limit: waiting it out fails the test.
  EXPECT_EQ(refused.ConnectWithin("127.0.0.1", 1, testutil::kBeyondTestLimitMs), platform::TcpSocket::kNotConnected);
}

TEST_F(SocketTest, ResolvesNamesToTheirFirstIPv4Address) {
  std::string dotted;
  ASSERT_TRUE(platform::ResolveIPv4("localhost", &dotted));
  EXPECT_EQ(dotted.rfind("127.", 0), 0u) << dotted;
  EXPECT_FALSE(platform::ResolveIPv4("no-such-host.invalid", &dotted));
}

}  // namespace
