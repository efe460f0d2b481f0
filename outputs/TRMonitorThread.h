#pragma once
// The RMonitor server: publishes the run being timed as RMonitor records (one line each,
// Windows-1251 bytes ended by CR LF) to up to 32 TCP clients and, through its serial mirror,
// to a serial port. Output only: what a client sends is read only to be thrown away.
//
// The producers are called on the user-interface thread; each only stores values under the
// server's one mutex and returns. The worker thread accepts clients, sends and hands the
// lines to the serial mirror. A new client is greeted, on its own and not on the serial port,
// with "$I", "$B" and the run's state so far: "$A" of every competitor of the run, every "$G"
// and "$H" of the position tables and the last "$F". A client that closes its connection
// frees its slot on the worker's next pass. Each client has its own pending output: a record the socket
// does not take at once is completed on later passes, so every client receives whole
// records in order; a client is dropped only on a real socket error or when its backlog
// passes kClientBacklogCapBytes, so a client that stops reading never holds up the others.
//
// Texts in quoted fields have every double quote replaced by an apostrophe and every CR or
// LF by a blank, so a name or run description cannot break its record.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class TComRMonitorThread;

class TRMonitorThread {
 public:
  static constexpr std::uint16_t kDefaultPort = 50000;
  static constexpr int kMaxClients = 32;
  // Minutes of a busy feed: only a client that has stopped reading gets there.
  static constexpr std::size_t kClientBacklogCapBytes = 1 << 20;

  // Starts the worker (which binds port, retrying every 100 ms until it can) and the
  // serial mirror (no port open until setComPort). Port 0 takes any free port.
  explicit TRMonitorThread(std::uint16_t port = kDefaultPort);
  // Terminates and waits when that was not done yet; the worker has closed its sockets and
  // stopped the serial mirror by then.
  ~TRMonitorThread();
  TRMonitorThread(const TRMonitorThread&) = delete;
  TRMonitorThread& operator=(const TRMonitorThread&) = delete;

  // Producers, user-interface thread. Texts are Windows-1251 bytes (a zero byte ends them);
  // times are milliseconds unless said otherwise. Nothing goes out before commitRecords,
  // except the heartbeat.

  // A run became active: queues "$I" (local time and date now) and "$B" (number,
  // description cut to 40 characters) and empties both position tables.
  void newRun(std::int32_t runNumber, std::string_view description);
  // A competitor of the new run ("Last First" name). Unknown transponder: added to both
  // tables, "$A" and "$J" queued; a known one gives nothing.
  void announceCompetitor(std::int32_t number, std::string_view name, std::int32_t transponder, std::int32_t lapTime,
                          std::int32_t totalTime);
  // An accepted line passing: "$A" first when the transponder is new, then "$J".
  void addPassing(std::int32_t number, std::string_view name, std::int32_t transponder, std::int32_t lapTime,
                  std::int32_t totalTime);
  // A sector or pit passing: "$A" first when the transponder is new, then "$JX" with text.
  void addPassingEx(std::int32_t number, std::string_view name, std::int32_t transponder, std::int32_t lapTime,
                    std::int32_t totalTime, std::string_view text);
  // Called for index 0, 1, 2... over the classification (race table) or the best-lap list
  // (practice table). An index outside the table or a transponder not in it changes nothing.
  void setRacePosition(std::int32_t index, std::int32_t transponder, std::int32_t laps, std::int32_t totalTime);
  void setPracticePosition(std::int32_t index, std::int32_t transponder, std::int32_t bestLapNumber,
                           std::int32_t bestLapTime);
  // Ends a batch: the queued records, then "$G" for each changed race position and "$H" for
  // each changed practice position, go out on the worker's next pass.
  void commitRecords();
  // Values of the next "$F" (sent on the next pass without a commit; later calls before it
  // replace them). lapsToGo and timeToGo (seconds) are -1 when the run is not limited so;
  // raceTime in seconds; flagState 0 green, 1 yellow, 2 red, 3 finish, 4 warm-up.
  void setHeartbeat(std::int32_t lapsToGo, std::int32_t timeToGo, std::int32_t raceTime, std::int32_t flagState);
  // Whether values given to setHeartbeat still wait for the worker's next pass (a caller that
  // feeds seconds faster than real time waits on it, or later values replace them).
  bool heartbeatPending();
  // An edited name: queues "$A" with the new name for the transponder's race-table entry
  // (nothing when it has none), and keeps it for the greeting of clients that connect later.
  void sendCompetitor(std::int32_t transponder, const std::u16string& name);
  // The serial mirror's port ("COM3" or a /dev/... path) and baud rate ("19200"); the mirror
  // reopens the port on its next pass.
  void setComPort(std::string_view portName, std::string_view baudRate);

