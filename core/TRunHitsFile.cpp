// The hits file of a run: one "HIT:" line per log entry, CR LF line ends.
//
//   HIT:<flags>,<time>,<reserved>,<number>,<id>,<transponder>,<lap time>,<lap>\0<text>\0,<value>,<kind>
//
// An older line version is still read: eight numbers, ",<kind>", then \0<text>\0,<value>.
// Lines are formatted and parsed by hand: a 24-hour race holds some 200,000 of them.
//
// A run the run window has finished automatically starts with one more line, which readers
// of "HIT:" lines pass over:
//
//   AUTOFINISH:<lap count>,<run time ms>,<start ms>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/THitLine.h"
#include "core/TRun.h"
#include "platform/Clock.h"
#include "platform/RecordFile.h"
#include "platform/TextFormat.h"

namespace {

void appendHitRecord(std::string& out, const TRunHit& hit) {
  out += "HIT:";
  platform::appendDecimal(out, static_cast<std::int32_t>(hit.flags));
  out += ',';
  platform::appendDecimal(out, hit.time);
  out += ',';
  platform::appendDecimal(out, hit.reservedValue);
  out += ',';
  platform::appendDecimal(out, hit.competitorNumber);
  out += ',';
  platform::appendDecimal(out, hit.competitorId);
  out += ',';
  platform::appendDecimal(out, hit.transponder);
  out += ',';
  platform::appendDecimal(out, hit.lapTime);
  out += ',';
  platform::appendDecimal(out, hit.lap);
  out += '\0';
  out += hit.text;
  out += '\0';
  out += ',';
  platform::appendDecimal(out, hit.value);
  out += ',';
  platform::appendDecimal(out, static_cast<std::int32_t>(hit.kind));
  out += "\r\n";
}

void appendAutoFinishRecord(std::string& out, const TRun::TAutoFinish& given) {
  out += "AUTOFINISH:";
  platform::appendDecimal(out, given.totalLaps);
  out += ',';
  platform::appendDecimal(out, given.totalTime);
  out += ',';
  platform::appendDecimal(out, given.start);
  out += "\r\n";
}

bool parseAutoFinishLine(std::string_view line, TRun::TAutoFinish& out) {
  if (!platform::hasKey(line, "AUTOFINISH:")) return false;
  int laps = 0;
  int time = 0;
  unsigned long long start = 0;
  if (platform::scanText(line, "AUTOFINISH:%d,%d,%llu", &laps, &time, &start) != 3) return false;
  out = TRun::TAutoFinish{laps, time, start};
  return true;
}

}  // namespace

std::filesystem::path TRun::hitsFilePath() const {
  return std::filesystem::path(eventFolder_) / platform::formatText("%08x.run", static_cast<unsigned>(runId_));
}

void TRun::writeHitsFile() {
  // A run without an event folder has no hits file; a stored file that could not be read
  // holds entries that the log lacks, and a rewrite would destroy them.
  if (eventFolder_.empty() || hitsFileUnreadable_) return;
  std::string bytes;
  bytes.reserve(runLog_.size() * 64);
  if (autoFinishGiven) appendAutoFinishRecord(bytes, *autoFinishGiven);
  for (const TRunHit* hit : runLog_) appendHitRecord(bytes, *hit);
  // The open append handle would write into the file that the rename replaces.
  hitsAppend_.close();
  hitsUnsynced_ = false;
  if (platform::saveFileAtomically(hitsFilePath(), bytes)) {
    hitsNeedRewrite_ = false;
  } else {
    // Until a rewrite succeeds no line is appended to a file that lacks entries.
    hitsNeedRewrite_ = true;
    nextRewriteAttemptMs_ = platform::currentClock().monotonicMs() + 1000;
  }
}

void TRun::saveHits() {
  if (hitsLoaded_ == 0) return;
  writeHitsFile();
}

void TRun::appendHitLine(const TRunHit* hit) {
  // Nothing goes onto a file that could not be read: its last line may be torn, and the
  // next line would continue it.
  if (eventFolder_.empty() || hitsFileUnreadable_) return;
  const std::uint64_t now = platform::currentClock().monotonicMs();
  if (hitsNeedRewrite_) {
    // The file is behind (a torn last line, a failed write): the whole log goes in at once.
    if (now >= nextRewriteAttemptMs_) writeHitsFile();
    return;
  }
  if (!hitsAppend_.isOpen() && !hitsAppend_.open(hitsFilePath())) return;
  std::string line;
  appendHitRecord(line, *hit);
  if (!hitsAppend_.append(line)) {
    // Part of the line may be there: only a rewrite puts the file right again.
    hitsAppend_.close();
    hitsNeedRewrite_ = true;
    nextRewriteAttemptMs_ = now;
    return;
  }
  if (!hitsEverSynced_ || now - lastHitsSyncMs_ >= 1000) {
    hitsAppend_.syncSoon();
    hitsEverSynced_ = true;
    lastHitsSyncMs_ = now;
    hitsUnsynced_ = false;
  } else {
    hitsUnsynced_ = true;
  }
}

