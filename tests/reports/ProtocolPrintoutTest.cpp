// The shipped protocol template on a protocol over the demo's three runs, as it reaches the
// paper: the run names whole in their column heads, the table on the sheet however many runs
// it has, and the row separators unbroken under the texts once the PDF is rasterised as a
// printer or viewer does.

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <algorithm>
#include <map>
#include <memory>
#include <variant>

#include "CommandOutput.h"
#include "TempDir.h"
#include "controls/QtText.h"
#include "core/TRun.h"
#include "event/TComplexProtocol.h"
#include "event/TSportEvent.h"
#include "platform/Cp1251.h"
#include "platform/DataRoot.h"
#include "reports/PageReplay.h"
#include "reports/QtMetrics.h"
#include "reports/TemplateFolder.h"

namespace {

const char16_t* const demoRuns[] = {u"Тренировка", u"Квалификация", u"Гонка"};
// The runs of a longer meeting, the demo's first.
const char16_t* const meetingRuns[] = {u"Тренировка", u"Квалификация", u"Гонка",        u"Полуфинал", u"Финал Б",
                                       u"Финал А",    u"Суперфинал",   u"Утешительный", u"Заезд 9",   u"Заезд 10"};

class ProtocolPrintout : public ::testing::Test {
 protected:
  void SetUp() override {
    previousRoot_ = platform::dataRoot();
    platform::setDataRoot(root_.path().string());
    ASSERT_GT(reports::installShippedTemplates(), 0);
    event_.setEventName(platform::ansi("Демо: гонка на симуляторе"));
    event_.appendClass(new TClassInfo(u"Микро", 1));
    protocol_ = std::make_unique<TComplexProtocol>(&event_);
    protocol_->setTemplate("protocol.xml");
    protocol_->setHeader(platform::ansi("Итоговый протокол"));
    for (int i = 0; i < 3; ++i) {
      runs_.push_back(std::make_unique<TRun>(i + 1, platform::utf16ToCp1251(demoRuns[i]), runFolder_.path().string(),
                                             &event_, nullptr));
      protocol_->addSourceRun(runs_.back().get());
      protocol_->sourceRuns()[static_cast<std::size_t>(i)]->runName = platform::utf16ToCp1251(demoRuns[i]);
    }
    for (int i = 0; i < 12; ++i) {
      TPC row;
      row.key = i;
      row.classId = 1;
      row.name = platform::ansi(i % 2 == 0 ? "Константинопольский Вячеслав" : "Ким Ли");
      row.numberText = std::to_string(101 + i);
      row.points = static_cast<float>(60 - i * 3);
      row.bestLap = 25000 + i * 137;
      protocol_->accumulateRow(row);
    }
    protocol_->printProtocol(document_);
  }
  // The protocol over the first count runs of the meeting, laid out anew into document.
  void printOver(std::size_t count, platform::TPrintDocument& document) {
    protocol_->clearSourceRuns();
    for (std::size_t i = 0; i < count; ++i) {
      const std::string name = platform::utf16ToCp1251(meetingRuns[i]);
      if (i >= runs_.size()) {
        runs_.push_back(std::make_unique<TRun>(static_cast<std::int32_t>(i + 1), name, runFolder_.path().string(),
                                               &event_, nullptr));
      }
      protocol_->addSourceRun(runs_[i].get());
      protocol_->sourceRuns()[i]->runName = name;
    }
    protocol_->printProtocol(document);
  }
  void TearDown() override {
    protocol_.reset();
    runs_.clear();
    platform::setDataRoot(previousRoot_);
  }

