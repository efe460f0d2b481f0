/*
 * Computes text sizes by integer arithmetic alone, deriving each width from the line height.
 */
#include "platform/TTextMetrics.h"

#include <algorithm>

namespace platform {

int TFixedMetrics::lineHeight(const TFont& font) const {
  // With 50 units per point, size 8 gives 400; 64-bit arithmetic keeps a large product from
  // overflowing before the clamp.
  const std::int64_t height = font.bySize() ? std::int64_t(font.size) * unitsPerPoint_ : font.height;
  return static_cast<int>(std::clamp<std::int64_t>(height, 1, TFont::maxHeight * std::int64_t(100)));
}

int TFixedMetrics::charWidth(const TFont& font) const {
  const int percent = font.bold ? boldWidthPercent_ : widthPercent_;
  return static_cast<int>(std::max<std::int64_t>(0, std::int64_t(lineHeight(font)) * percent / 100));
}

std::int64_t TFixedMetrics::textWidth(const TFont& font, std::u16string_view text) const {
  return static_cast<std::int64_t>(text.size()) * charWidth(font);
}

}  // namespace platform
