// The property that proves the replay and the classification: a run fed live (passings out of
// order, flag entries, warm-ups after a race, starts placed before a warm-up, deletes,
// undeletes, exclusions, hand-entered passings, a moved start, drags, competitors added on the
// way, penalties and points given while it runs, classified after random batches), the same run written and read back from its run block and hits file,
// and the live run recalculated from its log agree on every competitor's results and lap lists,
// every entry's derived fields and standings, the result list, classification, best-lap list,
// class results, positions, places, gaps and class gaps. Every sort mode is played with and
// without penalties and split by classes or not. Only position changes are left out: they
// depend on the history of classifications and on the clock.
//
// Seeded: a failure names its seed, and the same seed replays the same run.

#include <array>
#include <filesystem>
#include <random>
#include <sstream>

#include "core/TRunComparators.h"
#include "tests/core/RunFixture.h"

namespace {

using platform::ansi;

std::string z(std::string_view text) { return std::string(text) + std::string(1, '\0'); }

// ---- Comparison ----

std::int32_t indexOf(const TRunHit* hit) { return hit != nullptr ? hit->logIndex : -2; }

std::string indexes(const std::vector<TRunHit*>& list) {
  std::string out;
  for (const TRunHit* hit : list) out += std::to_string(indexOf(hit)) + ",";
  return out;
}

std::string ids(const std::vector<TRunCompetitor*>& list) {
  std::string out;
  for (const TRunCompetitor* c : list) out += (c != nullptr ? std::to_string(c->getId()) : "null") + ",";
  return out;
}

std::int32_t idOf(const TRunCompetitor* c) { return c != nullptr ? c->getId() : -1000000; }

#define DIFF(what, a, b)                                                       \
  do {                                                                         \
    if (!((a) == (b))) {                                                       \
      std::ostringstream out;                                                  \
      out << where << " " << what << ": live " << (a) << ", reloaded " << (b); \
      return out.str();                                                        \
    }                                                                          \
  } while (0)

std::string compareEntries(const TRun& live, const TRun& reloaded, std::size_t i) {
  const TRunHit& a = *live.runLog()[i];
  const TRunHit& b = *reloaded.runLog()[i];
  const std::string where = "entry " + std::to_string(i);
  DIFF("time", a.time, b.time);
  DIFF("transponder", a.transponder, b.transponder);
  DIFF("flags", a.flags, b.flags);
  DIFF("kind", a.kind, b.kind);
  DIFF("value", a.value, b.value);
  DIFF("text", a.text, b.text);
  DIFF("lap", a.lap, b.lap);
  DIFF("lap time", a.lapTime, b.lapTime);
  DIFF("sector count", a.sectorCount, b.sectorCount);
  for (int k = 0; k < 16; ++k) DIFF("sector time " + std::to_string(k), a.sectorTimes[k], b.sectorTimes[k]);
  DIFF("sector index", a.sectorIndex, b.sectorIndex);
  DIFF("sector lap", a.sectorLap, b.sectorLap);
  DIFF("competitor id", a.competitorId, b.competitorId);
  DIFF("competitor number", a.competitorNumber, b.competitorNumber);
  DIFF("competitor", a.competitor != nullptr ? a.competitor->getId() : 0,
       b.competitor != nullptr ? b.competitor->getId() : 0);
  DIFF("log index", a.logIndex, b.logIndex);
  DIFF("leader lap", a.leaderLap, b.leaderLap);
  DIFF("position", a.position, b.position);
  DIFF("standings", indexes(live.standingsAt(i)), indexes(reloaded.standingsAt(i)));
  return {};
}

std::string compareStates(const TRHC& a, const TRHC& b, const std::string& where) {
  DIFF("entry", indexOf(a.entry), indexOf(b.entry));
  DIFF("latest sector", indexOf(a.latestSectorHit), indexOf(b.latestSectorHit));
  DIFF("last passing", a.lastPassingTime, b.lastPassingTime);
  DIFF("lap start", a.lapStart, b.lapStart);
  DIFF("start", a.startTime, b.startTime);
  DIFF("pit in", a.pitInTime, b.pitInTime);
  DIFF("last counting", a.lastCountingTime, b.lastCountingTime);
  DIFF("last timing", a.lastTimingTime, b.lastTimingTime);
  for (int k = 0; k < TRHC::kSectorRecords; ++k) {
    DIFF("sector passing " + std::to_string(k), a.sectors[k].passingTime, b.sectors[k].passingTime);
    DIFF("sector time " + std::to_string(k), a.sectors[k].time, b.sectors[k].time);
    DIFF("sector number " + std::to_string(k), a.sectors[k].number, b.sectors[k].number);
    DIFF("best sector " + std::to_string(k), a.bestSectorTimes[k], b.bestSectorTimes[k]);
  }
  DIFF("crossings", a.crossings, b.crossings);
  DIFF("sectors passed", a.sectorsPassed, b.sectorsPassed);
  DIFF("best lap", a.bestLap, b.bestLap);
  DIFF("best lap number", a.bestLapNumber, b.bestLapNumber);
  DIFF("sectors in use", a.sectorsInUse, b.sectorsInUse);
  DIFF("best sector count", a.bestSectorCount, b.bestSectorCount);
  DIFF("finish countdown", a.finishCountdown, b.finishCountdown);
  DIFF("state", a.state, b.state);
  DIFF("counted laps", a.countedLaps, b.countedLaps);
  DIFF("sector position", a.sectorPosition, b.sectorPosition);
  DIFF("total time", a.totalTime, b.totalTime);
  DIFF("most sectors", a.mostSectorsInUse, b.mostSectorsInUse);
  DIFF("last pit", int(a.lastPit), int(b.lastPit));
  DIFF("lap from line", int(a.lapFromLine), int(b.lapFromLine));
  return {};
}

std::string compareCompetitors(const TRunCompetitor& a, const TRunCompetitor& b, std::size_t i) {
  std::string where = "competitor " + std::to_string(i);
  DIFF("id", a.getId(), b.getId());
  DIFF("number", a.getNumber(), b.getNumber());
  DIFF("name", a.getName(), b.getName());
  DIFF("transponder", a.getTransponder(), b.getTransponder());
  DIFF("state", a.getState(), b.getState());
  DIFF("laps", a.getLaps(), b.getLaps());
  DIFF("crossings", a.getCrossings(), b.getCrossings());
  DIFF("total time", a.getTotalTime(), b.getTotalTime());
  DIFF("best lap", a.getBestLapTime(), b.getBestLapTime());
  DIFF("best lap number", a.getBestLapNumber(), b.getBestLapNumber());
  DIFF("most sectors", a.mostSectorsRecorded, b.mostSectorsRecorded);
  DIFF("sector count", a.sectorCount, b.sectorCount);
  DIFF("inverted", a.invertedDirection, b.invertedDirection);
  DIFF("best sector count", a.bestSectorCount, b.bestSectorCount);
  for (int k = 0; k < 16; ++k) DIFF("best sector " + std::to_string(k), a.bestSectorTimes[k], b.bestSectorTimes[k]);
  DIFF("points", a.getPoints(), b.getPoints());
  DIFF("laps penalty", a.getLapsPenalty(), b.getLapsPenalty());
  DIFF("time penalty", a.getTimePenalty(), b.getTimePenalty());
  DIFF("position penalty", a.getPositionPenalty(), b.getPositionPenalty());
  DIFF("best-lap penalty", a.getBestLapPenalty(), b.getBestLapPenalty());
  DIFF("penalty order", a.getPenaltyOrder(), b.getPenaltyOrder());
  DIFF("grid", a.getGridPosition(), b.getGridPosition());
  DIFF("position", a.getPosition(), b.getPosition());
  DIFF("place", a.listPlace, b.listPlace);
  DIFF("gap leader", idOf(a.getGapLeader()), idOf(b.getGapLeader()));
  DIFF("class gap", a.classGap, b.classGap);
  DIFF("laps by time", indexes(a.lapsByTime()), indexes(b.lapsByTime()));
  DIFF("qualifying laps", indexes(a.qualifyingLaps()), indexes(b.qualifyingLaps()));
  DIFF("sum of laps", a.sumLapTimes(), b.sumLapTimes());
  for (std::int32_t mode = 0; mode <= 4; ++mode) {
    DIFF("gap " + std::to_string(mode), a.competitorGap(mode, a.getGapLeader()),
         b.competitorGap(mode, b.getGapLeader()));
    DIFF("gap to ahead " + std::to_string(mode), a.gapToAhead(mode), b.gapToAhead(mode));
    DIFF("gap text " + std::to_string(mode), a.formatGap(mode, 0), b.formatGap(mode, 0));
  }
  DIFF("laps by number", a.lapsByNumber().size(), b.lapsByNumber().size());
  for (std::size_t k = 0; k < a.lapsByNumber().size(); ++k) {
    DIFF("lap " + std::to_string(k + 1), indexOf(a.lapHit(static_cast<int>(k))),
         indexOf(b.lapHit(static_cast<int>(k))));
  }
  DIFF("state count", a.states().size(), b.states().size());
  where += " (sectors " + std::to_string(a.sectorCount) + "/" + std::to_string(b.sectorCount) + " inverted " +
           std::to_string(a.invertedDirection) + ")";
  for (std::size_t k = 0; k < a.states().size(); ++k) {
    std::string d = compareStates(a.states()[k], b.states()[k], where + " state " + std::to_string(k));
    if (!d.empty()) return d;
  }
  return {};
}

std::string compareRuns(TRun& live, TRun& reloaded, bool displayRows) {
  std::string where = "run";
  DIFF("entries", live.runLog().size(), reloaded.runLog().size());
  for (std::size_t i = 0; i < live.runLog().size(); ++i) {
    std::string d = compareEntries(live, reloaded, i);
    if (!d.empty()) return d;
  }
  DIFF("competitors", live.competitorCount(), reloaded.competitorCount());
  DIFF("result list", ids(live.competitors), ids(reloaded.competitors));
  DIFF("classification", ids(live.classification), ids(reloaded.classification));
  DIFF("best-lap list", ids(live.bestLapList), ids(reloaded.bestLapList));
  DIFF("class results", live.classCount(), reloaded.classCount());
  for (std::size_t k = 0; k < live.classResults.size(); ++k) {
    DIFF("class id " + std::to_string(k), live.classResults[k].classId, reloaded.classResults[k].classId);
    DIFF("class " + std::to_string(k), ids(live.classResults[k].competitors),
         ids(reloaded.classResults[k].competitors));
  }
  for (int k = 0; k < 16; ++k)
    DIFF("run best sector " + std::to_string(k), live.bestSectorTimes[k], reloaded.bestSectorTimes[k]);
  // Class gaps as the print command computes them, then gone again.
  live.classGaps();
  reloaded.classGaps();
  for (std::size_t i = 0; i < live.competitors.size(); ++i) {
    std::string d = compareCompetitors(*live.competitors[i], *reloaded.competitors[i], i);
    if (!d.empty()) return d;
  }
  live.clearClassGaps();
  reloaded.clearClassGaps();
  for (std::size_t i = 0; i < live.competitors.size(); ++i) {
    std::string d = compareCompetitors(*live.competitors[i], *reloaded.competitors[i], i);
    if (!d.empty()) return d;
  }
  DIFF("run state", live.getRunState(), reloaded.getRunState());
  DIFF("total laps", live.getTotalLaps(), reloaded.getTotalLaps());
  DIFF("laps to go", live.lapsToGo(), reloaded.lapsToGo());
  DIFF("sector count", live.sectorCount, reloaded.sectorCount);
  DIFF("direction", live.invertDirection, reloaded.invertDirection);
  if (!displayRows) return {};
  for (std::size_t i = 0; i < live.displayList().size() && i < reloaded.displayList().size(); ++i) {
    if (live.displayList()[i]->logIndex != reloaded.displayList()[i]->logIndex) {
      const TRunHit* a = live.displayList()[i];
      const TRunHit* b = reloaded.displayList()[i];
      std::ostringstream out;
      out << "display row " << i << ": live entry " << a->logIndex << " flags " << std::hex << a->flags << std::dec
          << " transponder " << a->transponder << ", reloaded entry " << b->logIndex << " flags " << std::hex
          << b->flags;
      return out.str();
    }
  }
  DIFF("display rows", live.displayList().size(), reloaded.displayList().size());
  for (std::size_t i = 0; i < live.displayList().size(); ++i) {
    DIFF("display row " + std::to_string(i), indexOf(live.displayList()[i]), indexOf(reloaded.displayList()[i]));
  }
  return {};
}

// ---- Generated races ----

struct TPassing {
  std::uint64_t time;     // when it happened
  std::uint64_t arrival;  // when the decoder delivered it
  std::uint32_t transponder;
  std::uint32_t flags;
  std::uint16_t kind;
  std::int32_t value;
  bool now;  // a flag button: stamped "now" by the clock
};

class LiveVsReload : public RunTest {
 protected:
  std::mt19937 rng;
  std::mt19937 cases;  // the session cases of a race
  std::int32_t pick(std::int32_t lo, std::int32_t hi) {
    return std::uniform_int_distribution<std::int32_t>(lo, hi)(rng);
  }
  bool chance(double p) { return std::bernoulli_distribution(p)(rng); }

