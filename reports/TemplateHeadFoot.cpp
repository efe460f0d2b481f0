/*
 * Paints a template's header and footer from their child elements, in document order, and reports
 * the space taken through the shared layout. The head moves layout.y down past each text, so what
 * follows starts below it; the foot lowers layout.tableLimit to its highest text, so tables stop
 * above it. Each text is measured first and then drawn with the same flags. The rules argument
 * decides whether pictures are drawn, whether a fixed height replaces the measured space, and how
 * foot elements are recognised.
 */
#include "reports/TemplateHeadFoot.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "event/TSportEvent.h"
#include "platform/Cp1251.h"

namespace reports {

namespace {

// Callers widen one operand to 64 bits before adding, so the sum cannot overflow before it is
// limited here.
int held(std::int64_t value) { return heldCoordinate(value); }

bool isWord(const std::string& text, std::string_view word) { return keyIs(text, word); }

// Without a key lookup the text is empty, and the element still goes through measuring and
// drawing.
std::u16string widenedKeyText(const TKeyText& keyText, const std::string& key) {
  return platform::cp1251ToUtf16(keyText ? keyText(key) : std::string());
}

// A picture stretched into its rectangle; it does not move the flow. Numbers that are not
// numbers take their defaults, and a picture that cannot be read shows nothing.
void drawPicture(const TTemplate& report, const TiXmlElement& element, platform::TCanvas& canvas) {
  const std::u16string source = report.text(element, "src");
  if (source.empty()) return;
  const int x = report.numberOr(element, "xpos", 0);
  const int y = report.numberOr(element, "ypos", 0);
  const int width = report.numberOr(element, "width", 1000);
  const int height = report.numberOr(element, "height", 1000);
  const platform::TRect rect{held(x), held(y), held(std::int64_t(x) + width), held(std::int64_t(y) + height)};
  canvas.stretchDraw(rect, platform::utf16ToUtf8(source));
}

}  // namespace

// The alignment word carries over: an element's own align stays in force for the elements after it
// until another is given. Without a header element the layout and the canvas are left as they
// were.
void drawTemplateHead(const TTemplate& report, platform::TCanvas& canvas, TPageLayout& layout, const TKeyText& keyText,
                      THeadFootRules rules) {
  const int headTop = layout.y;
  const TiXmlElement* head = TTemplate::child(report.report(), "header");
  if (head == nullptr) return;
  canvas.setFontSize(report.requiredNumber(*head, "font"));
  std::string alignWord = report.ansiText(*head, "align");
  std::optional<int> fixedHeight;
  if (rules.fixedHeights && head->Attribute("height") != nullptr) {
    fixedHeight = parseTemplateNumber(head->Attribute("height"));
  }

  for (const TiXmlElement* element = head->FirstChildElement(); element != nullptr;
       element = element->NextSiblingElement()) {
    if (rules.pictures && TTemplate::isNamed(*element, "img")) {
      drawPicture(report, *element, canvas);
      continue;
    }
    if (!TTemplate::isNamed(*element, "text")) continue;

    // Reset before the offset is worked out, so the line height below is that of the regular
    // weight even after a bold element.
    canvas.setFontBold(false);
    if (const std::optional<int> offset = report.numberIfGiven(*element, "yoffset")) {
      // A positive offset is in page units, a negative one counts line heights upwards. From y
      // 2000 with a line height of 400, 300 gives 2300 and -2 gives 1200.
      const std::int64_t step = *offset > 0 ? *offset : std::int64_t(*offset) * canvas.textHeight(u" ");
      layout.y = held(layout.y + step);
    }
    // Applied after the offset, so ypos overrides it when both are given.
    if (const std::optional<int> top = report.numberIfGiven(*element, "ypos")) layout.y = held(*top);
    const std::string align = report.ansiText(*element, "align");
    if (!align.empty()) alignWord = align;
    canvas.setFontBold(isWord(report.ansiText(*element, "style"), "bold"));

    std::u16string text = report.text(*element, "value");
    const std::string key = report.ansiText(*element, "ref");
    // A key replaces the literal value even when its text comes out empty; the foot decides the
    // other way round.
    if (!key.empty()) text = widenedKeyText(keyText, key);

    const platform::TTextFormat flags = TSportEvent::alignmentFromText(alignWord);
    const platform::TRect probe{layout.left, layout.y, layout.right,
                                held(std::int64_t(layout.y) + canvas.textHeight(text))};
    // The calculating pass yields the height the text needs. With y 1000 and 450 needed, the text
    // is drawn from 1000 to 1450 and the next element starts at 1450.
    const int needed = canvas.textRect(probe, text, flags | platform::tfCalcRect).height();
    canvas.textRect({layout.left, layout.y, layout.right, held(std::int64_t(layout.y) + needed)}, text, flags);
    layout.y = held(std::int64_t(layout.y) + needed);
  }
  // Replaces the flow's end, counting from where the head began: top 1000 and height 3000 leave y
  // at 4000, however much was drawn.
  if (fixedHeight) layout.y = held(std::int64_t(headTop) + *fixedHeight);
}

// Unlike in the head, an element's align holds for that element alone and the others use the
// foot's. Positions that are not given come from the layout: xpos from its left edge, ypos from
// the current y.
void drawTemplateFoot(const TTemplate& report, platform::TCanvas& canvas, TPageLayout& layout, const TKeyText& keyText,
                      THeadFootRules rules) {
  const int entryLimit = layout.tableLimit;
  const TiXmlElement* foot = TTemplate::child(report.report(), "footer");
  if (foot == nullptr) return;
  // The head can leave the canvas bold after its last text. The font size, by contrast, stays as
  // it was unless the foot gives one.
  canvas.setFontBold(false);
  if (const std::optional<int> size = report.numberIfGiven(*foot, "font")) canvas.setFontSize(*size);
  const platform::TTextFormat footFlags = TSportEvent::alignmentFromText(report.ansiText(*foot, "align"));
  std::optional<int> fixedHeight;
  if (rules.fixedHeights && foot->Attribute("height") != nullptr) {
    fixedHeight = parseTemplateNumber(foot->Attribute("height"));
  }

  for (const TiXmlElement* element = foot->FirstChildElement(); element != nullptr;
       element = element->NextSiblingElement()) {
    // When every element counts as text, the name is not looked at, so an img is painted as text
    // and no picture is drawn.
    if (!rules.everyFootElementIsText) {
      if (rules.pictures && TTemplate::isNamed(*element, "img")) {
        drawPicture(report, *element, canvas);
        continue;
      }
      if (!TTemplate::isNamed(*element, "text")) continue;
    }
    platform::TTextFormat flags = footFlags;
    const std::string align = report.ansiText(*element, "align");
    if (!align.empty()) flags = TSportEvent::alignmentFromText(align);
    const int x = held(report.numberIfGiven(*element, "xpos").value_or(layout.left));
    const int top = held(report.numberIfGiven(*element, "ypos").value_or(layout.y));

    std::u16string text;
    const std::string key = report.ansiText(*element, "ref");
    if (!key.empty()) text = widenedKeyText(keyText, key);
    const std::u16string value = report.text(*element, "value");
    // A literal value that is not empty wins over the key's text, which then serves as the
    // fallback.
    if (!value.empty()) text = value;

    // The rectangle reaches down to the layout's bottom, not just the measured height, so the
    // flags apply to that whole area.
    const platform::TRect rect{x, top, layout.right, layout.bottom};
    const int needed = canvas.textRect(rect, text, flags | platform::tfCalcRect).height();
    canvas.textRect(rect, text, flags);
    layout.y = held(std::int64_t(layout.y) + needed);
    // Keeps the highest top so far. With a limit of 28000, texts at 27000 and 27500 leave it at
    // 27000, while y grows by both heights.
    layout.tableLimit = std::min(layout.tableLimit, top);
  }
  // Counts from the limit on entry, discarding what the elements lowered it to: 28000 with a
  // height of 1500 gives 26500.
  if (fixedHeight) layout.tableLimit = held(std::int64_t(entryLimit) - *fixedHeight);
}

}  // namespace reports
