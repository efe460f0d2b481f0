// The protocol engine on a recording document with fixed metrics (10 pt is 500 units high,
// a character 250 wide, 300 bold): table blocks, class captions, pages, the lap grid, and
// templates whose layout used to run for ever.

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "ReportTestSupport.h"
#include "TempDir.h"
#include "core/TRun.h"
#include "event/TComplexProtocol.h"
#include "event/TSportEvent.h"
#include "platform/DataRoot.h"
#include "reports/TemplateFolder.h"

namespace {

std::u16string u16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

class ProtocolLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    previousRoot_ = platform::dataRoot();
    platform::setDataRoot(root_.path().string());
    std::filesystem::create_directories(reports::reportsFolder());
    event.appendClass(new TClassInfo(u"A", 1));
    event.appendClass(new TClassInfo(u"B", 2));
    event.appendClass(new TClassInfo(u"C", 3));
    protocol.setTemplate("p.xml");
  }
  void TearDown() override { platform::setDataRoot(previousRoot_); }

  // Rows named <class letter><n>, merged in this order (so class lists in this order).
  void addRows(std::int32_t classId, int count, int laps = 0, int sectors = 0) {
    for (int i = 0; i < count; ++i) {
      TPC row;
      row.key = nextKey_++;
      row.classId = classId;
      row.name = std::string(1, static_cast<char>('A' + classId - 1)) + std::to_string(i + 1);
      for (int l = 0; l < laps; ++l) {
        TLapItem lap;
        lap.lapTime = 60000 + row.key * 41 + l;
        lap.lapNumber = l + 1;
        for (int s = 0; s < sectors; ++s) lap.sectors.push_back(20000 + s * 1000 + l);
        row.laps.push_back(lap);
      }
      protocol.accumulateRow(row);
    }
  }

  void print(const std::string& xml) {
    std::ofstream(reports::reportsFolder() / "p.xml", std::ios::binary) << xml;
    protocol.printProtocol(document);
  }

  std::vector<std::u16string> textsOf(int page) const {
    std::vector<std::u16string> out;
    for (const DrawnText& t : drawnTexts(document.page(page))) out.push_back(t.text);
    return out;
  }
  const DrawnText* find(int page, const std::u16string& text) const {
    static thread_local std::vector<DrawnText> texts;
    texts = drawnTexts(document.page(page));
    for (const DrawnText& t : texts) {
      if (t.text == text) return &t;
    }
    return nullptr;
  }
  // The table rows of a page as (pos, name) pairs: a pos text followed by a name text.
  std::vector<std::pair<std::u16string, std::u16string>> rowsOf(int page) const {
    std::vector<std::pair<std::u16string, std::u16string>> out;
    const std::vector<DrawnText> texts = drawnTexts(document.page(page));
    for (std::size_t i = 0; i + 1 < texts.size(); ++i) {
      const std::u16string& name = texts[i + 1].text;
      if (!name.empty() && name[0] >= u'A' && name[0] <= u'C' && name.size() > 1 && name[1] >= u'0' && name[1] <= u'9' &&
          !texts[i].text.empty() && texts[i].text[0] >= u'0' && texts[i].text[0] <= u'9') {
        out.emplace_back(texts[i].text, name);
      }
    }
    return out;
  }

  static std::string table(const std::string& dataAttributes = "") {
    return "<data" + dataAttributes +
           "><column header=\"Pos\" width=\"1000\" ref=\"pos\"/><column header=\"Name\" width=\"3000\" "
           "ref=\"pilot_name\"/></data>";
  }
  static std::string report(const std::string& inside, const std::string& attributes = "") {
    return "<report" + attributes + "><header font=\"10\"><text value=\"Head\"/></header>" + inside + "</report>";
  }

  TempDir root_;
  std::string previousRoot_;
  TSportEvent event;
  TComplexProtocol protocol{&event};
  platform::TFixedMetrics metrics;
  platform::TPrintDocument document{metrics};
  std::int32_t nextKey_ = 1;
};

