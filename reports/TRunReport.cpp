// The run results report: the results table (all competitors, or a section per class), the
// lap grid with a card per competitor, and the run's comments, under the template's head and
// foot on every page. Model code: no Qt.
//
// The painting is made in two steps (TRunResultsLayout.h): what it reads of the run and its
// event is copied first (TResultsCopy), and the pages are laid out from the copy alone, so
// that a lap grid of a thousand pages can be laid out on a thread of its own while passings
// change the run.
//
// Every page loop makes progress: on a fresh page or lap-grid column at least one item is
// drawn whatever the room, and a page that would follow a page on which nothing was drawn
// ends the painting instead, so no template and no run can make the painting endless.

#include <tinyxml.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "core/LapTimeText.h"
#include "core/TRun.h"
#include "event/TCompetitorInfo.h"
#include "event/TSportEvent.h"
#include "platform/Cp1251.h"
#include "platform/TPrintDocument.h"
#include "platform/TextFormat.h"
#include "reports/TRunReportRules.h"
#include "reports/TRunResultsLayout.h"
#include "reports/TemplateFolder.h"
#include "reports/TemplateHeadFoot.h"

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

// ---- What the report reads of the run, copied ----

// Sector cells of a lap card: the grid shows at most three.
constexpr int kSectorColumns = 3;

// One lap row of a card.
struct TLapRow {
  bool passing = false;  // the lap has its passing; without one the row is empty
  bool bestLap = false;  // the lap time is the competitor's best
  std::uint8_t sectorShown = 0;  // bit k: sector cell k has a time
  std::uint8_t sectorBold = 0;   // bit k: sector k equals the competitor's best of it
  std::int32_t lap = 0;
  std::uint32_t lapTime = 0;
  std::array<std::uint32_t, kSectorColumns> sectorTimes{};  // what the sector cells show
};

// One competitor's card of the lap grid.
struct TCard {
  std::string title;   // "#position name"
  std::string number;  // start number, and the class in parentheses when registered
  std::uint32_t theoreticalBest = 0;
  std::vector<TLapRow> laps;
};

// One list of table rows: all competitors, or one class.
struct TRowList {
  std::string className;  // the title of a class's section
  std::size_t rows = 0;
  std::vector<std::string> cells;  // row after row, one text per table key
};

struct TResultsCopy {
  explicit TResultsCopy(reports::TTemplate read) : report(std::move(read)) {}

  reports::TTemplate report;
  std::map<std::string, std::string, std::less<>> headFootTexts;  // by field key
  std::int32_t printSelection = 0;
  bool detailedLaps = false;
  bool split = false;
  std::vector<std::u16string> runNames;  // of the companion runs
  std::vector<std::string> tableKeys;    // every field key of the table's columns
  std::vector<TRowList> lists;
  int sectorColumns = 0;
  std::vector<TCard> cards;
  std::int64_t cardLaps = 0;
  std::int32_t widestLapCount = 0;
  std::vector<TCommentItem> comments;
};

bool shownRow(const TRun& run, const TRunCompetitor& c) {
  return !run.isLogFilterOn() || c.getTransponder() == run.getLogFilterTransponder();
}

// The sum of the best sector times when the fastest counting lap has no more sectors than
// the competitor; 0 otherwise.
std::uint32_t theoreticalBest(const TRunCompetitor& c) {
  const TRunHit* fastest = c.qualifyingLap(0);
  if (fastest == nullptr || fastest->sectorCount > c.sectorCount) return 0;
  std::uint32_t sum = 0;
  for (int k = 0; k < std::min(c.sectorCount, 16); ++k) sum += static_cast<std::uint32_t>(c.bestSectorTimes[k]);
  return sum;
}

