// Pagination of the protocol engine over generated protocols and templates: whatever the
// template, the layout ends; a table prints every row once, in order, with its place; every
// lap line appears once; no page is left empty.

#include <fstream>
#include <map>
#include <random>
#include <set>

#include "ReportTestSupport.h"
#include "TempDir.h"
#include "event/TComplexProtocol.h"
#include "event/TSportEvent.h"
#include "platform/DataRoot.h"
#include "reports/TemplateFolder.h"

namespace {

// Builds a random protocol and a random template from a seed, prints them, and reads the recorded
// pages back to check what holds for any layout. The test writes the template into a temporary
// reports folder, lets the protocol print it, and collects table rows and lap lines by the shape
// of their texts. The expected rows come from the protocol itself after the merge, so its sorting
// is not tested here. Names and lap times are generated so that the shapes cannot be confused: a
// change to them has to keep the recognising functions in step.
struct Generated {
  std::string xml;
  bool table = false;  // a data element with columns
  std::int64_t laps = 0;
};

// Matches "1:00.041": eight characters, a colon second and a point fifth. Sector times of about
// one second are shorter and do not match.
bool isLapTime(const std::u16string& text) { return text.size() == 8 && text[1] == u':' && text[4] == u'.'; }
bool isRowName(const std::u16string& text) { return text.size() > 1 && text[0] == u'R' && text[1] >= u'0' && text[1] <= u'9'; }
// The check for an empty text is needed because all_of is true for an empty range.
bool isNumber(const std::u16string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}
// Widens byte by byte, which is right for ASCII alone.
std::u16string u16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

class ProtocolPagination : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    previousRoot_ = platform::dataRoot();
    // The data root is global to the process, and reportsFolder() is asked after the change so
    // that it lies in the temporary folder. The folder must exist before the test writes its
    // template, as an ofstream creates no directories.
    platform::setDataRoot(root_.path().string());
    std::filesystem::create_directories(reports::reportsFolder());
  }
  // Puts the old root back, so that later tests in the process do not look into a deleted folder.
  void TearDown() override { platform::setDataRoot(previousRoot_); }

  TempDir root_;
  std::string previousRoot_;
};

