// The protocol engine: a combined protocol laid out from its report template, as table
// blocks (one per class when split) under the template's head and above its foot on every
// page, then, when asked, a grid of every lap. Model code: no Qt.

#include <tinyxml.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <tuple>

#include "core/LapTimeText.h"
#include "event/TComplexProtocol.h"
#include "event/TPointsSchemas.h"
#include "event/TSportEvent.h"
#include "platform/Clock.h"
#include "platform/Cp1251.h"
#include "platform/DateTime.h"
#include "platform/TPrintDocument.h"
#include "platform/TextFormat.h"
#include "reports/TProtocolLayout.h"
#include "reports/TemplateColumnFit.h"
#include "reports/TemplateFolder.h"
#include "reports/TemplateHeadFoot.h"
#include "reports/TemplatePaint.h"
#include "reports/TemplateReader.h"

namespace {

// Callers widen one operand to 64 bits before they add, so the sum cannot overflow an int; only
// the result is brought back to int here.
int held(std::int64_t value) { return reports::heldCoordinate(value); }

std::u16string wide(const std::string& ansi) { return platform::cp1251ToUtf16(ansi); }

// Times shown never run backwards: a negative sum (penalties beyond the time) shows as none.
std::string lapTime(std::int32_t ms) { return formatLapTime(static_cast<std::uint32_t>(std::max(ms, 0))); }

// Leaves 200 units free on either side: a cell from 1000 to 3000 gives text the room from 1200 to
// 2800. The 400 added to measured widths elsewhere stands for these two margins.
platform::TRect shrunk(int left, int top, int right, int bottom) { return {left + 200, top, right - 200, bottom}; }

// One call of printProtocol: the document, the template and the working values.
class TProtocolPrinter {
 public:
  // Only references are kept, so all three objects must outlive the printer. The cursor and the
  // frame live in the protocol's layout fields and not here, because printTemplateHeader and
  // printTemplateFooter read and move them there.
  TProtocolPrinter(TComplexProtocol& protocol, platform::TPrintDocument& document, const reports::TTemplate& report)
      : protocol_(protocol), document_(document), report_(report) {}

  void print();

 private:
  platform::TCanvas& canvas() { return document_.canvas(); }
  void resetPageBox();
  void startPage();
  void startCanvas();
  void headAndFoot();
  void tableBlock(const TiXmlElement& data);
  // The columns of the table in parts that fit room, measured once for the whole printout.
  const std::vector<reports::TColumn>& partColumns(const TiXmlElement& data, int room, bool boldCaptions);
  std::vector<reports::TColumnNeed> columnNeeds(const std::vector<reports::TColumn>& columns, bool boldCaptions);
  void restartRows();
  // A table cell's text in the cell from left to right.
  void cell(const reports::TColumn& column, int left, int top, int right, int bottom, const std::u16string& text);
  void classCaption(int tableX);
  void lapGrid();
  void competitorHead(const TPC& row, int ordinal);
  void lapLine(const TPC& row, const TLapItem& lap);
  void moveGridColumn(int gap, int extra);

  TComplexProtocol& protocol_;
  platform::TPrintDocument& document_;
  const reports::TTemplate& report_;
  reports::TPageSetup setup_;
  std::vector<std::u16string> runNames_;
  bool split_ = false;

  // The rows of the class being printed, or all rows when classes are not split. listIndex_ points
  // into this list, so the two must change together when a class ends.
  std::vector<TPC*> working_;
  std::size_t listIndex_ = 0;
  std::size_t classIndex_ = 0;
  // Counts rows, plus one line for each class caption when split: classes of 3 and 2 rows make 7.
  // printedLines_ has to count the same way, or the page loop in print would end early or late.
  std::int64_t totalLines_ = 0;
  std::int64_t printedLines_ = 0;
  // A request, not an action: tableBlock and moveGridColumn raise it, and print or lapGrid then
  // starts the page.
  bool newPage_ = true;
  bool pageHasLines_ = false;  // a table row or a lap line stands on the current page
  std::optional<int> gridFontSize_;  // the `data` font of this template, when it gives one
  // The table's columns in parts, each part a pass over every row (a table too wide for the
  // page goes on in further parts); part_ is the one being printed.
  std::optional<std::vector<std::vector<reports::TColumn>>> parts_;
  std::size_t part_ = 0;

