// The serial-port routines and the serial mirror, on a pseudo-terminal pair. A
// pseudo-terminal shows the baud rate, the stop bits and the raw output settings, but it has
// no modem lines (TIOCMGET fails with ENOTTY) and it forces 8 data bits without parity
// whatever it is told; so DTR, RTS, data bits and parity are checked on what the port
// routines hand the driver through the serial seam.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "outputs/ComPort.h"
#include "outputs/TComRMonitorThread.h"
#include "outputs/TRMonitorThread.h"
#include "platform/Cp1251.h"
#include "platform/SerialPort.h"
#include "tests/outputs/RMonitorTestSupport.h"

using platform::ansi;

namespace {

// A pseudo-terminal pair. The test keeps the port side open too, so the pair lives on while
// the code under test opens and closes it.
class TPty {
 public:
  TPty() {
    char name[256] = {};
    ok_ = ::openpty(&master_, &port_, name, nullptr, nullptr) == 0;
    name_ = name;
    if (ok_) ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~TPty() {
    if (ok_) {
      ::close(master_);
      ::close(port_);
    }
  }
  bool ok() const { return ok_; }
  const std::string& portName() const { return name_; }

  termios settings() const {
    termios t{};
    ::tcgetattr(port_, &t);
    return t;
  }

  // Reads until the bytes read end with suffix; everything read. Fails on the hang guard.
  std::string readUntil(const std::string& suffix) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(rmtest::kHangGuardSeconds);
    while (got.size() < suffix.size() || got.compare(got.size() - suffix.size(), suffix.size(), suffix) != 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the port never sent " << suffix;
        break;
      }
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char chunk[4096];
      ssize_t n = ::read(master_, chunk, sizeof chunk);
      if (n > 0) got.append(chunk, static_cast<std::size_t>(n));
    }
    return got;
  }

  // Whatever the port has sent and nobody read yet.
  std::string readAvailable() {
    std::string got;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(master_, chunk, sizeof chunk)) > 0) got.append(chunk, static_cast<std::size_t>(n));
    return got;
  }

 private:
  bool ok_ = false;
  int master_ = -1;
  int port_ = -1;
  std::string name_;
};

// Records what the port routines do to the lines and to the device.
struct TSerialLog {
  std::mutex mutex;
  std::vector<std::string> events;
  termios applied{};  // the last line settings handed to the driver

  void add(std::string event) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(std::move(event));
  }
  std::vector<std::string> snapshot() {
    std::lock_guard<std::mutex> lock(mutex);
    return events;
  }
  termios appliedSettings() {
    std::lock_guard<std::mutex> lock(mutex);
    return applied;
  }
  std::size_t count(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
  }
};

TSerialLog* serialLog = nullptr;

int loggingOpen(const char* path, int flags) {
  int fd = ::open(path, flags);
  serialLog->add(fd >= 0 ? "open" : "open failed");
  return fd;
}

int loggingIoctl(int fd, unsigned long request, int* bits) {
  const char* line = bits && (*bits & TIOCM_DTR) ? "DTR" : bits && (*bits & TIOCM_RTS) ? "RTS" : "";
  if (request == TIOCMBIS) serialLog->add(std::string(line) + " on");
  if (request == TIOCMBIC) serialLog->add(std::string(line) + " off");
  return ::ioctl(fd, request, bits);
}

int loggingTcsetattr(int fd, int action, const termios* settings) {
  {
    std::lock_guard<std::mutex> lock(serialLog->mutex);
    serialLog->applied = *settings;
  }
  return ::tcsetattr(fd, action, settings);
}

int loggingClose(int fd) {
  serialLog->add("close");
  return ::close(fd);
}

// Installs the logging seam for a test's life; declare it before any server.
class TSerialLogGuard {
 public:
  explicit TSerialLogGuard(TSerialLog& log) {
    serialLog = &log;
    platform::serialOps().open = loggingOpen;
    platform::serialOps().ioctl = loggingIoctl;
    platform::serialOps().tcsetattr = loggingTcsetattr;
    platform::serialOps().close = loggingClose;
  }
  ~TSerialLogGuard() {
    platform::resetSerialOps();
    serialLog = nullptr;
  }
};

speed_t outputSpeed(const termios& t) { return ::cfgetospeed(&t); }

// 8 data bits, no parity, 1 stop bit, raw bytes out, no flow control.
void expect8N1Raw(const termios& t) {
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & PARENB, 0u);
  EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
  EXPECT_NE(t.c_cflag & CLOCAL, 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
}

