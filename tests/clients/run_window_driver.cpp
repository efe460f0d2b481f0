// Drives the run window offscreen for the independent clients: the timing-controller
// simulator loaded as the program loads it plays a generated race on a fake clock, the
// window times it, and RMonitor and the results server publish it over loopback.
//
// Talk on stdin/stdout:
//   prints  "PORTS <rmonitor> <results>"
//   reads   "GO"                the clients are connected; the race plays (two minutes of
//                               fake time, paced so each fake second's heartbeat goes out)
//   prints  "EXPECT <json>"     the run, its classification and best laps, the passing
//                               records in order and the last race second
//   then keeps the window running (a late client gets rows at once) until "QUIT".

#include <QApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "PoolThreads.h"
#include "controls/ProgramFont.h"
#include "core/RunFlags.h"
#include "core/TRun.h"
#include "core/TRunCompetitor.h"
#include "core/TRunHit.h"
#include "event/TCompetitorInfo.h"
#include "event/TGroup.h"
#include "event/TSportEvent.h"
#include "outputs/ResultsSender.h"
#include "outputs/TRMonitorThread.h"
#include "platform/Clock.h"
#include "platform/Cp1251.h"
#include "platform/DynamicLibrary.h"
#include "sim/SimControl.h"
#include "sim/SimScript.h"
#include "timing/TrunForm.h"

