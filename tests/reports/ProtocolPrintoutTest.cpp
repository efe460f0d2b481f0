// The shipped protocol template on a protocol over the demo's three runs, as it reaches the
// paper: the run names whole in their column heads, the table on the sheet however many runs
// it has, and the row separators unbroken under the texts once the PDF is rasterised as a
// printer or viewer does.

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <algorithm>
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
