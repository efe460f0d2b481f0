// The run results report: the results table (all competitors, or a section per class), the
// lap grid with a card per competitor, and the run's comments, under the template's head and
// foot on every page. Model code: no Qt.
//
// Every page loop makes progress: on a fresh page or lap-grid column at least one item is
// drawn whatever the room, and a page that would follow a page on which nothing was drawn
// ends the painting instead, so no template and no run can make the painting endless.

#include <tinyxml.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <vector>

#include "core/LapTimeText.h"
#include "core/TRun.h"
#include "event/TCompetitorInfo.h"
#include "event/TSportEvent.h"
#include "platform/Cp1251.h"
#include "platform/TPrintDocument.h"
#include "platform/TextFormat.h"
#include "reports/TRunReportRules.h"
#include "reports/TemplateFolder.h"
#include "reports/TemplatePaint.h"

namespace {

using platform::TCanvas;
using platform::TRect;
using reports::held;

constexpr platform::TTextFormat kLeftLine = platform::tfLeft | platform::tfSingleLine | platform::tfEndEllipsis;
constexpr platform::TTextFormat kRightLine = platform::tfRight | platform::tfSingleLine;

// A comment's time of day, "%T" in local time; empty when it cannot be converted.
std::string commentTime(std::uint32_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return {};
  char text[32];
  if (std::strftime(text, sizeof text, "%T", &local) == 0) return {};
  return text;
}

class TResultsPainter {
 public:
  TResultsPainter(TRun& run, platform::TPrintDocument& document, const reports::TTemplate& report)
      : run_(run), document_(document), report_(report), pages_(document) {}

  void paint() {
    setup_ = reports::applyPageSetup(document_, report_);
    document_.beginDoc();
    buildRowLists();
    startLayout();
    run_.reportFontSize = 0;  // none until `data` gives one
    try {
      printTable();
      const bool lapGrid = run_.getPrintDetailedLaps() != 0;
      if (lapGrid) printLapGrid();
      printComments(lapGrid);
    } catch (const reports::TPaintingEnds&) {
      // The rules could place nothing more; what is drawn stays.
    }
    document_.endDoc();
  }

 private:
  TCanvas& canvas() { return document_.canvas(); }
  int lineHeight() { return canvas().textHeight(u" "); }

  // The layout values of a fresh page.
  void startLayout() {
    run_.reportTop = setup_.topMargin;
    run_.reportLeft = setup_.leftMargin;
    run_.reportRight = held(std::int64_t(document_.paperWidth()) - setup_.rightMargin);
    run_.reportBottom = held(std::int64_t(document_.paperHeight()) - setup_.bottomMargin);
    canvas().setFontName(u"Tahoma");
  }

  void addPage() {
    pages_.addPage();
    startLayout();
  }

  // A page of the lap grid or the comments: head, foot, the table font.
  void pageStart() {
    addPage();
    run_.drawReportHeader(report_, canvas());
    columnTop_ = run_.reportTop;
    run_.reportTableLimit = document_.paperHeight();
    run_.drawReportFooter(report_, canvas());
    run_.reportTop = columnTop_;
    newPageRequested_ = false;
    applyTableFont();
  }

  // The `data` font, kept for later pages; without one the size stays as the foot left it.
  void applyTableFont() {
    if (run_.reportFontSize > 0) canvas().setFontSize(run_.reportFontSize);
  }

  // ---- Table ----

  bool shown(const TRunCompetitor* c) const {
    return !run_.isLogFilterOn() || c->getTransponder() == run_.getLogFilterTransponder();
  }

  void buildRowLists() {
    split_ = run_.getSplitClasses() != 0 && !run_.classResults.empty();
    if (split_) {
      // A class with no competitor to show (the log filter) prints nothing, not its title.
      for (const TClassResults& results : run_.classResults) {
        std::vector<TRunCompetitor*> list;
        for (TRunCompetitor* c : results.competitors) {
          if (shown(c)) list.push_back(c);
        }
        if (list.empty()) continue;
        lists_.push_back(std::move(list));
        listClasses_.push_back(results.classId);
      }
      split_ = !lists_.empty();
    }
    if (!split_) {
      lists_.assign(1, {});
      listClasses_.clear();
      for (TRunCompetitor* c : run_.competitors) {
        if (shown(c)) lists_[0].push_back(c);
      }
    }
  }