void TRun::flushHits() {
  const std::uint64_t now = platform::currentClock().monotonicMs();
  if (hitsNeedRewrite_ && hitsLoaded_ != 0 && now >= nextRewriteAttemptMs_) {
    writeHitsFile();
    return;
  }
  if (hitsUnsynced_ && hitsAppend_.isOpen()) {
    hitsAppend_.syncSoon();
    lastHitsSyncMs_ = now;
    hitsUnsynced_ = false;
  }
}

void TRun::dropLog() {
  // The states and lap lists point into the log that is about to go.
  for (TRunCompetitor* c : competitors) {
    c->dropStates();
  }
  displayList_.clear();
  filteredList_.clear();
  flagEntries_.clear();
  for (TRunHit* hit : runLog_) delete hit;
  runLog_.clear();
}

void TRun::addFileHit(const THitLine& parsed) {
  const std::string text(parsed.text);
  const auto time = static_cast<std::int64_t>(parsed.time);
  if (parsed.older) {
    if (TRunHit* hit = addHit(time, parsed.transponder, static_cast<std::uint32_t>(parsed.flags), text, 0, 0,
                              static_cast<std::uint16_t>(parsed.kind), 1)) {
      hit->value = parsed.value;
    }
  } else {
    addHit(time, parsed.transponder, static_cast<std::uint32_t>(parsed.flags), text, 0, parsed.value,
           static_cast<std::uint16_t>(parsed.kind), 1);
  }
}

void TRun::loadHits() {
  hitsLoaded_ = 1;
  hitsAppend_.close();
  hitsNeedRewrite_ = false;
  hitsUnsynced_ = false;
  autoFinishGiven.reset();
  dropLog();

  // Only a missing file is an empty log. One that exists but cannot be read keeps the run
  // from writing until a later read succeeds, so the stored entries survive.
  platform::TRecordReader reader;
  platform::TReadResult result = platform::TReadResult::Missing;
  const bool opened = !eventFolder_.empty() && reader.open(hitsFilePath(), &result);
  hitsFileUnreadable_ = result == platform::TReadResult::Failed;
  if (opened) {
    std::string_view line;
    bool terminated = false;
    THitLine parsed;
    std::uint64_t lastTime = 0;
    bool inOrder = true;
    while (reader.next(line, &terminated)) {
      // A last line without its line end was cut off while it was written: it is not an entry,
      // and the next append must not continue it.
      if (!terminated) {
        hitsNeedRewrite_ = true;
        break;
      }
      if (!parseHitLine(line, parsed)) {
        TAutoFinish given;
        if (parseAutoFinishLine(line, given)) autoFinishGiven = given;
        continue;
      }
      if (parsed.time < lastTime) {
        inOrder = false;
        break;
      }
      lastTime = parsed.time;
      addFileHit(parsed);
    }
    if (!inOrder) {
      // A file out of time order (an older program, a hand edit) is read in time order, as its
      // next save writes it: a warm-up then turns a start before it into warm-up whichever of
      // the two lines comes first, and the run reads the same before and after that save.
      dropLog();
      platform::TRecordReader again(reader.bytes());
      std::vector<THitLine> lines;
      while (again.next(line, &terminated)) {
        if (!terminated) {
          hitsNeedRewrite_ = true;
          break;
        }
        if (parseHitLine(line, parsed)) lines.push_back(parsed);
      }
      std::stable_sort(lines.begin(), lines.end(),
                       [](const THitLine& a, const THitLine& b) { return a.time < b.time; });
      for (const THitLine& entry : lines) addFileHit(entry);
    }
  }
  // Entries are placed in time order as they are read, so the log is sorted already.
  renumberFrom(0);
  restoreWaitingForFirstCompetitor();
  updateStandings(0, 0);
  updateDisplayList(nullptr);
  // The states grew one entry at a time, so a long run would hold up to twice the room they
  // need; a run is often loaded only to be read (a combined protocol loads every run it covers).
  for (TRunCompetitor* c : competitors) c->states_.shrink_to_fit();
}

bool TRun::storedLogEndsInClose() const {
  if (eventFolder_.empty()) return false;
  platform::TRecordReader reader;
  if (!reader.open(hitsFilePath())) return false;
  std::string_view line;
  bool terminated = false;
  THitLine parsed;
  std::uint64_t newest = 0;
  bool closed = false;
  // A torn last line is no entry.
  while (reader.next(line, &terminated) && terminated) {
    if (!parseHitLine(line, parsed) || (parsed.flags & HIT_PASSING) != 0) continue;
    // The log keeps the file's order among equal times: of those the later line is newer.
    if (parsed.time >= newest) {
      newest = parsed.time;
      closed = (static_cast<std::uint32_t>(parsed.flags) & HIT_CLOSED) != 0;
    }
  }
  return closed;
}