// The texts of every field key a head or a foot names.
void copyHeadFootTexts(const TRun& run, TResultsCopy& copy) {
  for (const char* part : {"header", "footer"}) {
    const TiXmlElement* element = reports::TTemplate::child(copy.report.report(), part);
    if (element == nullptr) continue;
    for (const TiXmlElement* item = element->FirstChildElement(); item != nullptr; item = item->NextSiblingElement()) {
      const std::string key = copy.report.ansiText(*item, "ref");
      if (!key.empty() && !copy.headFootTexts.contains(key)) {
        copy.headFootTexts.emplace(key, run.reportFieldValue(key, 0, nullptr));
      }
    }
  }
}

// The row lists, and the text of every table key for every row.
void copyRows(const TRun& run, TResultsCopy& copy) {
  std::vector<std::vector<TRunCompetitor*>> lists;
  std::vector<std::int32_t> classes;
  copy.split = run.getSplitClasses() != 0 && !run.classResults.empty();
  if (copy.split) {
    // A class with no competitor to show (the log filter) prints nothing, not its title.
    for (const TClassResults& results : run.classResults) {
      std::vector<TRunCompetitor*> list;
      for (TRunCompetitor* c : results.competitors) {
        if (shownRow(run, *c)) list.push_back(c);
      }
      if (list.empty()) continue;
      lists.push_back(std::move(list));
      classes.push_back(results.classId);
    }
    copy.split = !lists.empty();
  }
  if (!copy.split) {
    lists.assign(1, {});
    classes.clear();
    for (TRunCompetitor* c : run.competitors) {
      if (shownRow(run, *c)) lists[0].push_back(c);
    }
  }

  for (const TRun* companion : run.reportCompanionRuns) {
    copy.runNames.push_back(companion != nullptr ? platform::cp1251ToUtf16(companion->getRunName()) : std::u16string());
  }
  const TiXmlElement* data = reports::TTemplate::child(copy.report.report(), "data");
  if (data != nullptr && copy.printSelection != 1) {
    try {
      for (const reports::TColumn& column : copy.report.columns(*data, copy.runNames)) {
        if (std::find(copy.tableKeys.begin(), copy.tableKeys.end(), column.key) == copy.tableKeys.end()) {
          copy.tableKeys.push_back(column.key);
        }
      }
    } catch (const reports::TTemplateError&) {
      // The layout meets the same number and reports it where the painting stops.
    }
  }

  const TSportEvent* event = run.getEvent();
  for (std::size_t i = 0; i < lists.size(); ++i) {
    const std::vector<TRunCompetitor*>& list = lists[i];
    TRowList rows;
    if (copy.split) rows.className = event != nullptr ? event->getClassName(classes[i]) : std::string();
    rows.rows = list.size();
    rows.cells.reserve(list.size() * copy.tableKeys.size());
    for (std::size_t row = 0; row < list.size(); ++row) {
      for (const std::string& key : copy.tableKeys) {
        rows.cells.push_back(run.reportFieldValue(key, static_cast<std::int32_t>(row), &list));
      }
    }
    copy.lists.push_back(std::move(rows));
  }
}

// Every competitor with laps, in list order: one without laps may stand before others that
// have some (a position penalty, a points sort).
void copyCards(const TRun& run, TResultsCopy& copy) {
  copy.sectorColumns = std::clamp(run.maxSectorCount(), 0, kSectorColumns);
  const TSportEvent* event = run.getEvent();
  for (const TRunCompetitor* c : run.competitors) {
    if (c->getLaps() <= 0 || !shownRow(run, *c)) continue;
    TCard card;
    card.title = platform::formatText("#%d %s", c->getPosition(), c->getName().c_str());
    card.number = c->numberText();
    if (const TCompetitorInfo* info = event != nullptr ? event->findCompetitorById(c->getId()) : nullptr) {
      card.number += " (" + event->getClassShortName(info->getClassId()) + ")";
    }
    card.theoreticalBest = theoreticalBest(*c);
    card.laps.resize(static_cast<std::size_t>(c->getLaps()));
    for (std::int32_t i = 0; i < c->getLaps(); ++i) {
      const TRunHit* p = c->lapHit(i);
      if (p == nullptr) continue;
      TLapRow& row = card.laps[static_cast<std::size_t>(i)];
      row.passing = true;
      row.lap = p->lap;
      row.lapTime = p->lapTime;
      row.bestLap = std::int64_t(p->lapTime) == c->getBestLapTime();
      for (int k = 0; k < copy.sectorColumns; ++k) {
        const std::int32_t slot = k < p->sectorCount ? p->sectorCellSlot(-k - 1) : -1;
        if (slot >= 0) {
          row.sectorShown |= static_cast<std::uint8_t>(1u << k);
          row.sectorTimes[static_cast<std::size_t>(k)] = p->sectorTimes[slot];
        }
        if (std::int64_t(p->sectorTimes[k]) == c->bestSectorTimes[k]) {
          row.sectorBold |= static_cast<std::uint8_t>(1u << k);
        }
      }
    }
    copy.cardLaps += c->getLaps();
    copy.widestLapCount = std::max(copy.widestLapCount, c->getLaps());
    copy.cards.push_back(std::move(card));
  }
}

