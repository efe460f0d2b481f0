// The simulator libraries as the program sees them: what they post, from which thread, the
// passings they queue, the calls they log, and a clean end while a race plays.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "SimHarness.h"
#include "sim/SimLog.h"
#include "timing/ControllerInterface.h"  // first: it defines the message values itself
#include "timing/TControllerHost.h"

// Runs copies of three simulator libraries under a real TControllerHost and steers them from
// outside through their control functions. A test scripts or queues events, moves the simulated
// clock with advance, and then looks at what reached the post recorder, the controller's queue or
// the library's log. A post about passings carries only a code; the records themselves wait in the
// controller until they are pulled. The control handles and the host open the same files and so
// share one library state, which is why a script played through a handle reaches the host's
// controller. The host has to be started first, since playing and advancing need a live object.
static_assert(WM_CONTROLLER_EVENT == 5024 && WM_CONTROLLER_EVENT == platform::WM_USER + 4000);
static_assert(WM_SCOREBOARD_EVENT == 32775 && WM_SCOREBOARD_EVENT == platform::WM_APP + 7);

namespace {

using Lines = std::vector<std::string>;

constexpr std::int64_t kBase = 1'700'000'000'000;  // ms since 1970 at the start of play

// Everything waiting in one controller, pulled as the run window does.
std::vector<ControllerPassing> pullAll(ExchangeController* controller) {
  std::vector<ControllerPassing> passings;
  // The count is asked again after each batch, so passings that arrive during the pull are taken
  // too. takePassing is called only as often as the count allowed, and the loop ends once the
  // count is 0.
  for (std::int32_t n = controller->table->pendingCount(controller); n > 0;
       n = controller->table->pendingCount(controller)) {
    for (std::int32_t i = 0; i < n; ++i) {
      ControllerPassing passing{};
      controller->table->takePassing(controller, &passing);
      passings.push_back(passing);
    }
  }
  return passings;
}

// Compares the four meaningful fields and leaves out the two filler members, written as 0 in the
// expected records. It also serves as the predicate for std::equal.
bool samePassing(const ControllerPassing& a, const ControllerPassing& b) {
  return a.transponder == b.transponder && a.time == b.time && a.battery == b.battery && a.kind == b.kind;
}

// Each test gets its own folder, so its libraries are fresh copies with fresh state. The control
// handles are opened before any host exists, which lets a test set up a library before its object
// is created, and they keep the library loaded so that its log can still be read after the host
// has shut down.
class Simulators : public ::testing::Test {
 protected:
  Simulators() {
    folder_.sim("vantorsexchange").sim("tabrixcontroller").sim("ostavcontroller");
    exchange_ = std::make_unique<SimControl>(folder_.library("vantorsexchange"));
    scoreboardControl_ = std::make_unique<SimControl>(folder_.library("tabrixcontroller"));
    second_ = std::make_unique<SimControl>(folder_.library("ostavcontroller"));
  }

  // The assertions used here need a function returning void. A test may call this a second time,
  // but should reset host_ first: the assignment builds the new host before it destroys the old
  // one.
  void start() {
    host_ = std::make_unique<TControllerHost>(folder_.path(), posts_.poster());
    ASSERT_NE(host_->exchangeController(), nullptr);
    ASSERT_NE(host_->scoreboard(), nullptr);
    ASSERT_NE(host_->secondController(), nullptr);
    // The scoreboard announces itself from its thread; let that happen before looking.
    ASSERT_EQ(scoreboardControl_->advance(0), 0);
  }