  // Lap grid.
  int lineHeight_ = 0;
  int numberWidth_ = 0;
  int timeWidth_ = 0;
  int sectorColumns_ = 0;
  int gridWidth_ = 0;
  int gridTop_ = 0;
  std::size_t largestLapCount_ = 0;
};

// Puts the cursor and frame back to the template's margins: paper 21000 wide with a right margin
// of 1000 gives a right edge of 20000. layoutFooterTop is not touched; whoever draws the foot sets
// it.
void TProtocolPrinter::resetPageBox() {
  protocol_.layoutY = setup_.topMargin;
  protocol_.layoutLeft = setup_.leftMargin;
  protocol_.layoutRight = held(std::int64_t(document_.paperWidth()) - setup_.rightMargin);
  protocol_.layoutBottom = held(std::int64_t(document_.paperHeight()) - setup_.bottomMargin);
}

// Draws neither head nor foot, which remain for the caller. Clearing pageHasLines_ matters to
// lapGrid, which must not leave a page that holds no line yet.
void TProtocolPrinter::startPage() {
  document_.newPage();
  pageHasLines_ = false;
  startCanvas();
  resetPageBox();
}

void TProtocolPrinter::startCanvas() {
  canvas().setFontName(u"Tahoma");
  // Texts are drawn without a cell fill: a filled cell would blank the row separator and the
  // frame under every number and name.
  canvas().setBrushStyle(platform::TBrushStyle::Clear);
}

// The foot is drawn before the table because tableBlock needs layoutFooterTop to know where to
// stop. Drawing it moves the cursor down the page, so the position below the head is saved and put
// back.
void TProtocolPrinter::headAndFoot() {
  protocol_.printTemplateHeader(report_, canvas());
  const int kept = protocol_.layoutY;
  protocol_.layoutFooterTop = held(std::int64_t(document_.paperHeight()) - setup_.bottomMargin);
  protocol_.printTemplateFooter(report_, canvas());
  protocol_.layoutY = kept;
}

// Three loops are nested here: the outer one goes over the column parts, the middle one over
// pages, the inner one over blocks on a page. The lap grid follows on the last page, and endDoc
// closes the document only after it.
void TProtocolPrinter::print() {
  setup_ = reports::applyPageSetup(document_, report_);
  split_ = protocol_.getSplitClasses() != 0;
  for (const TComplexProtocolItem* item : protocol_.sourceRuns()) runNames_.push_back(wide(item->runName));
  document_.beginDoc();

  restartRows();
  resetPageBox();
  startCanvas();
  newPage_ = true;

  // A `data` without columns is no table. Without a table the head and foot are printed
  // once: there are no lines to fill further pages with.
  const TiXmlElement* data = reports::TTemplate::child(report_.report(), "data");
  // Needs runNames_ filled, since the columns are built from the run names.
  if (data != nullptr && report_.columns(*data, runNames_).empty()) data = nullptr;

  for (;;) {
    do {
      headAndFoot();
      if (data == nullptr) {
        newPage_ = false;  // the lap grid, if any, goes on this page
        break;
      }
      do {
        // The three values together show whether a block moved on: an empty class changes
        // classIndex_ even when no row was placed.
        const auto before = std::make_tuple(printedLines_, listIndex_, classIndex_);
        tableBlock(*data);
        // Every block places a row or moves to the next class; one that did neither would
        // repeat for ever.
        const bool progressed = before != std::make_tuple(printedLines_, listIndex_, classIndex_);
        if (newPage_ && progressed && printedLines_ < totalLines_) {
          startPage();
          // Leaves the block loop only. Lines remain, so the page loop runs again and headAndFoot
          // draws the new page's head and foot before the next block.
          break;
        }
        // Declaring all lines printed ends the block loop and the page loop together; the rows
        // still left in this pass are not printed.
        if (!progressed) printedLines_ = totalLines_;
      } while (printedLines_ < totalLines_);
    } while (printedLines_ < totalLines_);
    // The columns that did not fit go on: every row again, from a page of its own.
    if (!parts_ || part_ + 1 >= parts_->size()) break;
    // The next pass starts on a page without head and foot, which the page loop draws first. With
    // three parts, part_ runs through 0, 1 and 2, and parts_ itself is not computed again.
    ++part_;
    restartRows();
    startPage();
  }

  if (protocol_.getPrintAllLaps() != 0) lapGrid();
  document_.endDoc();
}

// Sets the row counters back for a full pass, so it runs once for each column part. When split,
// the pass begins with the first class's rows, and each class adds one line for its caption.
void TProtocolPrinter::restartRows() {
  working_ = protocol_.rows();
  listIndex_ = 0;
  classIndex_ = 0;
  printedLines_ = 0;
  totalLines_ = static_cast<std::int64_t>(protocol_.rows().size());
  if (split_) {
    totalLines_ += static_cast<std::int64_t>(protocol_.classLists().size());
    if (!protocol_.classLists().empty()) working_ = protocol_.classLists().front()->rows;
  }
}

// Measures each caption in the weight it will be drawn in, and values only for columns that must
// show them whole; the other columns may be cut and need no scan of the rows. The weight found on
// entry is restored, because the caller has not drawn its captions yet.
std::vector<reports::TColumnNeed> TProtocolPrinter::columnNeeds(const std::vector<reports::TColumn>& columns,
                                                                bool boldCaptions) {
  platform::TCanvas& c = canvas();
  const bool bold = c.fontBold();
  const std::vector<TPC*>& rows = protocol_.rows();
  std::vector<reports::TColumnNeed> needs;
  for (const reports::TColumn& column : columns) {
    reports::TColumnNeed need;
    need.whole = reports::keepsValuesWhole(column.key);
    c.setFontBold(boldCaptions);
    need.caption = held(std::int64_t(c.textWidth(column.caption)) + 400);
    c.setFontBold(false);  // as the cells are drawn
    for (std::size_t i = 0; need.whole && i < rows.size(); ++i) {
      // Reads the full row list even when classes are split, since one set of widths serves the
      // blocks of all classes.
      const std::string text = protocol_.templateFieldText(column.key, static_cast<std::int32_t>(i), &rows);
      if (!text.empty()) need.value = std::max(need.value, held(std::int64_t(c.textWidth(wide(text))) + 400));
    }
    needs.push_back(need);
  }
  c.setFontBold(bold);
  return needs;
}

// The parts are computed on the first call and kept, so later blocks get the same columns whatever
// room they pass. That keeps the column parts equal from page to page and spares another scan of
// all rows.
const std::vector<reports::TColumn>& TProtocolPrinter::partColumns(const TiXmlElement& data, int room,
                                                                   bool boldCaptions) {
  if (!parts_) {
    const std::vector<reports::TColumn> columns = report_.columns(data, runNames_);
    // Only a table too wide for its room is measured: that reads every row.
    const bool fits = room <= 0 || reports::tableWidth(columns) <= room;
    platform::TCanvas& c = canvas();
    // The floors are the widths of five digits with an ellipsis and of a bare ellipsis, each with
    // the cell margins added, in the font in force at the first block.
    const reports::TColumnFloors floors{held(std::int64_t(c.textWidth(u"00000...")) + 400),
                                        held(std::int64_t(c.textWidth(u"...")) + 400)};
    parts_ = reports::fitColumns(
        columns, fits ? std::vector<reports::TColumnNeed>() : columnNeeds(columns, boldCaptions), floors, room);
  }
  return (*parts_)[std::min(part_, parts_->size() - 1)];
}

// Texts that may be cut end in an ellipsis; a value to be kept whole gives up its margins instead.
// In a cell from 0 to 2000 a value 1800 wide exceeds the inner 1600, so padding becomes 100 and it
// is drawn from 100 to 1900. At 2300 wide the padding is 0 and the value gets the whole cell.
void TProtocolPrinter::cell(const reports::TColumn& column, int left, int top, int right, int bottom,
                            const std::u16string& text) {
  platform::TCanvas& c = canvas();
  platform::TRect rect = shrunk(left, top, right, bottom);
  platform::TTextFormat format = column.align;
  if (!reports::keepsValuesWhole(column.key)) {
    format |= platform::tfEndEllipsis;  // a name too long for its cell shows its cut
  } else if (const int width = c.textWidth(text); width > rect.width()) {
    // A number is printed whole while its cell holds it, into the padding if need be.
    const int padding = std::max(0, (right - left - width) / 2);
    rect = {left + padding, top, right - padding, bottom};
  }
  c.textRect(rect, text, format);
}

// A class that goes on to another page has its caption drawn again there, but listIndex_ is then
// past 0 and the line is not counted twice. Without an event the name is empty, yet its line of
// height is still used.
void TProtocolPrinter::classCaption(int tableX) {
  if (listIndex_ == 0) ++printedLines_;  // each class's caption counts once
  const int blank = canvas().textHeight(u" ");
  // Sets a class apart from the one before it. The gap depends on classIndex_ alone, so it also
  // appears when the class opens a page.
  if (classIndex_ > 0) protocol_.layoutY = held(std::int64_t(protocol_.layoutY) + blank);
  const auto& lists = protocol_.classLists();
  if (classIndex_ < lists.size()) {
    const TSportEvent* event = protocol_.getEvent();
    const std::string name = event != nullptr ? event->getClassName(lists[classIndex_]->classId) : std::string();
    canvas().textRect({tableX, protocol_.layoutY, protocol_.layoutRight, held(std::int64_t(protocol_.layoutY) + blank)},
                      wide(name), platform::tfLeft);
    protocol_.layoutY = held(std::int64_t(protocol_.layoutY) + blank);
  }
}

// Draws one block: the captions, then rows until the class ends, the page is full or the line
// limit is reached, and last the frame, whose lower edge is known only by then. How far it got is
// left in printedLines_, listIndex_ and classIndex_, and newPage_ says whether the next block
// needs a new page.
void TProtocolPrinter::tableBlock(const TiXmlElement& data) {
  const reports::TDataSettings settings = report_.dataSettings(data);
  if (settings.font) {
    canvas().setFontSize(*settings.font);
    // Read back from the canvas, so the size kept for lapGrid is the one in force and not merely
    // the one asked for.
    protocol_.layoutDataFontSize = canvas().fontSize();
    gridFontSize_ = protocol_.layoutDataFontSize;
  }
  // The limit holds for one block and not for a whole page: a further class on the same page
  // starts its own count.
  std::int64_t linesPerPage = static_cast<std::int64_t>(working_.size());
  // Fewer than one line a page would never print a line: such a value counts as none.
  if (settings.linesPerPage && *settings.linesPerPage >= 1) linesPerPage = *settings.linesPerPage;
  int tableX = protocol_.layoutLeft;
  if (settings.xpos) tableX = held(*settings.xpos);
  newPage_ = false;

  // A centred table may use the whole frame and ignores xpos; otherwise the room begins at tableX.
  // In a frame from 1000 to 20000 with xpos 3000 that is 19000 or 17000.
  const std::vector<reports::TColumn>& columns =
      partColumns(data, held(std::int64_t(protocol_.layoutRight) - (settings.centred ? protocol_.layoutLeft : tableX)),
                  settings.boldCaptions);
  // Switched on before classCaption, so the class name shares the weight of the column captions.
  // It goes off again before the first row.
  if (settings.boldCaptions) canvas().setFontBold(true);
  const int width = reports::tableWidth(columns);
  // With a frame from 1000 to 20000 and a table 15000 wide, (21000 - 15000) / 2 puts the left edge
  // at 3000.
  if (settings.centred) tableX = held((std::int64_t(protocol_.layoutLeft) + protocol_.layoutRight - width) / 2);

  if (split_) classCaption(tableX);

  platform::TCanvas& c = canvas();
  c.setPenWidth(10);
  const int tableTop = protocol_.layoutY;
  int x = tableX;
  int rowHeight = 0;
  for (const reports::TColumn& column : columns) {
    const int right = held(std::int64_t(x) + column.width);
    rowHeight = c.textHeight(column.caption);
    const int bottom = held(std::int64_t(tableTop) + rowHeight);
    // A caption too long for its column ends in "...", so that the cut shows.
    c.textRect(shrunk(x, tableTop, right, bottom), column.caption, column.align | platform::tfEndEllipsis);
    x = right;
  }
  const int tableRight = x;
  c.setFontBold(false);
  protocol_.layoutY = held(std::int64_t(protocol_.layoutY) + rowHeight);

  // Starts after classCaption has counted its line, so a caption does not use up any of
  // linesPerPage.
  std::int64_t e = printedLines_;
  while (e < totalLines_ && e < printedLines_ + linesPerPage) {
    // Reached only when split. Otherwise listIndex_ and e advance together, and e < totalLines_
    // ends the loop first.
    if (listIndex_ >= working_.size()) {
      // The class is done: the next one begins its own block.
      listIndex_ = 0;
      ++classIndex_;
      if (classIndex_ < protocol_.classLists().size()) working_ = protocol_.classLists()[classIndex_]->rows;
      // The next class needs a gap, its name, the column captions and some rows, so seven row
      // heights must be free. With rows of 500 and the foot at 27000, a cursor at 23500 or lower
      // on the page asks for a new page.
      if (std::int64_t(protocol_.layoutY) + 7 * std::int64_t(rowHeight) >= protocol_.layoutFooterTop) newPage_ = true;
      break;
    }
    const int y = protocol_.layoutY;
    // Drawn along the top of the row, so the first one also separates the captions from the rows.
    c.line(tableX, y, tableRight, y);
    x = tableX;
    for (const reports::TColumn& column : columns) {
      const int right = held(std::int64_t(x) + column.width);
      // Measured from the caption and not from the cell's text, so an empty or long value does not
      // change the height of its row. The weight is regular now, unlike for bold captions above.
      rowHeight = c.textHeight(column.caption);
      const std::string text = protocol_.templateFieldText(column.key, static_cast<std::int32_t>(listIndex_), &working_);
      cell(column, x, y, right, held(std::int64_t(y) + rowHeight), wide(text));
      x = right;
    }
    ++listIndex_;
    pageHasLines_ = true;
    protocol_.layoutY = held(std::int64_t(y) + rowHeight);
    ++e;
    // Tested after the row is drawn, so a block can place a row even on a page with little room,
    // and print moves forward. With rows of 500 and the foot at 27000 the block stops once the
    // cursor reaches 25500.
    if (std::int64_t(protocol_.layoutY) + 3 * std::int64_t(rowHeight) >= protocol_.layoutFooterTop) {
      if (e < totalLines_) newPage_ = true;
      break;
    }
  }
  // Without a limit from the template linesPerPage is the size of the class, so a class printed
  // from its first row ends right at the limit and the next class starts on a new page. With a
  // limit of 10, a class of 3 rows leaves through the class check in the loop, and the next one
  // may share the page.
  if (e == printedLines_ + linesPerPage && e < totalLines_) newPage_ = true;
  printedLines_ = e;
  // Catches a class whose last row also ended the loop, by the limit or a full page. Moving on
  // here makes the next block begin with the next class instead of an empty table for this one.
  if (split_ && listIndex_ >= working_.size()) {
    listIndex_ = 0;
    ++classIndex_;
    if (classIndex_ < protocol_.classLists().size()) working_ = protocol_.classLists()[classIndex_]->rows;
  }

  const int tableBottom = protocol_.layoutY;
  x = tableX;
  // The last column is left out because its right edge is the frame's own, drawn next.
  for (std::size_t i = 0; i + 1 < columns.size(); ++i) {
    x = held(std::int64_t(x) + columns[i].width);
    c.line(x, tableTop, x, tableBottom);
  }
  c.moveTo(tableX, tableTop);
  c.lineTo(tableRight, tableTop);
  c.lineTo(tableRight, tableBottom);
  c.lineTo(tableX, tableBottom);
  c.lineTo(tableX, tableTop);
}

// Goes one grid width to the right and back up to gridTop_, and asks for a page when the new
// column would not fit. With a grid of 5000, a gap of 300, extra 50 and a frame from 1000 to
// 20000, the columns begin at 1000, 6300 and 11600; the next, at 16900, would end past the frame.
void TProtocolPrinter::moveGridColumn(int gap, int extra) {
  protocol_.layoutLeft = held(std::int64_t(protocol_.layoutLeft) + gridWidth_ + gap);
  protocol_.layoutY = gridTop_;
  if (std::int64_t(protocol_.layoutLeft) + gridWidth_ + extra >= protocol_.layoutRight) newPage_ = true;
}

// Lays the laps out in columns that run down the page and then to the right. ordinal and lapIndex
// name the next lap to draw, and newPage_, fresh and continued carry the decision of one round
// over to the next.
void TProtocolPrinter::lapGrid() {
  platform::TCanvas& c = canvas();
  lineHeight_ = c.textHeight(u" ");
  // Without a `data` font of its own the grid keeps the size in force.
  if (gridFontSize_) c.setFontSize(*gridFontSize_);
  sectorColumns_ = std::clamp(protocol_.largestSectorCount(), 0, 3);
  c.setFontBold(false);
  numberWidth_ = c.textWidth(u" 0000");
  c.setFontBold(true);
  // Measured in bold because best times are drawn bold, and the column has to hold them too.
  timeWidth_ = c.textWidth(u" 000:00.000");
  c.setFontBold(false);
  // One sector width is kept even without sectors. With a number width of 800 and a time width of
  // 2000, two sectors make 6800 and none makes 4800.
  gridWidth_ = held(std::int64_t(numberWidth_) + timeWidth_ + std::int64_t(std::max(sectorColumns_, 1)) * timeWidth_);
  protocol_.layoutY = held(std::int64_t(protocol_.layoutY) + 2 * std::int64_t(lineHeight_));

  std::vector<const TPC*> competitors;
  largestLapCount_ = 0;
  for (const TPC* row : protocol_.rows()) {
    // Rows without laps are dropped, so the first lap of each competitor exists when the loop
    // below reads it. The ordinals shown count only those who remain.
    if (row->laps.empty()) continue;
    competitors.push_back(row);
    largestLapCount_ = std::max(largestLapCount_, row->laps.size());
  }
  // A fresh page or column takes a competitor head and one lap line whatever room it has:
  // moving on again would find no more room there. So does a page that holds no line yet.
  bool fresh = false;
  if (std::int64_t(protocol_.layoutY) + 6 * std::int64_t(lineHeight_) >= protocol_.layoutFooterTop) {
    if (pageHasLines_) {
      newPage_ = true;
    } else {
      fresh = true;
    }
  }
  // Further columns on this page start at this height too, below the table. If a new page is due,
  // the value is replaced once its head is drawn.
  gridTop_ = protocol_.layoutY;
  // Returns before a page is started, so a printout without laps gets no page that is empty but
  // for its head and foot.
  if (competitors.empty()) return;

  std::size_t ordinal = 0;
  std::size_t lapIndex = 0;
  bool continued = false;
  while (ordinal < competitors.size()) {
    const TPC& row = *competitors[ordinal];
    if (newPage_) {
      startPage();
      protocol_.printTemplateHeader(report_, canvas());
      gridTop_ = protocol_.layoutY;
      protocol_.layoutFooterTop = document_.paperHeight();
      protocol_.printTemplateFooter(report_, canvas());
      // The foot has moved the cursor, so the first column is put back under the head.
      protocol_.layoutY = gridTop_;
      newPage_ = false;
      // Head and foot may have changed the font size, so the grid's own is set again before its
      // first line.
      if (gridFontSize_) canvas().setFontSize(*gridFontSize_);
      fresh = true;
    }
    // A head stands before a competitor's first lap and again where the laps go on to a new page.
    // Laps that merely go on in the next column of the same page get none.
    if (lapIndex == 0 || continued) {
      // The head takes three lines and the lap a fourth. With lines of 400 and the foot at 27000,
      // both fit while the cursor is above 25400.
      if (fresh || std::int64_t(protocol_.layoutY) + 4 * std::int64_t(lineHeight_) < protocol_.layoutFooterTop) {
        continued = false;
        competitorHead(row, static_cast<int>(ordinal + 1));
        lapLine(row, row.laps[lapIndex]);
      } else {
        moveGridColumn(100, 0);
        if (newPage_) continued = true;
        fresh = true;
        // Nothing was drawn, so the same competitor is tried again in the new column or page,
        // where fresh lets the head through without the room check.
        continue;
      }
    } else {
      lapLine(row, row.laps[lapIndex]);
    }
    fresh = false;
    pageHasLines_ = true;
    ++lapIndex;
    protocol_.layoutY = held(std::int64_t(protocol_.layoutY) + lineHeight_);
    if (lapIndex >= row.laps.size()) {
      lapIndex = 0;
      // Leaves before the room check below, so the last lap does not open a column or page that
      // would stay empty.
      if (++ordinal >= competitors.size()) break;
    }
    if (std::int64_t(protocol_.layoutY) + 3 * std::int64_t(lineHeight_) >= protocol_.layoutFooterTop) {
      moveGridColumn(300, 50);
      if (newPage_) continued = true;
      fresh = true;
    }
  }
}

// Takes three lines: the name, then a box with the start number and class over the column
// captions. From 1000 with lines of 400 the box runs from 1400 to 2200, and layoutY is left at
// 2200 for the first lap.
void TProtocolPrinter::competitorHead(const TPC& row, int ordinal) {
  platform::TCanvas& c = canvas();
  const int left = protocol_.layoutLeft;
  const int right = held(std::int64_t(left) + gridWidth_);
  const int y0 = protocol_.layoutY;
  const int y1 = held(std::int64_t(y0) + lineHeight_);
  const int y3 = held(std::int64_t(y1) + 2 * std::int64_t(lineHeight_));
  const auto single = platform::tfSingleLine | platform::tfEndEllipsis;
  c.setFontBold(true);
  c.textRect({left, y0, right, y1}, wide(platform::formatText("#%d %s", ordinal, row.name.c_str())),
             platform::tfLeft | single);
  c.moveTo(left, y1);
  c.lineTo(left, y3);
  c.lineTo(right, y3);
  c.lineTo(right, y1);
  c.lineTo(left, y1);

  std::string title = row.numberText;
  const TSportEvent* event = protocol_.getEvent();
  if (event != nullptr) {
    // The class comes from the registration found by id and is left out for a free competitor,
    // even if that id happens to match one.
    if (const TCompetitorInfo* info = event->findCompetitorById(row.registeredId); info != nullptr && row.freeCompetitor == 0) {
      title += " (" + event->getClassShortName(info->getClassId()) + ")";
    }
  }
  const platform::TRect line{left + 100, y1, right - 100, held(std::int64_t(y1) + lineHeight_)};
  c.textRect(line, wide(title), platform::tfLeft | single);
  // The theoretical lap: the best sectors added up, when they cover the best lap's sectors.
  std::int64_t theoretical = 0;
  // Best sectors of 30000, 28500 and 31200 ms add up to 89700. If the lap has more sectors than
  // there are best times, the sum stays 0 and the text is left out.
  if (!row.countedLaps.empty() && row.countedLaps.front().sectors.size() <= row.bestSectorTimes.size()) {
    for (std::int32_t t : row.bestSectorTimes) theoretical += t;
  }
  if (theoretical != 0) {
    // The literal is in Windows-1251 bytes because wide converts from that encoding. The sum is
    // capped to fit the 32-bit argument of lapTime.
    const std::string text = platform::formatText(
        "\xD2\xE5\xEE\xF0: %s", lapTime(static_cast<std::int32_t>(std::min<std::int64_t>(theoretical, INT32_MAX))).c_str());
    c.textRect(line, wide(text), platform::tfRight | single);
  }

  c.setFontBold(false);
  const int y2 = held(std::int64_t(y1) + lineHeight_);
  const int y2b = held(std::int64_t(y2) + lineHeight_);
  c.line(left, y2, right, y2);
  c.line(left + numberWidth_, y2, left + numberWidth_, y2b);
  c.textOut(left + 200, y2, u"#");
  c.line(left + numberWidth_ + timeWidth_, y2, left + numberWidth_ + timeWidth_, y2b);
  c.textOut(left + numberWidth_ + 200, y2, u"Время");
  for (int i = 1; i <= sectorColumns_; ++i) {
    // With numbers 800 wide and times 2000 wide, S1 begins 2800 from the left edge and S2 at 4800.
    // lapLine arrives at the same edges, so the two must change together.
    const int xi = held(std::int64_t(left) + numberWidth_ + timeWidth_ + std::int64_t(i - 1) * timeWidth_);
    c.line(xi, y2, xi, y2b);
    c.textOut(xi + 200, y2, wide(platform::formatText("S%d", i)));
  }
  protocol_.layoutY = y3;
}

// Draws one lap at layoutY and leaves the cursor alone; lapGrid moves it afterwards. The top edge
// falls on the bottom edge of the line or head above.
void TProtocolPrinter::lapLine(const TPC& row, const TLapItem& lap) {
  platform::TCanvas& c = canvas();
  const int left = protocol_.layoutLeft;
  const int right = held(std::int64_t(left) + gridWidth_);
  const int y = protocol_.layoutY;
  const int bottom = held(std::int64_t(y) + lineHeight_);
  c.moveTo(left, y);
  c.lineTo(left, bottom);
  c.lineTo(right, bottom);
  c.lineTo(right, y);
  c.lineTo(left, y);
  const int numberRight = left + numberWidth_;
  c.line(numberRight, y, numberRight, bottom);
  const auto single = platform::tfSingleLine;
  const std::u16string widest = wide(std::to_string(largestLapCount_));
  // The width follows the digits of the largest lap count, not numberWidth_, so a long number may
  // reach past its column before it is cut. A lap number of 0 leaves the cell blank.
  c.textRect({left + 100, y, held(std::int64_t(left) + 100 + c.textWidth(widest) + 400), bottom},
             lap.lapNumber != 0 ? wide(std::to_string(lap.lapNumber)) : std::u16string(),
             platform::tfLeft | single | platform::tfEndEllipsis);
  const platform::TRect timeCell{numberRight, y, held(std::int64_t(numberRight) + timeWidth_ - 50), bottom};
  // Compares by time, so laps that tie for the best are all bold.
  c.setFontBold(lap.lapTime == row.bestLap);
  c.textRect(timeCell, wide(lapTime(lap.lapTime)), platform::tfRight | single);
  c.setFontBold(false);
  for (int i = 0; i < sectorColumns_; ++i) {
    // Sector cells are the time cell moved right by whole time widths. With numberRight at 800 and
    // a width of 2000, the time cell spans 800 to 2750 and the first sector 2800 to 4750.
    const int shift = (i + 1) * timeWidth_;
    const int xi = held(std::int64_t(numberRight) + shift);
    c.line(xi, y, xi, bottom);
    const auto index = static_cast<std::size_t>(i);
    // A sector the lap does not have counts as 0, and 0 is not marked as best even if the best
    // time is also 0.
    const std::int32_t time = index < lap.sectors.size() ? lap.sectors[index] : 0;
    const bool best = time != 0 && index < row.bestSectorTimes.size() && time == row.bestSectorTimes[index];
    c.setFontBold(best);
    c.textRect({held(std::int64_t(timeCell.left) + shift), y, held(std::int64_t(timeCell.right) + shift), bottom},
               wide(lapTime(time)), platform::tfRight | single);
    c.setFontBold(false);
  }
}

}  // namespace

