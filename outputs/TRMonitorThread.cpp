/*
 * Serves a race as text records to TCP clients and mirrors the same lines to a serial port.
 * Producer calls format records and update two position tables under mutex_; records and position
 * changes wait there until commitRecords, while a heartbeat goes out on the worker's next pass by
 * itself. The worker copies what is due under the mutex, releases it, then appends the lines to
 * each client's pending buffer and sends as much as the socket takes. Client slots and
 * lastHeartbeat_ are used by the worker alone and need no lock. A client that connects during a
 * run is greeted with the state rebuilt from the tables.
 */
#include "outputs/TRMonitorThread.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "outputs/TComRMonitorThread.h"
#include "platform/Clock.h"
#include "platform/Cp1251.h"
#include "platform/DateTime.h"
#include "platform/TcpSocket.h"
#include "platform/TextFormat.h"

namespace {

constexpr auto kPassInterval = std::chrono::milliseconds(20);
constexpr auto kBindRetryInterval = std::chrono::milliseconds(100);
// Both limits count bytes. The text is Windows-1251, one byte per character, so a cut never splits
// a letter.
constexpr std::size_t kNameLimit = 31;
constexpr std::size_t kDescriptionLimit = 40;
// A client's backlog is pushed to its socket once it passes this, so one large commit
// does not count against a client that reads.
constexpr std::size_t kFlushThresholdBytes = 64 * 1024;

// A text as the C string it stands for: up to its first zero byte.
std::string_view cText(std::string_view text) {
  std::size_t zero = text.find('\0');
  return zero == std::string_view::npos ? text : text.substr(0, zero);
}

std::string cut(std::string_view text, std::size_t limit) {
  return std::string(text.substr(0, std::min(text.size(), limit)));
}

// A quoted field must not carry its own quote or end the line.
std::string quotedField(std::string_view text) {
  // Characters are replaced one for one, so the length stays: Team "A" becomes Team 'A'. Commas
  // may stay, as the field is quoted.
  std::string out(text);
  for (char& c : out) {
    if (c == '"')
      c = '\'';
    else if (c == '\r' || c == '\n')
      c = ' ';
  }
  return out;
}

// Words of a name, split at runs of blanks and control characters; a word that begins
// with a double quote runs to the closing quote, a doubled quote inside standing for one
// (the closing quote may be missing: the word then runs to the end).
std::vector<std::string> splitWords(std::string_view text) {
  // Without the cast, Cyrillic letters would be negative where char is signed, and each would
  // count as a separator.
  auto separator = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  std::vector<std::string> words;
  std::size_t p = 0;
  while (p < text.size() && separator(text[p])) ++p;
  while (p < text.size()) {
    std::string word;
    if (text[p] == '"') {
      ++p;
      while (p < text.size()) {
        if (text[p] == '"') {
          // For example, "Van ""Rick"" Berg" Jan gives the two words Van "Rick" Berg and Jan.
          if (p + 1 < text.size() && text[p + 1] == '"') {
            word += '"';
            p += 2;
            continue;
          }
          // The closing quote ends the word even when no blank follows: "A"B gives A and B.
          ++p;
          break;
        }
        word += text[p++];
      }
    } else {
      std::size_t start = p;
      while (p < text.size() && !separator(text[p])) ++p;
      word.assign(text.substr(start, p - start));
    }
    // A quoted empty word counts too, so "" Ivan gives an empty last name and the first name Ivan.
    words.push_back(std::move(word));
    while (p < text.size() && separator(text[p])) ++p;
  }
  return words;
}

// "Иванов Иван" gives the first name Иван and the last name Иванов; one word is the first
// name alone; further words are dropped.
std::pair<std::string, std::string> splitName(std::string_view name) {
  std::vector<std::string> words = splitWords(cText(name));
  if (words.empty()) return {};
  if (words.size() == 1) return {cut(words[0], kNameLimit), std::string()};
  return {cut(words[1], kNameLimit), cut(words[0], kNameLimit)};
}

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

platform::TDateParts localNowParts() {
  return platform::decodeDateTime(platform::currentClock().localNow()).value_or(platform::TDateParts{});
}

// The English month name whatever the locale: scoreboards parse it.
std::string makeInitRecord(const platform::TDateParts& now) {
  // A month outside 1 to 12 would read past the table, so it prints as Jan.
  const char* month = now.month >= 1 && now.month <= 12 ? kMonths[now.month - 1] : "Jan";
  return platform::formatText("$I,\"%02d:%02d:%02d\",\"%02d %s %04d\"\r\n", now.hour, now.minute, now.second, now.day,
                              month, now.year);
}

std::string makeRunRecord(std::int32_t runNumber, const std::string& description) {
  return platform::formatText("$B,%d,\"%s\"\r\n", runNumber, quotedField(description).c_str());
}

}  // namespace