std::shared_ptr<const TResultsCopy> copyResults(const TRun& run) {
  auto copy = std::make_shared<TResultsCopy>(reports::openTemplate(run.getReportTemplate()));
  copy->printSelection = run.printSelection;
  copy->detailedLaps = run.getPrintDetailedLaps() != 0;
  copyHeadFootTexts(run, *copy);
  copyRows(run, *copy);
  if (copy->detailedLaps) copyCards(run, *copy);
  copy->comments = run.comments;
  return copy;
}

// ---- The pages, laid out from the copy ----

class TResultsPainter {
 public:
  TResultsPainter(const TResultsCopy& copy, platform::TPrintDocument& document)
      : copy_(copy), document_(document), report_(copy.report), pages_(document) {}

  // The layout values as the painting left them.
  const reports::TPageLayout& layout() const { return layout_; }

  void paint() {
    setup_ = reports::applyPageSetup(document_, report_);
    document_.beginDoc();
    startLayout();
    layout_.tableFontSize = 0;  // none until `data` gives one
    try {
      printTable();
      if (copy_.detailedLaps) printLapGrid();
      printComments(copy_.detailedLaps);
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
    layout_.y = setup_.topMargin;
    layout_.left = setup_.leftMargin;
    layout_.right = held(std::int64_t(document_.paperWidth()) - setup_.rightMargin);
    layout_.bottom = held(std::int64_t(document_.paperHeight()) - setup_.bottomMargin);
    canvas().setFontName(u"Tahoma");
  }

  void addPage() {
    pages_.addPage();
    startLayout();
  }

  std::string keyText(std::string_view key) const {
    const auto found = copy_.headFootTexts.find(key);
    return found != copy_.headFootTexts.end() ? found->second : std::string();
  }
  void drawHead() {
    reports::drawTemplateHead(
        report_, canvas(), layout_, [this](std::string_view key) { return keyText(key); }, reports::runEngineRules);
  }
  // Lowers the table limit; the current position moves and is put back by the caller.
  void drawFoot() {
    reports::drawTemplateFoot(
        report_, canvas(), layout_, [this](std::string_view key) { return keyText(key); }, reports::runEngineRules);
  }

  // A page of the lap grid or the comments: head, foot, the table font.
  void pageStart() {
    addPage();
    drawHead();
    columnTop_ = layout_.y;
    layout_.tableLimit = document_.paperHeight();
    drawFoot();
    layout_.y = columnTop_;
    newPageRequested_ = false;
    applyTableFont();
  }

  // The `data` font, kept for later pages; without one the size stays as the foot left it.
  void applyTableFont() {
    if (layout_.tableFontSize > 0) canvas().setFontSize(layout_.tableFontSize);
  }

  // ---- Table ----

  bool rowsRemain() const {
    if (current_ >= copy_.lists.size()) return false;
    return nextRow_ < copy_.lists[current_].rows || current_ + 1 < copy_.lists.size();
  }

  void printTable() {
    const TiXmlElement* data = reports::TTemplate::child(report_.report(), "data");
    for (;;) {
      drawHead();
      const int contentTop = layout_.y;
      columnTop_ = contentTop;
      layout_.tableLimit = layout_.bottom;
      drawFoot();
      layout_.y = contentTop;
      // Without `data` there is no table: the lap grid and the comments follow the head.
      if (data == nullptr) return;
      do {
        if (!printSection(*data)) return;
      } while (!newPageRequested_ && rowsRemain());
      if (!newPageRequested_ || !rowsRemain()) return;
      addPage();
    }
  }

  // Where each column's texts stand in a row of the copy.
  std::vector<std::size_t> cellIndexes(const std::vector<reports::TColumn>& columns) const {
    std::vector<std::size_t> indexes;
    for (const reports::TColumn& column : columns) {
      const auto at = std::find(copy_.tableKeys.begin(), copy_.tableKeys.end(), column.key);
      indexes.push_back(static_cast<std::size_t>(at - copy_.tableKeys.begin()));
    }
    return indexes;
  }

  // One table section from the next row of the current list. False when no table is
  // printed (the lap grid alone, or a `data` without columns).
  bool printSection(const TiXmlElement& data) {
    const reports::TDataSettings settings = report_.dataSettings(data);
    if (settings.font) {
      canvas().setFontSize(*settings.font);
      layout_.tableFontSize = canvas().fontSize();
    }
    if (settings.boldCaptions) canvas().setFontBold(true);
    newPageRequested_ = false;
    if (copy_.printSelection == 1) return false;

    const std::vector<reports::TColumn> columns = report_.columns(data, copy_.runNames);
    if (columns.empty()) return false;
    const std::vector<std::size_t> cells = cellIndexes(columns);
    const TRowList& list = copy_.lists[current_];
    const std::size_t keys = copy_.tableKeys.size();
    // A quota below one row would print nothing and ask for page after page.
    const std::size_t quota = settings.linesPerPage && *settings.linesPerPage >= 1
                                  ? static_cast<std::size_t>(*settings.linesPerPage)
                                  : list.rows;
    std::int64_t tableLeft = settings.xpos.value_or(layout_.left);
    if (settings.centred) {
      tableLeft = (std::int64_t(layout_.left) + layout_.right - reports::tableWidth(columns)) / 2;
    }

    if (copy_.split) {
      const int title = lineHeight();
      if (current_ != 0) layout_.y = held(std::int64_t(layout_.y) + title);
      canvas().textRect({held(tableLeft), layout_.y, layout_.right, held(std::int64_t(layout_.y) + title)},
                        platform::cp1251ToUtf16(list.className), platform::tfLeft);
      layout_.y = held(std::int64_t(layout_.y) + title);
    }

    // Caption row.
    canvas().setPenWidth(10);
    const int captionTop = layout_.y;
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
    layout_.y = held(std::int64_t(layout_.y) + rowHeight);
    pages_.drew();

    // Rows.
    std::size_t printed = 0;
    while (printed < quota && nextRow_ < list.rows) {
      const int top = layout_.y;
      canvas().line(held(tableLeft), top, held(tableRight), top);
      x = tableLeft;
      for (std::size_t i = 0; i < columns.size(); ++i) {
        const reports::TColumn& column = columns[i];
        const std::u16string text =
            cells[i] < keys ? platform::cp1251ToUtf16(list.cells[nextRow_ * keys + cells[i]]) : std::u16string();
        const std::int64_t bottom = std::int64_t(top) + canvas().textHeight(column.caption);
        canvas().textRect({held(x + 200), top, held(x + column.width - 200), held(bottom)}, text, column.align);
        x += column.width;
      }
      layout_.y = held(std::int64_t(top) + rowHeight);
      ++nextRow_;
      ++printed;
      if (std::int64_t(layout_.y) + 3 * std::int64_t(rowHeight) >= layout_.tableLimit) {
        // Left pending after the table's last row, for the lap grid or the comments.
        newPageRequested_ = true;
        break;
      }
    }
    if (nextRow_ >= list.rows) {
      const bool quotaLeft = printed < quota;
      ++current_;
      nextRow_ = 0;
      if (copy_.split && current_ < copy_.lists.size() && quotaLeft &&
          std::int64_t(layout_.y) + 7 * std::int64_t(rowHeight) >= layout_.tableLimit) {
        newPageRequested_ = true;
      }
    }
    if (printed == quota && rowsRemain()) newPageRequested_ = true;

    // Column lines and the frame.
    const int bottom = layout_.y;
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
    m.s = copy_.sectorColumns;
    canvas().setFontBold(true);
    m.w1 = canvas().textWidth(u" 000");
    m.w2 = canvas().textWidth(u" 000:00.000");
    canvas().setFontBold(false);
    // A filled text cell would blank the frame line under the texts of a column's last row.
    canvas().setBrushStyle(platform::TBrushStyle::Clear);
    const int w3 = std::max(m.s * m.w2, m.w2);
    m.width = held(std::int64_t(m.w1) + m.w2 + w3);
    layout_.y = held(std::int64_t(layout_.y) + m.h);
    columnTop_ = layout_.y;

    if (std::int64_t(layout_.y) + 6 * std::int64_t(m.h) >= layout_.tableLimit) newPageRequested_ = true;
    if (!copy_.cards.empty() && copy_.cardLaps >= 1) {
      m.lapNumberWidth = canvas().textWidth(platform::cp1251ToUtf16(platform::formatText("%d", copy_.widestLapCount)));
      columnFresh_ = false;
      for (const TCard& card : copy_.cards) printCard(card, m);
    }
    layout_.y = held(std::int64_t(layout_.y) + lineHeight());
  }

  void printCard(const TCard& c, const TCardMetrics& m) {
    bool headDue = true;
    const std::int32_t laps = static_cast<std::int32_t>(c.laps.size());
    for (std::int32_t i = 0; i < laps;) {
      if (newPageRequested_) {
        pageStart();
        canvas().setBrushStyle(platform::TBrushStyle::Clear);
        columnFresh_ = true;
      }
      if (headDue) {
        // A fresh column takes the head and a lap whatever the room: nothing more would fit
        // on the next one either.
        if (!columnFresh_ && std::int64_t(layout_.y) + 4 * std::int64_t(m.h) >= layout_.tableLimit) {
          nextColumn(m, headDue);
          continue;
        }
        drawCardHead(c, m);
        headDue = false;
        columnFresh_ = false;
      }
      drawLapRow(c.laps[static_cast<std::size_t>(i)], m);
      layout_.y = held(std::int64_t(layout_.y) + m.h);
      columnFresh_ = false;
      ++i;
      if (std::int64_t(layout_.y) + 3 * std::int64_t(m.h) >= layout_.tableLimit) nextColumn(m, headDue);
    }
  }

  void nextColumn(const TCardMetrics& m, bool& headDue) {
    layout_.left = held(std::int64_t(layout_.left) + m.width + 300);
    layout_.y = columnTop_;
    columnFresh_ = true;
    if (std::int64_t(layout_.left) + m.width + 50 >= layout_.right) {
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

  void drawCardHead(const TCard& c, const TCardMetrics& m) {
    const std::int64_t left = layout_.left;
    const std::int64_t right = left + m.width;
    std::int64_t y = layout_.y;
    canvas().setFontBold(true);
    canvas().textRect({held(left), held(y), held(right), held(y + m.h)}, platform::cp1251ToUtf16(c.title), kLeftLine);
    y += m.h;

    frame(left, y, right, y + 2 * std::int64_t(m.h));
    const TRect row2{held(left + 100), held(y), held(right - 100), held(y + m.h)};
    canvas().textRect(row2, platform::cp1251ToUtf16(c.number), kLeftLine);
    if (c.theoreticalBest != 0) {
      const std::u16string text = u"Теор: " + platform::cp1251ToUtf16(formatLapTime(c.theoreticalBest));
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
    layout_.y = held(y + m.h);
    pages_.drew();
  }

  void drawLapRow(const TLapRow& p, const TCardMetrics& m) {
    const std::int64_t left = layout_.left;
    const std::int64_t y = layout_.y;
    const std::int64_t bottom = y + m.h;
    const std::int64_t right = left + m.width;
    // The frame; its top is the line below the card head or the row above, except at the top
    // of a column that goes on without a head. A long lap grid is mostly these lines.
    if (columnFresh_) canvas().line(held(left), held(y), held(right), held(y));
    canvas().moveTo(held(right), held(y));
    canvas().lineTo(held(right), held(bottom));
    canvas().lineTo(held(left), held(bottom));
    canvas().lineTo(held(left), held(y));

    const std::u16string lap = p.passing ? platform::cp1251ToUtf16(platform::formatText("%d", p.lap)) : u"";
    canvas().textRect(
        {held(left + 100), held(y), held(left + 100 + std::int64_t(m.lapNumberWidth) + 400), held(bottom)}, lap,
        kLeftLine);
    const std::int64_t timeX = left + m.w1;
    canvas().line(held(timeX), held(y), held(timeX), held(bottom));

    canvas().setFontBold(p.bestLap);
    const std::u16string time = p.passing ? platform::cp1251ToUtf16(formatLapTime(p.lapTime)) : u"";
    canvas().textRect({held(timeX), held(y), held(timeX + m.w2 - 50), held(bottom)}, time, kRightLine);
    canvas().setFontBold(false);

    for (int k = 0; k < m.s; ++k) {
      const std::int64_t sx = timeX + m.w2 + std::int64_t(k) * m.w2;
      canvas().line(held(sx), held(y), held(sx), held(bottom));
      const std::uint8_t bit = static_cast<std::uint8_t>(1u << k);
      const std::u16string sector = (p.sectorShown & bit) != 0
                                        ? platform::cp1251ToUtf16(formatLapTime(p.sectorTimes[static_cast<std::size_t>(k)]))
                                        : std::u16string();
      canvas().setFontBold((p.sectorBold & bit) != 0);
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
    if (!afterLapGrid) columnTop_ = layout_.y;
    const std::int64_t third =
        (std::int64_t(document_.paperWidth()) - setup_.rightMargin - std::int64_t(setup_.leftMargin)) / 3;
    std::int32_t k = 0;
    for (const TCommentItem& comment : copy_.comments) {
      ++k;
      if (newPageRequested_) pageStart();
      const int h = lineHeight();
      const std::string line =
          platform::formatText("%d.  %s  %s", k, commentTime(comment.time).c_str(), comment.text.c_str());
      canvas().textOut(layout_.left, layout_.y, platform::cp1251ToUtf16(line));
      pages_.drew();
      layout_.y = held(std::int64_t(layout_.y) + h);
      if (std::int64_t(layout_.y) + 3 * std::int64_t(h) >= layout_.tableLimit) {
        if (layout_.left < setup_.leftMargin + third) {
          layout_.left = held(layout_.left + third);
          layout_.y = columnTop_;
        } else {
          newPageRequested_ = true;
        }
      }
    }
  }

  const TResultsCopy& copy_;
  platform::TPrintDocument& document_;
  const reports::TTemplate& report_;
  reports::TPageGuard pages_;
  reports::TPageSetup setup_;
  reports::TPageLayout layout_;
  bool newPageRequested_ = false;
  bool columnFresh_ = false;
  int columnTop_ = 0;
  std::size_t current_ = 0;
  std::size_t nextRow_ = 0;
};

}  // namespace

namespace reports {

TLayout takeResultsLayout(const TRun& run) {
  std::shared_ptr<const TResultsCopy> copy = copyResults(run);
  return [copy](platform::TPrintDocument& document) { TResultsPainter(*copy, document).paint(); };
}

}  // namespace reports

void TRun::printResults(platform::TPrintDocument& preview) {
  const std::shared_ptr<const TResultsCopy> copy = copyResults(*this);
  TResultsPainter painter(*copy, preview);
  painter.paint();
  // Painted here, the run keeps the layout values as the painting left them.
  reports::storeLayout(*this, painter.layout());
}