  // The run learns its direction from the order of two sector loops within a lap, and every
  // competitor replayed later uses what was learned so far, so a wrong lesson shows as soon as
  // passings arrive late or an edit replays old history. Only laps that began at a crossing
  // that counts teach, which covers starts in mid-lap and deleted or too-short crossings. A
  // crossing that never reached the log together with a missed loop read in the same lap still
  // looks like a lap driven the other way; edits can lose a crossing (the decoder's read is
  // refused as a repeat of a hand-entered passing that is deleted later), so runs with edits
  // have no missed reads, and runs without edits miss sector and pit reads only.
  std::vector<TPassing> race(bool backward, bool edited, std::uint32_t& lastTransponder) {
    const bool missedReads = !edited;
    std::vector<TPassing> out;
    const std::uint64_t start = kT0 + 200000;
    const std::uint64_t finish = start + static_cast<std::uint64_t>(pick(420, 700)) * 1000;
    auto addFlag = [&](std::uint64_t t, std::uint32_t flags) { out.push_back({t, t, 0, flags, 0, 0, chance(0.3)}); };
    addFlag(kT0, HIT_WARMUP);
    addFlag(start, HIT_GREEN);
    if (chance(0.5)) {
      const std::uint64_t y = start + static_cast<std::uint64_t>(pick(100, 300)) * 1000;
      addFlag(y, chance(0.8) ? HIT_YELLOW : HIT_RED);
      addFlag(y + static_cast<std::uint64_t>(pick(20, 60)) * 1000, HIT_GREEN);  // a repeated start
    }
    if (chance(0.15)) {  // a second warm-up and a new start
      const std::uint64_t w = start + static_cast<std::uint64_t>(pick(150, 250)) * 1000;
      addFlag(w, HIT_WARMUP);
      addFlag(w + 60000, HIT_GREEN);
    }
    if (chance(0.3)) addFlag(finish - 30000, HIT_TIME_EXPIRED);
    addFlag(finish, HIT_FINISH);
    addFlag(finish + 1000, HIT_CLOSED);
    // Sessions drawn from a generator of their own, so the races above stay as they were: a
    // warm-up after the race (warm-up, start, race, warm-up), and a start placed before a
    // warm-up, as a green entry that arrives late or as a start signal timed before it.
    std::vector<std::uint64_t> warmUps{kT0};
    for (const TPassing& p : out) {
      if (p.flags == HIT_WARMUP && p.time != kT0) warmUps.push_back(p.time);
    }
    std::vector<TPassing> sessions;
    auto casePick = [&](std::int32_t lo, std::int32_t hi) {
      return static_cast<std::uint64_t>(std::uniform_int_distribution<std::int32_t>(lo, hi)(cases));
    };
    if (casePick(0, 4) == 0) {
      const std::uint64_t w = finish + casePick(5, 60) * 1000;
      sessions.push_back({w, w, 0, HIT_WARMUP, 0, 0, false});
      warmUps.push_back(w);
    }
    if (casePick(0, 5) == 0) {
      const std::uint64_t w = warmUps[casePick(0, static_cast<std::int32_t>(warmUps.size()) - 1)];
      sessions.push_back({w - casePick(1, 30) * 1000, w + casePick(1, 20) * 1000, 0, HIT_GREEN, 0, 0, false});
    }
    if (casePick(0, 5) == 0) {
      const std::uint64_t w = warmUps[casePick(0, static_cast<std::int32_t>(warmUps.size()) - 1)];
      sessions.push_back({w - casePick(1, 30) * 1000, w + casePick(5, 100) * 1000, TRANSPONDER_START_TIME,
                          HIT_PASSING, 0, 0, false});
    }

    const int cars = pick(3, 7);
    lastTransponder = 0;
    for (int car = 0; car < cars; ++car) {
      // Registered transponders 101.., two of them unknown to the registry (201, 202).
      const std::uint32_t transponder =
          car < cars - 2 ? 101u + static_cast<std::uint32_t>(car) : 199u + static_cast<std::uint32_t>(car - cars + 4);
      lastTransponder = std::max(lastTransponder, transponder);
      const bool sequencePit = chance(0.5);
      std::uint64_t t = kT0 + static_cast<std::uint64_t>(pick(5, 60)) * 1000 + static_cast<std::uint64_t>(pick(0, 999));
      while (t < finish + 150000) {
        const std::uint64_t lap = static_cast<std::uint64_t>(pick(52000, 66000));
        auto add = [&](std::uint64_t when, std::uint16_t kind) {
          const bool mayMiss = missedReads && kind != 0;
          if (mayMiss && chance(0.04)) return;
          const std::int32_t value = mayMiss && chance(0.02) ? 1111 : pick(0, 3000);  // 1111 is refused
          out.push_back({when, when, transponder, HIT_PASSING, kind, value, false});
          if (chance(0.03)) {  // a repeated read, at once or a little later
            const std::uint64_t again = when + (chance(0.5) ? 0 : static_cast<std::uint64_t>(pick(300, 7000)));
            out.push_back({again, again, transponder, HIT_PASSING, kind, value, false});
          }
        };
        add(t, 0);
        const std::uint64_t a = t + lap * 30 / 100, b = t + lap * 65 / 100;
        add(a, backward ? 0x20 : 0x10);
        add(b, backward ? 0x10 : 0x20);
        if (chance(0.05)) add(t + lap * 80 / 100, 0x60);
        if (chance(0.12)) {
          add(t + lap * 90 / 100, sequencePit ? 0xC0 : 0x40);
          t += static_cast<std::uint64_t>(pick(20000, 40000));
          add(t + lap * 95 / 100, sequencePit ? 0xC0 : 0x50);
        }
        t += lap;
      }
    }
    // Some passings reach the intake late, out of order by up to 2 s.
    for (TPassing& p : out) {
      if (p.flags == HIT_PASSING && chance(0.05)) p.arrival += static_cast<std::uint64_t>(pick(1, 2000));
    }
    out.insert(out.end(), sessions.begin(), sessions.end());
    std::stable_sort(out.begin(), out.end(),
                     [](const TPassing& x, const TPassing& y) { return x.arrival < y.arrival; });
    return out;
  }