// -1 stands for no value and prints as all nines. Otherwise 3725 gives 01:02:05.
std::string TRMonitorThread::formatSeconds(std::int32_t seconds) {
  if (seconds == -1) return "99:99:99";
  const std::uint32_t value = static_cast<std::uint32_t>(seconds);
  return platform::formatText("%02u:%02u:%02u", value / 3600, value % 3600 / 60, value % 60);
}

// Same rule for -1 as formatSeconds. 83456 gives 00:01:23.456.
std::string TRMonitorThread::formatMilliseconds(std::int32_t milliseconds) {
  if (milliseconds == -1) return "99:99:99.000";
  const std::int32_t v = milliseconds;
  return platform::formatText("%02d:%02d:%02d.%03d", v / 3600000, v % 3600000 / 60000, v % 60000 / 1000, v % 1000);
}

// Names are padded with blanks to six characters, the length of Yellow and Finish, so the field
// keeps its width. A state outside 0 to 3 gives an empty, unpadded text.
std::string TRMonitorThread::formatFlag(std::int32_t flagState) {
  static const char* const names[4] = {"Green", "Yellow", "Red", "Finish"};
  if (flagState < 0 || flagState > 3) return std::string();
  return platform::formatText("%-6s", names[flagState]);
}

// The number fills the first two fields. It is also what the $J, $G and $H records name a
// competitor by, so this record has to reach a client before those do.
std::string TRMonitorThread::makeCompetitorRecord(std::int32_t number, std::int32_t transponder,
                                                  const std::string& firstName, const std::string& lastName) {
  return platform::formatText("$A,\"%d\",\"%d\",%d,\"%s\",\"%s\",\" \",0\r\n", number, number, transponder,
                              quotedField(firstName).c_str(), quotedField(lastName).c_str());
}

// The thread must start after the members that execute() uses have been built. Members are
// initialised in the order of their declarations, not of this list, so keep thread_ declared after
// them.
TRMonitorThread::TRMonitorThread(std::uint16_t port)
    : port_(port), mirror_(std::make_unique<TComRMonitorThread>()), thread_([this] { execute(); }) {}

TRMonitorThread::~TRMonitorThread() {
  terminate();
  waitFor();
}

void TRMonitorThread::terminate() { terminated_.store(true); }

