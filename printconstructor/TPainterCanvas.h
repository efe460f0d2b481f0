#pragma once
// The sheet canvas on a QPainter: what a host prints with, and what the designer paints
// itself with. Coordinates are the painter's (device pixels unless the host transformed
// it); text is measured with QFontMetrics of the font on the painter's device, so a
// printer's resolution counts.

#include <QFont>
#include <QFontMetrics>
#include <optional>

#include "printconstructor/TSheetCanvas.h"

class QPainter;

class TPainterCanvas : public TSheetCanvas {
 public:
  // The painter must be active; its device gives the device rectangle. Drawing stays within
  // the painter's clip, and the painter gets its state back (pen, brush, font, render hints,
  // clip) when the canvas goes.
  explicit TPainterCanvas(QPainter& painter);
  ~TPainterCanvas() override;

 protected:
  int lineHeight() override;
  int advance(QStringView text) override;
  void doLine(platform::TPoint from, platform::TPoint to) override;
  void doFillRect(const platform::TRect& rect) override;
  void doRectangle(const platform::TRect& rect) override;
  void doText(const platform::TRect& rect, const platform::TRect& clip, const QString& text,
              platform::TTextFormat format, const std::vector<TSheetTextLine>& lines, int lineHeight) override;
  void doStretchDraw(const platform::TRect& rect, const platform::TRect& visible, const QImage& image) override;

 private:
  // The font of the current state and its metrics, rebuilt when the state's font changes.
  const QFontMetrics& metrics();
  void applyPen();

  QPainter& painter_;
  QString fontName_;
  bool fontBold_ = false;
  int fontHeight_ = 0;
  QFont font_;
  std::optional<QFontMetrics> metrics_;
};
