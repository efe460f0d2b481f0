/*
 * Turns a port name and a settings text into a raw, non-blocking terminal descriptor and pushes
 * bytes through it. The path runs from serialDevicePath and parseSerialSettings to openSerialPort,
 * then writeSerialAll and closeSerialPort, with the descriptor passed along by the caller, who
 * owns it. Open, ioctl, tcsetattr, write and close go through the table of serialOps(), while
 * tcgetattr, tcflush and poll call the system directly, so a replaced open must still yield a
 * descriptor that those accept.
 */
#include "platform/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace platform {
namespace {

// open and ioctl are variadic in the C library; these wrappers give them the fixed signatures that
// the table's pointers need.
int sysOpen(const char* path, int flags) { return ::open(path, flags); }
int sysIoctl(int fd, unsigned long request, int* bits) { return ::ioctl(fd, request, bits); }

TSerialOps defaultOps() { return TSerialOps{sysOpen, sysIoctl, ::tcsetattr, ::write, ::close}; }

struct TBaud {
  unsigned rate;
  speed_t speed;
};

// A rate missing here is refused by both parseSerialSettings and openSerialPort, since both look
// it up through speedOf.
constexpr TBaud kBaudRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

std::optional<speed_t> speedOf(unsigned rate) {
  for (const TBaud& b : kBaudRates)
    if (b.rate == rate) return b.speed;
  return std::nullopt;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<unsigned> wholeNumber(std::string_view s) {
  s = trimmed(s);
  unsigned value = 0;
  // No sign is accepted for an unsigned value, and the end check refuses leftovers: " 8 " gives 8,
  // while "8x", "+8" and an overflowing number give nothing.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Sets or clears modem lines; drivers without modem lines (pseudo-terminals) refuse, which
// is not an error for an output-only port.
void setModemLine(int fd, int line, bool on) {
  // The request changes just the lines named in bits, so DTR and RTS can be set one after the
  // other.
  int bits = line;
  serialOps().ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits);
}

}  // namespace

TSerialOps& serialOps() {
  static TSerialOps ops = defaultOps();
  return ops;
}

void resetSerialOps() { serialOps() = defaultOps(); }

std::string serialDevicePath(std::string_view portName) {
  if (portName.size() > 5 && portName.substr(0, 5) == "/dev/") return std::string(portName);
  if (portName.size() < 4) return {};
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  if (upper(portName[0]) != 'C' || upper(portName[1]) != 'O' || upper(portName[2]) != 'M') return {};
  std::string_view digits = portName.substr(3);
  unsigned number = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // The length check above leaves at least one character in digits. "COM3" gives /dev/ttyS2, while
  // "COM03", "COM0" and "COM257" give the empty text.
  if (ec != std::errc() || end != digits.data() + digits.size() || digits[0] == '0' || number < 1 || number > 256)
    return {};
  return "/dev/ttyS" + std::to_string(number - 1);
}

std::optional<TSerialSettings> parseSerialSettings(std::string_view text) {
  std::string_view fields[4];
  for (int i = 0; i < 4; ++i) {
    std::size_t comma = text.find(',');
    // A comma must follow the first three fields and not the fourth, so "9600,N,8" and
    // "9600,N,8,1," are both refused.
    if ((comma == std::string_view::npos) != (i == 3)) return std::nullopt;
    fields[i] = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  TSerialSettings settings;
  auto baud = wholeNumber(fields[0]);
  if (!baud || !speedOf(*baud)) return std::nullopt;
  settings.baudRate = *baud;
  std::string_view parity = trimmed(fields[1]);
  if (parity.size() != 1) return std::nullopt;
  const char p = parity[0] >= 'a' && parity[0] <= 'z' ? static_cast<char>(parity[0] - 'a' + 'A') : parity[0];
  if (p != 'N' && p != 'E' && p != 'O') return std::nullopt;
  settings.parity = p;
  auto dataBits = wholeNumber(fields[2]);
  auto stopBits = wholeNumber(fields[3]);
  if (!dataBits || *dataBits < 5 || *dataBits > 8 || !stopBits || (*stopBits != 1 && *stopBits != 2))
    return std::nullopt;
  settings.dataBits = static_cast<int>(*dataBits);
  settings.stopBits = static_cast<int>(*stopBits);
  return settings;
}

int openSerialPort(const std::string& path, const TSerialSettings& settings, bool dtr, bool rts) {
  const TSerialOps& ops = serialOps();
  auto speed = speedOf(settings.baudRate);
  if (path.empty() || !speed) return -1;
  // Non-blocking, so neither a missing carrier at open nor a stalled line in a write can
  // hold the thread; writeSerialAll waits with poll instead.
  int fd = ops.open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  termios tio;
  if (::tcgetattr(fd, &tio) != 0) {
    ops.close(fd);
    return -1;
  }
  ops.ioctl(fd, TIOCEXCL, nullptr);
  // Raw bytes out: no CR inserted before LF, no flow control of any kind.
  ::cfmakeraw(&tio);
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // The old size, parity and stop bits are cleared first, because the chosen ones are or-ed in
  // below and would mix with them.
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  // CLOCAL ignores the carrier line; HUPCL lowers the modem lines at the last close, which is how
  // closeSerialPort drops DTR.
  tio.c_cflag |= CLOCAL | CREAD | HUPCL;
  static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
  // The index relies on dataBits being 5 to 8, as parseSerialSettings ensures: 7 picks sizes[2],
  // CS7.
  tio.c_cflag |= sizes[settings.dataBits - 5];
  if (settings.parity != 'N') tio.c_cflag |= PARENB;
  if (settings.parity == 'O') tio.c_cflag |= PARODD;
  if (settings.stopBits == 2) tio.c_cflag |= CSTOPB;
  ::cfsetispeed(&tio, *speed);
  ::cfsetospeed(&tio, *speed);
  if (ops.tcsetattr(fd, TCSANOW, &tio) != 0) {
    // Exclusive use is a state of the terminal, not of this descriptor, so it is undone while the
    // descriptor is still open.
    ops.ioctl(fd, TIOCNXCL, nullptr);
    ops.close(fd);
    return -1;
  }
  setModemLine(fd, TIOCM_DTR, dtr);
  setModemLine(fd, TIOCM_RTS, rts);
  ::tcflush(fd, TCIFLUSH);
  return fd;
}

void closeSerialPort(int fd) {
  if (fd < 0) return;
  setModemLine(fd, TIOCM_RTS, false);
  serialOps().ioctl(fd, TIOCNXCL, nullptr);
  serialOps().close(fd);
}

// A size of 0 returns 0 without looking at stop. After -1 some of the bytes may already have gone
// out; how many is not reported.
ssize_t writeSerialAll(int fd, const char* data, std::size_t size, const std::atomic<bool>* stop) {
  std::size_t done = 0;
  while (done < size) {
    if (stop && stop->load(std::memory_order_relaxed)) return -1;
    ssize_t n = serialOps().write(fd, data + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    // An interrupted write is tried again at once; a result of 0 or a full queue goes on to the
    // poll below.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    // The driver's queue is full: wait a little for room, looking at the stop flag between.
    pollfd p{fd, POLLOUT, 0};
    // A timeout also leads back to the top of the loop, so a stalled line delays the look at stop
    // by about 50 ms.
    if (::poll(&p, 1, 50) < 0 && errno != EINTR) return -1;
    // revents started at 0, so after an interrupted poll this finds nothing and the write is tried
    // again.
    if (p.revents & (POLLERR | POLLNVAL)) return -1;
  }
  return static_cast<ssize_t>(done);
}

}  // namespace platform
