/*
 * Holds a sheet of elements, draws it and lets the mouse select and edit them. A paint event goes
 * through Paint, which fits the sheet to the control, records its place in the view fields and
 * calls drawTo; other targets enter at drawTo directly. drawTo hands each element its data just
 * before drawing it and ends with the footer. The mouse handlers turn device points into page
 * points through the recorded view. The elements list owns its objects, while selection,
 * topResults and runResults only point into it, so whatever removes an element must clear those as
 * well.
 */
#include "printconstructor/TPrintConstructor.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "controls/QtText.h"
#include "platform/Clock.h"
#include "printconstructor/FooterText.h"
#include "printconstructor/PageDrawing.h"
#include "printconstructor/PrintElementKinds.h"
#include "printconstructor/TPainterCanvas.h"
#include "printconstructor/TPrintHeader.h"
#include "printconstructor/TPrintImage.h"
#include "printconstructor/TPrintRunResults.h"
#include "printconstructor/TPrintText.h"
#include "printconstructor/TPrintTopResults.h"

namespace {

constexpr std::size_t kMaxElements = 30;

int clampedTrunc(double value) {
  // std::clamp lets NaN through, and casting NaN or a value outside the int range is undefined, so
  // both are dealt with before the cast.
  if (std::isnan(value)) return 0;
  return static_cast<int>(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
}

}  // namespace

// Takes the smaller of the scales that fill the height or the width, so the whole sheet stays
// visible. For a 1064 by 864 control and a lying 29700 by 21000 page the fit area is 1000 by 800.
// At full width the page would be 1000 * 21000 / 29700 = 707 high, which is under 800, so the
// scale is 1000 / 29700 and offsetY is (864 - 707.07) / 2, cut to 78.
TSheetFit fitSheet(int clientWidth, int clientHeight, int pageWidth, int pageHeight, int orientation) {
  TSheetFit fit;
  fit.fitWidth = clientWidth - 64;
  fit.fitHeight = clientHeight - 64;
  // A page without area would divide by zero below; the scale stays 0, which Paint takes as
  // nothing to draw.
  if (pageWidth <= 0 || pageHeight <= 0) return fit;
  // 64 bits, because a very wide control times 29700 passes the int range.
  const std::int64_t fw = fit.fitWidth;
  const std::int64_t fh = fit.fitHeight;
  if (orientation == 0) {
    fit.scale = fh * pageWidth / pageHeight < fw ? float(fit.fitHeight) / float(pageHeight)
                                                 : float(fit.fitWidth) / float(pageWidth);
  } else {
    fit.scale = fw * pageHeight / pageWidth < fh ? float(fit.fitWidth) / float(pageWidth)
                                                 : float(fit.fitHeight) / float(pageHeight);
  }
  // The products in double from the float scale: this is what centres the upright sheet
  // at 31, not 32, in an 806-pixel control.
  fit.offsetX = static_cast<int>((clientWidth - pageWidth * double(fit.scale)) / 2);
  fit.offsetY = static_cast<int>((clientHeight - pageHeight * double(fit.scale)) / 2);
  return fit;
}

TPrintConstructor::TPrintConstructor(QWidget* parent) : QWidget(parent) {
  // Without tracking Qt reports moves only while a button is held: no hover.
  setMouseTracking(true);
  fitWidth = width();
  fitHeight = height();
  buildSampleSheet();
}

// A new designer shows a sheet of placeholders: picture, best times, run results, header.
void TPrintConstructor::buildSampleSheet() {
  // The order of the push_back calls is the drawing order, so the header is drawn after the
  // picture and both tables.
  auto* image = new TPrintImage;
  elements.push_back(image);

  topResults = new TPrintTopResults;
  std::vector<TTopValue> rows;
  for (int i = 0; i < 15; ++i) {
    rows.push_back({QString::number(60000 + 31 * i), QStringLiteral("Имя и Фамилия Участника"),
                    QStringLiteral("Модель"), QString()});
  }
  topResults->setTopValues(std::move(rows));
  elements.push_back(topResults);

  std::vector<TPrintConstructorRunCompetitor> competitors;
  for (int c = 0; c < 8; ++c) {
    TPrintConstructorRunCompetitor competitor;
    competitor.name = QStringLiteral("Имя и Фамилия Участника");
    competitor.number = QStringLiteral("Номер Х");
    // Gaps run from -9 to 90, and the laps below from 30000 to 89999.
    competitor.gap = 90 - std::rand() % 100;
    for (int lap = 0; lap < 15; ++lap) competitor.laps.push_back(30000 + std::rand() % 60000);
    competitors.push_back(std::move(competitor));
  }
  createResultsTable(20);

  runResults = new TPrintRunResults;
  runResults->setCompetitors(std::move(competitors));
  const platform::TDateTime now = platform::currentClock().localNow();
  runResults->startText = kqt::fromAnsi(platform::formatDate(now) + ' ' + platform::formatTimeHN(now));
  runResults->runNumber = 1;
  elements.push_back(runResults);

  auto* header = new TPrintHeader;
  clubName = QStringLiteral("ClubName");
  phoneNumber = QStringLiteral("PhoneNum");
  header->LeftText = clubName;
  header->RightText = phoneNumber;
  elements.push_back(header);

  std::vector<TPrintConsturctorRaceCompetitor> list;
  for (int i = 0; i < 10; ++i) list.push_back({QStringLiteral("Имя и фамилия"), QString(), 0, 0, 0, 0});
  raceCompetitors = std::move(list);
}

TPrintConstructor::~TPrintConstructor() {
  // The selection, topResults and runResults are second pointers to these same objects and must
  // not be deleted as well.
  for (TPrintElement* element : elements) delete element;
}

void TPrintConstructor::setOrientation(int orientation) {
  // The value is kept as given, but only 1 lays the page down. Both branches of fitSheet end at
  // the smaller scale, so another value still fits the sheet.
  PrintOrientation = orientation;
  if (orientation == 1) {
    pageWidth = 29700;
    pageHeight = 21000;
  } else {
    pageWidth = 21000;
    pageHeight = 29700;
  }
  update();
}

void TPrintConstructor::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // A paint box shows its parent's background where it draws nothing.
  painter.fillRect(rect(), palette().color(QPalette::Window));
  // The painter lives only as long as this event. The pointer is set just around Paint, so that a
  // call to Paint at another time finds null and asks for a repaint instead of using a dead
  // painter.
  paintEventPainter_ = &painter;
  Paint();
  paintEventPainter_ = nullptr;
}

