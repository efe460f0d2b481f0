#pragma once
// The page head and page foot of a report template, drawn on every page by both report
// engines. The run engine (run results and starting grid) also draws pictures and honours
// the fixed heights; the protocol engine reads only texts from the head and takes every
// element of the foot as a text. Each engine turns field keys into text itself.

#include <functional>
#include <string>
#include <string_view>

#include "platform/TCanvas.h"
#include "reports/TemplateReader.h"

namespace reports {

// The working values of an engine while it paints, in page units (the font in points).
struct TPageLayout {
  int y = 0;              // where the next thing is drawn
  int left = 0;           // left edge of the frame
  int right = 0;          // right edge of the frame
  int bottom = 0;         // page bottom: the lower edge of foot texts
  int tableLimit = 0;     // the lowest y table rows may approach
  int tableFontSize = 0;  // the `data` font, kept for later pages
};

struct THeadFootRules {
  bool pictures = true;                 // `img` children are drawn
  bool fixedHeights = true;             // the head's and foot's `height` apply
  bool everyFootElementIsText = false;  // a foot child of any name is a text
};
inline constexpr THeadFootRules runEngineRules{true, true, false};
inline constexpr THeadFootRules protocolEngineRules{false, false, true};

// The Windows-1251 text of a field key in a head or foot.
using TKeyText = std::function<std::string(std::string_view key)>;

// Draws the head from layout.y and moves layout.y below it. Without a `header` element
// nothing happens. Throws TTemplateError for a bad number (the head's `font` must be given).
void drawTemplateHead(const TTemplate& report, platform::TCanvas& canvas, TPageLayout& layout, const TKeyText& keyText,
                      THeadFootRules rules);

// Draws the foot and lowers layout.tableLimit to the top of its highest text (or to the
// limit it came with minus the foot's fixed height). layout.y moves below every text; the
// caller puts it back. Throws TTemplateError for a bad number.
void drawTemplateFoot(const TTemplate& report, platform::TCanvas& canvas, TPageLayout& layout, const TKeyText& keyText,
                      THeadFootRules rules);

}  // namespace reports
