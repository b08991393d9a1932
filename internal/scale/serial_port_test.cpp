/*
 * Checks which paths and baud rates end in a working scale driver, and which line settings an
 * opened port leaves on its terminal. The first test goes through the driver constructor, where a
 * refused port shows up as a fallback driver whose reads carry the reason. The second calls
 * openSerialPort directly and inspects the terminal through a descriptor of its own. Both use the
 * fixture's pseudo-terminal in place of a real device.
 */
#include "internal/scale/serial_port.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "internal/clock/real_clock.h"
#include "internal/scale/nci7800.h"
#include "internal/scale/testing/pty_scale.h"
#include "internal/scale/unconfigured_driver.h"
#include "internal/testsupport/testsupport.h"

namespace qb::scale {
namespace {

using ::testing::HasSubstr;

class SerialPortTest : public ::testing::Test {
 protected:
  // A failed build is recorded but does not stop the test; the caller then gets null, which its
  // dynamic_pointer_cast also turns into null, so the type check fails before anything is
  // dereferenced.
  std::shared_ptr<Driver> Built(const Config& scale) {
    auto built = NewNCI7800FromConfig(scale, clock_);
    EXPECT_TRUE(built) << "the constructor never fails";
    return built.value_or(nullptr);
  }

  testing::PtyScale pty_;
  testsupport::TempDir dir_;
  clock::RealClock clock_;
};

TEST_F(SerialPortTest, OnlyATerminalUnderDevAtAStandardRateOpens) {
  const std::string file = dir_.File("not-a-port");
  testsupport::WriteFile(file, "");
  // The link's target exists, so realpath succeeds and it is the "/dev/" prefix check that refuses
  // it; the reason therefore names the target, not the link.
  const std::string outward = dir_.File("outward");
  std::filesystem::create_symlink("/etc/passwd", outward);
  struct Case {
    std::string name;
    Config scale;
    std::string reason;  // the unconfigured driver's read failure
  };
  // Reasons are matched as substrings. Cases that leave out the baud expect 9600 in the text.
  // "/dev/null" is a character device, so it passes the stat check and is refused only by isatty.
  const std::vector<Case> cases = {
      {"disabled", {.Enabled = false, .Port = pty_.Path()}, "scale: not configured: scale.enabled=false"},
      {"no port", {.Enabled = true, .Port = ""}, "scale: not configured: no serial port configured"},
      {"a regular file",
       {.Enabled = true, .Port = file},
       "scale: not configured: scale: not configured: " + file + " is not under /dev/ (port=" + file + " baud=9600)"},
      {"a link out of the folder", {.Enabled = true, .Port = outward}, "/etc/passwd is not under /dev/"},
      {"a path that climbs out of it", {.Enabled = true, .Port = "/dev/../etc/passwd"}, "is not under /dev/"},
      {"a device that is no terminal", {.Enabled = true, .Port = "/dev/null"}, "/dev/null is not a terminal device"},
      {"a missing device",
       {.Enabled = true, .Port = "/dev/ttyQB-missing"},
       "resolve /dev/ttyQB-missing: No such file or directory (port=/dev/ttyQB-missing baud=9600)"},
      {"an unsupported baud",
       {.Enabled = true, .Port = pty_.Path(), .Baud = 12345},
       "unsupported baud rate (port=" + pty_.Path() + " baud=12345)"},
  };
  for (const Case& c : cases) {
    std::shared_ptr<Driver> driver = Built(c.scale);
    ASSERT_TRUE(std::dynamic_pointer_cast<UnconfiguredDriver>(driver)) << c.name;
    ReadResult read = driver->Read(Context::Background());
    ASSERT_TRUE(read.error) << c.name;
    EXPECT_TRUE(read.error->Is(ErrNotConfigured)) << c.name;
    EXPECT_THAT(read.error->Message(), HasSubstr(c.reason)) << c.name;
  }
  EXPECT_TRUE(std::filesystem::exists(file)) << "nothing was written over the file";
  EXPECT_EQ(testsupport::ReadFile(file), "");

  // The reverse of the outward link: the check applies to the resolved path, so a link outside
  // "/dev/" is accepted when it leads to a terminal inside.
  const std::string inward = dir_.File("inward");
  std::filesystem::create_symlink(pty_.Path(), inward);
  for (const std::string& port : {pty_.Path(), inward}) {
    EXPECT_TRUE(std::dynamic_pointer_cast<NCI7800>(Built({.Enabled = true, .Port = port}))) << port;
  }
}

TEST_F(SerialPortTest, ThePortIsRawEightNoneOneWithoutFlowControl) {
  auto port = openSerialPort(pty_.Path(), 19200);
  ASSERT_TRUE(port) << port.error().Message();
  // Line settings belong to the terminal, not to a descriptor, so a second open sees what
  // openSerialPort set.
  const int fd = ::open(pty_.Path().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  termios mode{};
  ASSERT_EQ(::tcgetattr(fd, &mode), 0);
  ::close(fd);
  // The character size is a field of several bits, so the whole field is compared; CS7 shares a
  // bit with CS8.
  EXPECT_EQ(mode.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(mode.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(mode.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(mode.c_iflag & (IXON | IXOFF | ICRNL), 0u) << "CR must arrive as CR";
  EXPECT_EQ(mode.c_lflag & (ICANON | ISIG | ECHO), 0u) << "ETX must not be taken as the interrupt character";
  EXPECT_EQ(::cfgetispeed(&mode), static_cast<speed_t>(B19200));
  EXPECT_EQ(::cfgetospeed(&mode), static_cast<speed_t>(B19200));
}

}  // namespace
}  // namespace qb::scale