  // Request the stop (the worker ends within a pass); wait for the worker to end.
  void terminate();
  void waitFor();

  // The port the server listens on, 0 until it is bound. Any thread.
  std::uint16_t listeningPort() const { return listeningPort_.load(); }

  // Texts of the records. Seconds: -1 gives "99:99:99", else the value taken as unsigned as
  // "%02d:%02d:%02d" (hours may pass two digits). Milliseconds: -1 gives "99:99:99.000",
  // else "%02d:%02d:%02d.%03d" in signed arithmetic. Flag: state 0 to 3 give "Green ",
  // "Yellow", "Red   ", "Finish"; anything else the empty text.
  static std::string formatSeconds(std::int32_t seconds);
  static std::string formatMilliseconds(std::int32_t milliseconds);
  static std::string formatFlag(std::int32_t flagState);

 private:
  // One competitor's entry in a position table; copied by value.
  struct TCompetitor {
    std::int32_t changed = 0;  // 1: send at the next commit
    std::int32_t number = 0;
    std::int32_t transponder = 0;
    std::string firstName;  // at most 31 bytes
    std::string lastName;   // at most 31 bytes
    std::int32_t laps = 0;
    std::int32_t totalTime = 0;
    std::int32_t bestLapNumber = 0;
    std::int32_t bestLapTime = 0;
  };

  // A connected client and the bytes it has not taken yet (from sentBytes on).
  struct TClientSlot {
    int socket = -1;
    std::string pending;
    std::size_t sentBytes = 0;
  };

  enum class TPassingKind { announce, passing, passingEx };

  // The values of one "$F".
  struct THeartbeat {
    std::int32_t lapsToGo = 0;
    std::int32_t timeToGo = 0;
    std::int32_t raceTime = 0;
    std::int32_t flagState = 0;
  };

  void enterCompetitor(TPassingKind kind, std::int32_t number, std::string_view name, std::int32_t transponder,
                       std::int32_t lapTime, std::int32_t totalTime, std::string_view text);
  static void setPosition(std::vector<TCompetitor>& table, std::int32_t index, std::int32_t transponder,
                          std::int32_t first, std::int32_t second, std::int32_t TCompetitor::*firstField,
                          std::int32_t TCompetitor::*secondField);
  static std::string makeCompetitorRecord(std::int32_t number, std::int32_t transponder, const std::string& firstName,
                                          const std::string& lastName);
  static std::string makeRacePositionRecord(std::size_t index, const TCompetitor& entry);
  static std::string makePracticePositionRecord(std::size_t index, const TCompetitor& entry);
  // With the local time of day now.
  static std::string makeHeartbeatRecord(const THeartbeat& beat);
  // Callers hold mutex_.
  void queueRecord(std::string line);

  // Worker thread only.
  void execute();
  void runLoop(int listener);
  void dropDepartedClients();
  void acceptClient(int listener);
  void sendHeartbeat();
  void sendCommittedRecords();
  void handOverPortSettings();
  void greetClient(TClientSlot& client);
  void sendToAll(const std::string& line);
  void flushClient(TClientSlot& client);
  void dropClient(TClientSlot& client);

  const std::uint16_t port_;
  std::atomic<std::uint16_t> listeningPort_{0};
  std::atomic<bool> terminated_{false};

  std::mutex mutex_;
  // Guarded by mutex_: everything from here to the client slots.
  std::int32_t heartbeatChanged_ = 0;
  std::int32_t commit_ = 0;
  std::vector<std::string> recordQueue_;
  std::u16string comPortName_ = u"COM1";
  std::u16string baudRate_ = u"9600";
  std::int32_t lapsToGo_ = 0;
  std::int32_t timeToGo_ = 0;
  std::int32_t raceTime_ = 0;
  std::int32_t flagState_ = 0;
  std::int32_t runNumber_ = 0;
  std::string runDescription_;  // at most 40 bytes
  std::int32_t portChanged_ = 0;
  std::vector<TCompetitor> raceTable_;
  std::vector<TCompetitor> practiceTable_;

  // Worker thread only.
  TClientSlot clients_[kMaxClients];
  std::optional<THeartbeat> lastHeartbeat_;  // the values of the last "$F" sent

  std::unique_ptr<TComRMonitorThread> mirror_;
  std::thread thread_;
};
