// The Windows link: two ports wired to each other, named by the variable
// VEK_SERIAL_PAIR ("COM5,COM6"; wine_serial_test.sh sets it up under wine
// with a pair of linked pseudo-terminals). The first is the port under
// test, the second its far end. Without the variable the link tests skip:
// they never open a port of the machine by guess.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/serial.h"
#include "serial_link.h"

namespace serialtest {

namespace {

int64_t NowMs() { return platform::SystemClock()->MonotonicMs(); }

class PortPairLink : public Link {
 public:
  ~PortPairLink() override {
    port_.Close();
    far_.Close();
  }

  bool Init(const std::string& near_name, const std::string& far_name, std::string* why_not) {
    if (!port_.Open(near_name)) {
      *why_not = "cannot open " + near_name;
      return false;
    }
    if (!far_.Open(far_name) || !far_.Configure(platform::SerialSettings{})) {
      *why_not = "cannot open " + far_name;
      return false;
    }
    far_.Purge(true);
    return true;
  }

  bool Send(std::string_view bytes) override {
    return far_.Write(bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
  }

  std::string Receive(size_t n, int timeout_ms) override {
    std::string out;
    int64_t deadline = NowMs() + timeout_ms;
    char buf[4096];
    while (out.size() < n) {
      int64_t left = deadline - NowMs();
      if (left <= 0) break;
      int want = static_cast<int>(std::min(sizeof buf, n - out.size()));
      int got = far_.WaitRead(buf, want, static_cast<int>(left));
      if (got < 0) break;
      out.append(buf, static_cast<size_t>(got));
    }
    return out;
  }

  // The queue of the port under test cannot be seen from here without
  // reading it; the relay between the two ends takes well under this.
  bool WaitQueued(size_t /*n*/) override {
    platform::SystemClock()->SleepMs(500);
    return true;
  }

 private:
  platform::SerialPort far_;
};

}  // namespace

std::unique_ptr<Link> MakeLink(std::string* why_not) {
  const char* pair = std::getenv("VEK_SERIAL_PAIR");
  std::string names = pair != nullptr ? pair : "";
  size_t comma = names.find(',');
  if (comma == std::string::npos) {
    *why_not = "VEK_SERIAL_PAIR names no pair of linked ports";
    return nullptr;
  }
  auto link = std::make_unique<PortPairLink>();
  if (!link->Init(names.substr(0, comma), names.substr(comma + 1), why_not)) {
    ADD_FAILURE() << *why_not;
    return nullptr;
  }
  return link;
}

namespace {

TEST(SerialNamesWin32, PortsAreOpenedByTheirDeviceNames) {
  EXPECT_EQ(platform::PortDevicePath("COM5"), "\\\\.\\COM5");
  EXPECT_EQ(platform::PortDevicePath("com10"), "\\\\.\\COM10");
  EXPECT_EQ(platform::PortDevicePath("LPT1"), "LPT1");
  EXPECT_EQ(platform::PortDevicePath("\\\\.\\COM3"), "\\\\.\\COM3");
}

}  // namespace

}  // namespace serialtest