  TempDir root_;
  TempDir runFolder_;
  std::string previousRoot_;
  TSportEvent event_;
  std::vector<std::unique_ptr<TRun>> runs_;
  std::unique_ptr<TComplexProtocol> protocol_;
  reports::QtMetrics metrics_;
  platform::TPrintDocument document_{metrics_};
};

// The table's row separators: horizontal lines drawn across the whole table, below its head.
std::vector<platform::TLineOp> rowSeparators(const platform::TPrintPage& page) {
  std::vector<platform::TLineOp> lines;
  int widest = 0;
  for (const platform::TDrawOp& op : page.ops) {
    if (const auto* line = std::get_if<platform::TLineOp>(&op); line && line->from.y == line->to.y) {
      widest = std::max(widest, line->to.x - line->from.x);
    }
  }
  for (const platform::TDrawOp& op : page.ops) {
    const auto* line = std::get_if<platform::TLineOp>(&op);
    // Drawn by the rows one by one, left to right; the frame's lower edge runs right to left.
    if (line && line->from.y == line->to.y && line->to.x - line->from.x == widest) lines.push_back(*line);
  }
  return lines;
}

}  // namespace

TEST_F(ProtocolPrintout, TheDemoRunNamesPrintWholeInTheirColumnHeads) {
  ASSERT_EQ(document_.pageCount(), 1);
  const platform::TPrintPage& page = document_.page(0);
  EXPECT_EQ(page.orientation, platform::TOrientation::Landscape);
  EXPECT_TRUE(
      reports::writePng(document_, 0, QStringLiteral(KESTROVA_RENDER_DIR "/protocol_demo_runs.png"), metrics_, 150));
  int found = 0;
  int tableRight = 0;
  for (const platform::TDrawOp& op : page.ops) {
    if (const auto* line = std::get_if<platform::TLineOp>(&op))
      tableRight = std::max({tableRight, line->from.x, line->to.x});
    const auto* text = std::get_if<platform::TTextOp>(&op);
    if (!text || std::find(std::begin(demoRuns), std::end(demoRuns), text->line.text) == std::end(demoRuns)) continue;
    ++found;
    ASSERT_TRUE(text->clip.has_value());
    EXPECT_GE(text->line.x, text->clip->left) << platform::utf16ToUtf8(text->line.text);
    EXPECT_LE(text->line.x + text->line.width, text->clip->right) << platform::utf16ToUtf8(text->line.text);
  }
  EXPECT_EQ(found, 3);
  // The table stays inside the page's frame (landscape A4, margins of 15 mm).
  EXPECT_LE(tableRight, 29700 - 1500);
}

// Landscape A4 with margins of 15 mm: up to five runs the columns keep their width and every
// name; more runs share what the page leaves, a name they can no longer hold ending in "...".
TEST_F(ProtocolPrintout, TheTableStaysOnTheSheetWhateverTheNumberOfRuns) {
  for (std::size_t count = 3; count <= std::size(meetingRuns); ++count) {
    SCOPED_TRACE(testing::Message() << count << " runs");
    platform::TPrintDocument document(metrics_);
    printOver(count, document);
    ASSERT_EQ(document.pageCount(), 1);
    if (count == 8) {
      EXPECT_TRUE(reports::writePng(document, 0, QStringLiteral(KESTROVA_RENDER_DIR "/protocol_eight_runs.png"),
                                    metrics_, 150));
    }
    int left = 29700;
    int right = 0;
    std::vector<platform::TTextOp> texts;
    for (const platform::TDrawOp& op : document.page(0).ops) {
      if (const auto* line = std::get_if<platform::TLineOp>(&op)) {
        left = std::min({left, line->from.x, line->to.x});
        right = std::max({right, line->from.x, line->to.x});
      } else if (const auto* text = std::get_if<platform::TTextOp>(&op); text && text->clip) {
        texts.push_back(*text);
      }
    }
    const auto inside = [](const platform::TTextOp& t) {
      return t.line.x >= t.clip->left && t.line.x + t.line.width <= t.clip->right;
    };
    // Each run heads its column: whole, or its beginning and "..." when the page is too narrow.
    std::size_t wholeNames = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::u16string name = meetingRuns[i];
      const auto heads = [&](const platform::TTextOp& t) {
        const std::u16string& shown = t.line.text;
        const bool cut = shown.size() > 3 && shown.compare(shown.size() - 3, 3, u"...") == 0 &&
                         name.compare(0, shown.size() - 3, shown, 0, shown.size() - 3) == 0;
        return inside(t) && (shown == name || cut);
      };
      const auto head = std::find_if(texts.begin(), texts.end(), heads);
      ASSERT_NE(head, texts.end()) << platform::utf16ToUtf8(name);
      if (head->line.text == name) ++wholeNames;
    }
    for (const char16_t* total : {u"Очки", u"Лучший"}) {
      EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const platform::TTextOp& t) {
        return t.line.text == total && inside(t);
      })) << platform::utf16ToUtf8(total);
    }
    EXPECT_GE(left, 1500);
    EXPECT_LE(right, 29700 - 1500);
    if (count <= 5) {
      EXPECT_EQ(wholeNames, count);
    }
  }
}