  std::uint32_t randomRow() {
    const auto rows = static_cast<std::uint32_t>(run->hitCount());
    return rows == 0 ? 0 : static_cast<std::uint32_t>(pick(0, static_cast<std::int32_t>(rows) - 1));
  }

  // One edit of the run window, chosen at random.
  void edit(std::uint32_t lastTransponder, std::uint64_t now) {
    const int what = pick(0, 10);
    if (run->runLog().empty()) return;
    switch (what) {
      case 0:
      case 1:
        run->deleteHit(randomRow());
        break;
      case 2:
        if (!run->displayList().empty()) {
          run->deleteHitAt(
              static_cast<std::uint32_t>(pick(0, static_cast<std::int32_t>(run->displayList().size()) - 1)));
        }
        break;
      case 3:
      case 4:
        run->undeleteHit(randomRow());
        break;
      case 5:
        run->setHitExcluded(randomRow(), pick(0, 1));
        break;
      case 6:
      case 7: {  // a passing entered by hand, somewhere in the last few minutes
        const std::uint64_t back = static_cast<std::uint64_t>(pick(0, 180000));
        if (now > kT0 + back) {
          run->addHit(static_cast<std::int64_t>(now - back),
                      static_cast<std::uint32_t>(pick(101, static_cast<std::int32_t>(lastTransponder))),
                      HIT_MANUAL_PASSING, "", 1, 0, 0, 0);
        }
        break;
      }
      case 8:  // the start box moves the start
        if (run->isStarted() != 0) {
          run->addHit(static_cast<std::int64_t>(run->startHitTime()) + pick(-3000, 3000), TRANSPONDER_START_TIME,
                      HIT_PASSING, "", 1, 0, 0, 0);
        }
        break;
      case 9:
        drag();
        break;
      default: {  // a registration arrives for an unknown transponder and the competitor is added
        for (TRunCompetitor* c : run->competitors) {
          if (c->getId() < 0 &&
              event.findCompetitorByTransponder(static_cast<std::int32_t>(c->getTransponder())) == nullptr) {
            const std::int32_t id = 50 + static_cast<std::int32_t>(c->getTransponder());
            registerCompetitor(event, id, id, "Новый " + std::to_string(id),
                               static_cast<std::int32_t>(c->getTransponder()))
                ->setClassId(11);
            run->addCompetitor(id, ansi("Новый"));
            break;
          }
        }
        break;
      }
    }
  }