void TRMonitorThread::waitFor() {
  // A thread that joins itself would fail, hence the id check. A second call finds nothing to join
  // and returns.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

// ---- producers (user-interface thread) ----

void TRMonitorThread::queueRecord(std::string line) { recordQueue_.push_back(std::move(line)); }

void TRMonitorThread::newRun(std::int32_t runNumber, std::string_view description) {
  // Both texts are made before the lock is taken, which keeps the worker's wait short.
  std::string init = makeInitRecord(localNowParts());
  std::string text = cut(cText(description), kDescriptionLimit);
  std::lock_guard<std::mutex> lock(mutex_);
  runNumber_ = runNumber;
  runDescription_ = std::move(text);
  queueRecord(std::move(init));
  queueRecord(makeRunRecord(runNumber_, runDescription_));
  raceTable_.clear();
  practiceTable_.clear();
}

void TRMonitorThread::announceCompetitor(std::int32_t number, std::string_view name, std::int32_t transponder,
                                         std::int32_t lapTime, std::int32_t totalTime) {
  enterCompetitor(TPassingKind::announce, number, name, transponder, lapTime, totalTime, {});
}

void TRMonitorThread::addPassing(std::int32_t number, std::string_view name, std::int32_t transponder,
                                 std::int32_t lapTime, std::int32_t totalTime) {
  enterCompetitor(TPassingKind::passing, number, name, transponder, lapTime, totalTime, {});
}

void TRMonitorThread::addPassingEx(std::int32_t number, std::string_view name, std::int32_t transponder,
                                   std::int32_t lapTime, std::int32_t totalTime, std::string_view text) {
  enterCompetitor(TPassingKind::passingEx, number, name, transponder, lapTime, totalTime, text);
}

// The three calls above meet here. The first sight of a transponder enters the competitor in both
// tables and queues its $A record ahead of the passing; later calls leave the tables alone, even
// if the name or number differs. Use sendCompetitor to change a name.
void TRMonitorThread::enterCompetitor(TPassingKind kind, std::int32_t number, std::string_view name,
                                      std::int32_t transponder, std::int32_t lapTime, std::int32_t totalTime,
                                      std::string_view text) {
  auto [firstName, lastName] = splitName(name);
  const std::string lap = formatMilliseconds(lapTime);
  const std::string total = formatMilliseconds(totalTime);
  std::string passing;
  if (kind == TPassingKind::passingEx)
    passing = platform::formatText("$JX,\"%d\",\"%s\",\"%s\",\"%s\"\r\n", number, lap.c_str(), total.c_str(),
                                   quotedField(cText(text)).c_str());
  else
    passing = platform::formatText("$J,\"%d\",\"%s\",\"%s\"\r\n", number, lap.c_str(), total.c_str());

  std::lock_guard<std::mutex> lock(mutex_);
  bool known = false;
  for (const TCompetitor& entry : raceTable_) {
    // The transponder is the identity here, not the number.
    if (entry.transponder == transponder) {
      known = true;
      break;
    }
  }
  if (!known) {
    TCompetitor entry;
    // Marked as changed, so the next commit sends a $G and a $H record for the newcomer even if no
    // position is set before it.
    entry.changed = 1;
    entry.number = number;
    entry.transponder = transponder;
    entry.firstName = std::move(firstName);
    entry.lastName = std::move(lastName);
    entry.totalTime = totalTime;
    raceTable_.push_back(entry);
    practiceTable_.push_back(entry);
    // The names are read from entry because the local ones were moved into it.
    queueRecord(makeCompetitorRecord(number, transponder, entry.firstName, entry.lastName));
  }
  // An announcement of a known competitor queues nothing; a passing is queued each time.
  if (kind != TPassingKind::announce || !known) queueRecord(std::move(passing));
}

// Puts a competitor at an index by swapping it with the one there, not by shifting the rows
// between. With rows A, B, C, putting C at 0 gives C, B, A, and putting A at 1 then gives C, A, B.
// Calls from index 0 upward, naming each transponder once, therefore settle the whole order. The
// member pointers select the two values to store.
void TRMonitorThread::setPosition(std::vector<TCompetitor>& table, std::int32_t index, std::int32_t transponder,
                                  std::int32_t first, std::int32_t second, std::int32_t TCompetitor::*firstField,
                                  std::int32_t TCompetitor::*secondField) {
  if (index < 0 || static_cast<std::size_t>(index) >= table.size()) return;
  std::size_t found = table.size();
  for (std::size_t j = 0; j < table.size(); ++j) {
    if (table[j].transponder == transponder) {
      found = j;
      break;
    }
  }
  // A competitor that never reached the tables has no names to send; leave the table as it is.
  if (found == table.size()) return;
  const std::size_t at = static_cast<std::size_t>(index);
  // Copied because the swap overwrites this row, and the comparison below needs its former
  // content.
  const TCompetitor old = table[at];
  if (found != at) {
    table[at] = table[found];
    table[found] = old;
    table[found].changed = 1;
  }
  TCompetitor& entry = table[at];
  entry.*firstField = first;
  entry.*secondField = second;
  // Compared with the row's former occupant, as a position record describes a row: the same
  // competitor with the same values is not sent again. The flag is only raised here; a change
  // still waiting for a commit must not be lost.
  if (entry.transponder != old.transponder || first != old.*firstField || second != old.*secondField) entry.changed = 1;
}

void TRMonitorThread::setRacePosition(std::int32_t index, std::int32_t transponder, std::int32_t laps,
                                      std::int32_t totalTime) {
  std::lock_guard<std::mutex> lock(mutex_);
  setPosition(raceTable_, index, transponder, laps, totalTime, &TCompetitor::laps, &TCompetitor::totalTime);
}

// The two tables are ordered independently, so a competitor may have different indexes in them.
void TRMonitorThread::setPracticePosition(std::int32_t index, std::int32_t transponder, std::int32_t bestLapNumber,
                                          std::int32_t bestLapTime) {
  std::lock_guard<std::mutex> lock(mutex_);
  setPosition(practiceTable_, index, transponder, bestLapNumber, bestLapTime, &TCompetitor::bestLapNumber,
              &TCompetitor::bestLapTime);
}

// A flag, not a count: several calls before the worker's next pass make one commit, which also
// takes whatever was queued after the call.
void TRMonitorThread::commitRecords() {
  std::lock_guard<std::mutex> lock(mutex_);
  commit_ = 1;
}

// Needs no commitRecords. Values set again before the worker's next pass replace the earlier ones,
// which are then not sent.
void TRMonitorThread::setHeartbeat(std::int32_t lapsToGo, std::int32_t timeToGo, std::int32_t raceTime,
                                   std::int32_t flagState) {
  std::lock_guard<std::mutex> lock(mutex_);
  lapsToGo_ = lapsToGo;
  timeToGo_ = timeToGo;
  raceTime_ = raceTime;
  flagState_ = flagState;
  heartbeatChanged_ = 1;
}

// Turns false once the worker has copied the values, which is before they reach a client.
bool TRMonitorThread::heartbeatPending() {
  std::lock_guard<std::mutex> lock(mutex_);
  return heartbeatChanged_ != 0;
}

// Queues a $A record with new names for a competitor already in the race table, and ignores an
// unknown transponder. Like other queued records it waits for commitRecords. The changed flags
// stay as they are, since position records carry no names.
void TRMonitorThread::sendCompetitor(std::int32_t transponder, const std::u16string& name) {
  auto [firstName, lastName] = splitName(platform::utf16ToCp1251(name));
  std::lock_guard<std::mutex> lock(mutex_);
  const auto entry = std::find_if(raceTable_.begin(), raceTable_.end(),
                                  [transponder](const TCompetitor& e) { return e.transponder == transponder; });
  if (entry == raceTable_.end()) return;
  queueRecord(makeCompetitorRecord(entry->number, entry->transponder, firstName, lastName));
  // The names are what a client connecting later is greeted with; nothing else reads them.
  for (std::vector<TCompetitor>* table : {&raceTable_, &practiceTable_}) {
    for (TCompetitor& e : *table) {
      if (e.transponder != transponder) continue;
      e.firstName = firstName;
      e.lastName = lastName;
      break;
    }
  }
}

// Only stores the settings. The worker passes them to the mirror on its next pass, and a later
// call before that replaces them.
void TRMonitorThread::setComPort(std::string_view portName, std::string_view baudRate) {
  std::u16string name = platform::cp1251ToUtf16(cText(portName));
  std::u16string baud = platform::cp1251ToUtf16(cText(baudRate));
  std::lock_guard<std::mutex> lock(mutex_);
  comPortName_ = std::move(name);
  baudRate_ = std::move(baud);
  portChanged_ = 1;
}

// ---- worker thread ----

void TRMonitorThread::execute() {
  int listener = -1;
  try {
    while (!terminated_.load()) {
      // The port may still be taken by another program, so the worker tries again every 100 ms
      // until it gets it or is told to stop.
      listener = platform::openTcpListener(port_, kMaxClients);
      if (listener >= 0) break;
      std::this_thread::sleep_for(kBindRetryInterval);
    }
    if (listener >= 0) {
      // The port is read back from the socket, so this is the one really in use.
      listeningPort_.store(platform::localPort(listener));
      runLoop(listener);
    }
  } catch (...) {
    // Out of memory at worst: the server stops, the program goes on.
  }
  for (TClientSlot& client : clients_) {
    if (client.socket < 0) continue;
    flushClient(client);  // one last try without waiting
    // flushClient drops the client itself when sending fails, so the socket is checked again.
    if (client.socket >= 0) dropClient(client);
  }
  platform::closeSocket(listener);
  // The stop request must come first, or the wait for the mirror's loop would not end.
  mirror_->terminate();
  mirror_->waitFor();
}

void TRMonitorThread::runLoop(int listener) {
  while (!terminated_.load()) {
    // Departed clients go first, so that their slots are free for the connection accepted next. At
    // most one connection is accepted per pass, and it is greeted before this pass's records are
    // added behind the greeting.
    dropDepartedClients();
    acceptClient(listener);
    sendHeartbeat();
    sendCommittedRecords();
    handOverPortSettings();
    // sendToAll sends only when a backlog has grown large; the smaller rests leave here, once per
    // pass.
    for (TClientSlot& client : clients_)
      if (client.socket >= 0) flushClient(client);
    std::this_thread::sleep_for(kPassInterval);
  }
}

// The time of day is taken when the record is made, so a client greeted with an old heartbeat
// still gets the current clock.
std::string TRMonitorThread::makeHeartbeatRecord(const THeartbeat& beat) {
  const platform::TDateParts now = localNowParts();
  const std::string toGo = formatSeconds(beat.timeToGo);
  const std::string race = formatSeconds(beat.raceTime);
  const std::string flag = formatFlag(beat.flagState);
  return platform::formatText("$F,%u,\"%s\",\"%02d:%02d:%02d\",\"%s\",\"%s\"\r\n",
                              static_cast<std::uint32_t>(beat.lapsToGo), toGo.c_str(), now.hour, now.minute, now.second,
                              race.c_str(), flag.c_str());
}

void TRMonitorThread::sendHeartbeat() {
  THeartbeat beat;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!heartbeatChanged_) return;
    beat = THeartbeat{lapsToGo_, timeToGo_, raceTime_, flagState_};
    // Cleared under the same lock as the copy, so a heartbeat set right afterwards raises the flag
    // again and goes out on the next pass.
    heartbeatChanged_ = 0;
  }
  lastHeartbeat_ = beat;
  sendToAll(makeHeartbeatRecord(beat));
}