TEST_P(ProtocolPagination, EndsAndPrintsEverythingOnce) {
  std::mt19937 random(static_cast<std::uint32_t>(GetParam()));
  // Both ends are included. All choices draw on one generator, so adding, removing or moving a
  // call changes everything generated after it for the same seed.
  const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };

  TSportEvent event;
  const int classes = pick(1, 6);
  for (int c = 1; c <= classes; ++c) event.appendClass(new TClassInfo(u16("Class" + std::to_string(c)), c));
  TComplexProtocol protocol(&event);
  protocol.setTemplate("p.xml");
  protocol.setSplitClasses(pick(0, 1));
  protocol.setPrintAllLaps(pick(0, 2) != 0 ? 1 : 0);

  // One seed in four or so gets at most 3 rows, so that empty and tiny protocols turn up often
  // beside the long ones.
  const int rows = pick(0, 3) == 0 ? pick(0, 3) : pick(0, 250);
  const int lapLimit = pick(0, 3) == 0 ? 40 : pick(0, 6);
  std::int64_t lapTotal = 0;
  for (int i = 0; i < rows; ++i) {
    TPC row;
    row.key = i + 1;
    row.classId = pick(1, classes);
    row.name = "R" + std::to_string(row.key);
    const int laps = pick(0, lapLimit);
    const int sectors = pick(0, 5);
    for (int l = 0; l < laps; ++l) {
      TLapItem lap;
      // Keys lie 41 apart and a row has at most 40 laps, so the ranges do not meet: row 1 ends at
      // 60080 and row 2 starts at 60082. The largest value, 70289 for row 250, is still 1:10.289.
      // A higher lap limit needs a wider step.
      lap.lapTime = 60000 + row.key * 41 + l;  // unique, and always m:ss.mmm
      lap.lapNumber = l + 1;
      for (int s = 0; s < sectors; ++s) lap.sectors.push_back(1000 + s);
      row.laps.push_back(lap);
    }
    lapTotal += laps;
    protocol.accumulateRow(row);
  }

  Generated g;
  g.xml = "<report><header font=\"" + std::to_string(pick(6, 14)) + "\">";
  // Up to six offsets of up to 3000 can push the end of the head down by 18000, which leaves
  // little room for the table.
  for (int t = pick(0, 6); t > 0; --t) g.xml += "<text yoffset=\"" + std::to_string(pick(0, 3000)) + "\" value=\"H\"/>";
  g.xml += "</header>";
  if (pick(0, 2) != 0) {
    g.xml += "<footer font=\"" + std::to_string(pick(6, 14)) + "\">";
    for (int t = pick(1, 3); t > 0; --t) {
      // Anywhere on the page, the very top included, or right below the head.
      g.xml += pick(0, 3) == 0 ? std::string("<text value=\"F\"/>")
                               : "<text ypos=\"" + std::to_string(pick(0, 29700)) + "\" value=\"F\"/>";
    }
    g.xml += "</footer>";
  }
  // Values 2 to 4 go to the default, so about three templates in five have a table.
  switch (pick(0, 4)) {
  case 0:
    break;  // no data
  case 1:
    g.xml += "<data font=\"9\"/>";
    break;
  default: {
    g.table = true;
    g.xml += "<data";
    if (pick(0, 1) != 0) g.xml += " font=\"" + std::to_string(pick(6, 14)) + "\"";
    switch (pick(0, 4)) {
    case 0:
      break;
    case 1:
      g.xml += " lines_per_page=\"-1\"";
      break;
    case 2:
      g.xml += " lines_per_page=\"0\"";
      break;
    case 3:
      g.xml += " lines_per_page=\"1\"";
      break;
    default:
      g.xml += " lines_per_page=\"" + std::to_string(pick(2, 80)) + "\"";
    }
    g.xml += "><column header=\"P\" width=\"1000\" ref=\"pos\"/><column header=\"N\" width=\"2500\" ref=\"pilot_name\"/>"
             "</data>";
  }
  }
  g.xml += "</report>";
  // The stream is a temporary and closes at the end of this statement, so the template is complete
  // on disk before printProtocol reads it.
  std::ofstream(reports::reportsFolder() / "p.xml", std::ios::binary) << g.xml;
  SCOPED_TRACE(g.xml);

  platform::TFixedMetrics metrics;
  platform::TPrintDocument document(metrics);
  protocol.printProtocol(document);
  ASSERT_TRUE(document.isFinished());
  const std::int64_t printedLaps = protocol.getPrintAllLaps() != 0 ? lapTotal : 0;
  // At worst a row or a lap line has a page to itself, with two pages to spare: 5 rows and 12
  // printed laps allow 19 pages.
  ASSERT_LE(document.pageCount(), rows + printedLaps + 2);

  // Expected table order: the class lists one after the other, or the rows as they stand.
  std::vector<std::pair<std::u16string, std::u16string>> expected;
  std::map<std::u16string, std::int32_t> classOf;
  // Places restart at 1 in a class list, while the undivided table counts through.
  if (protocol.getSplitClasses() != 0) {
    for (const TProtocolClassResults* list : protocol.classLists()) {
      for (std::size_t i = 0; i < list->rows.size(); ++i) {
        expected.emplace_back(u16(std::to_string(i + 1)), u16(list->rows[i]->name));
      }
    }
  } else {
    for (std::size_t i = 0; i < protocol.rows().size(); ++i) {
      expected.emplace_back(u16(std::to_string(i + 1)), u16(protocol.rows()[i]->name));
    }
  }
  for (const TPC* row : protocol.rows()) classOf[u16(row->name)] = row->classId;

  std::vector<std::pair<std::u16string, std::u16string>> printed;
  // A multiset keeps repeated lines, which the last check needs to find a lap printed twice.
  std::multiset<std::u16string> lapLines;
  std::set<std::int32_t> classesBegun;
  for (int page = 0; page < document.pageCount(); ++page) {
    const std::vector<DrawnText> texts = drawnTexts(document.page(page));
    std::size_t rowsHere = 0;
    std::size_t lapsHere = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (isLapTime(texts[i].text)) {
        lapLines.insert(texts[i].text);
        ++lapsHere;
      }
      // A table row is a place followed directly by a name. The test relies on the engine drawing
      // the columns of a row from left to right.
      if (i + 1 < texts.size() && isNumber(texts[i].text) && isRowName(texts[i + 1].text)) {
        const std::u16string& name = texts[i + 1].text;
        // Looks at the first row of a page: if its class began on an earlier page, the caption
        // must be among the texts drawn before it. The class is entered below, after this check,
        // so a class that starts here does not count as continued.
        if (rowsHere == 0 && protocol.getSplitClasses() != 0) {
          const std::int32_t cls = classOf[name];
          if (classesBegun.count(cls) != 0) {
            const std::u16string caption = u16("Class" + std::to_string(cls));
            EXPECT_TRUE(std::any_of(texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(i),
                                    [&](const DrawnText& t) { return t.text == caption; }))
                << "page " << page << ": a continued class repeats its caption";
          }
        }
        classesBegun.insert(classOf[name]);
        printed.emplace_back(texts[i].text, name);
        ++rowsHere;
      }
    }
    // A single page may hold just head and foot, as with no rows; once there are several, a page
    // without a row or lap line is an error.
    if (document.pageCount() > 1) {
      EXPECT_GT(rowsHere + lapsHere, 0u) << "page " << page << " holds nothing";
    }
  }
  // Comparing the whole list covers missing, repeated and reordered rows as well as wrong places.
  if (g.table) {
    EXPECT_EQ(printed, expected);
  } else {
    EXPECT_TRUE(printed.empty());
  }
  EXPECT_EQ(static_cast<std::int64_t>(lapLines.size()), printedLaps);
  // The count alone would miss one lap printed twice while another is left out; as a set, the
  // lines would then be fewer.
  EXPECT_EQ(std::set<std::u16string>(lapLines.begin(), lapLines.end()).size(), lapLines.size()) << "a lap line twice";
}

// Range leaves out its end, so the seeds are 1 to 160.
INSTANTIATE_TEST_SUITE_P(Seeds, ProtocolPagination, ::testing::Range(1, 161));

}  // namespace