  // Drags a hand-entered passing or a flag entry to another row, as the run window does.
  void drag() {
    const auto& rows = run->displayList();
    if (rows.size() < 3) return;
    const auto size = static_cast<std::int32_t>(rows.size());
    const std::int32_t from = pick(0, size - 1);
    TRunHit* dragged = rows[static_cast<std::size_t>(from)];
    if ((dragged->flags & (HIT_PASSING | HIT_MANUAL)) == HIT_PASSING || (dragged->flags & HIT_TIME_EXPIRED)) return;
    const std::int32_t to = std::clamp(from + pick(-4, 4), 0, size - 1);
    if (to == from) return;
    const std::uint64_t startTime = dragged->time;
    if (to < from) {
      dragged->time =
          to > 0 ? rows[static_cast<std::size_t>(to - 1)]->time + 1 : rows[static_cast<std::size_t>(to)]->time - 1;
      run->resortHits(to, from);
    } else {
      dragged->time = rows[static_cast<std::size_t>(to)]->time + 1;
      run->resortHits(from, to);
    }
    const std::int32_t row = from < to ? from : to;
    const std::uint64_t time = from < to ? startTime : run->displayList()[static_cast<std::size_t>(to)]->time;
    run->replayHit(dragged);
    run->replayHitsFrom(row, time);
  }