  bool rowsRemain() const {
    if (current_ >= lists_.size()) return false;
    return nextRow_ < lists_[current_].size() || current_ + 1 < lists_.size();
  }

  void printTable() {
    const TiXmlElement* data = reports::TTemplate::child(report_.report(), "data");
    for (;;) {
      run_.drawReportHeader(report_, canvas());
      const int contentTop = run_.reportTop;
      columnTop_ = contentTop;
      run_.reportTableLimit = run_.reportBottom;
      run_.drawReportFooter(report_, canvas());
      run_.reportTop = contentTop;
      // Without `data` there is no table: the lap grid and the comments follow the head.
      if (data == nullptr) return;
      do {
        if (!printSection(*data)) return;
      } while (!newPageRequested_ && rowsRemain());
      if (!newPageRequested_ || !rowsRemain()) return;
      addPage();
    }
  }

  // One table section from the next row of the current list. False when no table is
  // printed (the lap grid alone, or a `data` without columns).
  bool printSection(const TiXmlElement& data) {
    const reports::TDataSettings settings = report_.dataSettings(data);
    if (settings.font) {
      canvas().setFontSize(*settings.font);
      run_.reportFontSize = canvas().fontSize();
    }
    if (settings.boldCaptions) canvas().setFontBold(true);
    newPageRequested_ = false;
    if (run_.printSelection == 1) return false;

    std::vector<std::u16string> runNames;
    for (const TRun* companion : run_.reportCompanionRuns) {
      runNames.push_back(companion != nullptr ? platform::cp1251ToUtf16(companion->getRunName()) : std::u16string());
    }
    const std::vector<reports::TColumn> columns = report_.columns(data, runNames);
    if (columns.empty()) return false;
    const std::vector<TRunCompetitor*>& list = lists_[current_];
    // A quota below one row would print nothing and ask for page after page.
    const std::size_t quota = settings.linesPerPage && *settings.linesPerPage >= 1
                                  ? static_cast<std::size_t>(*settings.linesPerPage)
                                  : list.size();
    std::int64_t tableLeft = settings.xpos.value_or(run_.reportLeft);
    if (settings.centred) {
      tableLeft = (std::int64_t(run_.reportLeft) + run_.reportRight - reports::tableWidth(columns)) / 2;
    }

    if (split_) {
      const int title = lineHeight();
      if (current_ != 0) run_.reportTop = held(std::int64_t(run_.reportTop) + title);
      const TSportEvent* event = run_.getEvent();
      const std::string name = event != nullptr ? event->getClassName(listClasses_[current_]) : std::string();
      canvas().textRect({held(tableLeft), run_.reportTop, run_.reportRight, held(std::int64_t(run_.reportTop) + title)},
                        platform::cp1251ToUtf16(name), platform::tfLeft);
      run_.reportTop = held(std::int64_t(run_.reportTop) + title);
    }

    // Caption row.
    canvas().setPenWidth(10);
    const int captionTop = run_.reportTop;
    std::int64_t x = tableLeft;
    for (const reports::TColumn& column : columns) {
      const std::int64_t bottom = std::int64_t(captionTop) + canvas().textHeight(column.caption);
      canvas().textRect({held(x + 200), captionTop, held(x + column.width - 200), held(bottom)}, column.caption,
                        column.align);
      x += column.width;
    }
    const std::int64_t tableRight = x;
    canvas().setFontBold(false);
    const int rowHeight = canvas().textHeight(columns.back().caption);
    run_.reportTop = held(std::int64_t(run_.reportTop) + rowHeight);
    pages_.drew();

    // Rows.
    std::size_t printed = 0;
    while (printed < quota && nextRow_ < list.size()) {
      const int top = run_.reportTop;
      canvas().line(held(tableLeft), top, held(tableRight), top);
      x = tableLeft;
      for (const reports::TColumn& column : columns) {
        const std::u16string text =
            platform::cp1251ToUtf16(run_.reportFieldValue(column.key, static_cast<std::int32_t>(nextRow_), &list));
        const std::int64_t bottom = std::int64_t(top) + canvas().textHeight(column.caption);
        canvas().textRect({held(x + 200), top, held(x + column.width - 200), held(bottom)}, text, column.align);
        x += column.width;
      }
      run_.reportTop = held(std::int64_t(top) + rowHeight);
      ++nextRow_;
      ++printed;
      if (std::int64_t(run_.reportTop) + 3 * std::int64_t(rowHeight) >= run_.reportTableLimit) {
        // Left pending after the table's last row, for the lap grid or the comments.
        newPageRequested_ = true;
        break;
      }
    }
    if (nextRow_ >= list.size()) {
      const bool quotaLeft = printed < quota;
      ++current_;
      nextRow_ = 0;
      if (split_ && current_ < lists_.size() && quotaLeft &&
          std::int64_t(run_.reportTop) + 7 * std::int64_t(rowHeight) >= run_.reportTableLimit) {
        newPageRequested_ = true;
      }
    }
    if (printed == quota && rowsRemain()) newPageRequested_ = true;

    // Column lines and the frame.
    const int bottom = run_.reportTop;
    x = tableLeft;
    for (std::size_t i = 0; i + 1 < columns.size(); ++i) {
      x += columns[i].width;
      canvas().line(held(x), captionTop, held(x), bottom);
    }
    canvas().setBrushStyle(platform::TBrushStyle::Clear);
    canvas().moveTo(held(tableLeft), captionTop);
    canvas().lineTo(held(tableRight), captionTop);
    canvas().lineTo(held(tableRight), bottom);
    canvas().lineTo(held(tableLeft), bottom);
    canvas().lineTo(held(tableLeft), captionTop);
    return true;
  }

