/*
 * Prints a table of best times grouped by model, with the track record in a band below.
 * setTopValues prepares the rows: it keeps row 0 apart as the record, sorts the others by model
 * and time, trims them to TopCount and numbers them within each model. draw only reads the result,
 * so TopCount has to be set before setTopValues; raising it later adds ruled rows but brings no
 * dropped times back. Times stay texts and are parsed just for comparing.
 */
#include "printconstructor/TPrintTopResults.h"

#include <algorithm>
#include <map>
#include <optional>

#include "printconstructor/PageDrawing.h"

using namespace platform;

namespace {

// Accepts ASCII digits only, because number and fraction subtract '0' from each character. An
// empty text is not a number.
bool allDigits(QStringView text) {
  return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Digits as a number; nullopt past 12 digits, where no lap time lies.
std::optional<std::int64_t> number(QStringView digits) {
  // The limit also keeps the arithmetic in readDuration within 64 bits: twelve digits of minutes
  // make about 6 * 10^16 ms, against a limit near 9 * 10^18.
  if (digits.size() > 12) return std::nullopt;
  std::int64_t value = 0;
  for (QChar c : digits) value = value * 10 + (c.unicode() - u'0');
  return value;
}

// Milliseconds of a fraction of 0 to 3 decimals: "5" is 500.
std::optional<std::int64_t> fraction(QStringView digits) {
  if (digits.size() > 3 || (!digits.isEmpty() && !allDigits(digits))) return std::nullopt;
  std::int64_t ms = 0;
  // Missing decimals count as zeros: "05" runs through 0, 5 and 50, so it is 50 ms.
  for (qsizetype i = 0; i < 3; ++i) ms = ms * 10 + (i < digits.size() ? digits[i].unicode() - u'0' : 0);
  return ms;
}

// A time text as ms: "61000", "9.5", "59.999", "1:00.000", "1:05".
std::optional<std::int64_t> readDuration(QStringView text) {
  // Digits alone are milliseconds, so "61000" equals "1:01.000".
  if (allDigits(text)) return number(text);
  QStringView minutes;
  QStringView rest = text;
  const qsizetype colon = text.indexOf(u':');
  if (colon >= 0) {
    minutes = text.left(colon);
    rest = text.mid(colon + 1);
    if (!allDigits(minutes)) return std::nullopt;
  }
  const qsizetype dot = rest.indexOf(u'.');
  const QStringView seconds = dot >= 0 ? rest.left(dot) : rest;
  // Seconds may have at most two digits after a colon, so "1:005" is refused, while "75.5" is read
  // as 75500.
  if (!allDigits(seconds) || (colon >= 0 && seconds.size() > 2) || (colon < 0 && dot < 0)) return std::nullopt;
  const auto s = number(seconds);
  const auto m = minutes.isEmpty() ? std::optional<std::int64_t>(0) : number(minutes);
  const auto f = dot >= 0 ? fraction(rest.mid(dot + 1)) : std::optional<std::int64_t>(0);
  if (!s || !m || !f) return std::nullopt;
  // "1:05.2" gives (1 * 60 + 5) * 1000 + 200 = 65200.
  return (*m * 60 + *s) * 1000 + *f;
}

bool timeBefore(const QString& a, const QString& b) {
  const auto da = readDuration(a);
  const auto db = readDuration(b);
  // Equal durations written differently, such as "9.5" and "9.50", are ordered by their text, so
  // only identical texts tie.
  if (da && db) return *da != *db ? *da < *db : a < b;
  if (da || db) return bool(da);  // durations first
  return a < b;
}

}  // namespace

// Name and place take no part: rows with the same model and time text tie, and the stable sort
// keeps them in the order given.
bool compareTopValues(const TTopValue& a, const TTopValue& b) {
  if (a.model != b.model) return a.model < b.model;
  return timeBefore(a.time, b.time);
}

void TPrintTopResults::setTopValues(std::vector<TTopValue> rows) {
  values = std::move(rows);
  if (values.empty()) return;
  std::stable_sort(values.begin() + 1, values.end(), compareTopValues);
  std::map<QString, std::vector<TTopValue>> groups;
  // Rows arrive sorted, so each group runs from fastest to slowest and its last row is the
  // slowest. The moved-from rows stay in values until resize(1) drops them.
  for (std::size_t i = 1; i < values.size(); ++i) groups[values[i].model].push_back(std::move(values[i]));
  std::size_t total = values.size() - 1;
  const std::size_t keep = TopCount > 0 ? std::size_t(TopCount) : 0;
  // Groups of 5, 3 and 2 with TopCount 6: the first shrinks to 3, gives up one more as the first
  // of two equals, then the second loses one, leaving 2, 2 and 2.
  while (total > keep) {
    // The first largest group in model order gives up its slowest row.
    auto largest = groups.begin();
    for (auto it = groups.begin(); it != groups.end(); ++it) {
      if (it->second.size() > largest->second.size()) largest = it;
    }
    largest->second.pop_back();
    // An emptied group is removed so that it takes no part in the next search. As total is above 0
    // in the loop, groups still has a first entry there.
    if (largest->second.empty()) groups.erase(largest);
    --total;
  }
  values.resize(1);
  for (auto& [model, group] : groups) {
    // Places restart at 1 for each model and replace those passed in.
    int place = 1;
    for (TTopValue& value : group) {
      value.place = QString::number(place++);
      values.push_back(std::move(value));
    }
  }
}

TPrintTopResults::TPrintTopResults() {
  kind = QStringLiteral("printTopResults");
  x = 23700;
  y = 5000;
  width = 4500;
  height = 13600;
}

void TPrintTopResults::draw(TSheetCanvas* canvas, float scale, int originX, int originY, int printing) {
  const TTextFormat left = tfSingleLine | tfVerticalCenter;
  const TTextFormat right = left | tfRight;
  const std::int64_t x0 = x;
  const std::int64_t y0 = y;
  const std::int64_t x1 = x0 + width;
  // Offsets are relative to the element, and the text box is one row of 400 high.
  auto text = [&](std::int64_t from, std::int64_t to, std::int64_t top, const QString& s, TTextFormat format) {
    drawScaledText(*canvas, TPageRect{x0 + from, y0 + top, x0 + to, y0 + top + 400}, s, format, scale, originX,
                   originY);
  };
  const int thick = scaledLength(50, scale);

  canvas->setFontName(QStringLiteral("Tahoma"));
  canvas->setFontBold(false);
  canvas->setFontHeight(fontHeightFor(titleFontSize, scale));
  canvas->setPenStyle(TPenStyle::psSolid);
  canvas->setPenColor(clBlack);
  canvas->setPenWidth(thick);
  drawScaledFrame(*canvas, TPageRect{x0, y0, x1, y0 + 800}, scale, originX, originY);
  drawScaledText(*canvas, TPageRect{x0, y0, x1, y0 + 800}, QStringLiteral("Лучшее время дня"),
                 tfCenter | tfSingleLine | tfVerticalCenter, scale, originX, originY);

  canvas->setFontHeight(fontHeightFor(tableFontSize, scale));
  canvas->setBrushStyle(TSheetBrushStyle::bsClear);
  drawScaledFrame(*canvas, TPageRect{x0, y0 + 800, x1, y0 + 1200}, scale, originX, originY);
  text(100, 500, 800, QStringLiteral("#"), left);
  text(600, 1700, 800, QStringLiteral("Модель"), left);
  text(1800, 3000, 800, QStringLiteral("Время"), left);
  text(3100, width - std::int64_t(100), 800, QStringLiteral("Имя"), left);

  canvas->setPenWidth(1);
  const std::int64_t rows = std::max(TopCount, 0);
  const TIndexRange shown = visibleRows(*canvas, originY, scale, y0 + 1200, 400, rows);
  for (std::int64_t i = shown.begin; i < shown.end; ++i) {
    const std::int64_t top = 1200 + 400 * i;
    // Row i shows values[i + 1], since values[0] is the record. Rows past the end use the empty
    // value and still get their rule.
    const bool has = std::int64_t(values.size()) > i + 1;
    const TTopValue empty;
    const TTopValue& v = has ? values[std::size_t(i + 1)] : empty;
    text(100, width - std::int64_t(100), top, v.place, left);
    text(600, 1600, top, v.model, left);
    text(1800, 2900, top, v.time, right);
    text(3100, width - std::int64_t(100), top, v.name, left);
    drawScaledLine(*canvas, x0, y0 + top + 400, x1, y0 + top + 400, scale, originX, originY);
  }

  // With TopCount 30 the rows end at 13200 and the record band below them at 13600.
  const std::int64_t lastBottom = 1200 + 400 * rows;
  for (std::int64_t at :
       {std::int64_t(0), std::int64_t(500), std::int64_t(1700), std::int64_t(3000), std::int64_t(width)}) {
    drawScaledLine(*canvas, x0 + at, y0 + 800, x0 + at, y0 + lastBottom, scale, originX, originY);
  }

  // The rows were ruled with a pen of 1; the record band takes the thick one of the title again.
  canvas->setPenWidth(thick);
  drawScaledFrame(*canvas, TPageRect{x0, y0 + lastBottom, x1, y0 + lastBottom + 400}, scale, originX, originY);
  // Bold stays on after the record; the next draw switches it off before its title.
  canvas->setFontBold(true);
  text(100, width - std::int64_t(100), lastBottom, QStringLiteral("Рекорд трассы: "), left);
  if (!values.empty()) text(100, width - std::int64_t(100), lastBottom, values[0].time, right);

  TPrintElement::draw(canvas, scale, originX, originY, printing);
}
