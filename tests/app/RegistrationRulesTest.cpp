// The registration page's rules that need no widget: the classes an event lists and the
// indexes a removal of several rows takes.

#include <gtest/gtest.h>

#include "app/TRegistrationRules.h"
#include "event/TSportEvent.h"
#include "platform/Cp1251.h"

namespace {

TEST(RegistrationRules, AnEventWithoutTheNoClassRowShowsAllItsClasses) {
  TSportEvent event;  // never loaded: no class -1
  EXPECT_EQ(registration::classRowCount(event), 0);
  EXPECT_EQ(registration::classMenuItems(event),
            (std::vector<registration::TClassMenuItem>{{QStringLiteral("Сбросить"), -1}}));
  event.addClass(platform::ansi("Юниоры"));
  event.addClass(platform::ansi("Взрослые"));
  EXPECT_EQ(registration::classRowCount(event), 2);
  EXPECT_EQ(registration::classMenuItems(event),
            (std::vector<registration::TClassMenuItem>{
                {QStringLiteral("Взрослые"), 1}, {QStringLiteral("Юниоры"), 0}, {QStringLiteral("Сбросить"), -1}}));
  EXPECT_EQ(registration::classChoices(event), (QStringList{QStringLiteral("В"), QStringLiteral("Ю")}));
}

TEST(RegistrationRules, RemovalIndexesShiftByTheRowsRemovedBefore) {
  struct Case {
    std::vector<int> selected;
    std::vector<int> indexes;
  };
  const Case cases[] = {{{}, {}}, {{3}, {3}}, {{0, 2}, {0, 1}}, {{4, 1, 2}, {1, 1, 2}}, {{0, 1, 2, 3}, {0, 0, 0, 0}}};
  for (const Case& c : cases) EXPECT_EQ(registration::removalIndexes(c.selected), c.indexes);
}

}  // namespace