TEST_F(ProtocolLayout, WithoutRowsOnePageOfHeadFootAndColumnHeads) {
  print(report(table() + "<footer font=\"8\"><text ypos=\"27000\" value=\"Foot\"/></footer>"));
  ASSERT_EQ(document.pageCount(), 1);
  EXPECT_EQ(textsOf(0), (std::vector<std::u16string>{u"Head", u"Foot", u"Pos", u"Name"}));
  EXPECT_TRUE(document.isFinished());
}

TEST_F(ProtocolLayout, AMissingTemplateDrawsNothing) {
  protocol.setTemplate("none.xml");
  EXPECT_THROW(protocol.printProtocol(document), reports::TTemplateMissing);
  protocol.setTemplate("");
  EXPECT_THROW(protocol.printProtocol(document), reports::TTemplateMissing);
  EXPECT_EQ(document.pageCount(), 0);
}

TEST_F(ProtocolLayout, OrientationMarginsAndTheValueAgainstTheKey) {
  event.setEventName("Race");
  print("<report orientation=\"Landscape\" topMargin=\"abc\"><header font=\"10\"><text value=\"v\" ref=\"race_name\"/>"
        "</header><footer><text ypos=\"15000\" value=\"v\" ref=\"race_name\"/></footer>" +
        table() + "</report>");
  EXPECT_EQ(document.page(0).orientation, platform::TOrientation::Landscape);
  ASSERT_NE(find(0, u"Race"), nullptr) << "the head draws the key";
  EXPECT_EQ(find(0, u"Race")->y, 1500);
  ASSERT_NE(find(0, u"v"), nullptr) << "the foot draws the value";
  EXPECT_EQ(find(0, u"v")->y, 15000);
}

TEST_F(ProtocolLayout, ACentredTableAndAFootRightBelowTheHead) {
  addRows(1, 3);
  // The foot's line without ypos is drawn where the head ended: each page holds the head row
  // and one table row.
  print(report("<footer font=\"10\"><text value=\"Foot\"/></footer><data align=\"center\" xpos=\"100\">"
               "<column header=\"P\" width=\"4000\" ref=\"pos\"/><column header=\"N\" width=\"6000\" ref=\"pilot_name\"/>"
               "</data>"));
  ASSERT_EQ(document.pageCount(), 3);
  for (int page = 0; page < 3; ++page) {
    SCOPED_TRACE(page);
    EXPECT_EQ(find(page, u"Foot")->y, 2000);
    EXPECT_EQ(rowsOf(page).size(), 1u);
  }
  // (1500 + 19500 - 10000) / 2, whatever the xpos.
  EXPECT_EQ(find(0, u"P")->x, 5500 + 200);
}

