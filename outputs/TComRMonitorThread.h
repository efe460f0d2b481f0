#pragma once
// The serial mirror: a worker thread that writes every RMonitor record line it is handed
// to serial-port slot 0. It runs from construction; no port is open until the first port
// settings arrive. Lines that come while no port is open are dropped, as are lines beyond
// a queue of kQueueCapBytes (whole lines only), so a slow or stalled port never holds up
// the caller: the RMonitor worker only appends under the mirror's mutex. Nothing is
// reported to anybody; a port that cannot be opened leaves the mirror idle until new
// settings arrive.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TComRMonitorThread {
 public:
  // Generous: a quarter of an hour of a busy feed at 9600 baud.
  static constexpr std::size_t kQueueCapBytes = 1 << 20;

  TComRMonitorThread();
  // Terminates and waits when that was not done yet.
  ~TComRMonitorThread();
  TComRMonitorThread(const TComRMonitorThread&) = delete;
  TComRMonitorThread& operator=(const TComRMonitorThread&) = delete;

  // Any thread. One record line (Windows-1251 bytes, CR LF included) to be written as is.
  void queueComRecord(const std::string& line);
  // Any thread. The port ("COM3" or a /dev/... path) to (re)open on the next pass, even when
  // it is the port already open; replaces settings not yet used. An empty name changes nothing.
  // A write waiting for a stalled port gives up, and the rest of the lines it was writing are
  // dropped: that port is about to be closed. Lines queued since go to the new port.
  void setPortSettings(const std::u16string& portName, const std::u16string& baudRate);

  // Request the stop; the thread ends within one pass (a write in progress is abandoned).
  void terminate();
  // Waits for the thread to end.
  void waitFor();

 private:
  void execute();
  void runLoop();

  std::mutex mutex_;
  // Guarded by mutex_: the lines waiting for the next pass and their byte count, and the
  // pending port settings.
  std::vector<std::string> queue_;
  std::size_t queuedBytes_ = 0;
  std::u16string pendingPortName_;
  std::u16string pendingBaudRate_;

  std::atomic<bool> terminated_{false};
  // Set with the stop request and with new port settings: a write waiting for the port gives
  // up. Changed under mutex_, read without it.
  std::atomic<bool> abandonWrites_{false};
  std::thread thread_;
};