void TPrintConstructor::Paint() {
  if (!paintEventPainter_) {
    update();
    return;
  }
  const TSheetFit fit = fitSheet(width(), height(), pageWidth, pageHeight, PrintOrientation);
  fitWidth = fit.fitWidth;
  fitHeight = fit.fitHeight;
  if (!(fit.scale > 0.0f)) {
    viewScale = 0.0f;  // nothing shown, nothing to pick
    return;
  }
  offsetX = fit.offsetX;
  offsetY = fit.offsetY;
  // Kept apart from offsetX, offsetY and scale because drawTo overwrites those for every target.
  // After a drawing for output the mouse must still map through what is on the screen.
  viewOffsetX = fit.offsetX;
  viewOffsetY = fit.offsetY;
  viewScale = fit.scale;
  drawTo(paintEventPainter_, width(), height(), offsetX, offsetY, fit.scale, 0);
}

void TPrintConstructor::drawTo(QPainter* painter, int targetWidth, int targetHeight, int x, int y, float drawScale,
                               int drawPrinting) {
  if (!painter || !painter->isActive()) return;
  TPainterCanvas canvas(*painter);
  drawTo(canvas, targetWidth, targetHeight, x, y, drawScale, drawPrinting);
}

void TPrintConstructor::drawTo(TSheetCanvas& canvas, int, int, int x, int y, float drawScale, int drawPrinting) {
  // Stored before the scale is tested, with morePages cleared, so a drawing refused below does not
  // leave the previous drawing's morePages behind.
  printing = drawPrinting;
  scale = drawScale;
  offsetX = x;
  offsetY = y;
  morePages = 0;
  canvas.resetState();
  // The negated comparison also catches NaN, which is not above 0; isfinite then stops infinity.
  if (!(scale > 0.0f) || !std::isfinite(scale)) return;

  canvas.setPenStyle(TPenStyle::psSolid);
  canvas.setPenColor(clBlack);
  canvas.setPenWidth(1);
  canvas.setBrushColor(clWhite);
  if (printing == 0) {
    canvas.rectangle(platform::TRect{x, y, mapToDevice(x, pageWidth, scale), mapToDevice(y, pageHeight, scale)});
    canvas.setPenColor(clGreen);
    canvas.setPenStyle(TPenStyle::psDash);
    // Widened before subtracting, since the margins are public fields and an extreme value could
    // overflow int.
    const std::int64_t right = std::int64_t(pageWidth) - marginRight;
    const std::int64_t bottom = std::int64_t(pageHeight) - marginBottom;
    drawScaledLine(canvas, marginLeft, 0, marginLeft, pageHeight, scale, x, y);
    drawScaledLine(canvas, right, 0, right, pageHeight, scale, x, y);
    drawScaledLine(canvas, 0, marginTop, pageWidth, marginTop, scale, x, y);
    drawScaledLine(canvas, 0, bottom, pageWidth, bottom, scale, x, y);
  }
  canvas.setFontName(QStringLiteral("Tahoma"));
  for (TPrintElement* element : elements) {
    // The data and page number must be in place before draw. The element's own flag is cleared
    // first so that one from an earlier page does not count again, and the OR below leaves
    // morePages set when at least one element has entries left.
    prepareElement(element);
    element->morePages = 0;
    element->draw(&canvas, scale, offsetX, offsetY, printing);
    morePages |= element->morePages;
  }
  drawFooter(canvas);
}

