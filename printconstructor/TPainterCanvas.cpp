#include "printconstructor/TPainterCanvas.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <limits>

#include "controls/QtText.h"

using platform::TRect;

namespace {

// Larger glyphs show nothing a sheet could hold and only cost the font engine.
constexpr int kMaxPixelSize = 32767;

// The device in the painter's coordinates: a host that scales or moves its painter still
// gets everything that lands on the paper.
TRect deviceOf(QPainter& painter) {
  const QPaintDevice* device = painter.device();
  if (!device) return TRect{};
  QRect area(0, 0, device->width(), device->height());
  bool invertible = false;
  const QTransform toPainter = painter.combinedTransform().inverted(&invertible);
  if (invertible && !toPainter.isIdentity()) area = toPainter.mapRect(area);
  return TRect{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
}

QRect toQRect(const TRect& rect) { return QRect(rect.left, rect.top, rect.width(), rect.height()); }

}  // namespace

TPainterCanvas::TPainterCanvas(QPainter& painter) : TSheetCanvas(deviceOf(painter)), painter_(painter) {
  painter_.save();
  painter_.setRenderHint(QPainter::Antialiasing, false);
}

TPainterCanvas::~TPainterCanvas() { painter_.restore(); }

const QFontMetrics& TPainterCanvas::metrics() {
  const TSheetState& s = state();
  if (metrics_ && s.fontName == fontName_ && s.fontBold == fontBold_ && s.fontHeight == fontHeight_) return *metrics_;
  fontName_ = s.fontName;
  fontBold_ = s.fontBold;
  fontHeight_ = s.fontHeight;
  font_ = QFont(fontName_);
  font_.setBold(fontBold_);
  font_.setStyleStrategy(QFont::NoAntialias);
  const std::int64_t height = fontHeight_;
  if (height <= 0) {
    // A character height: the em of the font.
    font_.setPixelSize(static_cast<int>(std::clamp<std::int64_t>(-height, 1, kMaxPixelSize)));
    metrics_.emplace(font_, painter_.device());
  } else {
    // A cell height: the em that makes ascent plus descent this high.
    font_.setPixelSize(static_cast<int>(std::clamp<std::int64_t>(height, 1, kMaxPixelSize)));
    const int cell = QFontMetrics(font_, painter_.device()).height();
    if (cell > 0) {
      font_.setPixelSize(static_cast<int>(std::clamp<std::int64_t>(height * height / cell, 1, kMaxPixelSize)));
    }
    metrics_.emplace(font_, painter_.device());
  }
  return *metrics_;
}

int TPainterCanvas::lineHeight() { return std::max(1, metrics().height()); }

int TPainterCanvas::advance(QStringView text) { return std::max(0, metrics().horizontalAdvance(text.toString())); }

void TPainterCanvas::applyPen() {
  const TSheetState& s = state();
  QPen pen(kqt::toQColor(s.penColor));
  pen.setWidth(std::clamp(s.penWidth, 1, 1 << 16));
  pen.setStyle(s.penStyle == TPenStyle::psDash ? Qt::DashLine : Qt::SolidLine);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  painter_.setPen(pen);
}

void TPainterCanvas::doLine(platform::TPoint from, platform::TPoint to) {
  applyPen();
  painter_.drawLine(QPoint(from.x, from.y), QPoint(to.x, to.y));
}

void TPainterCanvas::doFillRect(const TRect& rect) {
  painter_.fillRect(toQRect(rect), kqt::toQColor(state().brushColor));
}

void TPainterCanvas::doRectangle(const TRect& rect) {
  const TSheetState& s = state();
  if (s.brushStyle == TSheetBrushStyle::bsSolid) painter_.fillRect(toQRect(rect), kqt::toQColor(s.brushColor));
  applyPen();
  painter_.setBrush(Qt::NoBrush);
  // The outline lies inside the rectangle, right and bottom edges one pixel in.
  painter_.drawRect(QRect(rect.left, rect.top, rect.width() - 1, rect.height() - 1));
}

void TPainterCanvas::doText(const TRect&, const TRect& clip, const QString&, platform::TTextFormat,
                            const std::vector<TSheetTextLine>& lines, int lineHeight) {
  const QFontMetrics& fm = metrics();
  const TSheetState& s = state();
  painter_.save();
  // Within whatever the host's painter allows, as every other drawing is.
  painter_.setClipRect(toQRect(clip), Qt::IntersectClip);
  painter_.setFont(font_);
  painter_.setPen(kqt::toQColor(s.fontColor));
  for (const TSheetTextLine& line : lines) {
    if (s.brushStyle == TSheetBrushStyle::bsSolid) {
      painter_.fillRect(QRect(line.x, line.y, line.width, lineHeight), kqt::toQColor(s.brushColor));
    }
    painter_.drawText(QPoint(line.x, line.y + fm.ascent()), line.text);
  }
  painter_.restore();
}

void TPainterCanvas::doStretchDraw(const TRect& rect, const TRect& visible, const QImage& image) {
  if (image.isNull()) {
    painter_.fillRect(toQRect(visible), Qt::white);
    return;
  }
  if (rect == visible && image.width() == rect.width() && image.height() == rect.height()) {
    painter_.drawImage(QPoint(rect.left, rect.top), image);
    return;
  }
  // Only the part of the picture that lands on the device is scaled.
  const double sx = double(image.width()) / rect.width();
  const double sy = double(image.height()) / rect.height();
  const QRectF source((visible.left - double(rect.left)) * sx, (visible.top - double(rect.top)) * sy,
                      visible.width() * sx, visible.height() * sy);
  painter_.drawImage(QRectF(toQRect(visible)), image, source);
}
