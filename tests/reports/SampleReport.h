/*
 * Paints a one-page report from a template with invented data, so that a layout can be seen
 * without a race. paintSampleReport() opens the template, applies its page setup, draws head and
 * foot, and then fills the space between them with the table. sampleRowText() supplies the text
 * for each key as Windows-1251, which the table converts to UTF-16 before drawing. One layout
 * object carries the position and limits through all the steps, so their order matters. Rows that
 * do not fit are left out, as no second page is started.
 */
#pragma once
// A small painter in the manner of the report engines: page setup, head, foot and one table
// of sample rows on one page. It shows the shipped templates and drives the preview.

#include <tinyxml.h>

#include <string>

#include "ReportTestSupport.h"
#include "platform/TextFormat.h"
#include "reports/TemplateFolder.h"
#include "reports/TemplatePaint.h"

// Turns a key and a zero-based row into a text by fixed arithmetic, so the same call gives the
// same result each time. Keys that match nothing give an empty text.
inline std::string sampleRowText(std::string_view key, int row) {
  static const char* const names[] = {"Иванов Пётр", "Smith John", "Сидорова Анна", "Кузнецов Илья"};
  if (reports::keyIs(key, "pos")) return std::to_string(row + 1);
  if (reports::keyIs(key, "num")) return std::to_string(17 + row * 4);
  if (reports::keyIs(key, "pilot_name")) return platform::ansi(names[row % 4]);
  if (reports::keyIs(key, "pilot_class_short")) return "2WD";
  if (reports::keyIs(key, "model")) return "Buggy 1:10";
  if (reports::keyIs(key, "lap_count")) return std::to_string(21 - row);
  // Row 1 gives 5:03.157 and row 11 gives 5:13.527, so the times rise down the table.
  if (reports::keyIs(key, "total_time")) return platform::formatText("5:%02d.%03d", 2 + row, 120 + row * 37);
  if (reports::keyIs(key, "best_lap_time") || reports::matchNumberedKey(key, "best_lap_time_n:").matched) {
    // The remainder keeps the fraction at three digits: row 9 gives 13.999, and row 10 wraps round
    // to 13.060.
    return platform::formatText("13.%03d", (450 + row * 61) % 1000);
  }
  // The first row has no gap to show. Row 1 gives +3.111.
  if (reports::keyIs(key, "diff"))
    return row == 0 ? std::string() : platform::formatText("+%d.%03d", row * 3, (row * 111) % 1000);
  if (reports::keyIs(key, "points") || reports::matchNumberedKey(key, "points:").matched)
    return std::to_string(40 - row * 3);
  // Lap 3 in row 2 gives 15.553: 13 + 5 % 3 seconds and 411 + 142 thousandths. A key without a
  // number falls through to the empty text.
  if (const auto lap = reports::matchNumberedKey(key, "lap_time:"); lap.matched && lap.number) {
    return platform::formatText("%d.%03d", 13 + (*lap.number + row) % 3, (*lap.number * 137 + row * 71) % 1000);
  }
  if (reports::keyIs(key, "race_name")) return platform::ansi("Кубок области по автомоделизму");
  if (reports::keyIs(key, "race_place")) return platform::ansi("г. Тверь, трасса «Мигалово»");
  if (reports::keyIs(key, "race_date")) return "14.06.2026";
  if (reports::keyIs(key, "runheader")) return platform::ansi("Результаты заезда");
  if (reports::keyIs(key, "run_name")) return platform::ansi("Финал A, класс 2WD");
  if (reports::keyIs(key, "race_main_arbiter_name")) return platform::ansi("Петров В. С.");
  if (reports::keyIs(key, "race_main_secr_name")) return platform::ansi("Орлова Е. Н.");
  if (reports::keyIs(key, "current_datetime")) return "14.06.2026 18:40";
  return {};
}

