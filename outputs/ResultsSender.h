#pragma once
// The results server: live results for clients on the local network. A client finds it by
// a UDP probe, connects over TCP, sends a JSON array of the keys it wants, and then gets
// REFRESH frames (the run summary) and UPDATE frames (the best lap and one row per
// registered competitor with the values of its keys).
//
// One worker thread owns the sockets and runs from construction until terminate(); the
// user-interface thread feeds it from the run being timed with setRunInfo and setResults
// (or with setRunSummary and setRows from any other source), which only hand data over under
// the server's mutex. Client connects and new key lists are announced by posting
// WM_RESULTS_CLIENTS_CHANGED (wParam 0, lParam 1), to which the owner answers with setResults.
//
// Every frame a client is due is kept until the socket has taken all of it; a client whose
// connection fails, or whose unsent backlog passes the limit, loses its slot. Clients that
// ask for the same keys share their rows and the frames made of them, so their backlogs
// share memory too; when the frames held for all clients together pass kServerBacklogLimit,
// the client furthest behind loses its slot until they are within it again.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "outputs/ResultsKeyList.h"
#include "outputs/TClientItem.h"
#include "outputs/TResultsFeedSource.h"
#include "outputs/TRunInfo.h"
#include "platform/PostMessage.h"

class TRun;

class ResultsSender {
 public:
  static constexpr std::uint16_t kDefaultPort = 10309;
  static constexpr std::size_t kClientSlots = 64;
  // A few seconds of the busiest feed (an UPDATE of a large field after every batch of
  // passings): only a client that has stopped reading gets this far behind.
  static constexpr std::size_t kDefaultBacklogLimit = 4 * 1024 * 1024;
  // Bytes of unsent frames held for all clients together.
  static constexpr std::size_t kServerBacklogLimit = 32 * 1024 * 1024;
  // Distinct keys of one client that get values; the rest of a longer list is left out.
  static constexpr std::size_t kMaxKeysPerClient = 256;

  // Starts the worker at once. The port serves both the UDP probe and TCP; 0 takes a port
  // the system picks (free for both). backlogLimit is in bytes of unsent frames per client.
  explicit ResultsSender(platform::TPostMessage post, std::uint16_t port = kDefaultPort,
                         std::size_t backlogLimit = kDefaultBacklogLimit);
  // Terminates and waits when the owner has not done so.
  ~ResultsSender();
  ResultsSender(const ResultsSender&) = delete;
  ResultsSender& operator=(const ResultsSender&) = delete;

  // Asks the worker to stop; it closes every socket on its way out.
  void terminate();
  // Waits for the worker to end. Call after terminate().
  void waitFor();

  // The run window's calls: the run's summary and best lap for the next REFRESH (once a
  // second while the run is active, and after each batch of passings), and the rows of
  // every connected client rebuilt from the run's result list (after each batch, and in
  // answer to WM_RESULTS_CLIENTS_CHANGED). setResults stores each competitor's feed gap.
  void setRunInfo(const TRun& run);
  void setResults(TRun& run);

  // The run summary and best lap for the next REFRESH, which every client gets.
  void setRunSummary(const TRunInfo& info, const TBestLap& bestLap);
  // Rebuilds every connected client's rows from the source, under the mutex, and queues an
  // UPDATE for every client. The rows of each distinct key list are built once and shared by
  // the clients that sent it. See TResultsFeedSource for what is asked.
  void setRows(TResultsFeedSource& source);

  // The port in use once both sockets are bound; 0 until then.
  std::uint16_t port() const { return port_.load(); }
  // Clients connected now.
  std::size_t clientCount() const;

 private:
  // A frame (header and body) as it goes out; shared by every client that is due it.
  using TFrame = std::shared_ptr<const std::string>;

  // What the worker keeps of a connection besides the slot: the key-list text gathered so
  // far and the frames not yet taken by the socket, the first from `sent` on. Made at the
  // accept and destroyed with the connection, so nothing of a client outlives it.
  struct TClientWire {
    TResultsKeyListReader reader;
    std::deque<TFrame> frames;
    std::size_t sent = 0;
    std::size_t backlog = 0;  // bytes of frames not yet taken
  };

  void execute();
  bool bindSockets();
  int bindWithRetry(int type, std::uint16_t port);
  bool sleepUnlessTerminated(int ms);
  void answerProbe();
  void acceptClient();
  void pollClients();
  void sendRefresh(std::optional<std::size_t> onlySlot);
  void sendUpdate();
  void queueFrame(std::size_t slot, const TFrame& frame);
  void flushClients();
  bool flushClient(std::size_t slot);
  void keepWithinServerLimit();
  void freeSlot(std::size_t slot, bool shutdownFirst);
  void closeAll();
  void postClientsChanged();
  void debugOutput(std::size_t slot, const char* text, std::size_t size);

  const platform::TPostMessage post_;
  // One key list's rows as setRows last built them, with the keys that get values, and the
  // rows built the time before, kept to be written over while a frame is made of the last.
  struct TBuiltRows {
    std::vector<std::pair<std::u16string, std::string>> keys;
    std::shared_ptr<std::vector<TResultsItem>> rows;
    std::shared_ptr<std::vector<TResultsItem>> spare;
  };

  const std::uint16_t requestedPort_;
  const std::size_t backlogLimit_;
  std::atomic<std::uint16_t> port_{0};
  std::atomic<bool> terminated_{false};

  // Guards runInfo_, bestLap_, both pending flags and every slot of clients_. Only the
  // worker changes a slot's socket, so the worker reads sockets without it.
  mutable std::mutex mutex_;
  TRunInfo runInfo_;
  TBestLap bestLap_;
  bool refreshPending_ = false;
  bool updatePending_ = false;
  std::array<TClientItem, kClientSlots> clients_;
  // Written over by the next setRows where no client or frame in the making holds them.
  std::vector<TBuiltRows> lastBuilt_;

  // Worker only.
  int udpSocket_ = -1;
  int tcpSocket_ = -1;
  std::array<std::unique_ptr<TClientWire>, kClientSlots> wires_;
  std::vector<char> datagram_;
  std::vector<char> received_;

  std::thread thread_;
};