namespace {

constexpr std::uint64_t kT0 = 1709294400000ULL;
constexpr std::int64_t kRaceMs = 130000;

std::string script(const std::vector<sim::SimEvent>& events) {
  std::ostringstream out;
  for (const sim::SimEvent& e : events) {
    if (e.kind != sim::SimEvent::Kind::Passing) continue;
    if (e.passing.transponder == TRANSPONDER_SIGNAL) {
      out << e.at << " signal " << e.passing.kind << '\n';
    } else {
      out << e.at << " pass " << e.passing.transponder << " kind " << e.passing.kind << " battery "
          << e.passing.battery;
      if (e.late != 0) out << " late " << e.late;
      out << '\n';
    }
  }
  return out.str();
}

void settle(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (std::chrono::steady_clock::now() < end);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  kqt::loadProgramFont();
  platform::TManualClock clock;
  clock.setSystemMs(kT0);
  platform::setClock(&clock);
  const auto folder = std::filesystem::temp_directory_path() / ("kestrova-driver-" + std::to_string(::getpid()));
  int status = 0;
  {
    TSportEvent event("driver", std::filesystem::path(), nullptr, folder.string());
    Vantor::TGroup* group = event.addGroup("group");
    TRun* run = event.addRun(group, platform::ansi("Финал А"));
    run->setRunMode(1);
    for (int i = 0; i < 12; ++i) {
      auto* info = new TCompetitorInfo(1 + i);
      info->setNumber(1 + i);
      info->setName(platform::utf8ToUtf16("Pilot" + std::to_string(i + 1) + " Name"));
      info->setTransponder(101 + i);
      event.appendCompetitor(info);
      run->addCompetitor(1 + i, "Pilot" + std::to_string(i + 1) + " Name");
    }
    run->sortCompetitors();
    event.rebuildSchedule();
    TrunForm form(nullptr, TrunForm::TPorts{0, 0}, KESTROVA_SIM_DIR);
    form.setEvent(&event);
    form.showRun(run);
    while (form.rMonitorThread->listeningPort() == 0 || form.resultsSender->port() == 0) settle(5);
    std::printf("PORTS %u %u\n", form.rMonitorThread->listeningPort(), form.resultsSender->port());
    std::fflush(stdout);
    std::string line;
    std::atomic<bool> quit = false;
    if (!std::getline(std::cin, line) || line != "GO") return 1;

    void* library = platform::openLibrary(std::filesystem::path(KESTROVA_SIM_DIR) / "vantorsexchange.so");
    auto play = reinterpret_cast<SimPlayScriptFn>(platform::librarySymbol(library, "simctl_playScript"));
    auto advance = reinterpret_cast<SimAdvanceFn>(platform::librarySymbol(library, "simctl_advance"));
    std::vector<sim::SimEvent> events = sim::generateRace(1, {});
    // A start-time record just after the start signal re-times the start; a lap passing comes
    // twice in its batch (both loops' decoders) and once more later with its first time (a
    // decoder resending after a reconnect). None of them is a passing of its own on the wire.
    const auto again = std::find_if(events.begin(), events.end(), [](const sim::SimEvent& e) {
      return e.kind == sim::SimEvent::Kind::Passing && e.passing.transponder != TRANSPONDER_SIGNAL &&
             e.passing.kind == 0 && e.at > 70000;
    });
    if (again == events.end()) return 1;
    sim::SimEvent twice = *again;
    sim::SimEvent resent = *again;
    resent.at += 4000;
    resent.late = 4000;
    sim::SimEvent startTime = twice;
    startTime.at = 10200;
    startTime.passing.transponder = static_cast<std::int32_t>(TRANSPONDER_START_TIME);
    events.insert(events.end(), {twice, resent, startTime});
    std::stable_sort(events.begin(), events.end(), [](auto& a, auto& b) { return a.at < b.at; });
    char error[256] = "";
    if (play == nullptr || advance == nullptr ||
        play(script(events).c_str(), static_cast<std::int64_t>(kT0), error, sizeof error) != 0) {
      std::fprintf(stderr, "cannot play: %s\n", error);
      return 1;
    }
    for (std::int64_t at = 500; at <= kRaceMs; at += 500) {
      clock.setSystemMs(kT0 + static_cast<std::uint64_t>(at));
      advance(500);
      QApplication::sendPostedEvents();
      QApplication::processEvents();
      form.updateRunTimerTimer();
      // The server sends one heartbeat a pass, the newest values only: let it send this
      // second's before the next (bounded, so a stuck server still ends the run).
      if (at % 1000 == 0) {
        for (int waited = 0; waited < 5000 && form.rMonitorThread->heartbeatPending(); waited += 5) settle(5);
      }
    }
    form.sbFinishClick();
    settle(600);

    std::ostringstream expect;
    expect << "{\"run\":{\"number\":" << run->getRunId() << ",\"description\":\"" << platform::cp1251ToUtf8(run->getRunName())
           << "\"},\"classification\":[";
    for (std::size_t i = 0; i < run->classification.size(); ++i) {
      const TRunCompetitor* c = run->classification[i];
      expect << (i ? "," : "") << "{\"number\":\"" << c->getNumber() << "\",\"laps\":" << c->getLaps()
             << ",\"total_ms\":" << c->getTotalTime() << "}";
    }
    expect << "],\"best_laps\":[";
    for (std::size_t i = 0; i < run->bestLapList.size(); ++i) {
      const TRunCompetitor* c = run->bestLapList[i];
      expect << (i ? "," : "") << "{\"number\":\"" << c->getNumber() << "\",\"lap\":" << c->getBestLapNumber()
             << ",\"ms\":" << c->getBestLapTime() << "}";
    }
    expect << "],\"results\":[";
    for (std::size_t i = 0; i < run->competitors.size(); ++i) {
      expect << (i ? "," : "") << "\"" << run->competitors[i]->getNumber() << "\"";
    }
    expect << "],\"passings\":[";
    bool first = true;
    auto record = [&](const char* command, int number, const std::string& text) {
      expect << (first ? "" : ",") << "[\"" << command << "\",\"" << number << "\",\"" << text << "\"]";
      first = false;
    };
    for (const TRunHit* h : run->runLog()) {
      if (!(h->flags & HIT_PASSING)) continue;
      if (h->flags & HIT_SECTOR) {
        record("$JX", h->getCompetitorNumber(), h->sectorText());
      } else {
        if (h->sectorCount > 0) record("$JX", h->getCompetitorNumber(), "S" + std::to_string(h->sectorCount));
        record("$J", h->getCompetitorNumber(), "");
      }
    }
    expect << "],\"last_second\":" << run->elapsedTime() / 1000 << ",\"competitors\":" << run->competitorCount()
           << "}";
    std::printf("EXPECT %s\n", expect.str().c_str());
    std::fflush(stdout);

    std::thread reader([&quit] {
      std::string command;
      while (std::getline(std::cin, command) && command != "QUIT") {
      }
      quit = true;
    });
    while (!quit) settle(20);
    reader.join();
  }
  platform::setClock(nullptr);
  std::filesystem::remove_all(folder);
  ktest::stopQtPoolThreads();
  return status;
}
