// Fitting a table's columns to its room, over generated tables: every part fits, every column
// stands in one part (the leading ones in each), in order, and none is narrower than its whole
// value or its readable width while the part could hold them; a narrowed one shows its cut.
// Seeded: a failure names its seed.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "reports/TemplateColumnFit.h"

namespace {

using reports::TColumn;
using reports::TColumnNeed;

TEST(TemplateColumnFit, EveryPartFitsAndEveryColumnStandsOnceNoNarrowerThanItsFloor) {
  const reports::TColumnFloors floors{1500, 700};
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    // Leading columns, then the runs' columns, then closing ones, as a protocol's template has them.
    std::vector<TColumn> columns;
    std::vector<TColumnNeed> needs;
    const int lead = pick(0, 4);
    const int runs = pick(0, 40);
    const int tail = pick(0, 3);
    for (int i = 0; i < lead + runs + tail; ++i) {
      TColumn column;
      column.key = "c" + std::to_string(i);
      column.width = pick(300, 5000);
      column.perRun = i >= lead && i < lead + runs;
      columns.push_back(column);
      TColumnNeed need;
      need.whole = pick(0, 2) != 0;
      need.value = need.whole ? pick(0, 2500) : 0;
      need.caption = pick(400, 2000);
      needs.push_back(need);
    }
    const int room = pick(3000, 27000);
    const std::vector<std::vector<TColumn>> parts = reports::fitColumns(columns, needs, floors, room);
    ASSERT_FALSE(parts.empty());

    std::vector<std::string> seen;
    for (const std::vector<TColumn>& part : parts) {
      int width = 0;
      for (const TColumn& column : part) width += column.width;
      EXPECT_LE(width, room);
      if (parts.size() > 1) {
        for (int i = 0; i < lead; ++i)
          EXPECT_EQ(part[static_cast<std::size_t>(i)].key, columns[static_cast<std::size_t>(i)].key);
      }
      for (std::size_t i = parts.size() > 1 ? static_cast<std::size_t>(lead) : 0; i < part.size(); ++i)
        seen.push_back(part[i].key);
      // The floors hold wherever the part holds them all.
      int floorSum = 0;
      for (const TColumn& column : part) {
        const std::size_t at = static_cast<std::size_t>(std::stoi(column.key.substr(1)));
        const TColumnNeed& need = needs[at];
        const int template_ = columns[at].width;
        int floor = floors.readable;
        if (column.perRun) {
          floor = std::max({need.whole ? need.value : 0, 1000, floors.cut});
        } else if (need.whole) {
          floor = std::max(need.value, need.caption);
        }
        floorSum += std::min(template_, floor);
      }
      for (const TColumn& column : part) {
        const std::size_t at = static_cast<std::size_t>(std::stoi(column.key.substr(1)));
        EXPECT_LE(column.width, columns[at].width);
        if (column.width < columns[at].width) {
          EXPECT_TRUE(column.align.has(platform::tfEndEllipsis)) << column.key << " narrowed without showing its cut";
        }
        if (floorSum <= room && needs[at].whole) {
          EXPECT_GE(column.width, std::min(columns[at].width, needs[at].value)) << column.key << " cuts a whole value";
        }
      }
    }
    std::vector<std::string> all;
    for (std::size_t i = parts.size() > 1 ? static_cast<std::size_t>(lead) : 0; i < columns.size(); ++i)
      all.push_back(columns[i].key);
    EXPECT_EQ(seen, all) << "every column once, in order";
  }
}

}  // namespace