// Paints the named template of the data root's reports folder; throws as the engines do.
inline void paintSampleReport(platform::TPrintDocument& document, const std::string& templateName, int rows) {
  const reports::TTemplate report = reports::openTemplate(templateName);
  const reports::TPageSetup setup = reports::applyPageSetup(document, report);
  document.beginDoc();
  platform::TCanvas& canvas = document.canvas();
  canvas.setFontName(u"Tahoma");
  reports::TPageLayout layout;
  layout.y = setup.topMargin;
  layout.left = setup.leftMargin;
  // Read after applyPageSetup(), so the width already follows the template's orientation.
  layout.right = document.paperWidth() - setup.rightMargin;
  layout.bottom = document.paperHeight() - setup.bottomMargin;
  const auto headFootKey = [](std::string_view key) { return sampleRowText(key, 0); };
  reports::drawTemplateHead(report, canvas, layout, headFootKey, reports::runEngineRules);
  // The foot is drawn with the same layout object, so the position below the head is kept here and
  // put back before the table starts.
  const int tableTop = layout.y;
  // Set before the foot is drawn, while the rows test it afterwards, so they stop at the limit as
  // the foot leaves it.
  layout.tableLimit = layout.bottom;
  reports::drawTemplateFoot(report, canvas, layout, headFootKey, reports::runEngineRules);
  layout.y = tableTop;

  if (const TiXmlElement* data = reports::TTemplate::child(report.report(), "data")) {
    const reports::TDataSettings settings = report.dataSettings(*data);
    if (settings.font) canvas.setFontSize(*settings.font);
    canvas.setFontBold(settings.boldCaptions);
    const std::vector<reports::TColumn> columns = report.columns(*data, {u"Заезд 1", u"Заезд 2", u"Финал"});
    int x0 = settings.xpos.value_or(layout.left);
    // Centring overrides a given xpos. With left 1000, right 20000 and a table 15000 wide, x0 is
    // 3000, which leaves 2000 on each side.
    if (settings.centred) x0 = (layout.left + layout.right - reports::tableWidth(columns)) / 2;
    canvas.setPenWidth(10);
    int x = x0;
    // Gives the table a height even when the template has no columns and the loop below never
    // runs.
    int rowHeight = canvas.textHeight(u" ");
    for (const reports::TColumn& column : columns) {
      rowHeight = canvas.textHeight(column.caption);
      canvas.textRect({x + 200, layout.y, x + column.width - 200, layout.y + rowHeight}, column.caption, column.align);
      x += column.width;
    }
    const int top = layout.y;
    const int right = x;
    canvas.setFontBold(false);
    layout.y += rowHeight;
    // A row is drawn only while more than three row heights remain: with a limit of 10000 and rows
    // of 500, the last one starts above 8500.
    for (int row = 0; row < rows && layout.y + 3 * rowHeight < layout.tableLimit; ++row) {
      canvas.line(x0, layout.y, right, layout.y);
      x = x0;
      for (const reports::TColumn& column : columns) {
        const std::u16string text = platform::cp1251ToUtf16(sampleRowText(column.key, row));
        canvas.textRect({x + 200, layout.y, x + column.width - 200, layout.y + rowHeight}, text, column.align);
        x += column.width;
      }
      layout.y += rowHeight;
    }
    x = x0;
    // Draws only the lines between columns, as the frame below supplies the outer edges. Writing i
    // + 1 avoids the unsigned wrap that size() - 1 would have on an empty list.
    for (std::size_t i = 0; i + 1 < columns.size(); ++i) {
      x += columns[i].width;
      canvas.line(x, top, x, layout.y);
    }
    canvas.setBrushStyle(platform::TBrushStyle::Clear);
    // Drawn last because the lower edge is known only after the rows. With no rows the frame
    // encloses just the captions.
    canvas.moveTo(x0, top);
    canvas.lineTo(right, top);
    canvas.lineTo(right, layout.y);
    canvas.lineTo(x0, layout.y);
    canvas.lineTo(x0, top);
  }
  document.endDoc();
}