// The last step of every drawing: a rule one line above the bottom margin and the two
// footer texts hanging from it, at the left and ending at the right margin.
void TPrintConstructor::drawFooter(TSheetCanvas& canvas) {
  canvas.setPenWidth(1);
  canvas.setPenStyle(TPenStyle::psSolid);
  canvas.setPenColor(clBlack);
  // The elements have left their own pen and font on the canvas, so the footer sets its own. The
  // font must come before textHeight and textWidth, which measure with it.
  canvas.setFontHeight(fontHeightFor(270, scale));
  canvas.setFontName(QStringLiteral("Tahoma"));
  canvas.setFontBold(false);
  canvas.setBrushStyle(TSheetBrushStyle::bsClear);
  const double s = scale;
  const int h = canvas.textHeight(QStringLiteral(" "));
  // With pageHeight 21000, marginBottom 1500, scale 0.1, a text height of 30 and offsetY 0 this is
  // 19500 * 0.1 - 30 = 1920, so the text ends on the margin at 1950.
  const int y = clampedTrunc((double(pageHeight) - marginBottom) * s - h + offsetY);
  const int left = clampedTrunc(marginLeft * s + offsetX);
  const double right = offsetX + (double(pageWidth) - marginRight) * s;
  canvas.moveTo(left, y);
  canvas.lineTo(clampedTrunc(right), y);
  canvas.textOut(left, y, kqt::fromAnsi(footer::decipherHiddenText(footer::footerLeftText)));
  const QString rightText = kqt::fromAnsi(footer::decipherHiddenText(footer::footerRightText));
  // The width is taken off while the edge is still a double, so the start is cut to a whole pixel
  // only once.
  canvas.textOut(clampedTrunc(right - canvas.textWidth(rightText)), y, rightText);
}

