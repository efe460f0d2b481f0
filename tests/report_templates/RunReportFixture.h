#pragma once
// A run in a temporary event with its templates in a temporary reports folder, fed with
// passings whose lap times the tests choose, painted on a recording document with fixed
// metrics: 10 pt is 500 units high and a character 250 wide (300 bold).

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ReportTestSupport.h"
#include "TempDir.h"
#include "core/TRun.h"
#include "event/TClassInfo.h"
#include "event/TCompetitorInfo.h"
#include "event/TGroup.h"
#include "event/TSportEvent.h"
#include "platform/Clock.h"
#include "platform/DataRoot.h"
#include "platform/TPrintDocument.h"
#include "reports/TemplateFolder.h"

namespace runreport {

// 2024-03-01 12:00:00 UTC.
constexpr std::uint64_t kStart = 1709294400000ULL;

class RunReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousRoot_ = platform::dataRoot();
    platform::setDataRoot((dir.path() / "root").string());
    std::filesystem::create_directories(reports::reportsFolder());
    clock.setSystemMs(kStart);
    platform::setClock(&clock);
    group = std::make_unique<Vantor::TGroup>(1, platform::ansi("Группа A"), (dir.path() / "event").string(), &event);
    std::filesystem::create_directories(dir.path() / "event");
    run = group->createRun(1, platform::ansi("Финал"));
    run->hitCount();
  }
  void TearDown() override {
    group.reset();
    platform::setClock(nullptr);
    platform::setDataRoot(previousRoot_);
  }

  // Writes a template (UTF-8 text, stored as Windows-1251) and makes it the run's.
  void useTemplate(const std::string& xml, const std::string& name = "test.xml") {
    std::ofstream out(reports::reportsFolder() / name, std::ios::binary);
    out << platform::ansi(xml);
    run->setReportTemplate(name);
  }

  std::int32_t addClass(const std::string& utf8Name) { return event.addClass(platform::ansi(utf8Name)); }

  // A registered competitor seated in the run.
  TRunCompetitor* seat(std::int32_t id, std::int32_t number, const std::string& utf8Name, std::uint32_t transponder,
                       std::int32_t classId = -1) {
    auto* info = new TCompetitorInfo(id);
    info->setNumber(number);
    info->setName(platform::utf8ToUtf16(utf8Name));
    info->setModel(u"Kart");
    info->setClassId(classId);
    info->setTransponder(static_cast<std::int32_t>(transponder));
    event.appendCompetitor(info);
    return run->addCompetitor(id, platform::ansi(utf8Name));
  }

  // The green flag at kStart; then each competitor crosses the line 10 s later and drives
  // its laps. A lap with sector loops is cut into equal parts by the loops 1 .. loops.
  void green() { run->addHit(static_cast<std::int64_t>(kStart), 0, HIT_GREEN, "", 0, 0, 0, 1); }
  void drive(std::uint32_t transponder, const std::vector<std::uint32_t>& lapTimes, int loops = 0) {
    std::uint64_t t = kStart + 10000 + transponder % 1000;
    run->addHit(static_cast<std::int64_t>(t), transponder, HIT_PASSING, "", 0, 0, 0, 1);
    for (std::uint32_t lap : lapTimes) {
      for (int s = 1; s <= loops; ++s) {
        const std::uint64_t at = t + std::uint64_t(lap) * std::uint64_t(s) / std::uint64_t(loops + 1);
        run->addHit(static_cast<std::int64_t>(at), transponder, HIT_PASSING, "", 0, 0,
                    static_cast<std::uint16_t>(s << 4), 1);
      }
      t += lap;
      run->addHit(static_cast<std::int64_t>(t), transponder, HIT_PASSING, "", 0, 0, 0, 1);
    }
  }
  void classify() { run->sortCompetitors(); }

  void paintResults() { run->printResults(document); }
  void paintGrid() { run->printGrid(document); }

  std::vector<DrawnText> texts(int page) const { return drawnTexts(document.page(page)); }
  // Every drawn text of the document, page by page.
  std::vector<std::u16string> allTexts() const {
    std::vector<std::u16string> result;
    for (const platform::TPrintPage& page : document.pages()) {
      for (const DrawnText& text : drawnTexts(page)) result.push_back(text.text);
    }
    return result;
  }
  int count(const std::u16string& text) const {
    const std::vector<std::u16string> all = allTexts();
    return static_cast<int>(std::count(all.begin(), all.end(), text));
  }
  // The first text on the page equal to text, or null.
  static const DrawnText* find(const std::vector<DrawnText>& texts, const std::u16string& text) {
    for (const DrawnText& t : texts) {
      if (t.text == text) return &t;
    }
    return nullptr;
  }

  TempDir dir;
  platform::TManualClock clock;
  TSportEvent event;
  std::unique_ptr<Vantor::TGroup> group;
  TRun* run = nullptr;
  platform::TFixedMetrics metrics;
  platform::TPrintDocument document{metrics};

 private:
  std::string previousRoot_;
};

}  // namespace runreport