// A table wider than the frame (1500 to 19500) is made to fit it: the run columns give way
// first, then, once they are at 10 mm, every column. A text a narrowed column cannot hold
// ends in an ellipsis; nothing is cut without one.
// A table wider than the frame (18000 wide: margins of 1500 on portrait A4; a character 250
// wide, "..." 750) is narrowed to it: the run columns first, down to what shows "..." with its
// padding (1150, more than 10 mm here); then, when the columns do not fit at their floors (Pos
// and Sum their captions with padding, 1150; Name eight characters with padding, 2400), the
// run columns and those after them go on in a further part of the table on a page of its own,
// led by Pos and Name again.
TEST_F(ProtocolLayout, ATableWiderThanTheFrameIsNarrowedToItOrContinued) {
  addRows(1, 3);
  TempDir runFolder;
  std::vector<std::unique_ptr<TRun>> runs;
  struct Page {
    int left;
    int right;
    std::size_t runs;  // run columns on the page
    int runWidth;
    bool sum;  // the Sum column stands on it
  };
  struct Case {
    std::size_t runs;
    const char* dataAttributes;
    std::vector<Page> pages;
    bool qualifyingWhole;  // 2500 wide
    bool heatWhole;        // 1500 wide
  };
  const Case cases[] = {
      {3, "", {{1500, 15900, 3, 3000, true}}, true, true},  // fits: as the template says
      {5, "", {{1500, 19500, 5, 2520, true}}, false, true},
      {5, " align=\"center\"", {{1500, 19500, 5, 2520, true}}, false, true},
      {5, " xpos=\"5000\"", {{5000, 19500, 5, 1820, true}}, false, false},
      {12, "", {{1500, 19500, 12, 1150, false}, {1500, 6900, 0, 0, true}}, false, false},
      {14, "", {{1500, 19500, 12, 1150, false}, {1500, 12900, 2, 3000, true}}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.runs << " runs" << c.dataAttributes);
    protocol.clearSourceRuns();
    runs.clear();
    std::vector<std::u16string> names;
    for (std::size_t i = 0; i < c.runs; ++i) {
      const std::string name = i == 0 ? "Qualifying" : "Heat " + std::to_string(i);
      names.push_back(u16(name));
      runs.push_back(
          std::make_unique<TRun>(static_cast<std::int32_t>(i + 1), name, runFolder.path().string(), &event, nullptr));
      protocol.addSourceRun(runs.back().get());
      protocol.sourceRuns()[i]->runName = name;
    }
    document.clear();
    print(report("<data" + std::string(c.dataAttributes) +
                 "><column header=\"Pos\" width=\"1200\" ref=\"pos\"/><column header=\"Name\" width=\"3000\" "
                 "ref=\"pilot_name\"/><multicolumn header=\"ref:runname\" width=\"3000\" ref=\"points\"/>"
                 "<column header=\"Sum\" width=\"1200\" ref=\"points\"/></data>"));
    ASSERT_EQ(document.pageCount(), static_cast<int>(c.pages.size()));
    std::map<std::u16string, int> captions;  // every text drawn, counted over the pages
    std::vector<std::u16string> runHeads;    // the run columns' captions, page after page
    for (int p = 0; p < document.pageCount(); ++p) {
      SCOPED_TRACE(testing::Message() << "page " << p + 1);
      const Page& expected = c.pages[static_cast<std::size_t>(p)];
      int left = INT32_MAX;
      int right = INT32_MIN;
      std::vector<int> verticals;
      for (const platform::TDrawOp& op : document.page(p).ops) {
        if (const auto* line = std::get_if<platform::TLineOp>(&op)) {
          left = std::min({left, line->from.x, line->to.x});
          right = std::max({right, line->from.x, line->to.x});
          if (line->from.x == line->to.x) verticals.push_back(line->from.x);
        } else if (const auto* text = std::get_if<platform::TTextOp>(&op); text && text->clip) {
          ++captions[text->line.text];
          const bool inside = text->line.x >= text->clip->left && text->line.x + text->line.width <= text->clip->right;
          EXPECT_TRUE(inside) << platform::utf16ToUtf8(text->line.text);
        }
      }
      EXPECT_EQ(left, expected.left);
      EXPECT_EQ(right, expected.right);
      // The column edges: after Pos and Name, then after each run column.
      std::sort(verticals.begin(), verticals.end());
      verticals.erase(std::unique(verticals.begin(), verticals.end()), verticals.end());
      ASSERT_EQ(verticals.size(), expected.runs + (expected.sum ? 4 : 3));
      if (expected.runs > 0) {
        EXPECT_EQ(verticals[3] - verticals[2], expected.runWidth);
        EXPECT_EQ(verticals[expected.runs + 2] - verticals[expected.runs + 1], expected.runWidth);
      }
      // Every row's place whole on every page.
      for (const char16_t* pos : {u"1", u"2", u"3"}) EXPECT_NE(find(p, pos), nullptr) << platform::utf16ToUtf8(pos);
      // The caption row: the texts beside "Pos", left to right; the runs' between Name and Sum.
      ASSERT_NE(find(p, u"Pos"), nullptr);
      const int captionTop = find(p, u"Pos")->y;
      std::vector<DrawnText> row;
      for (const DrawnText& t : drawnTexts(document.page(p))) {
        if (t.y == captionTop) row.push_back(t);
      }
      std::sort(row.begin(), row.end(), [](const DrawnText& a, const DrawnText& b) { return a.x < b.x; });
      ASSERT_EQ(row.size(), expected.runs + (expected.sum ? 3 : 2));
      for (std::size_t i = 2; i < 2 + expected.runs; ++i) runHeads.push_back(row[i].text);
    }
    // Every run heads one column, whole or cut visibly, over all the pages, in order.
    ASSERT_EQ(runHeads.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::u16string& shown = runHeads[i];
      const bool cut = shown.size() >= 3 && shown.compare(shown.size() - 3, 3, u"...") == 0 &&
                       names[i].compare(0, shown.size() - 3, shown, 0, shown.size() - 3) == 0;
      EXPECT_TRUE(shown == names[i] || cut) << platform::utf16ToUtf8(shown);
    }
    EXPECT_EQ(captions.count(u"Qualifying"), c.qualifyingWhole ? 1u : 0u);
    EXPECT_EQ(captions.count(u"Heat 1"), c.heatWhole ? 1u : 0u);
    EXPECT_EQ(captions[u"Sum"], 1);
  }
}