  // ---- Lap grid ----

  struct TCardMetrics {
    int h = 0;      // row height
    int s = 0;      // sector columns
    int w1 = 0;     // lap number column
    int w2 = 0;     // time column, and each sector column
    int width = 0;  // the card
    int lapNumberWidth = 0;
  };

  void printLapGrid() {
    TCardMetrics m;
    m.h = lineHeight();
    applyTableFont();
    m.s = std::clamp(run_.maxSectorCount(), 0, 3);
    canvas().setFontBold(true);
    m.w1 = canvas().textWidth(u" 000");
    m.w2 = canvas().textWidth(u" 000:00.000");
    canvas().setFontBold(false);
    // A filled text cell would blank the frame line under the texts of a column's last row.
    canvas().setBrushStyle(platform::TBrushStyle::Clear);
    const int w3 = std::max(m.s * m.w2, m.w2);
    m.width = held(std::int64_t(m.w1) + m.w2 + w3);
    run_.reportTop = held(std::int64_t(run_.reportTop) + m.h);
    columnTop_ = run_.reportTop;

    // Every competitor with laps, in list order: one without laps may stand before others
    // that have some (a position penalty, a points sort).
    std::vector<const TRunCompetitor*> cards;
    std::int64_t laps = 0;
    std::int32_t widest = 0;
    for (const TRunCompetitor* c : run_.competitors) {
      if (c->getLaps() <= 0 || !shown(c)) continue;
      cards.push_back(c);
      laps += c->getLaps();
      widest = std::max(widest, c->getLaps());
    }
    if (std::int64_t(run_.reportTop) + 6 * std::int64_t(m.h) >= run_.reportTableLimit) newPageRequested_ = true;
    if (!cards.empty() && laps >= 1) {
      m.lapNumberWidth = canvas().textWidth(platform::cp1251ToUtf16(platform::formatText("%d", widest)));
      columnFresh_ = false;
      for (const TRunCompetitor* c : cards) printCard(*c, m);
    }
    run_.reportTop = held(std::int64_t(run_.reportTop) + lineHeight());
  }

  void printCard(const TRunCompetitor& c, const TCardMetrics& m) {
    bool headDue = true;
    for (std::int32_t i = 0; i < c.getLaps();) {
      if (newPageRequested_) {
        pageStart();
        canvas().setBrushStyle(platform::TBrushStyle::Clear);
        columnFresh_ = true;
      }
      if (headDue) {
        // A fresh column takes the head and a lap whatever the room: nothing more would fit
        // on the next one either.
        if (!columnFresh_ && std::int64_t(run_.reportTop) + 4 * std::int64_t(m.h) >= run_.reportTableLimit) {
          nextColumn(m, headDue);
          continue;
        }
        drawCardHead(c, m);
        headDue = false;
        columnFresh_ = false;
      }
      drawLapRow(c, i, m);
      run_.reportTop = held(std::int64_t(run_.reportTop) + m.h);
      columnFresh_ = false;
      ++i;
      if (std::int64_t(run_.reportTop) + 3 * std::int64_t(m.h) >= run_.reportTableLimit) nextColumn(m, headDue);
    }
  }