  // Members are destroyed in reverse order, so host_ goes first, while the recorder its callback
  // points into and the folder its libraries came from still exist. Keep host_ last.
  ControllerFolder folder_;
  PostRecorder posts_;
  std::unique_ptr<SimControl> exchange_;
  std::unique_ptr<SimControl> scoreboardControl_;
  std::unique_ptr<SimControl> second_;
  std::unique_ptr<TControllerHost> host_;
};

TEST_F(Simulators, EveryEventKindIsPostedInOrderFromTheControllersThread) {
  start();
  // Drops the scoreboard's announcement from start(), which would otherwise be counted among the
  // controller's posts.
  posts_.clear();
  ASSERT_EQ(exchange_->playScript("# a short session\n"
                                  "0 connect\n"
                                  "100 display 2\n"
                                  "200 repeater 3 -9   # weak signal\n"
                                  "\n"
                                  "300 signal 1\n"
                                  "400 pass 812 loop 2 battery 3900\n"
                                  "500 pass 70000 kind 0x70\n"
                                  "600 disconnect\n",
                                  kBase),
            "");
  // The clock stops exactly on the last event's time, so an event is due as soon as its time is
  // reached, not only once it is passed.
  ASSERT_EQ(exchange_->advance(600), 0);

  const std::vector<RecordedPost> posts = posts_.posts();
  // The signal and the two passes each give the same post with lParam 0, so the posts cannot tell
  // them apart; the pulled records below do.
  const std::vector<std::pair<std::uint64_t, std::int64_t>> expected = {
      {CONTROLLER_CONNECTED, 0},   {CONTROLLER_DISPLAY_TYPE, 2}, {CONTROLLER_REPEATER, controllerRepeaterParam(3, -9)},
      {CONTROLLER_PASSINGS, 0},    {CONTROLLER_PASSINGS, 0},     {CONTROLLER_PASSINGS, 0},
      {CONTROLLER_DISCONNECTED, 0}};
  ASSERT_EQ(posts.size(), expected.size());
  std::set<std::thread::id> threads;
  for (std::size_t i = 0; i < posts.size(); ++i) {
    EXPECT_EQ(posts[i].msg, WM_CONTROLLER_EVENT) << i;
    EXPECT_EQ(posts[i].wParam, expected[i].first) << i;
    EXPECT_EQ(posts[i].lParam, expected[i].second) << i;
    threads.insert(posts[i].thread);
  }
  // One thread posts everything, and it is not the test's thread, although the test's call to
  // advance set the events off.
  EXPECT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
  EXPECT_EQ(controllerRepeaterNumber(posts[2].lParam), 3);
  EXPECT_EQ(controllerRepeaterStatus(posts[2].lParam), -9);

  const std::vector<ControllerPassing> passings = pullAll(host_->exchangeController());
  ASSERT_EQ(passings.size(), 3u);
  // A signal arrives as a passing with the reserved transponder and its number in kind. A loop
  // number goes into kind's upper four bits, so loop 2 gives 0x20, while an explicit kind is taken
  // as written. A battery that is not given reads 0.
  EXPECT_TRUE(samePassing(passings[0], {TRANSPONDER_SIGNAL, 0, kBase + 300, 0, 1, 0}));
  EXPECT_TRUE(samePassing(passings[1], {812, 0, kBase + 400, 3900, 0x20, 0}));
  EXPECT_TRUE(samePassing(passings[2], {70000, 0, kBase + 500, 0, 0x70, 0}));
}

TEST_F(Simulators, EventsWaitForTheirTime) {
  start();
  posts_.clear();
  ASSERT_EQ(exchange_->playScript("1000 connect\n2000 pass 5\n"), "");
  // One millisecond short of the first event; the next advance by 1 brings the clock to 1000.
  // Steps add up, so the later 1000 reaches 2000.
  ASSERT_EQ(exchange_->advance(999), 0);
  EXPECT_TRUE(posts_.posts().empty());
  ASSERT_EQ(exchange_->advance(1), 0);
  EXPECT_EQ(posts_.count(WM_CONTROLLER_EVENT, CONTROLLER_CONNECTED), 1u);
  // A connect is only a post and puts no passing in the queue.
  EXPECT_EQ(host_->exchangeController()->table->pendingCount(host_->exchangeController()), 0);
  ASSERT_EQ(exchange_->advance(1000), 0);
  EXPECT_EQ(host_->exchangeController()->table->pendingCount(host_->exchangeController()), 1);
}

TEST_F(Simulators, PassingsOfOneTimeAreOneBatch) {
  start();
  posts_.clear();
  ASSERT_EQ(exchange_->playScript("1000 pass 101\n1000 pass 102\n1000 signal 2\n2000 pass 103\n", kBase), "");
  ExchangeController* controller = host_->exchangeController();

  ASSERT_EQ(exchange_->advance(1000), 0);
  // Three events share time 1000, so a single post stands for three queued records. A receiver
  // must therefore pull until the count is 0 and not take one passing per post.
  EXPECT_EQ(posts_.count(WM_CONTROLLER_EVENT, CONTROLLER_PASSINGS), 1u);
  EXPECT_EQ(controller->table->pendingCount(controller), 3);

  ASSERT_EQ(exchange_->advance(1000), 0);
  EXPECT_EQ(posts_.count(WM_CONTROLLER_EVENT, CONTROLLER_PASSINGS), 2u);
  // Nothing was taken after the first batch, so the pull returns its three records and then the
  // later one, in order of arrival.
  const std::vector<ControllerPassing> passings = pullAll(controller);
  ASSERT_EQ(passings.size(), 4u);
  EXPECT_EQ(passings[0].transponder, 101);
  EXPECT_EQ(passings[1].transponder, 102);
  EXPECT_EQ(passings[2].transponder, TRANSPONDER_SIGNAL);
  EXPECT_EQ(passings[3].transponder, 103);
  EXPECT_EQ(passings[3].time, kBase + 2000);
}

// The run window pulls while the summed count is above 0; that ends only because every take
// lowers the count by exactly one, the first controller emptied before the second.
TEST_F(Simulators, ALatePassingComesInItsPlaceWithTheDecodersEarlierTime) {
  start();
  // The late option moves the recorded time back but not the delivery: the event plays at 2000 and
  // is stamped 2000 - 1500 = 500. It therefore queues behind a passing stamped 1000, and the queue
  // follows arrival, not time.
  ASSERT_EQ(exchange_->playScript("1000 pass 5\n2000 pass 6 late 1500 loop 2\n2000 pass 7\n", kBase), "");
  ASSERT_EQ(exchange_->advance(1999), 0);
  ExchangeController* controller = host_->exchangeController();
  EXPECT_EQ(controller->table->pendingCount(controller), 1);
  ASSERT_EQ(exchange_->advance(1), 0);
  const std::vector<ControllerPassing> passings = pullAll(controller);
  ASSERT_EQ(passings.size(), 3u);
  EXPECT_TRUE(samePassing(passings[0], {5, 0, kBase + 1000, 0, 0, 0}));
  EXPECT_TRUE(samePassing(passings[1], {6, 0, kBase + 500, 0, 0x20, 0}));
  EXPECT_TRUE(samePassing(passings[2], {7, 0, kBase + 2000, 0, 0, 0}));
}

TEST_F(Simulators, EveryTakeLowersTheCountByOneAndThePullEnds) {
  start();
  ExchangeController* first = host_->exchangeController();
  ExchangeController* second = host_->secondController();
  for (std::int32_t t : {11, 12, 13}) {
    ControllerPassing passing{t, 0, kBase + t, 4000, 0, 0};
    // Puts the record straight into the queue, with no script and no movement of the clock.
    ASSERT_EQ(exchange_->queuePassing(&passing), 0);
  }
  for (std::int32_t t : {21, 22}) {
    ControllerPassing passing{t, 0, kBase + t, 4000, 0x10, 0};
    ASSERT_EQ(second_->queuePassing(&passing), 0);
  }
  EXPECT_EQ(first->table->pendingCount(first), 3);
  EXPECT_EQ(second->table->pendingCount(second), 2);

  std::vector<std::int32_t> taken;
  int rounds = 0;
  auto pending = [&] { return first->table->pendingCount(first) + second->table->pendingCount(second); };
  // The limit of 100 rounds keeps the test from hanging should a take fail to lower the count.
  // With 3 + 2 = 5 waiting, the first round takes all five, the new count is 0 and rounds ends at
  // 1.
  for (std::int32_t n = pending(); n > 0 && rounds < 100; n = pending(), ++rounds) {
    for (std::int32_t i = 0; i < n; ++i) {
      // The source is chosen anew for each take, so the second controller's turn comes only when
      // the first is empty.
      ExchangeController* from = first->table->pendingCount(first) > 0 ? first : second;
      const std::int32_t before = from->table->pendingCount(from);
      ControllerPassing passing{};
      from->table->takePassing(from, &passing);
      EXPECT_EQ(from->table->pendingCount(from), before - 1);
      taken.push_back(passing.transponder);
    }
  }
  EXPECT_EQ(rounds, 1);
  EXPECT_EQ(taken, (std::vector<std::int32_t>{11, 12, 13, 21, 22}));
}

TEST_F(Simulators, TheTwoControllerFilesKeepSeparateState) {
  start();
  ASSERT_EQ(exchange_->playScript("10 pass 1\n10 pass 2\n"), "");
  ASSERT_EQ(second_->playScript("10 pass 3\n"), "");
  ASSERT_EQ(exchange_->advance(10), 0);
  ASSERT_EQ(second_->advance(10), 0);
  ExchangeController* first = host_->exchangeController();
  ExchangeController* second = host_->secondController();
  EXPECT_EQ(first->table->pendingCount(first), 2);
  EXPECT_EQ(second->table->pendingCount(second), 1);
  first->table->command(first, CMD_LIGHTS_OFF, 0);
  EXPECT_EQ(exchange_->log().back(), "command 3 0");
  // The second library's log still holds its creation alone: the command went to the other file,
  // and neither playing a script nor advancing is logged.
  EXPECT_EQ(second_->log(), (Lines{"create"}));
  EXPECT_EQ(pullAll(second).at(0).transponder, 3);
  EXPECT_EQ(first->table->pendingCount(first), 2);
}

TEST_F(Simulators, CommandsAndCallsAreLogged) {
  start();
  ExchangeController* controller = host_->exchangeController();
  const auto& ops = *controller->table;
  ops.command(controller, CMD_DISPLAY_TEXT, controllerPackText("10:00"));
  ops.command(controller, CMD_DISPLAY_NUMBER, controllerPackText(practiceDisplayText(12, 0).c_str()));
  ops.command(controller, CMD_DISPLAY_NUMBER, controllerPackText(practiceDisplayText(0, 812).c_str()));
  ops.command(controller, CMD_LIGHTS_SEQUENCE, controllerLightsSequence());
  ops.command(controller, CMD_LIGHTS_SEQUENCE, 0);
  ops.command(controller, CMD_LIGHTS_MASK, 0x1F);
  // The cast wraps -5 to 2^64 - 5; the simulator reads the argument back as signed and logs -5.
  ops.command(controller, CMD_DISPLAY_SECONDS, static_cast<std::uint64_t>(-5));
  ops.runClosed(controller);
  // Shut down before the log is read, so that the closing stop and destroy calls are part of the
  // expected lines.
  host_->shutdown();
  // The log shows each argument in its command's own form: texts quoted with unprintable bytes
  // escaped, the lights sequence as hex in memory order, the mask 0x1F as decimal 31.
  EXPECT_EQ(exchange_->log(),
            (Lines{"create", "setScoreboardCallback", "command 5 \"10:00\"", "command 7 \"  12\\x1f\\x1f\\x1f\\x1f\"",
                   "command 7 \"0812    \"", "command 1 fe808183878f9fe0", "command 1 0", "command 2 31",
                   "command 6 -5", "runClosed", "stop 0", "destroy"}));
}

TEST_F(Simulators, ScoreboardLogsEachCallAndAnnouncesItsType) {
  // Set before start(), because the announcement posted during start carries the board type as its
  // lParam.
  scoreboardControl_->setBoardType(123);
  start();
  EXPECT_EQ(posts_.count(WM_SCOREBOARD_EVENT, SCOREBOARD_CONNECTED), 1u);
  EXPECT_EQ(posts_.posts().back().lParam, 123);
  EXPECT_NE(posts_.posts().back().thread, std::this_thread::get_id());

  TabrixController* board = host_->scoreboard();
  const auto& ops = *board->table;
  EXPECT_EQ(ops.boardType(board), 123);
  ops.clear(board, 0);
  ops.setLine(board, 0, 1, 12, 61234, 0, 3, 0, 0);
  ops.setResultLine(board, 1, 2, 7, 60500, 61000, 4, 245000, 1200, 1200, u"Пётр Иванов");
  ops.showText(board, u"              \t10:15:00", 0, 0, 1);
  ops.showLaps(board, 3, 20);
  ops.setMode(board, 0, 2);
  ops.setBrightness(board, 16);
  ops.showSeconds(board, -1);
  ops.startRun(board);
  ops.startCountdown(board);
  ops.finishRun(board);
  // One bit per pixel: 16 pixels make 2 bytes a row, and 8 rows make 16 bytes, so this picture
  // fills its buffer exactly.
  const std::vector<std::uint8_t> picture = {0x80, 0x01, 0xFF, 0x00, 0x10, 0x20, 0x30, 0x40,
                                             0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0};
  ops.showPicture(board, picture.data(), static_cast<std::uint32_t>(picture.size()), 16, 8, 0, 0);

  // Posts directly, without the clock. The log below has no line for it, nor for the boardType
  // query.
  ASSERT_EQ(scoreboardControl_->post(SCOREBOARD_DISCONNECTED, 0), 0);
  EXPECT_EQ(posts_.count(WM_SCOREBOARD_EVENT, SCOREBOARD_DISCONNECTED), 1u);

  // The name and the text go in as UTF-16 and are logged as UTF-8.
  EXPECT_EQ(scoreboardControl_->log(),
            (Lines{"create", "clear 0", "setLine 0 1 12 61234 0 3 0 0",
                   "setResultLine 1 2 7 60500 61000 4 245000 1200 1200 name=Пётр Иванов",
                   "showText 0 0 1 text=              \t10:15:00", "showLaps 3 20", "setMode 0 2", "setBrightness 16",
                   "showSeconds -1", "startRun", "startCountdown", "finishRun",
                   "showPicture 16x8 bytes=16 8001ff00102030405060708090a0b0c0 0 0"}));
}

// A demo or a benchmark calls the board for hours: the log for the tests keeps the newest
// calls, so it never grows with the race.
TEST_F(Simulators, TheScoreboardsLogKeepsTheNewestCallsOnly) {
  start();
  TabrixController* board = host_->scoreboard();
  const std::size_t kept = sim::SimLog::kKeptCalls;
  ASSERT_EQ(kept, 10000u);
  // With the creation line this makes 10006 entries, six too many. Creation and laps 0 to 4 fall
  // out, so the oldest line left is lap 5 and the newest is lap 10004.
  for (std::size_t i = 0; i < kept + 5; ++i) board->table->showLaps(board, static_cast<std::int32_t>(i), 0);
  const Lines log = scoreboardControl_->log();
  ASSERT_EQ(log.size(), kept);
  EXPECT_EQ(log.front(), "showLaps 5 0");
  EXPECT_EQ(log.back(), "showLaps " + std::to_string(kept + 4) + " 0");
}

// The picture buffer ends at 1 MiB while the rounded size of a large picture is more: told the
// byte count, the scoreboard reads the buffer to its end and no further (a read past it stops
// the sanitized test).
TEST_F(Simulators, PictureIsNeverReadPastTheBytesGiven) {
  start();
  TabrixController* board = host_->scoreboard();
  const std::vector<std::uint8_t> buffer(1048576, 0xAA);
  const std::int32_t width = 8200;   // 1025 bytes a row
  const std::int32_t height = 1032;  // 1 057 800 bytes in all
  board->table->showPicture(board, buffer.data(), static_cast<std::uint32_t>(buffer.size()), width, height, 0, 0);
  const std::string line = scoreboardControl_->log().back();
  // The rows need 1025 * 1032 = 1057800 bytes and 1048576 are given, so 9224 are reported short.
  // Only the start of the line is compared, since the dumped picture bytes follow.
  EXPECT_EQ(line.rfind("showPicture 8200x1032 bytes=1048576 short=9224 aaaa", 0), 0u) << line;
}

TEST_F(Simulators, BadScriptLineIsReportedWithItsNumberAndNothingPlays) {
  start();
  struct Case {
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"0 connect\n1000 jump\n", "line 2: unknown event \"jump\""},
      {"0 connect\nsoon connect\n", "line 2: a line begins with its time"},
      {"2000 connect\n# later\n1000 connect\n", "line 3: time 1000 comes before 2000"},
      {"0 pass\n", "line 1: \"pass\" takes a transponder"},
      {"0 pass 5 loop 8\n", "line 1: \"loop\" takes a number 0..7"},
      {"0 pass 5 battery\n", "line 1: \"battery\" takes a number"},
      {"0 pass 5 loop 1 loop 2\n", "line 1: \"loop\" given twice"},
      {"0 pass 5 colour 2\n", "line 1: unknown option \"colour\""},
      {"0 pass 5 late 60001\n", "line 1: \"late\" takes a number 0..60000"},
      {"0 pass 5 late -1\n", "line 1: \"late\" takes a number 0..60000"},
      {"0 pass 5 late 10 late 20\n", "line 1: \"late\" given twice"},
      {"0 signal 1 late 10\n", "line 1: \"signal\" takes"},
      {"0 pass 65535\n", "line 1: \"pass\" takes a transponder"},
      {"0 repeater 3\n", "line 1: \"repeater\" takes"},
      {"0 repeater 3 40000\n", "line 1: \"repeater\" takes"},
      {"0 display\n", "line 1: \"display\" takes"},
      {"0 connect now\n", "line 1: \"connect\" takes nothing"},
      {"0 signal -1\n", "line 1: \"signal\" takes"},
      {"-5 connect\n", "line 1: a line begins with its time"},
      {"1000000000001 connect\n", "line 1: a line begins with its time"},
      {"100\n", "line 1: a time needs an event"},
  };
  posts_.clear();
  for (const Case& c : cases) {
    const std::string error = exchange_->playScript(c.script);
    // Matches the beginning of the message only, so a case may leave out the rest of a longer
    // text.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.script << " gave: " << error;
  }
  // Moves far past the times of the good lines in these scripts. Silence shows that a valid line
  // before the bad one, like "0 connect", was not played either.
  ASSERT_EQ(exchange_->advance(1'000'000), 0);
  EXPECT_TRUE(posts_.posts().empty());
}

