/*
 * Checks how a class derives its short name and how the registry finds competitors and classes.
 * Competitors are appended with chosen ids and transponders, so that duplicates can be set up on
 * purpose. A competitor lookup answers only when exactly one entry matches, while a class lookup
 * takes the first match. Each test builds its own objects, so the tests share no state and can run
 * in any order.
 */
#include <gtest/gtest.h>

#include "event/TSportEvent.h"
#include "platform/Cp1251.h"

namespace {

// Appends a competitor with a given id, which may already be taken. The returned pointer is for
// comparing and editing; no test deletes it.
TCompetitorInfo* competitor(TSportEvent& event, int id, int transponder) {
  auto* c = new TCompetitorInfo(id);
  c->setTransponder(transponder);
  event.appendCompetitor(c);
  return c;
}

}  // namespace

TEST(ClassInfo, ShortNames) {
  struct Case {
    std::u16string name;
    std::u16string shortName;
  };
  // The first character is taken whatever it is; after it, each non-blank that follows a blank at
  // the second position or later. In " Rotax Max" the leading blank is the first character, so R
  // is passed over and " M" results. In "  a" the second blank starts a new word, so the a is
  // taken.
  const Case cases[] = {
      {u"Супер Кубок России", u"СКР"}, {u"Junior  Max", u"JM"}, {u" Rotax Max", u" M"}, {u"Rotax ", u"R"},
      {u"X", u"X"},                     {u"", u""},              {u"  a", u" a"},        {u"a b c d", u"abcd"},
  };
  for (const Case& c : cases) {
    TClassInfo info(c.name, 1);
    EXPECT_EQ(info.getShortName(), c.shortName) << platform::utf16ToUtf8(c.name);
  }
}

TEST(ClassInfo, HandSetShortNameSurvivesRenaming) {
  TClassInfo info(u"Rotax Max", 3);
  EXPECT_EQ(info.getPointsSchemaId(), -1);
  EXPECT_EQ(info.isShortNameCustom(), 0);
  EXPECT_EQ(info.getCompetitorCountText(), u"0");
  // The second argument marks the short name as set by hand; setName then leaves it alone.
  info.setShortName(u"RMX", 1);
  info.setName(u"Rotax Junior");
  EXPECT_EQ(info.getShortName(), u"RMX");
  // With the mark cleared the same text is no longer protected, and the next setName derives a new
  // one.
  info.setShortName(u"RMX", 0);
  info.setName(u"Rotax Junior");
  EXPECT_EQ(info.getShortName(), u"RJ");
  info.setName(u"");  // must not crash
  EXPECT_EQ(info.getShortName(), u"");
  for (int i = 0; i < 12; ++i) info.incCompetitorCount();
  EXPECT_EQ(info.getCompetitorCountText(), u"12");
  info.resetCompetitorCount();
  EXPECT_EQ(info.getCompetitorCountText(), u"0");
}

TEST(CompetitorInfo, Defaults) {
  TCompetitorInfo c(9);
  EXPECT_EQ(c.getId(), 9);
  EXPECT_EQ(c.getNumber(), 0);
  EXPECT_EQ(c.getName(), u"");
  EXPECT_EQ(c.getModel(), u"");
  // -1 is the id of "no class", while 0 would be a valid class id.
  EXPECT_EQ(c.getClassId(), -1);
  EXPECT_EQ(c.getTransponder(), 0);
}

TEST(RegistryLookup, ExactlyOneMatchRule) {
  TSportEvent event;
  TCompetitorInfo* a = competitor(event, 1, 5);
  TCompetitorInfo* b = competitor(event, 2, 5);
  TCompetitorInfo* c = competitor(event, 2, 7);  // a duplicated id, as in a hand-edited file
  TCompetitorInfo* d = competitor(event, 4, 8);

  struct Case {
    const char* what;
    TCompetitorInfo* found;
    TCompetitorInfo* expected;
  };
  // The lookups run while this table is built, so they all see the registry before the transponder
  // change further down.
  const Case cases[] = {
      {"transponder: no match", event.findCompetitorByTransponder(99), nullptr},
      {"transponder: one match", event.findCompetitorByTransponder(8), d},
      {"transponder: two matches", event.findCompetitorByTransponder(5), nullptr},
      {"id: no match", event.findCompetitorById(3), nullptr},
      {"id: one match", event.findCompetitorById(1), a},
      {"id: two matches", event.findCompetitorById(2), nullptr},
  };
  for (const Case& k : cases) EXPECT_EQ(k.found, k.expected) << k.what;

  b->setTransponder(6);
  // Only one competitor is left with 5, so it is found again; the lookup sees a change made
  // through the pointer without being told of it.
  EXPECT_EQ(event.findCompetitorByTransponder(5), a);
  (void)c;
}

TEST(RegistryLookup, IndexesAndClasses) {
  TSportEvent event;
  competitor(event, 1, 1);
  // Two classes share id 0 to show which one a lookup returns.
  event.appendClass(new TClassInfo(u"Rotax Max", 0));
  event.appendClass(new TClassInfo(u"Second with same id", 0));
  event.appendClass(new TClassInfo(u"Без класса", -1));

  EXPECT_EQ(event.competitorCount(), 1);
  EXPECT_EQ(event.getCompetitor(-1), nullptr);
  EXPECT_EQ(event.getCompetitor(1), nullptr);
  EXPECT_NE(event.getCompetitor(0), nullptr);
  EXPECT_EQ(event.getClass(-1), nullptr);
  // Three classes were appended, so 3 is the first index past the end; it gives null, not an
  // exception.
  EXPECT_EQ(event.getClass(3), nullptr);

  EXPECT_EQ(event.findClassById(0), event.getClass(0)) << "the first class with the id";
  EXPECT_EQ(event.findClassById(-1), event.getClass(2));
  EXPECT_EQ(event.findClassById(42), nullptr);

  struct Case {
    int classId;
    std::string name, shortName;
  };
  const Case cases[] = {
      {-1, "", ""},  // no lookup for -1, though the class exists
      {0, "Rotax Max", "RM"},
      {42, "UNKNWN", "UNKNWN"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(event.getClassName(c.classId), c.name) << c.classId;
    EXPECT_EQ(event.getClassShortName(c.classId), c.shortName) << c.classId;
  }
  event.getClass(0)->setName(u"Ротакс Макс");
  // The new name comes back as ANSI bytes, and the short name was derived again from it.
  EXPECT_EQ(event.getClassName(0), platform::ansi("Ротакс Макс"));
  EXPECT_EQ(event.getClassShortName(0), platform::ansi("РМ"));
}

TEST(RegistryLookup, TheIdIndexFollowsTheRegistry) {
  TSportEvent event;
  TCompetitorInfo* a = competitor(event, 1, 5);
  EXPECT_EQ(event.findCompetitorById(1), a);
  // Asking for id 2 before it exists matters: a remembered miss would hide the competitor added
  // next.
  EXPECT_EQ(event.findCompetitorById(2), nullptr);
  TCompetitorInfo* b = competitor(event, 2, 6);
  EXPECT_EQ(event.findCompetitorById(2), b) << "found after it was added";
  competitor(event, 1, 7);
  EXPECT_EQ(event.findCompetitorById(1), nullptr) << "two competitors share the id now";
  EXPECT_EQ(event.findCompetitorById(2), b);
  event.registryChanged();
  // Announcing a change when nothing changed must not alter the answers.
  EXPECT_EQ(event.findCompetitorById(2), b);
  EXPECT_EQ(event.findCompetitorById(-1), nullptr);
}