// The results are collected first because the printout reads the rows, their laps and the class
// lists.
void TComplexProtocol::makeReport(platform::TPrintDocument& preview) {
  collectResults();
  printProtocol(preview);
}

void TComplexProtocol::printProtocol(platform::TPrintDocument& preview) {
  // Opened before the document is touched, so an exception from here leaves preview as it was. The
  // local also keeps the template alive for the printer, which holds only a reference.
  const reports::TTemplate report = reports::openTemplate(template_);
  TProtocolPrinter(*this, preview, report).print();
}

namespace reports {

namespace {

// What a protocol's layout reads: a registry copy of the event, the protocol's settings on it
// and the source runs' laps. The rows are built where the layout runs.
struct TProtocolCopy {
  // Declared before protocol, so it is destroyed after the protocol that belongs to it.
  std::unique_ptr<TSportEvent> event;
  std::unique_ptr<TComplexProtocol> protocol;  // of event
  TProtocolSources sources;
};

}  // namespace

// All reading of the given protocol and its event happens in this call; the returned function
// works on the copies alone. They sit behind a shared_ptr because a std::function must be copyable
// and unique_ptr members are not. Copies of the function therefore share one protocol and must not
// run at the same time.
TLayout takeProtocolLayout(const TComplexProtocol& protocol) {
  auto copy = std::make_shared<TProtocolCopy>();
  copy->event = protocol.getEvent() != nullptr ? protocol.getEvent()->registryCopy() : nullptr;
  copy->protocol = protocol.copyFor(copy->event.get());
  copy->sources = protocol.copySources();
  return [copy](platform::TPrintDocument& document) {
    copy->protocol->collectResults(copy->sources);
    copy->protocol->printProtocol(document);
  };
}

}  // namespace reports

