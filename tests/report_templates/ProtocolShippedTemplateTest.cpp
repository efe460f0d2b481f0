// The program's own combined-protocol template laid out over the two heats of the merge: a
// multicolumn per heat, every row once, the lap grid after the table. A layout taken of the
// protocol reads nothing of the event or its runs afterwards.

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>

#include "ReportTestSupport.h"
#include "platform/DataRoot.h"
#include "reports/TProtocolLayout.h"
#include "reports/TemplateFolder.h"
#include "tests/event/ProtocolFixture.h"

namespace {

using protocoltest::ProtocolMerge;

TEST_F(ProtocolMerge, TheShippedTemplatePrintsEveryRow) {
  const std::string previousRoot = platform::dataRoot();
  TempDir root;
  platform::setDataRoot(root.path().string());
  ASSERT_GT(reports::installShippedTemplates(), 0);

  TComplexProtocol* p = event->addProtocol("P");
  p->setTemplate("protocol.xml");
  p->addSourceRun(heat1);
  p->addSourceRun(heat2);
  p->setSortMode(3);
  p->setPrintAllLaps(1);
  platform::TFixedMetrics metrics;
  platform::TPrintDocument document(metrics);
  p->makeReport(document);
  platform::setDataRoot(previousRoot);

  ASSERT_TRUE(document.isFinished());
  ASSERT_EQ(p->rows().size(), 6u);
  std::multiset<std::u16string> texts;
  for (int page = 0; page < document.pageCount(); ++page) {
    for (const DrawnText& t : drawnTexts(document.page(page))) texts.insert(t.text);
  }
  // Each name once in the table, whole, or cut where it shows when the column cannot hold it
  // (an unknown transponder's); the lap grid names the competitors with laps again in its
  // heads ("#n name").
  const auto cutFrom = [](const std::u16string& text, const std::u16string& name) {
    return text.size() > 3 && text.compare(text.size() - 3, 3, u"...") == 0 &&
           name.compare(0, text.size() - 3, text, 0, text.size() - 3) == 0;
  };
  std::size_t shown = 0;
  for (const TPC* row : p->rows()) {
    const std::u16string name = platform::cp1251ToUtf16(row->name);
    shown += texts.count(name);
    const bool cut = std::any_of(texts.begin(), texts.end(), [&](const std::u16string& t) { return cutFrom(t, name); });
    EXPECT_TRUE(texts.count(name) == 1 || (texts.count(name) == 0 && cut)) << row->name;
  }
  for (const std::u16string& text : texts) {
    shown += std::any_of(p->rows().begin(), p->rows().end(),
                         [&](const TPC* row) { return cutFrom(text, platform::cp1251ToUtf16(row->name)); });
  }
  EXPECT_EQ(shown, p->rows().size());
  EXPECT_EQ(texts.count(u"heat 1"), 1u);
  EXPECT_EQ(texts.count(u"heat 2"), 1u);
  EXPECT_EQ(texts.count(u"S3"), texts.count(u"Время")) << "three sector columns in every head";
  EXPECT_EQ(texts.count(u"S4"), 0u);
  // Points of R6: 8 and 7 in the heats, 15 in all.
  EXPECT_GE(texts.count(u"8"), 1u);
  EXPECT_GE(texts.count(u"15"), 1u);
}

TEST_F(ProtocolMerge, ALayoutTakenReadsNothingOfTheEventOrItsRunsAfterwards) {
  const std::string previousRoot = platform::dataRoot();
  TempDir root;
  platform::setDataRoot(root.path().string());
  ASSERT_GT(reports::installShippedTemplates(), 0);
  event->setEventName("Cup");
  event->setRaceMainArbiter("Arbiter");
  TComplexProtocol* p = event->addProtocol("P");
  p->setTemplate("protocol.xml");
  p->setHeader("Stage 1");
  p->addSourceRun(heat1);
  p->addSourceRun(heat2);
  p->setSortMode(3);
  p->setSplitClasses(1);
  p->setPrintAllLaps(1);
  platform::TFixedMetrics metrics;
  // Each change shows in a report made after it, and not in the pages of a layout taken before.
  struct Change {
    const char* what;
    std::function<void()> make;
  };
  const Change changes[] = {
      {"a lap more", [&] { pass(heat1, protocoltest::s(400), 105); }},
      {"points", [&] { byTransponder(heat2, 106)->setPoints(1); }},
      {"a class's short name", [&] { event->findClassById(1)->setShortName(u"J", 1); }},
      {"a competitor's class", [&] { event->findCompetitorById(7)->setClassId(2); }},
      {"the event's name", [&] { event->setEventName("Other cup"); }},
      {"the chief arbiter", [&] { event->setRaceMainArbiter("Another"); }},
      {"the protocol's header", [&] { p->setHeader("Stage 2"); }},
      {"the split by classes", [&] { p->setSplitClasses(0); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    const reports::TLayout layout = reports::takeProtocolLayout(*p);
    platform::TPrintDocument before(metrics);
    p->makeReport(before);
    change.make();
    platform::TPrintDocument laidOut(metrics);
    layout(laidOut);
    EXPECT_TRUE(samePages(laidOut, before));
    platform::TPrintDocument after(metrics);
    p->makeReport(after);
    EXPECT_FALSE(samePages(after, before));
  }
  platform::setDataRoot(previousRoot);
}

}  // namespace
