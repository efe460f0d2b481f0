/*
 * Keeps serial-port handles in a table indexed by slot. Each routine checks the slot number before
 * it touches the table, and a handle is stored only once its port is open, so writing and closing
 * go by the stored value alone.
 */
#include "outputs/ComPort.h"

#include "platform/SerialPort.h"

namespace {

constexpr std::int32_t kSlotCount = 8;

// The port handle of each slot, -1 when closed. Line settings need not be kept: closing
// drops RTS through the modem-line call alone.
int comPorts[kSlotCount] = {-1, -1, -1, -1, -1, -1, -1, -1};

bool validSlot(std::int32_t slot) { return slot >= 0 && slot < kSlotCount; }

}  // namespace

std::int32_t openComPort(const std::string& name, const std::string& baudRate, const std::string& parity,
                         const std::string& stopBits, std::int32_t slot) {
  if (!validSlot(slot)) return 0;
  // Closing comes before the settings are parsed, so a failed open leaves the slot closed too.
  closeComPort(slot);
  auto settings = platform::parseSerialSettings(baudRate + "," + parity + ",8," + stopBits);
  if (!settings) return 0;
  int fd = platform::openSerialPort(platform::serialDevicePath(name), *settings, /*dtr=*/false, /*rts=*/true);
  if (fd < 0) return 0;
  comPorts[slot] = fd;
  return 1;
}

void closeComPort(std::int32_t slot) {
  if (!validSlot(slot) || comPorts[slot] < 0) return;
  platform::closeSerialPort(comPorts[slot]);
  // Without this a second close would pass a stale handle number to the system.
  comPorts[slot] = -1;
}

std::int32_t writeComPort(const char* buffer, std::int32_t count, std::int32_t slot, const std::atomic<bool>* stop) {
  if (!validSlot(slot) || comPorts[slot] < 0 || count < 0) return -1;
  ssize_t written = platform::writeSerialAll(comPorts[slot], buffer, static_cast<std::size_t>(count), stop);
  return written < 0 ? -1 : static_cast<std::int32_t>(written);
}