// Hands the element what the designer holds for its kind before it draws.
void TPrintConstructor::prepareElement(TPrintElement* element) {
  // The kind string alone decides the static_cast here, so a class must carry the kind that
  // belongs to it.
  if (element->kind == QStringLiteral("printRaceCompetitors")) {
    auto* list = static_cast<TPrintRaceCompetitors*>(element);
    list->competitors = raceCompetitors;
    list->page = page;
  } else if (element->kind == QStringLiteral("printRaceResults")) {
    auto* table = static_cast<TPrintRaceResults*>(element);
    table->rows = raceResults;
    table->page = page;
  } else if (element->kind == QStringLiteral("printText") && !substitutions.empty()) {
    auto* text = static_cast<TPrintText*>(element);
    QString shown = text->Value;
    // Works on a copy, so Value keeps its placeholders for the next draw and for saving. Each
    // replacement runs over the result of the one before: with A to B and B to C, the text A ends
    // as C.
    for (const auto& [key, value] : substitutions) {
      // An empty key would put its value between every two characters.
      if (!key.isEmpty()) shown.replace(key, value);
    }
    text->shownText = shown;
  }
}

void TPrintConstructor::addElement(const QString& kind) {
  if (elements.size() >= kMaxElements) return;
  if ((kind == QStringLiteral("printTopResults") && topResults) ||
      (kind == QStringLiteral("printRunResults") && runResults)) {
    return;
  }
  // Held in a unique_ptr until the kind is known to exist; after release the elements list owns
  // it.
  std::unique_ptr<TPrintElement> element = createPrintElement(kind);
  if (!element) return;
  appendElement(element.release());
  modified = 1;
  update();
}

void TPrintConstructor::appendElement(TPrintElement* element) {
  if (element->kind == QStringLiteral("printTopResults")) topResults = static_cast<TPrintTopResults*>(element);
  if (element->kind == QStringLiteral("printRunResults")) runResults = static_cast<TPrintRunResults*>(element);
  elements.push_back(element);
}

void TPrintConstructor::deleteElement(TPrintElement* element) {
  // Searched by address alone, so a pointer that is not on the sheet is never dereferenced.
  const auto it = std::find(elements.begin(), elements.end(), element);
  if (it == elements.end()) return;
  if (element->kind == QStringLiteral("printRunResults")) {
    runResults = nullptr;
  } else if (element->kind == QStringLiteral("printTopResults")) {
    topResults = nullptr;
  }
  // The selection never points at a deleted element, and a drag of it ends here.
  const auto selected = std::find(selection.begin(), selection.end(), element);
  if (selected != selection.end()) {
    selection.erase(selected);
    dragging = 0;
    setHandle(TSheetCursor::crDefault);
  }
  elements.erase(it);
  delete element;
  modified = 1;
  update();
}

void TPrintConstructor::setRaceCompetitors(const TCowList<TPrintConsturctorRaceCompetitor>& list) {
  // Passing the designer's own list is a no-op. A new list reaches the elements at the next
  // drawing, through prepareElement.
  if (&list == &raceCompetitors) return;
  raceCompetitors = list;
}

void TPrintConstructor::setRaceResults(const TCowList<TTableRow>& table) {
  if (&table == &raceResults) return;
  raceResults = table;
}

void TPrintConstructor::createResultsTable(int rowCount) {
  // Cleared before the count is tested, so a rowCount of 0 or less leaves an empty table, not the
  // old one.
  raceResults.clear();
  if (rowCount <= 0) return;
  std::vector<TTableRow> rows;
  rows.reserve(std::size_t(rowCount));
  for (int r = 0; r < rowCount; ++r) {
    TTableRow row;
    row.height = 400;
    for (int c = 0; c < 5; ++c) {
      TTableCell cell;
      cell.text = QStringLiteral("TXT");
      cell.format = platform::tfLeft | platform::tfSingleLine | platform::tfVerticalCenter;
      // The first four cells take 8000 units together; -1 marks the last one, which runs to the
      // right edge.
      cell.width = c < 4 ? 2000 : -1;
      cell.fontColor = clBlack;
      cell.backColor = 0xFFFFFF;
      row.cells.push_back(cell);
    }
    rows.push_back(std::move(row));
  }
  raceResults = std::move(rows);
}