// Positions count from 1. Index 0, number 7, 12 laps and 754321 ms give
// $G,1,"7",12,"00:12:34.321".
std::string TRMonitorThread::makeRacePositionRecord(std::size_t index, const TCompetitor& entry) {
  const std::string total = formatMilliseconds(entry.totalTime);
  return platform::formatText("$G,%d,\"%d\",%d,\"%s\"\r\n", static_cast<int>(index + 1), entry.number, entry.laps,
                              total.c_str());
}

std::string TRMonitorThread::makePracticePositionRecord(std::size_t index, const TCompetitor& entry) {
  const std::string best = formatMilliseconds(entry.bestLapTime);
  return platform::formatText("$H,%d,\"%d\",%d,\"%s\"\r\n", static_cast<int>(index + 1), entry.number,
                              entry.bestLapNumber, best.c_str());
}

void TRMonitorThread::sendCommittedRecords() {
  std::vector<std::string> outbox;
  std::vector<TCompetitor> race, practice;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!commit_) return;
    // The copies must be taken before the flags are cleared, since the copied flags decide below
    // which rows are sent.
    race = raceTable_;
    practice = practiceTable_;
    for (TCompetitor& entry : raceTable_) entry.changed = 0;
    for (TCompetitor& entry : practiceTable_) entry.changed = 0;
    outbox.swap(recordQueue_);
    commit_ = 0;
  }
  // Queued records go before positions, so a new competitor's $A precedes the $G and $H records
  // that name its number.
  for (const std::string& line : outbox) sendToAll(line);
  for (std::size_t i = 0; i < race.size(); ++i) {
    if (race[i].changed) sendToAll(makeRacePositionRecord(i, race[i]));
  }
  for (std::size_t i = 0; i < practice.size(); ++i) {
    if (practice[i].changed) sendToAll(makePracticePositionRecord(i, practice[i]));
  }
}

