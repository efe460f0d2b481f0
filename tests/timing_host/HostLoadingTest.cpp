// Loading the companion libraries from a folder: which objects exist for which files, the
// scoreboard callback, and the order of creation and destruction.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SimHarness.h"
#include "timing/TControllerHost.h"

namespace {

using Lines = std::vector<std::string>;

// Library names in the order the host opens them.
std::vector<std::string> openedNames;
// Takes the place of the real open function. It notes the file name and returns null, so every
// library looks absent and the host's attempts can be listed without any library on disk.
void* recordingOpen(const char* path) {
  openedNames.push_back(std::filesystem::path(path).filename().string());
  return nullptr;
}

TEST(ControllerHost, OpensTheThreeLibrariesInOrderFromTheGivenFolder) {
  // The list is shared by the whole program, so names from an earlier use must go first.
  openedNames.clear();
  // The replacement has to be in place before the host is built, since the host opens its
  // libraries in the constructor. The inner block ends the host before the real functions are put
  // back.
  platform::libraryOps().open = recordingOpen;
  {
    PostRecorder posts;
    TControllerHost host("/nowhere/controllers", posts.poster());
    EXPECT_EQ(host.exchangeModule(), nullptr);
    EXPECT_EQ(host.exchangeController(), nullptr);
  }
  platform::resetLibraryOps();
  // All three are tried although the first open already failed; one missing library does not stop
  // the others.
  EXPECT_EQ(openedNames, (std::vector<std::string>{"vantorsexchange.so", "tabrixcontroller.so", "ostavcontroller.so"}));
}

TEST(ControllerHost, FolderIsTheVariableWhenSetElseTheProgramFolder) {
  const std::filesystem::path program = "/opt/kestrova/bin";
  EXPECT_EQ(TControllerHost::controllerFolder(nullptr, program), program);
  EXPECT_EQ(TControllerHost::controllerFolder("", program), program);
  EXPECT_EQ(TControllerHost::controllerFolder("/tmp/sim", program), std::filesystem::path("/tmp/sim"));
}

TEST(ControllerHost, EmptyFolderGivesNoObjectsAndNoMessages) {
  ControllerFolder folder;
  PostRecorder posts;
  {
    TControllerHost host(folder.path(), posts.poster());
    EXPECT_EQ(host.exchangeModule(), nullptr);
    EXPECT_EQ(host.scoreboardModule(), nullptr);
    EXPECT_EQ(host.secondModule(), nullptr);
    EXPECT_EQ(host.exchangeController(), nullptr);
    EXPECT_EQ(host.scoreboard(), nullptr);
    EXPECT_EQ(host.secondController(), nullptr);
  }
  // Checked after the host is gone, so a message posted during its shutdown would count too.
  EXPECT_TRUE(posts.posts().empty());
}

// Which objects exist, and whether the first controller got the scoreboard's callback, for
// each set of simulators present.
TEST(ControllerHost, ObjectsAndCallbackFollowTheLibrariesPresent) {
  struct Case {
    bool exchange, scoreboard, second;
  };
  const Case cases[] = {{false, true, false}, {true, false, false}, {true, true, false},
                        {false, true, true},  {true, false, true},  {true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.exchange << c.scoreboard << c.second);
    ControllerFolder folder;
    // One journal receives the lines of all simulators, which makes the order between libraries
    // visible; separate logs could show only the order inside each. It is declared before the host
    // so that it is still there for the destroy lines.
    Journal journal;
    for (auto [present, name] : {std::pair{c.exchange, "vantorsexchange"}, std::pair{c.scoreboard, "tabrixcontroller"},
                                 std::pair{c.second, "ostavcontroller"}}) {
      if (present) {
        folder.sim(name);
        // The journal is attached before the host exists, otherwise the create lines would be
        // missed.
        folder.control(name).setJournal(Journal::add, &journal);
      }
    }
    PostRecorder posts;
    {
      TControllerHost host(folder.path(), posts.poster());
      EXPECT_EQ(host.exchangeModule() != nullptr, c.exchange);
      EXPECT_EQ(host.exchangeController() != nullptr, c.exchange);
      EXPECT_EQ(host.scoreboardModule() != nullptr, c.scoreboard);
      EXPECT_EQ(host.scoreboard() != nullptr, c.scoreboard);
      EXPECT_EQ(host.secondModule() != nullptr, c.second);
      EXPECT_EQ(host.secondController() != nullptr, c.second);
    }
    Lines expected;
    if (c.exchange) expected.push_back("vantorsexchange: create");
    if (c.scoreboard) expected.push_back("tabrixcontroller: create");
    if (c.second) expected.push_back("ostavcontroller: create");
    // The callback is handed over only when both sides exist, and after all objects have been
    // created.
    if (c.exchange && c.scoreboard) expected.push_back("vantorsexchange: setScoreboardCallback");
    // The exchange controller, which holds the callback, is stopped and destroyed first and the
    // scoreboard last, so the callback's target outlives its caller. With these two alone the
    // lines are create, create, setScoreboardCallback, stop 0, destroy, destroy.
    if (c.exchange) expected.push_back("vantorsexchange: stop 0");
    if (c.exchange) expected.push_back("vantorsexchange: destroy");
    if (c.second) expected.push_back("ostavcontroller: destroy");
    if (c.scoreboard) expected.push_back("tabrixcontroller: destroy");
    EXPECT_EQ(journal.lines(), expected);
  }
}

TEST(ControllerHost, CallbackHandedOverIsTheScoreboardsBoundToItsObject) {
  ControllerFolder folder;
  folder.sim("vantorsexchange").sim("tabrixcontroller");
  PostRecorder posts;
  TControllerHost host(folder.path(), posts.poster());
  const std::uint8_t data[] = {0x01, 0x02, 0xFE};
  // The call is made from inside the first library, through the callback it was given. It should
  // arrive at the scoreboard's simulator with the number 7 and the three bytes unchanged, logged
  // as 0102fe.
  ASSERT_EQ(folder.control("vantorsexchange").callScoreboard(7, data, sizeof data), 0);
  EXPECT_EQ(folder.control("tabrixcontroller").log().back(), "exchangeCallback 7 bytes=3 0102fe");
}

TEST(ControllerHost, ShutdownIsDoneOnceAndLeavesNoObjects) {
  ControllerFolder folder;
  folder.sim("vantorsexchange").sim("tabrixcontroller").sim("ostavcontroller");
  PostRecorder posts;
  TControllerHost host(folder.path(), posts.poster());
  host.shutdown();
  EXPECT_EQ(host.exchangeController(), nullptr);
  EXPECT_EQ(host.scoreboard(), nullptr);
  EXPECT_EQ(host.secondController(), nullptr);
  // A second shutdown must add nothing: the logs compared below hold a single stop and a single
  // destroy.
  host.shutdown();
  EXPECT_EQ(folder.control("vantorsexchange").log(), (Lines{"create", "setScoreboardCallback", "stop 0", "destroy"}));
  EXPECT_EQ(folder.control("ostavcontroller").log(), (Lines{"create", "destroy"}));
  EXPECT_EQ(folder.control("tabrixcontroller").log(), (Lines{"create", "destroy"}));
}

TEST(ControllerHost, FileThatIsNoLibraryIsLikeNoFile) {
  ControllerFolder folder;
  // The file exists under the right name but cannot be loaded. The host treats it as absent and
  // still goes on to the scoreboard library.
  folder.file("vantorsexchange", "MZ this is not a shared library\n").sim("tabrixcontroller");
  PostRecorder posts;
  TControllerHost host(folder.path(), posts.poster());
  EXPECT_EQ(host.exchangeModule(), nullptr);
  EXPECT_EQ(host.exchangeController(), nullptr);
  EXPECT_NE(host.scoreboard(), nullptr);
}

TEST(ControllerHost, LibraryWithoutEntriesIsLoadedButMakesNoObject) {
  ControllerFolder folder;
  folder.fixture("fixture_no_entries", "vantorsexchange")
      .fixture("fixture_no_entries", "tabrixcontroller")
      .fixture("fixture_no_entries", "ostavcontroller");
  PostRecorder posts;
  TControllerHost host(folder.path(), posts.poster());
  // Loading and creating are separate steps: the module pointers are set because the files load,
  // while the objects stay null because the entry that creates them is not found.
  EXPECT_NE(host.exchangeModule(), nullptr);
  EXPECT_NE(host.scoreboardModule(), nullptr);
  EXPECT_NE(host.secondModule(), nullptr);
  EXPECT_EQ(host.exchangeController(), nullptr);
  EXPECT_EQ(host.scoreboard(), nullptr);
  EXPECT_EQ(host.secondController(), nullptr);
}

// An object with a table the program cannot call through is destroyed again at once and
// counts as absent; the well-formed case shows the fixture is otherwise taken.
TEST(ControllerHost, ObjectWithUnusableTableIsDestroyedAndAbsent) {
  struct Case {
    int mode;
    const char* what;
    bool taken;
    int destroyCalls;  // by the library, once the host is gone
  };
  // Only mode 3 expects no destroy call, since no object was made. The other rejected modes did
  // produce an object, which has to be given back once.
  const Case cases[] = {{0, "another version", false, 1}, {1, "a smaller table", false, 1},
                        {2, "no table", false, 1},        {3, "no object", false, 0},
                        {4, "well formed", true, 1},      {5, "an entry missing", false, 1}};
  for (const char* as : {"vantorsexchange", "tabrixcontroller"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(as) + ": " + c.what);
      ControllerFolder folder;
      folder.fixture("fixture_bad_table", as);
      // The test opens the library itself, so that it can configure the fixture before the host
      // loads it and still call into it after the host is gone.
      void* library = platform::openLibrary(folder.library(as));
      ASSERT_NE(library, nullptr);
      reinterpret_cast<void (*)(std::int32_t)>(platform::librarySymbol(library, "fixture_configure"))(c.mode);
      auto destroyCalls =
          reinterpret_cast<std::int32_t (*)()>(platform::librarySymbol(library, "fixture_destroyCalls"));
      PostRecorder posts;
      {
        TControllerHost host(folder.path(), posts.poster());
        const bool present =
            std::string(as) == "vantorsexchange" ? host.exchangeController() != nullptr : host.scoreboard() != nullptr;
        EXPECT_EQ(present, c.taken);
        // A rejected object must already have been destroyed while the host is alive. One that was
        // taken is still in use, so its count is 0 until the block ends.
        EXPECT_EQ(destroyCalls(), c.taken ? 0 : c.destroyCalls);
      }
      EXPECT_EQ(destroyCalls(), c.destroyCalls) << "destroyed once, never twice";
    }
  }
}

TEST(DynamicLibrary, MissingFilesAndNamesGiveNull) {
  ControllerFolder folder;
  folder.sim("tabrixcontroller");
  EXPECT_EQ(platform::openLibrary(folder.path() / "missing.so"), nullptr);
  EXPECT_EQ(platform::openLibrary(""), nullptr);
  EXPECT_EQ(platform::librarySymbol(nullptr, "_createTabrixController"), nullptr);
  void* library = platform::openLibrary(folder.library("tabrixcontroller"));
  ASSERT_NE(library, nullptr);
  EXPECT_NE(platform::librarySymbol(library, "_createTabrixController"), nullptr);
  // This entry belongs to the exchange library, so looking it up in the scoreboard's library gives
  // null rather than another function.
  EXPECT_EQ(platform::librarySymbol(library, "_createVantorsExchangeController"), nullptr);
  // Helpers inside the library stay hidden; only the interface is exported.
  EXPECT_EQ(platform::librarySymbol(library, "_ZN3sim4utf8EPKDs"), nullptr);
}

}  // namespace