// Reads whole records from the port until one begins with `prefix`. Lines the mirror had
// not taken yet when the port changed go to the new port first, so the record need not be
// the first; whatever came before it must be whole records. Fails the test when the port
// goes quiet first.
void expectRecordArrives(TPty& port, const std::string& prefix) {
  std::string got;
  std::size_t at = std::string::npos;
  for (int reads = 0; reads < 1000 && at == std::string::npos; ++reads) {
    const std::string more = port.readUntil("\r\n");
    if (more.empty()) break;
    got += more;
    at = got.find(prefix);
  }
  ASSERT_NE(at, std::string::npos) << prefix;
  EXPECT_TRUE(at == 0 || got.compare(at - 2, 2, "\r\n") == 0) << prefix;
}

}  // namespace

TEST(SerialPortNames, WindowsNamesMapToTtySAndDevicePathsAreKept) {
  struct Case {
    const char* name;
    const char* device;
  };
  const Case cases[] = {
      {"COM1", "/dev/ttyS0"},
      {"COM3", "/dev/ttyS2"},
      {"com10", "/dev/ttyS9"},
      {"Com256", "/dev/ttyS255"},
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"/dev/pts/7", "/dev/pts/7"},
      {"COM0", ""},
      {"COM", ""},
      {"COM01", ""},
      {"COM3x", ""},
      {"COM-1", ""},
      {"COM99999999999", ""},
      {"LPT1", ""},
      {"ttyUSB0", ""},
      {"/dev/", ""},
      {"/tmp/port", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::serialDevicePath(c.name), c.device) << c.name;
}

