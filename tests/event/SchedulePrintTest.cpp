// The printed schedule on the recording document with fixed metrics (a 10 pt line is 500
// units high, a character 250 wide, 300 when bold): title, heading and rows at the places
// the layout computes, and long schedules continued on further pages.

#include <gtest/gtest.h>

#include <cstdio>

#include "event/TSportEvent.h"
#include "platform/TPrintDocument.h"
#include "tests/event/EventTestSupport.h"

namespace {

using platform::ansi;
using platform::TDrawOp;
using platform::TLineOp;
using platform::TPrintDocument;
using platform::TTextOp;

constexpr int kLine = 500;      // line height of 10 pt
constexpr int kBottom = 28200;  // A4 height less the 15 mm margin

std::vector<const TTextOp*> textsOf(const platform::TPrintPage& page) {
  std::vector<const TTextOp*> texts;
  for (const TDrawOp& op : page.ops)
    if (const auto* text = std::get_if<TTextOp>(&op)) texts.push_back(text);
  return texts;
}

std::vector<const TLineOp*> linesOf(const platform::TPrintPage& page) {
  std::vector<const TLineOp*> lines;
  for (const TDrawOp& op : page.ops)
    if (const auto* line = std::get_if<TLineOp>(&op)) lines.push_back(line);
  return lines;
}

// An event with one group and `count` runs named "Run 001"... starting a minute apart.
void addRuns(TSportEvent& event, int count) {
  Vantor::TGroup* group = event.addGroup(ansi("Группа"));
  for (int i = 1; i <= count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Run %03d", i);
    eventtest::setStart(*event.addRun(group, name), 2024, 6, 1 + i / 1440, i / 60 % 24, i % 60);
  }
  event.rebuildSchedule();
}

class SchedulePrint : public ::testing::Test {
 protected:
  platform::TFixedMetrics metrics;
  TPrintDocument doc{metrics};
  TSportEvent event;
};

TEST_F(SchedulePrint, TitleHeadingAndRowsAtTheirPlaces) {
  event.setEventName(ansi("Кубок") + "\r\n" + ansi("Этап 1"));
  Vantor::TGroup* group = event.addGroup(ansi("Юниоры"));
  TRun* run = event.addRun(group, ansi("Финал"));
  eventtest::setStart(*run, 2024, 6, 1, 9, 5);
  TRun* second = event.addRun(group, "ABCDEFGHIJKLMNOPQRST");
  eventtest::setStart(*second, 2024, 6, 1, 14, 30);
  event.rebuildSchedule();

  event.printSchedule(doc);
  EXPECT_TRUE(doc.isFinished());
  EXPECT_TRUE(doc.showPrintableArea());
  EXPECT_EQ(doc.orientation(), platform::TOrientation::Portrait);
  ASSERT_EQ(doc.pageCount(), 1);
  const auto texts = textsOf(doc.page(0));
  ASSERT_EQ(texts.size(), 9u);

  // Title: bold, centred between the margins in a box 1500 + LH down, one LH per line.
  EXPECT_EQ(texts[0]->line.text, u"Кубок");
  EXPECT_EQ(texts[0]->line.x, 1500 + (18000 - 5 * 300) / 2);
  EXPECT_EQ(texts[0]->line.y, 2000);
  EXPECT_TRUE(texts[0]->font.bold);
  EXPECT_EQ(texts[0]->font.size, 10);
  EXPECT_FALSE(texts[0]->opaque);
  EXPECT_EQ(texts[1]->line.text, u"Этап 1");
  EXPECT_EQ(texts[1]->line.y, 2500);
  // The heading three line heights below a two-line title box (2000 .. 3000).
  EXPECT_EQ(texts[2]->line.text, u"Расписание");
  EXPECT_EQ(texts[2]->line.y, 3000 + 3 * kLine);
  EXPECT_EQ(texts[2]->line.x, 1500 + (18000 - 10 * 300) / 2);
  const auto lines = linesOf(doc.page(0));
  ASSERT_EQ(lines.size(), 2u);
  const int rule = 4500 + kLine + 10;
  EXPECT_EQ(lines[0]->from, (platform::TPoint{1500, rule}));
  EXPECT_EQ(lines[0]->to, (platform::TPoint{19500, rule}));

  // Rows: time, run and group in the second, third and fourth fifth of the width.
  const int g = 18000 / 5;
  const int row = rule + 2 * kLine;
  const struct {
    std::u16string text;
    int x, y, right;
  } cells[] = {
      {u"09:05", g + 8, row, 2 * g},
      {u"Финал", 2 * g + 8, row, 3 * g},
      {u"Юниоры", 3 * g + 8, row, 4 * g},
      {u"14:30", g + 8, row + kLine * 3 / 2, 2 * g},
      // 3592 units hold 14 characters; with the ellipsis 11 of them remain.
      {u"ABCDEFGHIJK...", 2 * g + 8, row + kLine * 3 / 2, 3 * g},
      {u"Юниоры", 3 * g + 8, row + kLine * 3 / 2, 4 * g},
  };
  for (std::size_t i = 0; i < std::size(cells); ++i) {
    const TTextOp& op = *texts[3 + i];
    EXPECT_EQ(op.line.text, cells[i].text) << i;
    EXPECT_EQ(op.line.x, cells[i].x) << i;
    EXPECT_EQ(op.line.y, cells[i].y) << i;
    ASSERT_TRUE(op.clip.has_value());
    EXPECT_EQ(*op.clip, (platform::TRect{cells[i].x, cells[i].y, cells[i].right, cells[i].y + kLine})) << i;
    EXPECT_FALSE(op.font.bold);
  }
  // The closing rule one line below the last row's step.
  const int closing = row + 2 * (kLine * 3 / 2) + kLine;
  EXPECT_EQ(lines[1]->from, (platform::TPoint{1500, closing}));
}

TEST_F(SchedulePrint, AnEmptyNameDrawsNoTitle) {
  event.printSchedule(doc);
  ASSERT_EQ(doc.pageCount(), 1);
  const auto texts = textsOf(doc.page(0));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->line.text, u"Расписание");
  EXPECT_EQ(texts[0]->line.y, 2000 + kLine);
}

