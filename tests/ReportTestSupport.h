#pragma once
// Shared pieces of the report tests: fixtures, a recording document with hand-countable
// metrics, and the recorded texts of a page.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Cp1251.h"
#include "platform/TPrintDocument.h"
#include "reports/TemplateHeadFoot.h"
#include "reports/TemplateReader.h"

inline std::string reportFixture(const std::string& name) {
  return std::string(KESTROVA_TEST_DATA) + "/reports/" + name;
}

inline reports::TTemplate templateFrom(const std::string& xml) { return reports::TTemplate(xml, "inline.xml"); }

// The texts of a page in drawing order, with where they landed.
struct DrawnText {
  std::u16string text;
  int x = 0;
  int y = 0;
  bool bold = false;
  int size = 0;
};

inline std::vector<DrawnText> drawnTexts(const platform::TPrintPage& page) {
  std::vector<DrawnText> texts;
  for (const platform::TDrawOp& op : page.ops) {
    if (const auto* text = std::get_if<platform::TTextOp>(&op)) {
      texts.push_back({text->line.text, text->line.x, text->line.y, text->font.bold, text->font.size});
    }
  }
  return texts;
}

inline std::vector<platform::TPictureOp> drawnPictures(const platform::TPrintPage& page) {
  std::vector<platform::TPictureOp> pictures;
  for (const platform::TDrawOp& op : page.ops) {
    if (const auto* picture = std::get_if<platform::TPictureOp>(&op)) pictures.push_back(*picture);
  }
  return pictures;
}

// Both documents hold the same pages, drawn alike.
inline bool samePages(const platform::TPrintDocument& a, const platform::TPrintDocument& b) {
  if (a.pageCount() != b.pageCount()) return false;
  for (int page = 0; page < a.pageCount(); ++page) {
    if (!(a.page(page).ops == b.page(page).ops)) return false;
  }
  return true;
}

// Field keys of the tests' small event.
inline std::string sampleKeyText(std::string_view key) {
  if (reports::keyIs(key, "race_name")) return platform::ansi("Гонка");
  if (reports::keyIs(key, "race_place")) return platform::ansi("Место");
  return {};
}