TEST_F(ProtocolLayout, ASplitProtocolStartsEachClassOnItsPage) {
  protocol.setSplitClasses(1);
  addRows(1, 3);
  addRows(2, 2);
  print(report(table()));
  ASSERT_EQ(document.pageCount(), 2);
  EXPECT_EQ(rowsOf(0), (std::vector<std::pair<std::u16string, std::u16string>>{
                           {u"1", u"A1"}, {u"2", u"A2"}, {u"3", u"A3"}}));
  EXPECT_EQ(find(0, u"A")->y, 2000);
  EXPECT_EQ(rowsOf(1), (std::vector<std::pair<std::u16string, std::u16string>>{{u"1", u"B1"}, {u"2", u"B2"}}));
  EXPECT_EQ(find(1, u"B")->y, 2500) << "one empty line before the caption";

  document.clear();
  print(report(table(" lines_per_page=\"40\"")));
  ASSERT_EQ(document.pageCount(), 1);
  EXPECT_EQ(rowsOf(0).size(), 5u);
  // Caption A, head, 3 rows; one empty line; caption B.
  EXPECT_EQ(find(0, u"B")->y, 2000 + 500 + 500 + 3 * 500 + 500);
}

TEST_F(ProtocolLayout, AClassThatFillsAPageRepeatsItsCaption) {
  protocol.setSplitClasses(1);
  addRows(1, 2);
  addRows(2, 50);
  // Page bottom 28200, footer at 16000: rows stop once 3 row heights no longer fit.
  print(report(table(" lines_per_page=\"100\"") + "<footer font=\"10\"><text ypos=\"16000\" value=\"F\"/></footer>"));
  ASSERT_GE(document.pageCount(), 2);
  std::vector<std::pair<std::u16string, std::u16string>> all;
  for (int page = 0; page < document.pageCount(); ++page) {
    const auto rows = rowsOf(page);
    ASSERT_FALSE(rows.empty()) << page;
    if (rows.front().second[0] == u'B') {
      ASSERT_NE(find(page, u"B"), nullptr) << "page " << page << " continues class B under its caption";
    }
    all.insert(all.end(), rows.begin(), rows.end());
  }
  ASSERT_EQ(all.size(), 52u);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(all[2 + i], std::make_pair(u16(std::to_string(i + 1)), u"B" + u16(std::to_string(i + 1))));
  }
}

TEST_F(ProtocolLayout, PagesOfAHundredRows) {
  addRows(1, 100);
  print(report(table()));
  std::size_t printed = 0;
  for (int page = 0; page < document.pageCount(); ++page) {
    const auto rows = rowsOf(page);
    ASSERT_FALSE(rows.empty()) << "no page follows the last row";
    printed += rows.size();
    // The page ended with fewer than 3 row heights above the bottom.
    if (page + 1 < document.pageCount()) {
      EXPECT_GE(drawnTexts(document.page(page)).back().y + 500 + 3 * 500, 28200);
    }
  }
  EXPECT_EQ(printed, 100u);

  document.clear();
  print(report(table(" lines_per_page=\"40\"")));
  ASSERT_EQ(document.pageCount(), 3);
  EXPECT_EQ(rowsOf(0).size(), 40u);
  EXPECT_EQ(rowsOf(1).size(), 40u);
  EXPECT_EQ(rowsOf(2).size(), 20u);
  EXPECT_EQ(rowsOf(2).front().first, u"81");
}