// Every row lands on a page above the bottom margin, in schedule order, each once; the
// first page holds as many rows as fit below the heading, later pages start at the top.
TEST_F(SchedulePrint, LongSchedulesContinueOnNewPages) {
  // Under a one-line title the first row stands at 5010 and rows are 750 apart: 31 rows
  // fit above 28200; a later page starts at 1500 and holds 35.
  constexpr int firstPageRows = 31;
  for (int count : {1, firstPageRows, firstPageRows + 1, 100, 250}) {
    TSportEvent sized;
    sized.setEventName("Event");
    addRuns(sized, count);
    sized.printSchedule(doc);

    std::vector<std::u16string> printed;
    for (int p = 0; p < doc.pageCount(); ++p) {
      const auto texts = textsOf(doc.page(p));
      std::size_t first = p == 0 ? 2 : 0;  // the title and the heading
      ASSERT_EQ((texts.size() - first) % 3, 0u);
      for (std::size_t i = first; i < texts.size(); i += 3) {
        EXPECT_LE(texts[i]->line.y + kLine, kBottom);
        EXPECT_EQ(texts[i + 1]->line.y, texts[i]->line.y);
        if (p > 0 && i == 0) {
          EXPECT_EQ(texts[i]->line.y, 1500);
          EXPECT_EQ(texts[i]->font.size, 10);
          EXPECT_FALSE(texts[i]->font.bold);
        }
        printed.push_back(texts[i + 1]->line.text);
      }
      if (p == 0) {
        EXPECT_EQ((texts.size() - first) / 3, std::min<std::size_t>(count, firstPageRows));
      }
    }
    ASSERT_EQ(printed.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) EXPECT_EQ(platform::utf16ToCp1251(printed[i]), sized.getScheduleRunName(i));
    EXPECT_EQ(doc.pageCount(), count <= firstPageRows ? 1 : 1 + (count - firstPageRows + 34) / 35) << count;
    // The closing rule follows the last row on the last page.
    EXPECT_EQ(linesOf(doc.page(doc.pageCount() - 1)).size(), doc.pageCount() == 1 ? 2u : 1u);
  }
}

TEST_F(SchedulePrint, APaintingReplacesTheShownPagesOnlyWhenFinished) {
  addRuns(event, 3);
  EXPECT_TRUE(platform::paintDocument(doc, [&](TPrintDocument& staging) { event.printSchedule(staging); }));
  EXPECT_EQ(doc.pageCount(), 1);
  EXPECT_EQ(textsOf(doc.page(0)).size(), 1u + 3 * 3);
}

TEST(AlignmentFromText, Words) {
  struct Case {
    const char* text;
    platform::TTextFormat format;
  };
  const Case cases[] = {
      {"center", platform::tfCenter},
      {"CENTER", platform::tfCenter},
      {"Left", platform::tfLeft},
      {"right", platform::tfRight},
      {"middle", {}},
      {"", {}},
      {"centre", {}},
      {"left ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(TSportEvent::alignmentFromText(c.text), c.format) << c.text;
}

}  // namespace
