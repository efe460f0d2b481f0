#pragma once
// A sheet canvas that draws nothing and logs every operation that reaches the device, with
// its device geometry and the state in force. Text is measured by fixed metrics a test can
// work out by hand: a line is as high as the font height's size (either sign), and each
// UTF-16 unit is half that wide, three fifths when bold (rounded down, at least 1).

#include <vector>

#include "printconstructor/TSheetCanvas.h"

struct TSheetOp {
  enum Kind { Line, FillRect, Rectangle, Text, StretchDraw };
  Kind kind = Line;
  platform::TPoint from;  // Line
  platform::TPoint to;    // Line
  platform::TRect rect;   // FillRect, Rectangle, StretchDraw; the asked rectangle of Text
  platform::TRect clip;   // Text: its part on the device; StretchDraw: the visible part
  QString text;
  platform::TTextFormat format;
  std::vector<TSheetTextLine> lines;
  int lineHeight = 0;
  bool blankPicture = false;  // StretchDraw of the blank picture
  QSize pictureSize;          // StretchDraw: the size of the picture handed over
  TSheetState state;
};

class TRecordingCanvas : public TSheetCanvas {
 public:
  explicit TRecordingCanvas(const platform::TRect& device) : TSheetCanvas(device) {}

  const std::vector<TSheetOp>& ops() const { return ops_; }
  void clear() { ops_.clear(); }

  // The fixed metrics, for tests that work out a layout.
  static int lineHeightOf(const TSheetState& state);
  static int charWidthOf(const TSheetState& state);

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
  std::vector<TSheetOp> ops_;
};