// Templates whose layout never ended: without data, lines_per_page below 1.
TEST_F(ProtocolLayout, LayoutsThatUsedToRunForEver) {
  addRows(1, 5);
  struct Case {
    const char* what;
    std::string xml;
    int pages;
    std::size_t rows;
  };
  const Case cases[] = {
      {"no data", report(""), 1, 0},
      {"a data without columns", report("<data font=\"9\"></data>"), 1, 0},
      {"lines_per_page 0", report(table(" lines_per_page=\"0\"")), 1, 5},
      {"lines_per_page -1", report(table(" lines_per_page=\"-1\"")), 1, 5},
      {"lines_per_page 1", report(table(" lines_per_page=\"1\"")), 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    document.clear();
    print(c.xml);
    EXPECT_EQ(document.pageCount(), c.pages);
    std::size_t rows = 0;
    for (int page = 0; page < document.pageCount(); ++page) rows += rowsOf(page).size();
    EXPECT_EQ(rows, c.rows);
    EXPECT_NE(find(0, u"Head"), nullptr);
  }
}

TEST_F(ProtocolLayout, LapGridHeadsAndBoldBests) {
  protocol.setPrintAllLaps(1);
  TPC row;
  row.key = 1;
  row.classId = 1;
  row.name = "Ann";
  row.numberText = "7";
  for (int l = 0; l < 3; ++l) {
    TLapItem lap;
    lap.lapTime = 61000 - l * 1000;
    lap.lapNumber = l + 1;
    lap.sectors = {20000 + l, 20000 - l, 21000, 500, 600};
    row.laps.push_back(lap);
    row.countedLaps.push_back(lap);
  }
  row.bestLap = 59000;
  row.bestSectorTimes = {20000, 19998, 21000, 500, 600};
  protocol.accumulateRow(row);
  // accumulateRow keeps the better values; the largest sector count comes from collection.
  print(report(table()));
  const std::vector<DrawnText> texts = drawnTexts(document.page(0));
  const auto has = [&](const std::u16string& text) {
    return std::any_of(texts.begin(), texts.end(), [&](const DrawnText& t) { return t.text == text; });
  };
  EXPECT_TRUE(has(u"#1 Ann"));
  EXPECT_TRUE(has(u"Время"));
  EXPECT_FALSE(has(u"S1")) << "no sectors were collected: no sector heads";
  for (const DrawnText& t : texts) {
    if (t.text == u"59.000") {
      EXPECT_TRUE(t.bold);
    }
    if (t.text == u"1:01.000") {
      EXPECT_FALSE(t.bold);
    }
  }
  EXPECT_TRUE(has(u"Теор: 1:02.098"));
}

TEST_F(ProtocolLayout, NoLapsNoGrid) {
  protocol.setPrintAllLaps(1);
  addRows(1, 2);
  print(report(table()));
  ASSERT_EQ(document.pageCount(), 1);
  EXPECT_EQ(rowsOf(0).size(), 2u);
  EXPECT_EQ(textsOf(0).size(), 1u + 2u + 4u);
}

TEST_F(ProtocolLayout, ALapGridThatRunsPastThePageContinues) {
  protocol.setPrintAllLaps(1);
  addRows(1, 1, 200);
  print(report(table()));
  ASSERT_GE(document.pageCount(), 2);
  std::set<std::u16string> laps;
  int heads = 0;
  for (int page = 0; page < document.pageCount(); ++page) {
    for (const DrawnText& t : drawnTexts(document.page(page))) {
      if (t.text == u"#1 A1") ++heads;
      if (t.text.size() == 8 && t.text[1] == u':') laps.insert(t.text);
    }
  }
  EXPECT_EQ(laps.size(), 200u);
  EXPECT_EQ(heads, document.pageCount()) << "a head on every page, none at a further column";
}

TEST_F(ProtocolLayout, ALapGridWithoutRoomStillEnds) {
  protocol.setPrintAllLaps(1);
  addRows(1, 3, 4);
  // A footer at the top of the page leaves no room between head and foot.
  print(report(table() + "<footer font=\"10\"><text ypos=\"100\" value=\"F\"/></footer>"));
  int lapLines = 0;
  for (int page = 0; page < document.pageCount(); ++page) {
    for (const DrawnText& t : drawnTexts(document.page(page))) lapLines += t.text.size() == 8 && t.text[1] == u':';
  }
  EXPECT_EQ(lapLines, 12);
  EXPECT_LE(document.pageCount(), 3 + 12 + 2);
}

}  // namespace
