// The field keys of a combined protocol's report template, over the two heats of the merge.

#include "core/LapTimeText.h"
#include "platform/DateTime.h"
#include "tests/event/ProtocolFixture.h"

namespace {

using protocoltest::ProtocolMerge;

// Asks a protocol merged from two heats for the text of one template key after another and
// compares it with a table of expected strings. The event is filled first, then the protocol is
// built over it, and templateFieldText gets the key, a row index and the row list that the index
// counts in. Rows are looked up by name, because their places come out of the merge. A null list
// stands for a header or footer, where keys of the event still answer and keys of a row give an
// empty text.
TEST_F(ProtocolMerge, FieldKeys) {
  event->setEventName("Race");
  event->setEventPlace("Track");
  // The two dates differ so that race_date shows which one it takes: the first, 15.06.2024.
  event->setDates(*platform::encodeDate(2024, 6, 15), *platform::encodeDate(2024, 6, 16));
  event->setRaceMarshall(-1, "M1");
  // A second call with -1 adds a marshall instead of replacing the first: the table expects "M2"
  // under number 2.
  event->setRaceMarshall(-1, "M2");
  event->setRaceChief("Chief");
  event->setRaceMainSecr("Secr");
  event->setRaceMainArbiter("Arbiter");
  event->setOrganizators("Org");
  TComplexProtocol& p = protocolOver({heat1, heat2}, 1);
  p.setHeader("H1\r\nH2");
  // A name without a row gives rows().size(), an index past the end, so the loop below checks the
  // name first.
  const auto indexOf = [&](const std::string& name) {
    const auto at = std::find(p.rows().begin(), p.rows().end(), rowOf(p, name));
    return static_cast<std::int32_t>(at - p.rows().begin());
  };
  const std::string u1 = TRunCompetitor::unknownName(901);
  const TPC* r5 = rowOf(p, "R5 later");
  // The time is computed, but the date cases expect 01.03.2024, so the clock behind them has to
  // stand on that day.
  const std::string now = platform::formatTimeHN(platform::currentClock().localNow());
  struct Case {
    std::string key;
    std::string row;  // empty: no rows, as in a header
    std::string text;
  };
  // Numbers after a colon do not all count alike: best_lap_time_n and lap_time start at 1 and give
  // nothing for 0, while best_lap_time and points take the heat from 0. Without a number the heats
  // are combined: for R6 the better of 1:04.000 and 1:03.000, and 8 + 7 = 15 points. Letter case
  // is ignored for total_time and race_name but counts for race_marshall_name_2 and
  // best_lap_time:0.
  const Case cases[] = {
      {"total_time", "R5 later", formatLapTime(static_cast<std::uint32_t>(r5->totalTime))},
      {"TOTAL_TIME", "R5 later", formatLapTime(static_cast<std::uint32_t>(r5->totalTime))},
      {"race_marshall_caption_1", "", platform::ansi("Спорт. комиссар:")},
      {"race_marshall_caption_9", "", ""},
      {"race_marshall_name_2", "", "M2"},
      {"RACE_MARSHALL_NAME_2", "", ""},
      {"current_date", "", "01.03.2024"},
      {"current_time", "", now},
      {"current_datetime", "", "01.03.2024 " + now},
      {"race_name", "", "Race"},
      {"Race_Name", "", "Race"},
      {"race_place", "", "Track"},
      {"race_date", "", "15.06.2024"},
      {"organizators", "", "Org"},
      {"runheader", "", "H1\r\nH2"},
      {"race_chief_name", "", "Chief"},
      {"race_main_secr_name", "", "Secr"},
      {"race_main_arbiter_name", "", "Arbiter"},
      {"pos", "R6", std::to_string(indexOf("R6") + 1)},
      {"num", "R6", "60"},
      {"pilot_name", "R6", "R6"},
      {"pilot_class", "R6", "B"},
      {"pilot_class", "R5 later", "A"},
      // Free competitor 5 is not registered competitor 5 of class A.
      {"pilot_class", "Free five", ""},
      {"best_lap_time_n:0", "R5 later", ""},
      {"best_lap_time_n:1", "R5 later", "1:00.000"},
      {"best_lap_time_n:4", "R5 later", "52.000"},
      {"best_lap_time_n:5", "R5 later", ""},
      {"best_lap_time:0", "R6", "1:04.000"},
      {"best_lap_time:1", "R6", "1:03.000"},
      {"best_lap_time:2", "R6", ""},
      {"best_lap_time:-1", "R6", ""},
      {"BEST_LAP_TIME:0", "R6", ""},
      {"best_lap_time:1", "R7", ""},
      {"best_lap_time:0", u1, "1:16.000"},
      {"best_lap_time", "R6", "1:03.000"},
      {"best_lap_n", "R6", "1"},
      {"diff", "R6", gapText(*rowOf(p, "R6"))},
      {"points:0", "R6", "8"},
      {"points:1", "R6", "7"},
      {"points", "R6", "15"},
      {"points", u1, ""},
      {"points:0", u1, "0"},
      {"lap_count", "R5 later", "6(-1)"},
      {"lap_time:0", "R5 later", ""},
      {"lap_time:1", "R5 later", "1:00.000"},
      {"lap_time:2", "R5 later", "55.000"},
      {"lap_time:7", "R5 later", ""},
      {"qual_lap_time:2", "R6", "TO DO"},
      {"nope", "R6", ""},
      {"", "R6", ""},
      // Row keys in a header or footer have no row to read.
      {"pos", "", ""},
      {"pilot_name", "", ""},
      {"total_time", "", ""},
      {"best_lap_time:0", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " / " + c.row);
    if (c.row.empty()) {
      EXPECT_EQ(p.templateFieldText(c.key, 0, nullptr), c.text);
    } else {
      ASSERT_NE(rowOf(p, c.row), nullptr);
      EXPECT_EQ(p.templateFieldText(c.key, indexOf(c.row), &p.rows()), c.text);
    }
  }
  // Past the end of the rows.
  EXPECT_EQ(p.templateFieldText("pilot_name", static_cast<std::int32_t>(p.rows().size()), &p.rows()), "");
  // pos counts within the list it is given: a class list restarts it.
  EXPECT_EQ(p.templateFieldText("pos", 1, &p.classLists()[0]->rows), "2");
  p.setSortMode(2);
  // The index is looked up again after the change of mode, since the order of the rows may depend
  // on it.
  EXPECT_EQ(p.templateFieldText("total_time", indexOf("R5 later"), &p.rows()), "5:47.000");
}

}  // namespace