// A null list with count 0 asks for the simulator's own field of transponders. One hour of
// simulated time is ample for about twenty laps of 50 to 70 seconds. It uses EXPECT because ASSERT
// cannot be used in a function that returns a value.
std::vector<ControllerPassing> playWholeRace(SimControl& control, ExchangeController* controller, std::uint32_t seed) {
  EXPECT_EQ(control.playRace(seed, nullptr, 0, kBase), 0);
  EXPECT_EQ(control.advance(3'600'000), 0);
  return pullAll(controller);
}

TEST_F(Simulators, SameSeedGivesTheSameRaceAndEveryTransponderLaps) {
  start();
  const std::vector<ControllerPassing> race = playWholeRace(*exchange_, host_->exchangeController(), 42);
  // Ends the first host before the next start(), so the repeat runs on new objects and not on a
  // controller that has already played a race.
  host_.reset();
  start();
  const std::vector<ControllerPassing> again = playWholeRace(*exchange_, host_->exchangeController(), 42);
  const std::vector<ControllerPassing> other = playWholeRace(*exchange_, host_->exchangeController(), 43);

  ASSERT_EQ(race.size(), again.size());
  EXPECT_TRUE(std::equal(race.begin(), race.end(), again.begin(), samePassing));
  // The sizes are compared first because this form of std::equal reads as many elements from the
  // second range as the first one has.
  EXPECT_FALSE(race.size() == other.size() && std::equal(race.begin(), race.end(), other.begin(), samePassing));

  // A start signal first, a finish signal after the leader's 20th lap; in between every
  // transponder crosses the line lap after lap and passes the sector loop with a battery value.
  ASSERT_FALSE(race.empty());
  EXPECT_EQ(race.front().transponder, TRANSPONDER_SIGNAL);
  EXPECT_EQ(race.front().kind, 1);
  // The map is ordered by transponder, so its first and last keys give the ends of the field, 101
  // and 112.
  std::map<std::int32_t, std::vector<std::int64_t>> crossings;
  std::map<std::int32_t, int> sectors;
  std::int64_t finish = 0;
  std::int64_t previous = 0;
  for (const ControllerPassing& passing : race) {
    EXPECT_GE(passing.time, previous) << "in time order";
    previous = passing.time;
    if (passing.transponder == TRANSPONDER_SIGNAL) {
      if (passing.kind == 2) {
        finish = passing.time;
      }
      continue;
    }
    EXPECT_GE(passing.battery, 3000);
    EXPECT_LE(passing.battery, 4300);
    // Kind 0x10 is the sector loop, and any other car passing must be a line crossing with kind 0.
    if (passing.kind == 0x10) {
      ++sectors[passing.transponder];
    } else {
      EXPECT_EQ(passing.kind, 0);
      crossings[passing.transponder].push_back(passing.time);
    }
  }
  ASSERT_EQ(crossings.size(), 12u);
  EXPECT_EQ(crossings.begin()->first, 101);
  EXPECT_EQ(crossings.rbegin()->first, 112);
  std::size_t mostLaps = 0;
  for (const auto& [transponder, times] : crossings) {
    SCOPED_TRACE(transponder);
    EXPECT_GE(times.size(), 19u);
    // The first crossing starts lap one, so n crossings enclose n - 1 laps, each with one sector
    // passing: 21 crossings go with 20.
    EXPECT_EQ(sectors[transponder], static_cast<int>(times.size()) - 1);
    for (std::size_t k = 1; k < times.size(); ++k) {
      EXPECT_GT(times[k] - times[k - 1], 50'000);
      EXPECT_LT(times[k] - times[k - 1], 70'000);
    }
    // The one millisecond of slack admits a last crossing stamped just before the finish signal.
    EXPECT_GE(times.back(), finish - 1) << "everyone takes the flag";
    mostLaps = std::max(mostLaps, times.size() - 1);
  }
  EXPECT_EQ(mostLaps, 20u);
  // finish stays 0 when no finish signal was found, which would make the check on the last
  // crossings meaningless.
  EXPECT_GT(finish, 0);
}

TEST_F(Simulators, RaceOfChosenTransponders) {
  start();
  const std::int32_t transponders[] = {7, 9};
  ASSERT_EQ(exchange_->playRace(5, transponders, 2, kBase), 0);
  ASSERT_EQ(exchange_->advance(3'600'000), 0);
  std::set<std::int32_t> seen;
  for (const ControllerPassing& passing : pullAll(host_->exchangeController())) {
    seen.insert(passing.transponder);
  }
  // The start and finish signals come through the same queue, so their reserved transponder
  // appears beside the two chosen ones.
  EXPECT_EQ(seen, (std::set<std::int32_t>{7, 9, TRANSPONDER_SIGNAL}));
  EXPECT_GT(posts_.count(WM_CONTROLLER_EVENT, CONTROLLER_REPEATER), 10u);
  EXPECT_EQ(posts_.count(WM_CONTROLLER_EVENT, CONTROLLER_CONNECTED), 1u);
}

// While both controllers play a race and the clock is moved on from another thread, the host
// shuts down; from then on any post is a fault, and the sanitizers watch the threads end.
TEST_F(Simulators, NothingIsPostedOnceTheDestroyEntriesReturn) {
  start();
  ASSERT_EQ(exchange_->playRace(1, nullptr, 0, kBase), 0);
  ASSERT_EQ(second_->playRace(2, nullptr, 0, kBase), 0);
  // Read by the clock thread while this one writes it, hence atomic. The thread's lambda holds it
  // by reference, so the thread has to be joined before this variable goes out of scope.
  std::atomic<bool> done{false};
  std::thread clock([&] {
    while (!done) {
      exchange_->advance(250);
      second_->advance(250);
      scoreboardControl_->post(SCOREBOARD_CONNECTED, 0);
    }
  });
  // Waiting for 200 posts makes sure the shutdown falls in the middle of play and not before the
  // threads have become busy.
  ASSERT_TRUE(posts_.waitFor(200)) << "the race plays";
  host_->shutdown();
  // Set only after shutdown has returned: posts made while it is still running are allowed, later
  // ones count as violations.
  posts_.failFromNowOn();
  // The clock thread goes on asking for more after the objects are gone.
  for (int i = 0; i < 50; ++i) {
    // With its object destroyed a control function returns -1 and does nothing more, even though
    // the library itself is still loaded.
    EXPECT_EQ(exchange_->advance(1000), -1);
    EXPECT_EQ(second_->post(CONTROLLER_CONNECTED, 0), -1);
    EXPECT_EQ(scoreboardControl_->post(SCOREBOARD_CONNECTED, 0), -1);
  }
  done = true;
  clock.join();
  // Read after the join, when the clock thread can no longer set off a post that the count would
  // miss.
  EXPECT_EQ(posts_.violations(), 0);
}

}  // namespace