  void nextColumn(const TCardMetrics& m, bool& headDue) {
    run_.reportLeft = held(std::int64_t(run_.reportLeft) + m.width + 300);
    run_.reportTop = columnTop_;
    columnFresh_ = true;
    if (std::int64_t(run_.reportLeft) + m.width + 50 >= run_.reportRight) {
      newPageRequested_ = true;
      headDue = true;
    }
  }

  void frame(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
    canvas().moveTo(held(left), held(top));
    canvas().lineTo(held(right), held(top));
    canvas().lineTo(held(right), held(bottom));
    canvas().lineTo(held(left), held(bottom));
    canvas().lineTo(held(left), held(top));
  }

  void drawCardHead(const TRunCompetitor& c, const TCardMetrics& m) {
    const std::int64_t left = run_.reportLeft;
    const std::int64_t right = left + m.width;
    std::int64_t y = run_.reportTop;
    canvas().setFontBold(true);
    const std::string title = platform::formatText("#%d %s", c.getPosition(), c.getName().c_str());
    canvas().textRect({held(left), held(y), held(right), held(y + m.h)}, platform::cp1251ToUtf16(title), kLeftLine);
    y += m.h;

    frame(left, y, right, y + 2 * std::int64_t(m.h));
    std::string number = c.numberText();
    const TSportEvent* event = run_.getEvent();
    if (const TCompetitorInfo* info = event != nullptr ? event->findCompetitorById(c.getId()) : nullptr) {
      number += " (" + event->getClassShortName(info->getClassId()) + ")";
    }
    const TRect row2{held(left + 100), held(y), held(right - 100), held(y + m.h)};
    canvas().textRect(row2, platform::cp1251ToUtf16(number), kLeftLine);
    if (const std::uint32_t best = theoreticalBest(c)) {
      const std::u16string text = u"Теор: " + platform::cp1251ToUtf16(formatLapTime(best));
      canvas().textRect(row2, text, platform::tfRight | platform::tfSingleLine | platform::tfEndEllipsis);
    }
    canvas().setFontBold(false);
    y += m.h;

    canvas().line(held(left), held(y), held(right), held(y));
    const std::int64_t timeX = left + m.w1;
    const std::int64_t sectorsX = timeX + m.w2;
    canvas().line(held(timeX), held(y), held(timeX), held(y + m.h));
    canvas().line(held(sectorsX), held(y), held(sectorsX), held(y + m.h));
    canvas().textOut(held(left + 200), held(y), u"#");
    canvas().textOut(held(timeX + 200), held(y), u"Время");
    for (int k = 0; k < m.s; ++k) {
      const std::int64_t sx = sectorsX + std::int64_t(k) * m.w2;
      canvas().line(held(sx), held(y), held(sx), held(y + m.h));
      canvas().textOut(held(sx + 200), held(y), platform::cp1251ToUtf16(platform::formatText("S%d", k + 1)));
    }
    run_.reportTop = held(y + m.h);
    pages_.drew();
  }

  // The sum of the best sector times when the fastest counting lap has no more sectors than
  // the competitor; 0 otherwise.
  static std::uint32_t theoreticalBest(const TRunCompetitor& c) {
    const TRunHit* fastest = c.qualifyingLap(0);
    if (fastest == nullptr || fastest->sectorCount > c.sectorCount) return 0;
    std::uint32_t sum = 0;
    for (int k = 0; k < std::min(c.sectorCount, 16); ++k) sum += static_cast<std::uint32_t>(c.bestSectorTimes[k]);
    return sum;
  }