TEST_F(ProtocolPrintout, RowSeparatorsStayUnbrokenUnderTheTextsInThePdf) {
  TempDir out;
  const auto pdf = out.path() / "protocol.pdf";
  ASSERT_TRUE(reports::writePdf(document_, kqt::fromUtf8Bytes(pdf.string()), QStringLiteral("Протокол"), metrics_));
  const std::vector<platform::TLineOp> separators = rowSeparators(document_.page(0));
  ASSERT_GE(separators.size(), 12u);
  for (const int dpi : {150, 300}) {
    const auto prefix = out.path() / ("page" + std::to_string(dpi));
    commandOutput("pdftoppm -r " + std::to_string(dpi) + " -gray -png -singlefile " + quoted(pdf) + " " +
                  quoted(prefix));
    const QImage image(kqt::fromUtf8Bytes(prefix.string() + ".png"));
    ASSERT_FALSE(image.isNull()) << dpi;
    const double scale = dpi / 2540.0;
    for (const platform::TLineOp& line : separators) {
      const int y = static_cast<int>(line.from.y * scale);
      const int from = static_cast<int>(line.from.x * scale) + 2;
      const int to = static_cast<int>(line.to.x * scale) - 2;
      // Each column of pixels along the line: its darkest pixel near the line's row.
      int broken = 0;
      for (int x = from; x <= to; ++x) {
        int darkest = 255;
        for (int dy = -1; dy <= 1; ++dy) darkest = std::min(darkest, qGray(image.pixel(x, y + dy)));
        if (darkest > 200) ++broken;
      }
      EXPECT_EQ(broken, 0) << dpi << " dpi, separator at y " << line.from.y << ": " << broken << " of " << to - from + 1
                           << " pixels lost";
    }
  }
}