void TPrintConstructor::setHandle(TSheetCursor cursor) {
  // Besides showing the cursor this stores the drag mode: MouseDown tests handle, and MouseMove
  // passes it to applyDragStep.
  handle = cursor;
  switch (cursor) {
    case TSheetCursor::crSizeNWSE:
      setCursor(Qt::SizeFDiagCursor);
      break;
    case TSheetCursor::crSizeNESW:
      setCursor(Qt::SizeBDiagCursor);
      break;
    case TSheetCursor::crSizeNS:
      setCursor(Qt::SizeVerCursor);
      break;
    case TSheetCursor::crSizeWE:
      setCursor(Qt::SizeHorCursor);
      break;
    case TSheetCursor::crDefault:
      setCursor(Qt::ArrowCursor);
      break;
  }
}

void TPrintConstructor::MouseDown(Qt::MouseButton, Qt::MouseButtons, int x, int y) {
  if (!(viewScale > 0.0f)) return;
  const platform::TPoint p = pagePoint(x, y, viewOffsetX, viewOffsetY, viewScale);
  // MouseMove has already found a handle of the selected element here. The drag goes to that
  // element, and the selection stays even if another element lies on top at this point.
  if (handle != TSheetCursor::crDefault) {
    dragging = 1;
    dragX = p.x;
    dragY = p.y;
    return;
  }
  TPrintElement* hit = nullptr;
  for (TPrintElement* element : elements) {
    element->selected = 0;
    // Both edges count as inside. The sum is made in 64 bits because a position and size near the
    // int limit would overflow.
    const bool inX = p.x >= element->x && p.x <= std::int64_t(element->x) + element->width;
    const bool inY = p.y >= element->y && p.y <= std::int64_t(element->y) + element->height;
    if (inX && inY) hit = element;  // the last hit is the one drawn on top
  }
  selection.clear();
  if (hit) {
    // The selected flag, which draws the frame, and the selection list, which the drag uses, must
    // change together.
    hit->selected = 1;
    selection.push_back(hit);
    dragX = p.x;
    dragY = p.y;
    dragging = 1;
  }
  update();
}

void TPrintConstructor::MouseMove(Qt::MouseButtons buttons, int x, int y) {
  if (!(viewScale > 0.0f)) return;
  const platform::TPoint p = pagePoint(x, y, viewOffsetX, viewOffsetY, viewScale);
  const bool leftHeld = buttons.testFlag(Qt::LeftButton);
  // Without a selected element there is no edge to grab, so a handle left from an earlier one is
  // dropped.
  if (selection.size() != 1) {
    setHandle(TSheetCursor::crDefault);
  } else if (!leftHeld) {
    // While the left button is held the handle of the drag in progress stays.
    const THandleZone zone = handleZone(*selection.front(), p.x, p.y);
    // A negative value means the zone has no say about the edge, and the last one stays.
    if (zone.resizeFromStart >= 0) resizeFromStart = zone.resizeFromStart;
    setHandle(zone.cursor);
  }
  if (!leftHeld || dragging != 1 || selection.empty()) return;
  // Two int coordinates can lie further apart than int reaches, so the difference is made in 64
  // bits and a step that does not fit is not applied.
  const std::int64_t dx = std::int64_t(p.x) - dragX;
  const std::int64_t dy = std::int64_t(p.y) - dragY;
  modified = 1;
  const bool fits = dx >= INT32_MIN && dx <= INT32_MAX && dy >= INT32_MIN && dy <= INT32_MAX;
  const std::optional<platform::TPoint> taken =
      fits ? applyDragStep(*selection.front(), handle, resizeFromStart, int(dx), int(dy), pageWidth, pageHeight)
           : std::nullopt;
  if (taken) {
    // Where a side stopped at its least size, the drag goes on from where the edge is.
    dragX += taken->x;
    dragY += taken->y;
  }
  update();
}

// Only the drag ends; the selection and the handle stay, so the next press can take the same edge
// again.
void TPrintConstructor::MouseUp(Qt::MouseButton, Qt::MouseButtons, int, int) { dragging = 0; }

void TPrintConstructor::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  MouseDown(event->button(), event->buttons(), at.x(), at.y());
}

void TPrintConstructor::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  MouseMove(event->buttons(), at.x(), at.y());
}

void TPrintConstructor::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  MouseUp(event->button(), event->buttons(), at.x(), at.y());
}
