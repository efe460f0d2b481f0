#include "reports/TemplateColumnFit.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "platform/TCanvas.h"

namespace reports {

namespace {

// The narrowest a run's column is made (unless even "..." needs more): its run's name shows
// its first letters.
constexpr std::int64_t kNarrowestRunColumn = 1000;

// Keys whose values are texts: a name cut short still tells the row apart.
constexpr std::string_view kTextKeys[] = {"pilot_name",
                                          "model",
                                          "pilot_class",
                                          "pilot_class_short",
                                          "runheader",
                                          "race_name",
                                          "race_place",
                                          "organizators",
                                          "race_chief_name",
                                          "race_main_secr_name",
                                          "race_main_arbiter_name"};

// One column with the widths it may take, from the template's down to what shows a cut.
struct TSlot {
  TColumn column;
  std::int64_t full = 0;   // as the template has it
  std::int64_t floor = 0;  // its whole value, or a readable text
  std::int64_t least = 0;  // a visible cut for a text column, the floor for the others
};

std::int64_t total(const std::vector<TSlot>& slots, std::int64_t TSlot::*width) {
  return std::accumulate(slots.begin(), slots.end(), std::int64_t{0},
                         [width](std::int64_t sum, const TSlot& slot) { return sum + slot.*width; });
}

TSlot slotOf(const TColumn& column, const TColumnNeed& need, const TColumnFloors& floors) {
  TSlot slot;
  slot.column = column;
  slot.full = std::max(column.width, 0);
  std::int64_t wanted = floors.readable;
  if (column.perRun) {
    wanted = std::max<std::int64_t>({need.whole ? need.value : 0, kNarrowestRunColumn, floors.cut});
  } else if (need.whole) {
    wanted = std::max(need.value, need.caption);
  }
  slot.floor = std::min<std::int64_t>(slot.full, wanted);
  slot.least = need.whole ? std::min<std::int64_t>(slot.floor, std::max(need.value, floors.cut))
                          : std::min<std::int64_t>(slot.full, floors.cut);
  return slot;
}

// Every width between its low and its high one, what lies above the lows shared in proportion
// to what each has to give.
std::vector<std::int64_t> spread(const std::vector<std::int64_t>& low, const std::vector<std::int64_t>& high,
                                 std::int64_t room) {
  const std::int64_t lowSum = std::accumulate(low.begin(), low.end(), std::int64_t{0});
  const std::int64_t highSum = std::accumulate(high.begin(), high.end(), std::int64_t{0});
  std::vector<std::int64_t> widths(low.size());
  for (std::size_t i = 0; i < low.size(); ++i) {
    widths[i] = highSum > lowSum ? low[i] + (high[i] - low[i]) * (room - lowSum) / (highSum - lowSum) : low[i];
  }
  return widths;
}

std::vector<std::int64_t> widthsOf(const std::vector<TSlot>& slots, std::int64_t TSlot::*width) {
  std::vector<std::int64_t> widths;
  for (const TSlot& slot : slots) widths.push_back(slot.*width);
  return widths;
}

// One part's columns fitted to room: the run columns give width first, then every column down
// to its floor, then below it (text columns first, to a visible cut; a whole value keeps its
// width).
std::vector<TColumn> fitPart(const std::vector<TSlot>& slots, std::int64_t room) {
  std::vector<std::int64_t> widths = widthsOf(slots, &TSlot::full);
  if (total(slots, &TSlot::full) > room) {
    std::vector<std::int64_t> runsGiven;
    for (const TSlot& slot : slots) runsGiven.push_back(slot.column.perRun ? slot.floor : slot.full);
    const std::vector<std::int64_t> floors = widthsOf(slots, &TSlot::floor);
    const std::vector<std::int64_t> least = widthsOf(slots, &TSlot::least);
    if (std::accumulate(runsGiven.begin(), runsGiven.end(), std::int64_t{0}) <= room) {
      widths = spread(runsGiven, widths, room);
    } else if (total(slots, &TSlot::floor) <= room) {
      widths = spread(floors, runsGiven, room);
    } else if (total(slots, &TSlot::least) <= room) {
      widths = spread(least, floors, room);
    } else {
      // Columns that must stand together and cannot: they share the room in proportion.
      const std::int64_t sum = std::max<std::int64_t>(total(slots, &TSlot::least), 1);
      for (std::size_t i = 0; i < slots.size(); ++i) widths[i] = least[i] * std::max<std::int64_t>(room, 0) / sum;
    }
  }
  std::vector<TColumn> columns;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    TColumn column = slots[i].column;
    if (widths[i] < slots[i].full) {
      column.width = static_cast<int>(widths[i]);
      column.align |= platform::tfEndEllipsis;
    }
    columns.push_back(std::move(column));
  }
  return columns;
}

}  // namespace

bool keepsValuesWhole(std::string_view key) {
  for (std::string_view text : kTextKeys) {
    if (keyIs(key, text)) return false;
  }
  return !matchExactNumberedKey(key, "race_marshall_name_") && !matchExactNumberedKey(key, "race_marshall_caption_");
}

std::vector<std::vector<TColumn>> fitColumns(const std::vector<TColumn>& columns, const std::vector<TColumnNeed>& needs,
                                             const TColumnFloors& floors, int room) {
  if (room <= 0 || tableWidth(columns) <= room) return {columns};
  std::vector<TSlot> slots;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    slots.push_back(slotOf(columns[i], i < needs.size() ? needs[i] : TColumnNeed{}, floors));
  }
  const auto firstRun = std::find_if(slots.begin(), slots.end(), [](const TSlot& s) { return s.column.perRun; });
  if (total(slots, &TSlot::floor) <= room || firstRun == slots.end()) return {fitPart(slots, room)};

  // Continued: the columns before the runs' lead every part; each run column, and the columns
  // after the last one as a block, go into the part they fit in at their floors, else into a
  // new part.
  const auto lastRun =
      std::find_if(slots.rbegin(), slots.rend(), [](const TSlot& s) { return s.column.perRun; }).base();
  const std::vector<TSlot> lead(slots.begin(), firstRun);
  std::vector<std::vector<TSlot>> units;
  for (auto it = firstRun; it != lastRun; ++it) units.push_back({*it});
  if (lastRun != slots.end()) units.emplace_back(lastRun, slots.end());

  std::vector<std::vector<TColumn>> parts;
  std::vector<TSlot> part = lead;
  bool placed = false;
  for (const std::vector<TSlot>& unit : units) {
    if (placed && total(part, &TSlot::floor) + total(unit, &TSlot::floor) > room) {
      parts.push_back(fitPart(part, room));
      part = lead;
      placed = false;
    }
    part.insert(part.end(), unit.begin(), unit.end());
    placed = true;
  }
  parts.push_back(fitPart(part, room));
  return parts;
}

}  // namespace reports
