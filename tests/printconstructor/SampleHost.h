/*
 * Fills a designer with a fixed, repeatable sheet. fill first empties it through clearSheet, then
 * creates one element after another with add and sets position, size and data through the returned
 * pointer. Run results and best times are written straight into their elements, while the two race
 * tables get their rows from the designer's setters, called last, when both elements are on the
 * sheet. The elements stay in the designer's list, so a pointer from add must not be used after a
 * later clearSheet or fill.
 */
#pragma once
// A tiny host of the designer, as a program would be: one element of each kind laid out
// apart on a landscape sheet and fed with data.

#include <memory>

#include "printconstructor/TPrintConstructor.h"
#include "printconstructor/TPrintHeader.h"
#include "printconstructor/TPrintImage.h"
#include "printconstructor/TPrintRunResults.h"
#include "printconstructor/TPrintText.h"
#include "printconstructor/TPrintTopResults.h"

namespace samplehost {

// Takes the sample sheet away: the designer holds no element and is unmodified.
inline void clearSheet(TPrintConstructor& designer) {
  while (!designer.elements.empty()) designer.deleteElement(designer.elements.back());
  // Reset after the loop, so nothing the deletions did to the flag survives. fill adds elements
  // afterwards and does not reset it again.
  designer.modified = 0;
}

// The cast is unchecked: T must be the class that addElement creates for this kind, and the new
// element must be the last in the list. A mismatched pair compiles but is undefined behaviour.
template <typename T>
T* add(TPrintConstructor& designer, const char16_t* kind) {
  designer.addElement(QString::fromUtf16(kind));
  return static_cast<T*>(designer.elements.back());
}

inline std::vector<TTableRow> resultsTable(int dataRows) {
  std::vector<TTableRow> rows;
  const QStringList headers = {QStringLiteral("Место"), QStringLiteral("Пилот"), QStringLiteral("Очки"),
                               QStringLiteral("Время")};
  for (int r = 0; r <= dataRows; ++r) {
    TTableRow row;
    for (int c = 0; c < 4; ++c) {
      TTableCell cell;
      cell.format = platform::tfLeft | platform::tfSingleLine | platform::tfVerticalCenter;
      // The last column stretches to the right edge: in a table 9500 wide, three columns of 2000
      // leave it 3500.
      cell.width = c == 3 ? -1 : 2000;
      if (r == 0) {
        cell.text = headers[c];
        cell.backColor = 0xE0E0E0;
      } else if (c == 2) {
        // This form makes the results table split the cell into two numbers. Row 1 gives 24 and 1,
        // row 12 gives 13 and 0; the first stays within 1 to 25.
        cell.text = QStringLiteral("PTS:%1,%2").arg(25 - r % 25).arg(r % 3);
      } else {
        cell.text = c == 0   ? QString::number(r)
                    : c == 1 ? QStringLiteral("Пилот %1").arg(r)
                             : QStringLiteral("1:0%1.250").arg(r % 10);
      }
      row.cells.push_back(cell);
    }
    rows.push_back(row);
  }
  return rows;
}

inline std::vector<TPrintConsturctorRaceCompetitor> raceList(int count) {
  std::vector<TPrintConsturctorRaceCompetitor> list;
  for (int i = 1; i <= count; ++i) list.push_back({QStringLiteral("Гонщик %1").arg(i), QString(), 0, 0, 0, 0});
  return list;
}

// The sheet; `rows` sets the length of both data lists.
inline void fill(TPrintConstructor& designer, int rows = 12) {
  clearSheet(designer);
  auto* header = add<TPrintHeader>(designer, u"printHeader");
  header->LeftText = QStringLiteral("Клуб «Кестрова»");
  header->RightText = QStringLiteral("+7 900 000-00-00");
  header->CenterText = QStringLiteral("Протокол");

  add<TPrintImage>(designer, u"printImage");

  auto* text = add<TPrintText>(designer, u"printText");
  text->x = 1500;
  text->y = 2300;
  text->width = 12000;
  text->FontSize = 400;
  text->Value = QStringLiteral("Этап {STAGE}: кольцевые гонки");
  designer.substitutions[QStringLiteral("{STAGE}")] = QStringLiteral("3");

  auto* run = add<TPrintRunResults>(designer, u"printRunResults");
  run->x = 1500;
  run->y = 3400;
  run->width = 11000;
  // Three competitors leave the fourth column empty, and two of the eight laps fall past the six
  // shown.
  run->ColCount = 4;
  run->LapsPerPage = 6;
  run->startText = QStringLiteral("12.05.2024 10:00");
  run->runNumber = 3;
  run->isRace = 1;
  const QString names[] = {QStringLiteral("Иванов Иван"), QStringLiteral("Петров Пётр"), QStringLiteral("Сидоров")};
  for (int c = 0; c < 3; ++c) {
    TPrintConstructorRunCompetitor competitor;
    competitor.name = names[c];
    competitor.number = QString::number(7 + c);
    // The remainder spreads the laps over seven steps of 97 ms without random numbers: the first
    // competitor starts with 61000, then 61485.
    for (int lap = 0; lap < 8; ++lap) competitor.laps.push_back(61000 + 250 * c + 97 * ((lap * 5 + c) % 7));
    competitor.bestLap = *std::min_element(competitor.laps.begin(), competitor.laps.end());
    // The three forms of a gap: none, 1.234 seconds, and one lap.
    competitor.gap = c == 0 ? 0 : c == 1 ? 1234 : -1;
    run->competitors.push_back(competitor);
  }

  auto* list = add<TPrintRaceCompetitors>(designer, u"printRaceCompetitors");
  list->x = 1500;
  list->y = 10600;
  list->width = 11000;
  list->RaceCompetitorsPerPage = 8;

  auto* results = add<TPrintRaceResults>(designer, u"printRaceResults");
  results->x = 13500;
  results->y = 3400;
  results->width = 9500;
  results->RaceResultsPerPage = 14;

  auto* top = add<TPrintTopResults>(designer, u"printTopResults");
  top->TopCount = 10;
  // The record comes first; the six entries after it leave four of the ten rows empty.
  top->values.push_back({QStringLiteral("58.907"), QString(), QString(), QString()});
  for (int i = 1; i <= 6; ++i) {
    top->values.push_back({QStringLiteral("1:0%1.%2").arg(i).arg(100 + i * 37), QStringLiteral("Пилот %1").arg(i),
                           QStringLiteral("Mygale"), QString::number(i)});
  }

  designer.setRaceCompetitors(raceList(rows));
  designer.setRaceResults(resultsTable(rows));
}

}  // namespace samplehost
