#pragma once
// Helpers for the designer's tests: a recording canvas large enough that nothing of a
// sheet drawn at scale 1 from (0, 0) is clipped, so device pixels are page units, and
// finders over the recorded operations.

#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <vector>

#include "printconstructor/TRecordingCanvas.h"

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace sheettest {

inline constexpr platform::TRect kHugeDevice{-1000000, -1000000, 1000000, 1000000};

inline std::vector<const TSheetOp*> ofKind(const std::vector<TSheetOp>& ops, TSheetOp::Kind kind) {
  std::vector<const TSheetOp*> found;
  for (const TSheetOp& op : ops) {
    if (op.kind == kind) found.push_back(&op);
  }
  return found;
}

inline std::vector<const TSheetOp*> texts(const std::vector<TSheetOp>& ops) { return ofKind(ops, TSheetOp::Text); }

// The text operations showing exactly this text.
inline std::vector<const TSheetOp*> textsOf(const std::vector<TSheetOp>& ops, const QString& text) {
  std::vector<const TSheetOp*> found;
  for (const TSheetOp& op : ops) {
    if (op.kind == TSheetOp::Text && op.text == text) found.push_back(&op);
  }
  return found;
}

inline const TSheetOp* textOp(const std::vector<TSheetOp>& ops, const QString& text) {
  const auto found = textsOf(ops, text);
  return found.empty() ? nullptr : found.front();
}

// Whether a line between the two points was drawn, in either direction.
inline bool hasLine(const std::vector<TSheetOp>& ops, platform::TPoint a, platform::TPoint b) {
  return std::any_of(ops.begin(), ops.end(), [&](const TSheetOp& op) {
    return op.kind == TSheetOp::Line && ((op.from == a && op.to == b) || (op.from == b && op.to == a));
  });
}

inline int countLines(const std::vector<TSheetOp>& ops, platform::TPoint a, platform::TPoint b) {
  return int(std::count_if(ops.begin(), ops.end(), [&](const TSheetOp& op) {
    return op.kind == TSheetOp::Line && ((op.from == a && op.to == b) || (op.from == b && op.to == a));
  }));
}

// Non-empty texts, in drawing order.
inline std::vector<QString> shownTexts(const std::vector<TSheetOp>& ops) {
  std::vector<QString> shown;
  for (const TSheetOp& op : ops) {
    if (op.kind == TSheetOp::Text && !op.text.isEmpty()) shown.push_back(op.text);
  }
  return shown;
}

}  // namespace sheettest

namespace platform {
inline std::ostream& operator<<(std::ostream& out, const TRect& r) {
  return out << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}
inline std::ostream& operator<<(std::ostream& out, const TPoint& p) { return out << "(" << p.x << "," << p.y << ")"; }
}  // namespace platform