void TRMonitorThread::handOverPortSettings() {
  std::u16string portName, baudRate;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!portChanged_) return;
    portName = comPortName_;
    baudRate = baudRate_;
    portChanged_ = 0;
  }
  // Called after mutex_ is released, because the mirror takes a mutex of its own; the two are not
  // held together.
  mirror_->setPortSettings(portName, baudRate);
}

// A client that went away frees its slot on the next pass, even while nothing is sent: a
// connection closed by the peer reads as its end. What a client sends means nothing to the
// feed and is read only to be thrown away.
void TRMonitorThread::dropDepartedClients() {
  char discarded[4096];
  for (TClientSlot& client : clients_) {
    if (client.socket < 0) continue;
    // A negative result means the connection is over. Otherwise the slot stays, whether or not
    // anything was read.
    if (platform::receiveAvailable(client.socket, discarded, sizeof discarded) < 0) dropClient(client);
  }
}

void TRMonitorThread::acceptClient(int listener) {
  const int socket = platform::acceptConnection(listener);
  if (socket < 0) return;
  for (TClientSlot& client : clients_) {
    if (client.socket >= 0) continue;
    client.socket = socket;
    client.pending.clear();
    client.sentBytes = 0;
    greetClient(client);
    return;
  }
  // With every slot taken the connection is closed at once, rather than left open without an
  // answer.
  platform::closeConnection(socket);
}