TEST(SerialPortSettings, DeviceControlTexts) {
  struct Case {
    const char* text;
    bool valid;
    unsigned baud;
    char parity;
    int dataBits, stopBits;
  };
  const Case cases[] = {
      {"9600,N,8,1", true, 9600, 'N', 8, 1},     {"19200,N,8,1", true, 19200, 'N', 8, 1},
      {"115200,e,7,2", true, 115200, 'E', 7, 2}, {"300,O,5,1", true, 300, 'O', 5, 1},
      {" 57600 ,N,8,1", true, 57600, 'N', 8, 1}, {"12345,N,8,1", false, 0, 0, 0, 0},
      {"abc,N,8,1", false, 0, 0, 0, 0},          {",N,8,1", false, 0, 0, 0, 0},
      {"9600,X,8,1", false, 0, 0, 0, 0},         {"9600,N,9,1", false, 0, 0, 0, 0},
      {"9600,N,8,3", false, 0, 0, 0, 0},         {"9600,N,8,1.5", false, 0, 0, 0, 0},
      {"9600,N,8", false, 0, 0, 0, 0},           {"9600,N,8,1,0", false, 0, 0, 0, 0},
      {"-9600,N,8,1", false, 0, 0, 0, 0},        {"", false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto s = platform::parseSerialSettings(c.text);
    ASSERT_EQ(s.has_value(), c.valid);
    if (!s) continue;
    EXPECT_EQ(s->baudRate, c.baud);
    EXPECT_EQ(s->parity, c.parity);
    EXPECT_EQ(s->dataBits, c.dataBits);
    EXPECT_EQ(s->stopBits, c.stopBits);
  }
}

TEST(ComPortRoutines, ClosedAndBadSlotsAndPortsFailCleanly) {
  EXPECT_EQ(writeComPort("x", 1, 0), -1);
  closeComPort(0);
  closeComPort(-1);
  closeComPort(8);
  EXPECT_EQ(openComPort("COM3", "9600", "N", "1", 8), 0);
  EXPECT_EQ(openComPort("COM3", "9600", "N", "1", -1), 0);
  EXPECT_EQ(writeComPort("x", 1, 9), -1);
  for (const char* name : {"nonsense", "", "COM0", "/dev/kestrova-no-such-port", "/dev/null"}) {
    EXPECT_EQ(openComPort(name, "9600", "N", "1", 0), 0) << name;
    EXPECT_EQ(writeComPort("x", 1, 0), -1) << name;
  }
  TPty pty;
  ASSERT_TRUE(pty.ok());
  EXPECT_EQ(openComPort(pty.portName(), "fast", "N", "1", 0), 0);
  EXPECT_EQ(writeComPort("x", 1, 0), -1);
  EXPECT_EQ(openComPort(pty.portName(), "9600", "Q", "1", 0), 0);
  EXPECT_EQ(writeComPort("x", 1, 0), -1);
}

TEST(ComPortRoutines, OpensWithTheLineSettingsDtrOffRtsOnAndDropsRtsOnClose) {
  TPty pty;
  ASSERT_TRUE(pty.ok());
  TSerialLog log;
  TSerialLogGuard guard(log);
  ASSERT_EQ(openComPort(pty.portName(), "19200", "N", "1", 0), 1);
  termios t = pty.settings();
  EXPECT_EQ(outputSpeed(t), static_cast<speed_t>(B19200));
  expect8N1Raw(t);
  expect8N1Raw(log.applied);
  EXPECT_EQ(outputSpeed(log.applied), static_cast<speed_t>(B19200));
  EXPECT_EQ(log.snapshot(), (std::vector<std::string>{"open", "DTR off", "RTS on"}));

  const std::string line = "$F,4294967295,\"99:99:99\",\"07:08:09\",\"00:01:15\",\"Green \"\r\n";
  EXPECT_EQ(writeComPort(line.data(), static_cast<std::int32_t>(line.size()), 0), static_cast<int>(line.size()));
  EXPECT_EQ(pty.readUntil("\r\n"), line) << "no CR added before the LF, nothing else changed";

  // Opening again into the same slot closes the port first.
  ASSERT_EQ(openComPort(pty.portName(), "9600", "O", "2", 0), 1);
  t = pty.settings();
  EXPECT_EQ(outputSpeed(t), static_cast<speed_t>(B9600));
  EXPECT_NE(t.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(log.applied.c_cflag & (PARENB | PARODD), static_cast<tcflag_t>(PARENB | PARODD));
  EXPECT_EQ(log.applied.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  closeComPort(0);
  closeComPort(0);  // already closed: nothing
  EXPECT_EQ(writeComPort("x", 1, 0), -1);
  EXPECT_EQ(log.snapshot(), (std::vector<std::string>{"open", "DTR off", "RTS on", "RTS off", "close", "open",
                                                      "DTR off", "RTS on", "RTS off", "close"}));
}

namespace {

// A driver that takes a few bytes at a time and now and then nothing or an interruption.
ssize_t choppyWrite(int fd, const void* data, size_t size) {
  static std::mt19937 random(7);
  switch (random() % 6) {
    case 0:
      errno = EAGAIN;
      return -1;
    case 1:
      errno = EINTR;
      return -1;
    default:
      return ::write(fd, data, std::min<size_t>(size, 1 + random() % 5));
  }
}

}  // namespace

TEST(ComPortRoutines, AWriteTakenInPartsStillSendsTheWholeLine) {
  TPty pty;
  ASSERT_TRUE(pty.ok());
  ASSERT_EQ(openComPort(pty.portName(), "9600", "N", "1", 0), 1);
  platform::serialOps().write = choppyWrite;
  std::string all;
  for (int i = 0; i < 50; ++i) {
    const std::string line = "$J,\"" + std::to_string(i) + "\",\"00:01:02.003\",\"01:02:03.004\"\r\n";
    EXPECT_EQ(writeComPort(line.data(), static_cast<std::int32_t>(line.size()), 0), static_cast<int>(line.size()));
    all += line;
  }
  platform::resetSerialOps();
  EXPECT_EQ(pty.readUntil("\"01:02:03.004\"\r\n$J,\"49\",\"00:01:02.003\",\"01:02:03.004\"\r\n"), all);
  std::atomic<bool> stop{true};
  EXPECT_EQ(writeComPort("x", 1, 0, &stop), -1) << "a stopped write gives up";
  closeComPort(0);
}

// Records to all clients reach the port byte for byte; a client's greeting does not.
TEST(SerialMirror, WritesWhatIsSentToAllClientsAndNoGreeting) {
  TPty pty;
  ASSERT_TRUE(pty.ok());
  auto server = rmtest::startServer();
  server->setComPort(pty.portName(), "19200");
  ASSERT_TRUE(rmtest::waitUntil([&] { return outputSpeed(pty.settings()) == B19200; }));

  auto first = rmtest::connectGreeted(*server);
  const std::size_t greetingBytes = first->raw().size();
  server->newRun(5, ansi("Финал \"А\""));
  server->announceCompetitor(7, ansi("Иванов Иван"), 1007, 0, 0);
  server->announceCompetitor(8, ansi("Петров Пётр"), 1008, 0, 0);
  for (int i = 0; i < 2; ++i) server->setPracticePosition(i, 1007 + i, 0, 0);
  for (int i = 0; i < 2; ++i) server->setRacePosition(i, 1007 + i, 0, 0);
  server->commitRecords();
  first->readUntil("$H,2,");
  auto second = rmtest::connectGreeted(*server);  // its greeting goes to it alone
  server->setHeartbeat(-1, -1, 75, 0);
  first->readUntil("$F,");
  server->addPassing(8, "", 1008, 61000, 61000);
  server->addPassingEx(7, "", 1007, 0, 62000, "PITIN");
  server->setRacePosition(0, 1008, 1, 61000);
  server->setRacePosition(1, 1007, 0, 62000);
  server->commitRecords();
  server->newRun(6, "END");
  server->commitRecords();
  first->readUntil("$B,6,");
  second->readUntil("$B,6,");

  const std::string sentToAll = first->raw().substr(greetingBytes);
  EXPECT_EQ(pty.readUntil("$B,6,\"END\"\r\n"), sentToAll);
  // Nothing else: in particular not the second client's greeting.
  server.reset();
  EXPECT_EQ(pty.readAvailable(), "");
  EXPECT_EQ(sentToAll.find("$B,0,"), std::string::npos);
}

TEST(SerialMirror, LineSettingsAre8N1AtTheBaudRate) {
  TPty pty;
  ASSERT_TRUE(pty.ok());
  TSerialLog log;
  TSerialLogGuard guard(log);
  auto server = rmtest::startServer();
  auto client = rmtest::connectGreeted(*server);
  struct Case {
    const char* baud;
    speed_t speed;
  };
  const Case cases[] = {{"9600", B9600}, {"19200", B19200}, {"57600", B57600}, {"115200", B115200}};
  int marker = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baud);
    server->setComPort(pty.portName(), c.baud);
    ASSERT_TRUE(rmtest::waitUntil([&] { return outputSpeed(pty.settings()) == c.speed; }));
    expect8N1Raw(pty.settings());
    const termios applied = log.appliedSettings();
    expect8N1Raw(applied);
    EXPECT_EQ(outputSpeed(applied), c.speed);
    // Lines flow at this setting.
    server->setHeartbeat(++marker, 0, 0, 0);
    const std::string line = "$F," + std::to_string(marker) + ",";
    EXPECT_NE(pty.readUntil("\"Green \"\r\n").find(line), std::string::npos);
  }
}

TEST(SerialMirror, SettingsGivenTwiceReopenThePortAndClosingDropsRts) {
  TPty pty;
  ASSERT_TRUE(pty.ok());
  TSerialLog log;
  TSerialLogGuard guard(log);
  auto server = rmtest::startServer();
  server->setComPort(pty.portName(), "9600");
  ASSERT_TRUE(rmtest::waitUntil([&] { return log.count("RTS on") == 1; }));
  server->setComPort(pty.portName(), "9600");
  ASSERT_TRUE(rmtest::waitUntil([&] { return log.count("RTS on") == 2; }));
  server.reset();
  EXPECT_EQ(log.snapshot(), (std::vector<std::string>{"open", "DTR off", "RTS on", "RTS off", "close", "open",
                                                      "DTR off", "RTS on", "RTS off", "close"}));
}

TEST(SerialMirror, ABadPortLeavesTheMirrorIdleAndTheClientsServed) {
  TPty pty;
  ASSERT_TRUE(pty.ok());
  TSerialLog log;
  TSerialLogGuard guard(log);
  auto server = rmtest::startServer();
  auto client = rmtest::connectGreeted(*server);
  int marker = 0;
  const std::pair<const char*, const char*> bad[] = {
      {"nonsense", "9600"}, {"COM0", "9600"}, {"/dev/kestrova-no-such-port", "9600"}, {pty.portName().c_str(), "fast"}};
  for (auto [name, baud] : bad) {
    SCOPED_TRACE(name);
    server->setComPort(name, baud);
    for (int i = 0; i < 3; ++i) {
      server->setHeartbeat(++marker, 0, 0, 0);
      auto line = client->readLine();
      ASSERT_TRUE(line);
      EXPECT_EQ(line->rfind("$F," + std::to_string(marker) + ",", 0), 0u);
    }
  }
  EXPECT_EQ(log.count("open"), 0u);
  EXPECT_EQ(pty.readAvailable(), "");
  // A good port afterwards works.
  server->setComPort(pty.portName(), "19200");
  ASSERT_TRUE(rmtest::waitUntil([&] { return log.count("RTS on") == 1; }));
  server->setHeartbeat(777, 0, 0, 0);
  expectRecordArrives(pty, "$F,777,");
}

// The port's side keeps its own queue: while the port takes nothing, the clients and the
// producers go on; later the port gets every line, whole and in order.
TEST(SerialMirror, AStalledPortHoldsUpNoClientAndLosesNoLine) {
  TPty pty;
  ASSERT_TRUE(pty.ok());
  auto server = rmtest::startServer();
  server->setComPort(pty.portName(), "9600");
  ASSERT_TRUE(rmtest::waitUntil([&] { return outputSpeed(pty.settings()) == B9600; }));
  auto client = rmtest::connectGreeted(*server);
  const std::size_t greetingBytes = client->raw().size();
  // Far more than a pseudo-terminal buffers (a few KB), far less than the mirror's cap.
  for (int batch = 0; batch < 30; ++batch) {
    for (int i = 0; i < 250; ++i) server->addPassing(1, "Runner", 100, batch * 1000 + i, batch * 1000 + i);
    server->commitRecords();
  }
  server->newRun(77, "END");
  server->commitRecords();
  client->readUntil("$B,77,");
  const std::string sentToAll = client->raw().substr(greetingBytes);
  ASSERT_GT(sentToAll.size(), 250000u);
  EXPECT_TRUE(pty.readUntil("$B,77,\"END\"\r\n") == sentToAll);
}

TEST(SerialMirror, StopsPromptlyWhileThePortIsStalled) {
  TPty pty;
  ASSERT_TRUE(pty.ok());
  auto server = rmtest::startServer();
  server->setComPort(pty.portName(), "9600");
  ASSERT_TRUE(rmtest::waitUntil([&] { return outputSpeed(pty.settings()) == B9600; }));
  auto client = rmtest::connectGreeted(*server);
  for (int i = 0; i < 5000; ++i) server->addPassing(1, "Runner", 100, i, i);
  server->newRun(78, "END");
  server->commitRecords();
  client->readUntil("$B,78,");
  // The mirror is still waiting for the port to take its lines; the stop must not wait for it.
  server->terminate();
  server->waitFor();
  EXPECT_TRUE(client->readsToEnd());
}

TEST(SerialMirror, NewSettingsAreNotHeldUpByAStalledPort) {
  TPty stalled, next;
  ASSERT_TRUE(stalled.ok() && next.ok());
  auto server = rmtest::startServer();
  server->setComPort(stalled.portName(), "9600");
  ASSERT_TRUE(rmtest::waitUntil([&] { return outputSpeed(stalled.settings()) == B9600; }));
  auto client = rmtest::connectGreeted(*server);
  for (int i = 0; i < 5000; ++i) server->addPassing(1, "Runner", 100, i, i);
  server->newRun(79, "END");
  server->commitRecords();
  client->readUntil("$B,79,");
  // The mirror waits for the stalled port; the new port is opened all the same.
  server->setComPort(next.portName(), "19200");
  ASSERT_TRUE(rmtest::waitUntil([&] { return outputSpeed(next.settings()) == B19200; }));
  server->setHeartbeat(4242, 0, 0, 0);
  expectRecordArrives(next, "$F,4242,");
}

// Lines taken in the same pass as new port settings go to the port just opened: on healthy
// ports no line is lost, however often the settings change.
TEST(SerialMirror, LinesTakenWithNewSettingsGoToTheNewPort) {
  TPty a, b;
  ASSERT_TRUE(a.ok() && b.ok());
  TComRMonitorThread mirror;
  mirror.setPortSettings(platform::cp1251ToUtf16(a.portName()), u"9600");
  ASSERT_TRUE(rmtest::waitUntil([&] { return outputSpeed(a.settings()) == B9600; }));
  std::vector<std::string> sent;
  for (int round = 0; round < 6; ++round) {
    for (int i = 0; i < 3; ++i) {
      sent.push_back("$J,\"" + std::to_string(round * 10 + i) + "\",\"00:01:02.003\",\"01:02:03.004\"\r\n");
      mirror.queueComRecord(sent.back());
    }
    // Straight after the lines, well within one pass of the mirror.
    mirror.setPortSettings(platform::cp1251ToUtf16((round % 2 == 0 ? b : a).portName()), u"19200");
  }
  const std::string end = "$B,99,\"END\"\r\n";
  mirror.queueComRecord(end);
  // The last settings named a; everything before the end line has been written by then.
  std::string got = a.readUntil(end);
  got += b.readAvailable();
  for (const std::string& line : sent) EXPECT_NE(got.find(line), std::string::npos) << line;
  mirror.terminate();
  mirror.waitFor();
}
