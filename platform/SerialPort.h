#pragma once
// Serial ports through termios: device names, line settings and whole writes. Every
// call reaches the system through one seam (TSerialOps) that tests replace to record
// the modem lines or to inject short writes and failures.

#include <sys/types.h>
#include <termios.h>

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct TSerialOps {
  int (*open)(const char* path, int flags);
  // TIOCMBIS / TIOCMBIC / TIOCEXCL / TIOCNXCL requests; bits may be null for the latter two.
  int (*ioctl)(int fd, unsigned long request, int* bits);
  int (*tcsetattr)(int fd, int action, const termios* settings);
  ssize_t (*write)(int fd, const void* data, size_t size);
  int (*close)(int fd);
};

// Replace entries only while no thread uses a serial port; resetSerialOps() restores them.
TSerialOps& serialOps();
void resetSerialOps();

// The device of a port name: the Windows names kept in settings files, "COM1", "COM2"...
// (any case), become /dev/ttyS0, /dev/ttyS1...; a path under /dev/ is used as given.
// The empty text for anything else.
std::string serialDevicePath(std::string_view portName);

// Line settings of a device-control text such as "9600,N,8,1": baud rate, parity N, E or
// O, data bits 5 to 8, stop bits 1 or 2. Empty when the text is malformed or the baud rate
// is not one the terminal driver knows.
struct TSerialSettings {
  unsigned baudRate = 9600;
  char parity = 'N';
  int dataBits = 8;
  int stopBits = 1;
};
std::optional<TSerialSettings> parseSerialSettings(std::string_view text);

// Opens a terminal device for writing, exclusively, without making it the controlling
// terminal, sets the raw line settings and the modem lines (a driver without modem lines,
// such as a pseudo-terminal, is accepted) and discards pending input. -1 when the device
// cannot be opened, is not a terminal or refuses the settings.
int openSerialPort(const std::string& path, const TSerialSettings& settings, bool dtr, bool rts);

// Drops RTS (and DTR), gives up exclusive use and closes.
void closeSerialPort(int fd);

// Writes all of the bytes, waiting while the driver's queue is full; stops early (and
// returns -1) when *stop becomes true. The byte count, or -1 on a write error.
ssize_t writeSerialAll(int fd, const char* data, std::size_t size, const std::atomic<bool>* stop);

}  // namespace platform