// The greeting goes to the new client alone and is not mirrored to the serial port. After
// "$I" and "$B" it brings the client up to the run's state, which later records only change:
// every competitor of the run, both position tables whole and the last heartbeat.
void TRMonitorThread::greetClient(TClientSlot& client) {
  std::int32_t runNumber = 0;
  std::string description;
  std::vector<TCompetitor> race, practice;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    runNumber = runNumber_;
    description = runDescription_;
    // The tables may hold changes not yet committed. The new client sees them now and gets those
    // rows again with the commit, which does no harm as a record states the whole row.
    race = raceTable_;
    practice = practiceTable_;
  }
  client.pending += makeInitRecord(localNowParts());
  client.pending += makeRunRecord(runNumber, description);
  for (const TCompetitor& entry : race) {
    client.pending += makeCompetitorRecord(entry.number, entry.transponder, entry.firstName, entry.lastName);
  }
  // Every row is sent whatever its changed flag says, since this client has seen none of them.
  for (std::size_t i = 0; i < race.size(); ++i) client.pending += makeRacePositionRecord(i, race[i]);
  for (std::size_t i = 0; i < practice.size(); ++i) client.pending += makePracticePositionRecord(i, practice[i]);
  if (lastHeartbeat_) client.pending += makeHeartbeatRecord(*lastHeartbeat_);
}

void TRMonitorThread::sendToAll(const std::string& line) {
  for (TClientSlot& client : clients_) {
    if (client.socket < 0) continue;
    client.pending += line;
    // Bytes already sent may still lie at the front of pending, so only the difference is owed.
    std::size_t backlog = client.pending.size() - client.sentBytes;
    if (backlog < kFlushThresholdBytes) continue;
    flushClient(client);
    // The cap is checked after a flush, so it hits only a client whose socket does not take the
    // data. The flush may have dropped the client already.
    if (client.socket >= 0 && client.pending.size() - client.sentBytes > kClientBacklogCapBytes) dropClient(client);
  }
  // The mirror gets each line once, even when no client is connected.
  mirror_->queueComRecord(line);
}

void TRMonitorThread::flushClient(TClientSlot& client) {
  while (client.sentBytes < client.pending.size()) {
    const ssize_t n = platform::sendAvailable(client.socket, client.pending.data() + client.sentBytes,
                                              client.pending.size() - client.sentBytes);
    if (n < 0) {
      dropClient(client);
      return;
    }
    // The socket takes no more for now; the rest waits for a later flush.
    if (n == 0) break;
    client.sentBytes += static_cast<std::size_t>(n);
  }
  if (client.sentBytes == client.pending.size()) {
    client.pending.clear();
    client.sentBytes = 0;
  } else if (client.sentBytes >= kFlushThresholdBytes) {
    // Erasing moves all the remaining bytes, so it waits until 64 KiB have gone. With 100 KiB
    // pending, 70 sent leaves 30 after the erase, while 10 sent only advances sentBytes.
    client.pending.erase(0, client.sentBytes);
    client.sentBytes = 0;
  }
}

void TRMonitorThread::dropClient(TClientSlot& client) {
  platform::closeConnection(client.socket);
  // Marks the slot as free; callers test this after a flush.
  client.socket = -1;
  client.pending.clear();
  // clear() alone keeps the capacity, which may be large after a long backlog.
  client.pending.shrink_to_fit();
  client.sentBytes = 0;
}
