#pragma once
// The drawing surface of the page designer, in device pixels, with the state a Windows
// device context keeps: pen colour, style and width; brush colour and style; font name,
// weight, colour and height; pen position. Heights follow the Windows sign: negative is the
// character height, positive the cell height. Text in a rectangle follows the rules of
// platform/TCanvas.h (line breaks at CR LF, LF or CR; vertical centre and bottom act on
// single lines only; clipped to the rectangle), and tfWordBreak wraps at blanks.
//
// Everything is clipped to the device: an operation that cannot reach it is dropped, and
// what reaches the backend lies within the device grown by a small margin, so absurd page
// values never hand a backend coordinates it cannot handle. Rectangles are right- and
// bottom-exclusive; one without area draws nothing. Each backend starts with a 1-pixel
// black solid pen, a solid white brush and a black normal "Tahoma".

#include <QImage>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

#include "platform/TCanvas.h"

// 0x00BBGGRR, as the stored colours of the template and the tables.
using TColor = std::uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clGreen = 0x008000;
constexpr TColor clBlue = 0xFF0000;

// Wrap lines at blanks so that each fits the rectangle's width; a word wider than the
// rectangle stays whole and is clipped. A bit of its own, above the platform's flags.
constexpr platform::TTextFlag tfWordBreak = static_cast<platform::TTextFlag>(1u << 16);

enum class TPenStyle { psSolid, psDash };
enum class TSheetBrushStyle { bsSolid, bsClear };

struct TSheetState {
  TColor penColor = clBlack;
  TPenStyle penStyle = TPenStyle::psSolid;
  int penWidth = 1;
  TColor brushColor = clWhite;
  TSheetBrushStyle brushStyle = TSheetBrushStyle::bsSolid;
  QString fontName = QStringLiteral("Tahoma");
  bool fontBold = false;
  TColor fontColor = clBlack;
  int fontHeight = -11;  // 8 points on a 96-dpi screen, the Windows default
  bool operator==(const TSheetState&) const = default;
};

// One line of text as it lands: its cell's top-left corner.
struct TSheetTextLine {
  QString text;
  int x = 0;
  int y = 0;
  int width = 0;
  bool operator==(const TSheetTextLine&) const = default;
};

class TSheetCanvas {
 public:
  // device: the drawable area in device pixels.
  explicit TSheetCanvas(const platform::TRect& device) : device_(device) {}
  virtual ~TSheetCanvas() = default;
  TSheetCanvas(const TSheetCanvas&) = delete;
  TSheetCanvas& operator=(const TSheetCanvas&) = delete;

  const platform::TRect& device() const { return device_; }
  const TSheetState& state() const { return state_; }
  // Back to the state of a fresh device context (see the header comment).
  void resetState();

  void setPenColor(TColor color) { state_.penColor = color; }
  void setPenStyle(TPenStyle style) { state_.penStyle = style; }
  void setPenWidth(int width) { state_.penWidth = width; }
  // A colour makes the brush solid, as the VCL brush does.
  void setBrushColor(TColor color);
  void setBrushStyle(TSheetBrushStyle style) { state_.brushStyle = style; }
  void setFontName(const QString& name) { state_.fontName = name; }
  void setFontBold(bool bold) { state_.fontBold = bold; }
  void setFontColor(TColor color) { state_.fontColor = color; }
  void setFontHeight(int height) { state_.fontHeight = height; }

  void moveTo(int x, int y) { penPos_ = {x, y}; }
  // A line from the pen position to (x, y), the end point itself not drawn.
  void lineTo(int x, int y);
  platform::TPoint penPos() const { return penPos_; }
  // Fills with the brush (nothing with a clear brush).
  void fillRect(const platform::TRect& rect);
  // Outline with the pen inside the rectangle, filled with the brush.
  void rectangle(const platform::TRect& rect);
  // The text laid out in rect with the flags, clipped to rect. A solid brush paints each
  // line's background.
  void textRect(const platform::TRect& rect, const QString& text, platform::TTextFormat format);
  // The text as one line with its cell's top-left corner at (x, y), not clipped to a
  // rectangle; the pen moves to its right end.
  void textOut(int x, int y, const QString& text);
  int textHeight(const QString& text);
  int textWidth(const QString& text);
  // The picture stretched into rect; a null image is a blank white picture.
  void stretchDraw(const platform::TRect& rect, const QImage& image);

 protected:
  // The line height and advance width of the current font, in device pixels.
  virtual int lineHeight() = 0;
  virtual int advance(QStringView text) = 0;

  // The backend's operations, called with clipped geometry only.
  virtual void doLine(platform::TPoint from, platform::TPoint to) = 0;
  virtual void doFillRect(const platform::TRect& rect) = 0;
  virtual void doRectangle(const platform::TRect& rect) = 0;
  // rect: the rectangle asked for (clip: its part on the device), or the cell of a textOut.
  virtual void doText(const platform::TRect& rect, const platform::TRect& clip, const QString& text,
                      platform::TTextFormat format, const std::vector<TSheetTextLine>& lines, int lineHeight) = 0;
  // visible: the part of rect on the device.
  virtual void doStretchDraw(const platform::TRect& rect, const platform::TRect& visible, const QImage& image) = 0;

 private:
  // The device grown by a margin wide enough that no clipped edge shows.
  platform::TRect reach() const;
  std::vector<TSheetTextLine> layOut(const platform::TRect& rect, const QString& text, platform::TTextFormat format,
                                     int height);

  platform::TRect device_;
  TSheetState state_;
  platform::TPoint penPos_;
};

// The part of a that lies in b; without area when they do not meet.
platform::TRect intersectRects(const platform::TRect& a, const platform::TRect& b);
bool hasArea(const platform::TRect& rect);