  // What the operator changes while the run goes on: penalties, points, start numbers and names,
  // drawn from small sets so that equal values (and numbers below 1, empty names) are common.
  // A separate generator, so the races stay those of the replay property.
  std::mt19937 side;
  std::int32_t sidePick(std::int32_t lo, std::int32_t hi) {
    return std::uniform_int_distribution<std::int32_t>(lo, hi)(side);
  }
  void judge(bool penalties, bool edits) {
    if (run->competitors.empty()) return;
    TRunCompetitor* c =
        run->competitors[static_cast<std::size_t>(sidePick(0, static_cast<std::int32_t>(run->competitors.size()) - 1))];
    c->setPoints(static_cast<float>(sidePick(0, 2)) * 2.5f);
    if (edits && sidePick(0, 5) == 0) {
      // A new start number or name reaches the passings through a replay, as re-adding the
      // competitor from the registry does (a replay of old history: edited runs only, see race()).
      c->setNumber(sidePick(-1, 2));
      if (sidePick(0, 1) == 0) c->setName(sidePick(0, 1) == 0 ? std::string() : ansi("Б"));
      run->replayCompetitor(c);
    }
    if (!penalties) return;
    switch (sidePick(0, 3)) {
      case 0:
        c->setLapsPenalty(sidePick(-1, 2));
        break;
      case 1:
        c->setTimePenalty(sidePick(-2, 6) * 1000);
        break;
      case 2:
        c->setPositionPenalty(sidePick(-3, 9));
        c->setPenaltyOrder(sidePick(0, 3));
        break;
      default:
        c->setBestLapPenalty(sidePick(0, 3) * 700);
        break;
    }
  }

