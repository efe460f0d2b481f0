// The hits file: byte-exact lines, both line versions, durability of every accepted entry,
// and the full rewrites.

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <map>

#include "platform/FileSystem.h"
#include "tests/StoredEntries.h"
#include "tests/core/RunFixture.h"

namespace {

using platform::ansi;

constexpr std::uint64_t s(std::uint64_t seconds) { return kT0 + seconds * 1000; }

std::string z(std::string_view text) { return std::string(text) + std::string(1, '\0'); }

// One hits-file line of an entry with an empty text.
std::string hitLine(std::uint32_t flags, std::uint64_t t, std::uint32_t transponder) {
  return z("HIT:" + std::to_string(flags) + "," + std::to_string(t) + ",-1,0,-1," + std::to_string(transponder) +
           ",0,0") +
         z("") + ",0,0\r\n";
}

class HitsFile : public RunTest {
 protected:
  std::string fileBytes() {
    std::string bytes;
    platform::readFile(run->hitsFilePath(), bytes);
    return bytes;
  }
  void writeFile(const std::string& bytes) { ASSERT_TRUE(platform::saveFileAtomically(run->hitsFilePath(), bytes)); }
};

TEST_F(HitsFile, GoldenLinesAppendedAndRewritten) {
  newRun();
  const std::string unknown = ansi("Неизвестен (TR# 4711)");
  const std::string start = z("HIT:48,1709294400000,-1,0,-1,0,0,0") + z(ansi("Старт")) + ",0,0\r\n";
  flag(s(0), HIT_GREEN, ansi("Старт"));
  EXPECT_EQ(fileBytes(), start) << "a start entry rewrites the file";

  pass(s(10), 4711, 0, 1234);
  pass(s(40), 4711, 0x10);
  pass(s(70), 4711);
  // Each line is appended as it was when its entry was accepted: the sector passing still
  // carries its latest-sector mark (0x2000000) here. Lap 1 opens a new leading lap (0x80000).
  const std::string first = z("HIT:4112,1709294410000,-1,0,-1,4711,0,0") + z(unknown) + ",1234,0\r\n";
  const std::string line = z("HIT:528400,1709294470000,-1,0,-1,4711,60000,1") + z(unknown) + ",0,0\r\n";
  EXPECT_EQ(fileBytes(),
            start + first + z("HIT:37752848,1709294440000,-1,0,-1,4711,30000,0") + z(unknown) + ",0,16\r\n" + line);

  flag(s(100), HIT_FINISH, ansi("Финиш"));
  EXPECT_EQ(fileBytes(), start + first + z("HIT:4198416,1709294440000,-1,0,-1,4711,30000,0") + z(unknown) +
                             ",0,16\r\n" + line + z("HIT:3088,1709294500000,-1,0,-1,0,0,0") + z(ansi("Финиш")) +
                             ",0,0\r\n");

  auto copy = reload();
  ASSERT_EQ(copy->runLog().size(), 5u);
  const TRunHit* sector = copy->runLog()[2];
  EXPECT_EQ(sector->flags, 0x401010u);
  EXPECT_EQ(sector->kind, 16u);
  EXPECT_EQ(sector->lapTime, 30000u);
  EXPECT_EQ(copy->runLog()[1]->value, 1234);
  EXPECT_EQ(copy->runLog()[3]->lap, 1);
}

TEST_F(HitsFile, OlderLineVersionTakesItsKindFromTheNinthNumber) {
  newRun();
  writeFile(z("HIT:4096,1709294410000,-1,0,-1,4711,0,0,16") + z("Name") + ",77\r\n" +
            z("HIT:4096,1709294420000,-1,0,-1,4711,0,0,32") + "Torn text, no zero\r\n" +
            z("HIT:4096,1709294430000,5,5,5,4711,999,9") + z("Cur") + ",1\r\n" + "HIT:nonsense\r\n" + "JUNK\r\n");
  auto copy = readBack("RUNID:1\r\n", 1);
  ASSERT_EQ(copy->runLog().size(), 3u);
  const TRunHit* old = copy->runLog()[0];
  EXPECT_EQ(old->kind, 16u);
  EXPECT_EQ(old->value, 77);
  EXPECT_EQ(old->text, "Name");
  EXPECT_TRUE(old->flags & HIT_SECTOR);
  EXPECT_EQ(copy->runLog()[1]->kind, 32u);
  EXPECT_EQ(copy->runLog()[1]->value, 0);
  const TRunHit* current = copy->runLog()[2];
  EXPECT_EQ(current->value, 1);
  EXPECT_EQ(current->kind, 0u) << "a kind that does not parse is 0";
  // Lap, lap time and competitor values of the file are recomputed, not read: this crossing
  // only opens the first lap.
  EXPECT_EQ(current->lapTime, 0u);
  EXPECT_EQ(current->lap, 0);
  EXPECT_NE(current->competitorId, 5);
}

TEST_F(HitsFile, ReadingRestoresEntriesCloserThanTheRepeatWindow) {
  newRun();
  // Two yellow entries 2 s apart (re-timed by hand) and a passing repeated after 1 s.
  writeFile(z("HIT:192,1709294400000,-1,0,-1,0,0,0") + z("Y") + ",0,0\r\n" + z("HIT:192,1709294402000,-1,0,-1,0,0,0") +
            z("Y") + ",0,0\r\n" + z("HIT:4096,1709294410000,-1,0,-1,9,0,0") + z("") + ",0,0\r\n" +
            z("HIT:4096,1709294411000,-1,0,-1,9,0,0") + z("") + ",0,0\r\n");
  auto copy = readBack("RUNID:1\r\n", 1);
  EXPECT_EQ(copy->runLog().size(), 4u);
}

TEST_F(HitsFile, ATornLastLineIsIgnoredAndNotContinued) {
  newRun();
  const auto path = run->hitsFilePath();
  run.reset();
  const std::string whole = z("HIT:4096,1709294410000,-1,0,-1,9,0,0") + z("") + ",0,0\r\n";
  ASSERT_TRUE(platform::saveFileAtomically(path, whole + z("HIT:4096,1709294470000,-1,0,-1,9,0,0") + z("") + ",0"));
  run = readBack("RUNID:1\r\n", 1);
  ASSERT_EQ(run->runLog().size(), 1u);
  pass(s(75), 9);
  // The next entry rewrites the file instead of gluing its line to the torn one.
  auto copy = reload();
  ASSERT_EQ(copy->runLog().size(), 2u);
  EXPECT_EQ(copy->runLog()[1]->time, s(75));
}

TEST_F(HitsFile, SaveTriggers) {
  newRun();
  const auto hasLatestMark = [&] { return fileBytes().find("HIT:37752848,") != std::string::npos; };
  flag(s(0), HIT_GREEN);
  pass(s(10), 5);
  pass(s(30), 5, 0x10);
  pass(s(60), 5);
  ASSERT_TRUE(hasLatestMark()) << "appended as accepted";
  std::uint64_t t = 200;
  for (std::uint32_t trigger : {HIT_FINISH, HIT_CLOSED, HIT_GREEN}) {
    pass(s(t), 5, 0x10);
    pass(s(t + 30), 5);
    ASSERT_TRUE(hasLatestMark());
    flag(s(t + 100), trigger);
    t += 200;
    EXPECT_FALSE(hasLatestMark()) << "flags " << trigger << " rewrite the file";
    run->deleteHit(static_cast<std::uint32_t>(run->displayList().size() - 1));  // flag entry gone again
  }
  // Deleting a passing rewrites, and so does an exclusion.
  std::string before = fileBytes();
  run->deleteHit(1);
  EXPECT_NE(fileBytes(), before);
  before = fileBytes();
  run->setHitExcluded(2, 1);
  EXPECT_NE(fileBytes(), before);
  // Clearing the run leaves an empty file and the roster.
  run->clearRun();
  EXPECT_EQ(fileBytes(), "");
  EXPECT_EQ(run->competitorCount(), 1);
  EXPECT_EQ(run->getRunState(), 0);
}

TEST_F(HitsFile, TheSaveCounterCountsOrdinaryEntriesOfAllRuns) {
  newRun();
  TRun other(77, "o", dir.path().string(), &event, nullptr);
  other.hitCount();
  for (int i = 0; i < 600; ++i) pass(s(10 + 6 * static_cast<std::uint64_t>(i)), 5);
  for (int i = 0; i < 399; ++i)
    other.addHit(static_cast<std::int64_t>(s(10 + 6 * static_cast<std::uint64_t>(i))), 6, HIT_PASSING, "", 1, 0, 0, 0);
  EXPECT_EQ(TRun::saveCounter(), 999);
  other.addHit(static_cast<std::int64_t>(s(5000)), 6, HIT_PASSING, "", 1, 0, 0, 0);
  EXPECT_EQ(TRun::saveCounter(), 0);
  flag(s(9000), HIT_FINISH);
  EXPECT_EQ(TRun::saveCounter(), 0);
  pass(s(9100), 5);
  run->addHit(static_cast<std::int64_t>(s(9200)), 5, HIT_PASSING, "", 0, 0, 0, 0);  // saving off
  EXPECT_EQ(TRun::saveCounter(), 1);
  // Every entry is in the files, with no periodic rewrite needed.
  auto copy = reload();
  EXPECT_EQ(copy->runLog().size(), 603u) << "the entry added with saving off waited for the rewrite at the end";
  TRun otherCopy(77, "o", dir.path().string(), &event, nullptr);
  EXPECT_EQ(otherCopy.hitCount(), 400);
}

TEST_F(HitsFile, AKilledProcessLosesNoAcceptedEntry) {
  newRun();
  int acks[2];
  ASSERT_EQ(pipe(acks), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(acks[0]);
    flag(s(0), HIT_GREEN);
    for (std::uint64_t i = 0; i < 1000000; ++i) {
      if (pass(s(10) + i * 700, static_cast<std::uint32_t>(1 + i % 40)) == nullptr) _exit(3);
      const char one = 1;
      if (write(acks[1], &one, 1) != 1) _exit(4);
    }
    pause();
    _exit(0);
  }
  close(acks[1]);
  std::size_t acknowledged = 0;
  char buffer[64];
  while (acknowledged < 300) {
    const ssize_t n = read(acks[0], buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    acknowledged += static_cast<std::size_t>(n);
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(acks[0]);
  ASSERT_TRUE(WIFSIGNALED(status));

  auto copy = readBack("RUNID:1\r\n", run->getRunId());
  const auto& log = copy->runLog();
  ASSERT_GE(log.size(), acknowledged + 1);
  EXPECT_TRUE(log[0]->flags & HIT_EVENT_START);
  for (std::size_t i = 1; i < log.size(); ++i) EXPECT_EQ(log[i]->time, s(10) + (i - 1) * 700) << i;
}

TEST_F(HitsFile, ALiveEntryIsAddedToTheStoredLogNotToAnEmptyOne) {
  newRun();
  flag(s(0), HIT_GREEN);
  pass(s(10), 5);
  run.reset();
  // A stored run whose hits were never read.
  auto stored = readBack("RUNID:1\r\n", 1);
  stored.reset();
  run = std::make_unique<TRun>(1, "run", dir.path().string(), &event, nullptr);
  EXPECT_EQ(run->hitsLoaded(), 0);
  flag(s(100), HIT_FINISH);
  EXPECT_EQ(run->runLog().size(), 3u);
  auto copy = reload();
  EXPECT_EQ(copy->runLog().size(), 3u);
}

TEST_F(HitsFile, AStoredLogThatWasNeverReadIsNotOverwritten) {
  newRun();
  flag(s(0), HIT_GREEN);
  run.reset();
  {
    TRun untouched(1, "run", dir.path().string(), &event, nullptr);
    untouched.saveHits();
  }
  auto copy = readBack("RUNID:1\r\n", 1);
  EXPECT_EQ(copy->runLog().size(), 1u);
}

// A deletion or a restore from the run log is in the hits file when it returns: a run read from
// the file right then, as after a crash, has the live log, whatever the entry.
TEST_F(HitsFile, DeletionsAndRestoresAreInTheFileAtOnce) {
  enum class Edit { Delete, Restore };
  struct Step {
    Edit edit;
    const char* entry;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"a flag entry deleted", {{Edit::Delete, "yellow"}}},
      {"the finish deleted", {{Edit::Delete, "finish"}}},
      {"a hand-entered passing deleted", {{Edit::Delete, "hand"}}},
      {"a controller passing deleted and restored", {{Edit::Delete, "lap"}, {Edit::Restore, "lap"}}},
      {"a passing too short restored", {{Edit::Restore, "short"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    newRun();
    run->setMinLapTime(20000);
    flag(s(0), HIT_GREEN, ansi("Старт"));
    pass(s(10), 5);
    std::map<std::string, TRunHit*> entries;
    entries["lap"] = pass(s(40), 5, 0, 1234);
    entries["short"] = pass(s(50), 5);
    entries["yellow"] = flag(s(60), HIT_YELLOW);
    entries["hand"] = manual(s(75), 5);
    entries["finish"] = flag(s(100), HIT_FINISH, ansi("Финиш"));
    ASSERT_TRUE(entries["short"]->flags & HIT_TOO_SHORT);
    ASSERT_TRUE(run->isFinished());
    for (const Step& step : c.steps) {
      const auto& rows = run->displayList();
      const auto row =
          static_cast<std::uint32_t>(std::find(rows.begin(), rows.end(), entries[step.entry]) - rows.begin());
      if (step.edit == Edit::Delete) {
        run->deleteHit(row);
      } else {
        run->undeleteHit(row);
      }
      const auto copy = readBack("RUNID:1\r\n", run->getRunId());
      EXPECT_EQ(storedEntries(*copy), storedEntries(*run));
      EXPECT_EQ(copy->isFinished(), run->isFinished());
      EXPECT_EQ(copy->getRunState(), run->getRunState());
    }
  }
}

}  // namespace

// An older program or a hand edit can leave lines out of time order. Read as they come, a
// warm-up line before the start it follows left the start counting, while the next save
// wrote them in time order and the start then read as warm-up: started, then not.
TEST_F(HitsFile, LinesOutOfTimeOrderReadAsTheyWillAfterTheNextSave) {
  const auto line = hitLine;
  const std::string start = line(HIT_GREEN, s(10), 0);
  const std::string lap = line(HIT_PASSING, s(15), 4711);
  const std::string warmUp = line(HIT_WARMUP, s(20), 0);
  const std::string later = line(HIT_PASSING, s(30), 4711);
  using Entries = std::vector<std::pair<std::uint64_t, std::uint32_t>>;
  auto entries = [](const TRun& r) {
    Entries out;
    for (const TRunHit* hit : r.runLog()) out.emplace_back(hit->time, hit->flags);
    return out;
  };

  // A run read back from a hits file of these bytes alone.
  auto readFile = [&](const std::string& bytes) {
    newRun();
    const std::int32_t id = run->getRunId();
    const auto file = run->hitsFilePath();
    run.reset();  // it would write its own empty log when destroyed
    EXPECT_TRUE(platform::saveFileAtomically(file, bytes));
    return readBack("RUNID:1\r\n", id);
  };

  run = readFile(start + lap + warmUp + later);
  ASSERT_EQ(run->runLog().size(), 4u);
  EXPECT_EQ(run->isStarted(), 0);
  const Entries expected = entries(*run);

  const std::string torn = "HIT:4096,17";
  for (const std::string& bytes :
       {warmUp + start + later + lap, later + warmUp + lap + start, warmUp + lap + start + later + torn}) {
    run = readFile(bytes);
    EXPECT_EQ(run->isStarted(), 0);
    EXPECT_EQ(run->startHitTime(), 0u);
    EXPECT_EQ(entries(*run), expected);
    run = reload();
    EXPECT_EQ(run->isStarted(), 0);
    EXPECT_EQ(entries(*run), expected);
  }
  // A torn last line is still no entry, and the next entry is not appended onto it.
  run = readFile(warmUp + lap + start + later + torn);
  ASSERT_NE(pass(s(40), 4712), nullptr);
  EXPECT_EQ(fileBytes().find(torn), std::string::npos);
}

// The automatic finish the run window gave is one line before the log, which is written as
// without it; reading the file brings it back, and clearing the run forgets it.
TEST_F(HitsFile, TheAutomaticFinishGivenGoesWithTheLog) {
  newRun();
  flag(s(0), HIT_GREEN);
  pass(s(10), 5);
  const std::string log = fileBytes();
  const TRun::TAutoFinish given{10, 600000, s(0)};
  run->autoFinishGiven = given;
  run->saveHits();
  EXPECT_EQ(fileBytes(), "AUTOFINISH:10,600000,1709294400000\r\n" + log);
  run = reload();
  EXPECT_EQ(run->autoFinishGiven, given);
  EXPECT_EQ(run->runLog().size(), 2u);
  run->clearRun();
  EXPECT_EQ(run->autoFinishGiven, std::nullopt);
  EXPECT_EQ(fileBytes(), "");
}

// The close writes the hits file before the event file. A run stored as timed whose log's
// newest flag or run entry is its close was closed by a program stopped between the two: it
// reads as closed. Passings stamped after the close (timed before it) do not reopen it; a
// warm-up after it does, and a close line cut off while it was written is no close.
TEST_F(HitsFile, ARunStoredAsTimedWhoseLogEndsInItsCloseReadsAsClosed) {
  const std::string start = hitLine(HIT_GREEN, s(0), 0);
  const std::string lap = hitLine(HIT_PASSING, s(10), 5);
  const std::string finish = hitLine(HIT_FINISH, s(60), 0);
  const std::string close = hitLine(HIT_CLOSED | HIT_STATE_FINISH, s(70), 0);
  struct Case {
    const char* name;
    std::string log;
    bool closed;
  };
  const Case cases[] = {
      {"closed", start + lap + finish + close, true},
      {"a passing stamped after the close", start + finish + close + hitLine(HIT_PASSING, s(70) + 500, 5), true},
      {"lines out of time order", close + start + lap, true},
      {"a warm-up and the close at one time, the close last", start + hitLine(HIT_WARMUP, s(70), 0) + close, true},
      {"not closed", start + lap + finish, false},
      {"a warm-up after the close", start + close + hitLine(HIT_WARMUP, s(80), 0), false},
      {"the close line cut off", start + lap + close.substr(0, close.size() - 2), false},
      {"an empty log", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    newRun();
    const std::int32_t id = run->getRunId();
    const auto file = run->hitsFilePath();
    run.reset();
    ASSERT_TRUE(platform::saveFileAtomically(file, c.log));
    run = readBack("RUNID:1\r\nRUNSTATE:1\r\nENDRUN\r\n", id);
    EXPECT_EQ(run->getRunState() & RUN_ACTIVE, c.closed ? 0 : RUN_ACTIVE);
  }
}