  void drawLapRow(const TRunCompetitor& c, std::int32_t index, const TCardMetrics& m) {
    const std::int64_t left = run_.reportLeft;
    const std::int64_t y = run_.reportTop;
    const std::int64_t bottom = y + m.h;
    const std::int64_t right = left + m.width;
    // The frame; its top is the line below the card head or the row above, except at the top
    // of a column that goes on without a head. A long lap grid is mostly these lines.
    if (columnFresh_) canvas().line(held(left), held(y), held(right), held(y));
    canvas().moveTo(held(right), held(y));
    canvas().lineTo(held(right), held(bottom));
    canvas().lineTo(held(left), held(bottom));
    canvas().lineTo(held(left), held(y));
    const TRunHit* p = c.lapHit(index);

    const std::u16string lap = p != nullptr ? platform::cp1251ToUtf16(platform::formatText("%d", p->lap)) : u"";
    canvas().textRect(
        {held(left + 100), held(y), held(left + 100 + std::int64_t(m.lapNumberWidth) + 400), held(bottom)}, lap,
        kLeftLine);
    const std::int64_t timeX = left + m.w1;
    canvas().line(held(timeX), held(y), held(timeX), held(bottom));

    const bool bestLap = p != nullptr && std::int64_t(p->lapTime) == c.getBestLapTime();
    canvas().setFontBold(bestLap);
    const std::u16string time = p != nullptr ? platform::cp1251ToUtf16(formatLapTime(p->lapTime)) : u"";
    canvas().textRect({held(timeX), held(y), held(timeX + m.w2 - 50), held(bottom)}, time, kRightLine);
    canvas().setFontBold(false);

    for (int k = 0; k < m.s; ++k) {
      const std::int64_t sx = timeX + m.w2 + std::int64_t(k) * m.w2;
      canvas().line(held(sx), held(y), held(sx), held(bottom));
      std::u16string sector;
      bool bestSector = false;
      if (p != nullptr) {
        if (k < p->sectorCount) sector = platform::cp1251ToUtf16(p->hitCellText(-k - 1));
        bestSector = std::int64_t(p->sectorTimes[k]) == c.bestSectorTimes[k];
      }
      canvas().setFontBold(bestSector);
      canvas().textRect({held(timeX + std::int64_t(k + 1) * m.w2), held(y),
                         held(timeX + std::int64_t(k + 2) * m.w2 - 50), held(bottom)},
                        sector, kRightLine);
      canvas().setFontBold(false);
    }
    pages_.drew();
  }

  // ---- Comments ----

  void printComments(bool afterLapGrid) {
    // Beside the table a second column would start at the table's top and write over it:
    // comment columns start level with the first comment. The lap grid set its own.
    if (!afterLapGrid) columnTop_ = run_.reportTop;
    const std::int64_t third =
        (std::int64_t(document_.paperWidth()) - setup_.rightMargin - std::int64_t(setup_.leftMargin)) / 3;
    std::int32_t k = 0;
    for (const TCommentItem& comment : run_.comments) {
      ++k;
      if (newPageRequested_) pageStart();
      const int h = lineHeight();
      const std::string line =
          platform::formatText("%d.  %s  %s", k, commentTime(comment.time).c_str(), comment.text.c_str());
      canvas().textOut(run_.reportLeft, run_.reportTop, platform::cp1251ToUtf16(line));
      pages_.drew();
      run_.reportTop = held(std::int64_t(run_.reportTop) + h);
      if (std::int64_t(run_.reportTop) + 3 * std::int64_t(h) >= run_.reportTableLimit) {
        if (run_.reportLeft < setup_.leftMargin + third) {
          run_.reportLeft = held(run_.reportLeft + third);
          run_.reportTop = columnTop_;
        } else {
          newPageRequested_ = true;
        }
      }
    }
  }

  TRun& run_;
  platform::TPrintDocument& document_;
  const reports::TTemplate& report_;
  reports::TPageGuard pages_;
  reports::TPageSetup setup_;
  bool newPageRequested_ = false;
  bool columnFresh_ = false;
  int columnTop_ = 0;
  bool split_ = false;
  std::vector<std::vector<TRunCompetitor*>> lists_;
  std::vector<std::int32_t> listClasses_;
  std::size_t current_ = 0;
  std::size_t nextRow_ = 0;
};

}  // namespace

void TRun::printResults(platform::TPrintDocument& preview) {
  const reports::TTemplate report = reports::openTemplate(reportTemplate_);
  TResultsPainter(*this, preview, report).paint();
}
