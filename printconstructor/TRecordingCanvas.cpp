/*
 * Logs each operation the base canvas passes on as a TSheetOp appended to one list, in call order.
 * Every entry holds its own copy of the state, so later pen, brush or font changes leave earlier
 * entries as they were. The base class measures text through lineHeight and advance before it
 * calls doText, so the logged lines rest on the same metrics as the static helpers.
 */
#include "printconstructor/TRecordingCanvas.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

int TRecordingCanvas::lineHeightOf(const TSheetState& state) {
  const int h = state.fontHeight;
  // The size of the smallest int does not fit an int and std::abs would be undefined for it, so
  // the largest int stands in.
  if (h == std::numeric_limits<int>::min()) return std::numeric_limits<int>::max();
  return h == 0 ? 1 : std::abs(h);
}

int TRecordingCanvas::charWidthOf(const TSheetState& state) {
  const std::int64_t h = lineHeightOf(state);
  // Worked in 64 bits because h * 3 can pass the int range. Height -11 gives 11 / 2 = 5, or 33 / 5
  // = 6 when bold.
  return static_cast<int>(std::max<std::int64_t>(1, state.fontBold ? h * 3 / 5 : h / 2));
}

int TRecordingCanvas::lineHeight() { return lineHeightOf(state()); }

int TRecordingCanvas::advance(QStringView text) {
  const std::int64_t width = std::int64_t(charWidthOf(state())) * text.size();
  return width > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(width);
}

void TRecordingCanvas::doLine(platform::TPoint from, platform::TPoint to) {
  TSheetOp op;
  op.kind = TSheetOp::Line;
  op.from = from;
  op.to = to;
  op.state = state();
  ops_.push_back(std::move(op));
}

void TRecordingCanvas::doFillRect(const platform::TRect& rect) {
  TSheetOp op;
  op.kind = TSheetOp::FillRect;
  op.rect = rect;
  op.state = state();
  ops_.push_back(std::move(op));
}

void TRecordingCanvas::doRectangle(const platform::TRect& rect) {
  TSheetOp op;
  op.kind = TSheetOp::Rectangle;
  op.rect = rect;
  op.state = state();
  ops_.push_back(std::move(op));
}

void TRecordingCanvas::doText(const platform::TRect& rect, const platform::TRect& clip, const QString& text,
                              platform::TTextFormat format, const std::vector<TSheetTextLine>& lines, int lineHeight) {
  TSheetOp op;
  op.kind = TSheetOp::Text;
  op.rect = rect;
  op.clip = clip;
  op.text = text;
  op.format = format;
  op.lines = lines;
  op.lineHeight = lineHeight;
  op.state = state();
  ops_.push_back(std::move(op));
}

void TRecordingCanvas::doStretchDraw(const platform::TRect& rect, const platform::TRect& visible, const QImage& image) {
  TSheetOp op;
  op.kind = TSheetOp::StretchDraw;
  op.rect = rect;
  op.clip = visible;
  op.blankPicture = image.isNull();
  op.pictureSize = image.size();
  op.state = state();
  ops_.push_back(std::move(op));
}