// However many source runs share the sheet, no start number, place or points of a run is
// lost: each prints whole in its cell, a name or run name that does not fit ends in "...",
// and run columns the sheet cannot hold go on in a further part of the table, led by the
// place, number, name and class again. Every run heads one column over the pages.
TEST_F(ProtocolPrintout, EveryNumberPlaceAndPointsPrintWholeWhateverTheNumberOfRuns) {
  struct Case {
    std::size_t runs;
    int pages;
  };
  const Case cases[] = {{15, 1}, {16, 1}, {20, 2}, {40, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.runs << " runs");
    protocol_->clearSourceRuns();
    std::vector<std::u16string> names;
    for (std::size_t i = 0; i < c.runs; ++i) {
      const std::u16string name = i < std::size(meetingRuns) ? std::u16string(meetingRuns[i])
                                                             : u"Заезд " + platform::utf8ToUtf16(std::to_string(i + 1));
      names.push_back(name);
      if (i >= runs_.size()) {
        runs_.push_back(std::make_unique<TRun>(static_cast<std::int32_t>(i + 1), platform::utf16ToCp1251(name),
                                               runFolder_.path().string(), &event_, nullptr));
      }
      protocol_->addSourceRun(runs_[i].get());
      TComplexProtocolItem& item = *protocol_->sourceRuns()[i];
      item.runName = platform::utf16ToCp1251(name);
      // Every competitor scored in every run: 30 to 41 points.
      for (const TPC* row : protocol_->rows()) {
        auto* runRow = new TPC(*row);
        runRow->points = static_cast<float>(30 + (row->key + static_cast<std::int32_t>(i)) % 12);
        item.rows.push_back(runRow);
      }
    }
    platform::TPrintDocument document(metrics_);
    protocol_->printProtocol(document);
    ASSERT_EQ(document.pageCount(), c.pages);
    for (int p = 0; p < c.pages; ++p) {
      EXPECT_TRUE(reports::writePng(
          document, p, QStringLiteral(KESTROVA_RENDER_DIR "/protocol_%1_runs_page%2.png").arg(c.runs).arg(p + 1),
          metrics_, 150));
    }
    std::vector<std::u16string> heads;  // the run columns' captions, page after page
    for (int p = 0; p < c.pages; ++p) {
      SCOPED_TRACE(testing::Message() << "page " << p + 1);
      std::map<std::u16string, int> drawn;
      std::vector<std::u16string> pageHeads;  // the column heads, left to right
      int right = 0;
      int captionTop = -1;  // the column heads' row, Место first
      for (const platform::TDrawOp& op : document.page(p).ops) {
        const auto* text = std::get_if<platform::TTextOp>(&op);
        if (text != nullptr && text->line.text == u"Место") captionTop = text->line.y;
      }
      ASSERT_GE(captionTop, 0);
      for (const platform::TDrawOp& op : document.page(p).ops) {
        if (const auto* line = std::get_if<platform::TLineOp>(&op)) right = std::max({right, line->from.x, line->to.x});
        const auto* text = std::get_if<platform::TTextOp>(&op);
        if (text == nullptr || !text->clip) continue;
        ++drawn[text->line.text];
        const std::u16string& shown = text->line.text;
        // Whole in its cell, or cut where it shows.
        EXPECT_GE(text->line.x, text->clip->left) << platform::utf16ToUtf8(shown);
        EXPECT_LE(text->line.x + text->line.width, text->clip->right) << platform::utf16ToUtf8(shown);
        const bool cut = shown.size() >= 3 && shown.compare(shown.size() - 3, 3, u"...") == 0;
        const bool digits = !shown.empty() && shown[0] >= u'0' && shown[0] <= u'9';
        EXPECT_FALSE(cut && digits) << "a number cut: " << platform::utf16ToUtf8(shown);
        if (text->line.y == captionTop) pageHeads.push_back(shown);
      }
      EXPECT_LE(right, 29700 - 1500);
      // Every place and start number whole on every page of the table.
      for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(drawn[platform::utf8ToUtf16(std::to_string(i + 1))], 1) << "place " << i + 1;
        EXPECT_EQ(drawn[platform::utf8ToUtf16(std::to_string(101 + i))], 1) << "number " << 101 + i;
      }
      // Every run's points whole: 12 cells for each run column on the page.
      const char16_t* const named[] = {u"Место", u"№", u"Пилот", u"Класс", u"Очки", u"Лучший"};
      std::size_t runsHere = 0;
      for (const std::u16string& shown : pageHeads) {
        if (std::find(std::begin(named), std::end(named), shown) != std::end(named)) continue;
        heads.push_back(shown);
        ++runsHere;
      }
      int points = 0;
      for (int value = 30; value <= 41; ++value) points += drawn[platform::utf8ToUtf16(std::to_string(value))];
      EXPECT_GE(points, static_cast<int>(12 * runsHere));
    }
    // The run columns' captions, page after page: each run once, whole or cut where it shows.
    ASSERT_EQ(heads.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::u16string& shown = heads[i];
      const bool cut = shown.size() >= 3 && shown.compare(shown.size() - 3, 3, u"...") == 0 &&
                       names[i].compare(0, shown.size() - 3, shown, 0, shown.size() - 3) == 0;
      EXPECT_TRUE(shown == names[i] || cut)
          << platform::utf16ToUtf8(shown) << " for " << platform::utf16ToUtf8(names[i]);
    }
  }
}