namespace {

// The values are matched by position, so their order must follow the fields of TPageLayout;
// layoutFooterTop fills tableLimit.
reports::TPageLayout pageLayoutOf(const TComplexProtocol& p) {
  return {p.layoutY, p.layoutLeft, p.layoutRight, p.layoutBottom, p.layoutFooterTop, p.layoutDataFontSize};
}

}  // namespace

// The head works on a copy of the layout, and only the cursor is taken back. No rows are passed,
// so a key that needs a row gives an empty text.
void TComplexProtocol::printTemplateHeader(const reports::TTemplate& report, platform::TCanvas& canvas) {
  reports::TPageLayout layout = pageLayoutOf(*this);
  reports::drawTemplateHead(
      report, canvas, layout, [this](std::string_view key) { return templateFieldText(key, 0, nullptr); },
      reports::protocolEngineRules);
  layoutY = layout.y;
}

// Takes back the table limit as well as the cursor, which now stands below the foot texts. Callers
// that go on drawing must restore layoutY themselves.
void TComplexProtocol::printTemplateFooter(const reports::TTemplate& report, platform::TCanvas& canvas) {
  reports::TPageLayout layout = pageLayoutOf(*this);
  reports::drawTemplateFoot(
      report, canvas, layout, [this](std::string_view key) { return templateFieldText(key, 0, nullptr); },
      reports::protocolEngineRules);
  layoutY = layout.y;
  layoutFooterTop = layout.tableLimit;
}