  // After every operation the lap lists kept by the replay are those a rebuild gives.
  static std::string checkLapLists(TRun& r) {
    for (TRunCompetitor* c : r.competitors) {
      const std::string byTime = indexes(c->lapsByTime());
      const std::string qualifying = indexes(c->qualifyingLaps());
      const std::int64_t sum = c->sumLapTimes();
      c->sortLapsByTime();
      std::string where = "competitor " + std::to_string(c->getId()) + " kept";
      DIFF("laps by time", byTime, indexes(c->lapsByTime()));
      DIFF("qualifying laps", qualifying, indexes(c->qualifyingLaps()));
      DIFF("sum of laps", sum, c->sumLapTimes());
    }
    return {};
  }

  // Sort mode, penalties, class split and sort column come from the seed: 80 seeds in a row play
  // every combination.
  std::string playAndCompare(std::uint32_t seed, bool edits) {
    rng.seed(seed);
    cases.seed(seed * 104729u + 3u);
    side.seed(seed * 7919u + 17u);
    ClockGuard clock;
    for (std::int32_t i = 1; i <= 5; ++i) {
      if (event.findCompetitorById(i) == nullptr) {
        registerCompetitor(event, i, 10 + i, "Пилот " + std::to_string(i), 100 + i)
            ->setClassId(i % 3 == 0 ? -1 : 10 + i % 2);
      }
    }
    const std::int32_t sortMode = static_cast<std::int32_t>(seed % 5);
    const bool penalties = (seed / 5) % 2 != 0;
    const std::int32_t split = static_cast<std::int32_t>((seed / 10) % 2);
    const std::int32_t sortColumn = std::array<std::int32_t, 4>{0, 1, 3, 2}[(seed / 20) % 4];
    const bool timed = seed % 3 == 0;

    const bool backward = chance(0.4);
    std::string block = "RUNID:" + std::to_string(++lastRunId) + "\r\n";
    block += "RUNZEROLAP:" + std::to_string(pick(0, 1)) + "\r\n";
    block += "MINLAPTIME:" + std::to_string(chance(0.5) ? 25000 : 0) + "\r\n";
    block += "RUNSTARTMODE:" + std::to_string(pick(0, 1)) + "\r\n";
    block += "QUALLAPSMODE:" + std::to_string(pick(0, 3)) +
             "\r\nQUALLAPSCOUNT:2\r\nQUALLAPSLISTITEM:2\r\nQUALLAPSLISTITEM:4\r\n";
    block += "INVERTDIRECTION:" + std::to_string(backward ? 1 : 0) + ",3\r\n";
    block += "SORTMODE:" + std::to_string(sortMode) + "\r\n";
    if (timed) block += "RUNFINISHMODE:2\r\nEXTRALAPS:1\r\nTOTALLAPS:30\r\n";
    for (std::int32_t i = 1; i <= 3; ++i) {
      block += z("COMPETITOR:0," + std::to_string(i) + "," + std::to_string(10 + i) + "," + std::to_string(100 + i) +
                 ",0.00,") +
               z(ansi("Пилот")) + "," + std::to_string(i) + ",0,-1\r\n";
    }
    block += z("ENDRUN") + "\r\n";
    run = readBack(block, lastRunId);
    run->setSplitClasses(split);
    run->setSortColumn(sortColumn);

    std::uint32_t lastTransponder = 0;
    const std::vector<TPassing> feed = race(backward, edits, lastTransponder);
    std::size_t fed = 0;
    for (const TPassing& p : feed) {
      if (p.flags == HIT_PASSING) {
        if (run->getStartMode() == 1 && run->flagState() == 0) run->setStartHitTime(p.time - 100);
        run->addHit(static_cast<std::int64_t>(p.time), p.transponder, HIT_PASSING, "", 1, p.value, p.kind, 0);
      } else if (p.now) {
        clock.clock.setSystemMs(p.time);
        run->addHit(-1, 0, p.flags, "flag", 1, 0, 0, 0);
      } else {
        run->addHit(static_cast<std::int64_t>(p.time), 0, p.flags, "flag", 1, 0, 0, 0);
      }
      if (edits && ++fed % 20 == 0 && chance(0.6)) edit(lastTransponder, p.arrival);
      if (edits && chance(0.02)) run->addCompetitor(pick(1, 5), ansi("Пилот"));
      // The run window classifies after each batch of passings; the operator judges now and then.
      if (sidePick(0, 3) == 0) run->sortCompetitors();
      if (sidePick(0, 40) == 0) judge(penalties, edits);
    }
    if (edits) run->saveHits();  // as destroying the run does; the drags here write nothing
    run->sortCompetitors();
    std::string d = checkLapLists(*run);
    if (!d.empty()) return d;

    platform::TRecordWriter writer;
    run->saveRun(&writer);
    TempDir other;
    std::filesystem::copy_file(run->hitsFilePath(), other.path() / run->hitsFilePath().filename());
    TRun reloaded(run->getRunId(), "run", other.path().string(), &event, nullptr);
    platform::TRecordReader reader(writer.bytes());
    std::string_view first;
    reader.next(first);
    reloaded.loadRun(reader);
    reloaded.hitCount();
    reloaded.setSplitClasses(split);  // a setting of the print and result views, not stored
    reloaded.sortCompetitors();
    // The display list follows the intake; edits leave their rows until the list is rebuilt.
    d = compareRuns(*run, reloaded, !edits);
    if (!d.empty()) return "reloaded: " + d;

    // Recalculated from its log, the live run keeps every result it had.
    const std::int32_t totalLaps = run->getTotalLaps();
    run->recalculate(0);
    d = checkLapLists(*run);
    if (!d.empty()) return "recalculated: " + d;
    if (run->getTotalLaps() != totalLaps) {
      // Only a passing that arrived after the time-expired entry but happened before it can
      // change the leader lap the total was taken from; the rule itself must hold.
      const auto& log = run->runLog();
      const auto expired =
          std::find_if(log.begin(), log.end(), [](const TRunHit* e) { return (e->flags & HIT_TIME_EXPIRED) != 0; });
      if (expired == log.end() || run->getTotalLaps() != (*expired)->leaderLap + 2) {
        return "recalculated: total laps " + std::to_string(run->getTotalLaps()) + ", live " +
               std::to_string(totalLaps);
      }
      run->setTotalLaps(totalLaps);
    }
    d = compareRuns(*run, reloaded, true);
    if (!d.empty()) return "recalculated: " + d;
    return {};
  }

  void TearDown() override {
    // The sort column is program-wide: leave it as the next test expects it.
    if (run != nullptr) run->setSortColumn(0);
    RunTest::TearDown();
  }
};

TEST_F(LiveVsReload, DecoderOnlyRunsReadBackFromTheAppendedFile) {
  for (std::uint32_t seed = 1; seed <= 100; ++seed) {
    const std::string difference = playAndCompare(seed, false);
    ASSERT_EQ(difference, "") << "seed " << seed;
  }
}

TEST_F(LiveVsReload, EditedRunsReadBackTheSame) {
  for (std::uint32_t seed = 1000; seed < 1120; ++seed) {
    const std::string difference = playAndCompare(seed, true);
    ASSERT_EQ(difference, "") << "seed " << seed;
  }
}

}  // namespace