// Gives the Windows-1251 text for a field key; the first test that matches decides. Without rows,
// or with an index outside them, row is null and the keys that need a row give an empty text, as
// those about the event do without an event.
std::string TComplexProtocol::templateFieldText(std::string_view key, std::int32_t index,
                                                const std::vector<TPC*>* rows) const {
  using reports::keyIs;
  const TPC* row = rows != nullptr && index >= 0 && static_cast<std::size_t>(index) < rows->size()
                       ? (*rows)[static_cast<std::size_t>(index)]
                       : nullptr;
  // The run row of the row's competitor in source run n; null when there is none.
  const auto runRow = [&](const std::optional<int>& n) -> const TPC* {
    // Source runs count from 0, so number 0 is the first run, whereas the lap numbers further down
    // count from 1.
    if (row == nullptr || !n || *n < 0 || static_cast<std::size_t>(*n) >= sourceRuns_.size()) return nullptr;
    return sourceRuns_[static_cast<std::size_t>(*n)]->findRow(*row);
  };
  const auto rowText = [&](auto text) -> std::string { return row != nullptr ? text(*row) : std::string(); };
  const auto fromEvent = [&](auto text) -> std::string { return event_ != nullptr ? text(*event_) : std::string(); };

  if (keyIs(key, "total_time")) {
    // In sort mode 2 the sum of the lap times stands in for the total time.
    return rowText([&](const TPC& r) { return lapTime(sortMode_ == 2 ? r.lapTimeSum : r.totalTime); });
  }
  if (const auto n = reports::matchExactNumberedKey(key, "race_marshall_caption_")) {
    return fromEvent([&](const TSportEvent& e) {
      // The caption is tied to the name, so a template with more places than there are names
      // prints no lone captions.
      return e.getRaceMarshall(*n - 1).empty() ? std::string() : platform::utf16ToCp1251(u"Спорт. комиссар:");
    });
  }
  if (const auto n = reports::matchExactNumberedKey(key, "race_marshall_name_")) {
    return fromEvent([&](const TSportEvent& e) { return e.getRaceMarshall(*n - 1); });
  }
  // Read on each call that gets this far, so texts drawn in different minutes of one printout can
  // show different times.
  const platform::TDateTime now = platform::currentClock().localNow();
  if (keyIs(key, "current_datetime")) return platform::formatDate(now) + " " + platform::formatTimeHN(now);
  if (keyIs(key, "current_date")) return platform::formatDate(now);
  if (keyIs(key, "current_time")) return platform::formatTimeHN(now);
  if (keyIs(key, "race_name")) return fromEvent([](const TSportEvent& e) { return e.getEventName(); });
  if (keyIs(key, "race_place")) return fromEvent([](const TSportEvent& e) { return e.getEventPlace(); });
  if (keyIs(key, "race_date")) {
    return fromEvent([](const TSportEvent& e) { return platform::formatDate(e.getStartDate()); });
  }
  if (keyIs(key, "organizators")) return fromEvent([](const TSportEvent& e) { return e.getOrganizators(); });
  if (keyIs(key, "runheader")) return header_;
  // This is the place within the list passed in, so in a table split by class it starts again from
  // 1 for each class.
  if (keyIs(key, "pos")) return row != nullptr ? std::to_string(index + 1) : std::string();
  if (keyIs(key, "model")) return rowText([](const TPC& r) { return r.model; });
  if (keyIs(key, "num")) return rowText([](const TPC& r) { return r.numberText; });
  if (keyIs(key, "pilot_name")) return rowText([](const TPC& r) { return r.name; });
  // The row's own class: a free competitor's key is no registration id.
  if (keyIs(key, "pilot_class")) {
    return row != nullptr && event_ != nullptr ? event_->getClassName(row->classId) : std::string();
  }
  if (keyIs(key, "pilot_class_short")) {
    return row != nullptr && event_ != nullptr ? event_->getClassShortName(row->classId) : std::string();
  }
  // The number counts from 1: 2 reads countedLaps[1]. A missing number, or one outside the list,
  // gives an empty text and does not go on to the keys below.
  if (const auto m = reports::matchNumberedKey(key, "best_lap_time_n:"); m.matched) {
    if (!m.number || row == nullptr || *m.number < 1 || static_cast<std::size_t>(*m.number) > row->countedLaps.size()) {
      return {};
    }
    return lapTime(row->countedLaps[static_cast<std::size_t>(*m.number - 1)].lapTime);
  }
  if (const auto m = reports::matchNumberedKey(key, "best_lap_time:"); m.matched) {
    const TPC* r = runRow(m.number);
    return r != nullptr ? lapTime(r->bestLap) : std::string();
  }
  if (keyIs(key, "best_lap_time")) return rowText([](const TPC& r) { return lapTime(r.bestLap); });
  if (keyIs(key, "diff")) return rowText([](const TPC& r) { return gapText(r); });
  if (keyIs(key, "best_lap_n")) {
    return rowText([](const TPC& r) { return r.bestLapNumber != 0 ? std::to_string(r.bestLapNumber) : std::string(); });
  }
  if (const auto m = reports::matchNumberedKey(key, "points:"); m.matched) {
    const TPC* r = runRow(m.number);
    return r != nullptr ? formatPoints(r->points) : std::string();
  }
  if (keyIs(key, "lap_count")) return rowText([](const TPC& r) { return lapCountText(r); });
  if (keyIs(key, "points")) {
    // Zero points leave the cell empty here, while the numbered key above formats whatever the
    // run's row holds.
    return rowText([](const TPC& r) { return r.points != 0.0f ? formatPoints(r.points) : std::string(); });
  }
  if (const auto m = reports::matchNumberedKey(key, "lap_time:"); m.matched) {
    if (!m.number || row == nullptr || *m.number < 1 || static_cast<std::size_t>(*m.number) > row->laps.size()) return {};
    return lapTime(row->laps[static_cast<std::size_t>(*m.number - 1)].lapTime);
  }
  if (const auto m = reports::matchNumberedKey(key, "qual_lap_time:"); m.matched) {
    return m.number ? std::string("TO DO") : std::string();
  }
  if (keyIs(key, "race_chief_name")) return fromEvent([](const TSportEvent& e) { return e.getRaceChief(); });
  if (keyIs(key, "race_main_secr_name")) return fromEvent([](const TSportEvent& e) { return e.getRaceMainSecr(); });
  if (keyIs(key, "race_main_arbiter_name")) {
    return fromEvent([](const TSportEvent& e) { return e.getRaceMainArbiter(); });
  }
  // An unknown key gives an empty text and is not an error.
  return {};
}
