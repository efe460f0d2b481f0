// Groups, runs and the schedule of an event: counters, order by planned start, rebuilds
// after edits, and runs that are destroyed while the event or a window still points at them.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "event/TSportEvent.h"
#include "tests/event/EventTestSupport.h"

namespace {

using platform::ansi;

// Walks the indexes 0 to scheduleCount() - 1, so the names come in schedule order and an empty
// schedule gives an empty vector.
std::vector<std::string> scheduleRunNames(const TSportEvent& event) {
  std::vector<std::string> names;
  for (int i = 0; i < event.scheduleCount(); ++i) names.push_back(event.getScheduleRunName(i));
  return names;
}

// Runs are added neither in time order nor group by group, so only a sort by start over both
// groups gives the expected list.
TEST(Schedule, OrderedByPlannedStartAcrossGroups) {
  TSportEvent event;
  Vantor::TGroup* a = event.addGroup(ansi("Группа A"));
  Vantor::TGroup* b = event.addGroup("B");
  eventtest::setStart(*event.addRun(a, "a-day2"), 2024, 6, 2, 9, 0);
  eventtest::setStart(*event.addRun(a, "a-tie"), 2024, 6, 1, 9, 0);
  eventtest::setStart(*event.addRun(b, "b-0930"), 2024, 6, 1, 9, 30);
  eventtest::setStart(*event.addRun(b, "b-tie"), 2024, 6, 1, 9, 0);
  eventtest::setStart(*event.addRun(b, "b-0815"), 2024, 6, 1, 8, 15);
  event.rebuildSchedule();

  const std::vector<std::string> names = scheduleRunNames(event);
  // An assertion that ends the test here, because names[4] and begin() + 3 below would read past
  // the end of a shorter vector.
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names[0], "b-0815");
  // Equal starts sit next to each other, in either order.
  EXPECT_EQ(std::set<std::string>(names.begin() + 1, names.begin() + 3), (std::set<std::string>{"a-tie", "b-tie"}));
  EXPECT_EQ(names[3], "b-0930");
  EXPECT_EQ(names[4], "a-day2");  // a later day in an earlier group comes after

  EXPECT_EQ(event.getScheduleTimeText(0), "08:15");
  EXPECT_EQ(event.getScheduleGroupName(0), "B");
  EXPECT_EQ(event.getScheduleGroupName(4), ansi("Группа A"));
  // The item gives the group name as UTF-16, while the accessor by index one line up gives the
  // same name as ANSI bytes.
  EXPECT_EQ(event.getScheduleItem(4).getGroupName(), u"Группа A");
  EXPECT_EQ(event.getScheduleRun(4)->getRunName(), "a-day2");
  EXPECT_EQ(event.getRunGroupName(event.getScheduleRun(0)), "B");
  // Five runs take the indexes 0 to 4, so 5 is the first one past the end. Likewise two groups
  // take 0 and 1, and getGroup(2) throws.
  EXPECT_THROW(event.getScheduleRun(5), std::out_of_range);
  EXPECT_THROW(event.getScheduleTimeText(-1), std::out_of_range);
  EXPECT_THROW(event.getGroup(2), std::out_of_range);
}

// Group ids start at 0 and run ids at 1. The two counters also read differently: nextGroupId() is
// the id still to be given (4 after four groups), lastRunId() the one given last (7 after seven
// runs).
TEST(Schedule, CountersOfGroupsAndRuns) {
  TSportEvent event;
  for (int i = 0; i < 3; ++i) event.addGroup("g");
  Vantor::TGroup* group = event.addGroup("fourth");
  EXPECT_EQ(group->getId(), 3);
  EXPECT_EQ(event.nextGroupId(), 4);
  for (int i = 0; i < 7; ++i) event.addRun(group, "r");
  EXPECT_EQ(event.lastRunId(), 7);
  TRun* eighth = event.addRun(group, "eighth");
  EXPECT_EQ(eighth->getRunId(), 8);
  EXPECT_EQ(event.lastRunId(), 8);
  EXPECT_EQ(event.findRunById(8), eighth);
  // An unknown id gives a null pointer here, unlike an index out of range, which throws.
  EXPECT_EQ(event.findRunById(9), nullptr);
  EXPECT_EQ(eighth->getEventFolder(), group->getEventFolder());

  // Deleting never lowers a counter.
  event.deleteGroup(group);
  // The deleted group had id 3 and held the runs 1 to 8. Ids are not handed out again: the next
  // group gets 4 and the next run 9, even in another group.
  EXPECT_EQ(event.addGroup("next")->getId(), 4);
  EXPECT_EQ(event.addRun(event.getGroup(0), "next")->getRunId(), 9);
}

TEST(Schedule, RunsAddedAfterTheLastRebuildAreNotInIt) {
  TSportEvent event;
  Vantor::TGroup* group = event.addGroup("G");
  TRun* first = event.addRun(group, "first");
  event.rebuildSchedule();
  TRun* later = event.addRun(group, "later");
  EXPECT_EQ(event.getRunGroupName(first), "G");
  // The run exists and belongs to a group, but the name is looked up through the schedule, so a
  // run not listed there gives an empty text instead of an exception.
  EXPECT_EQ(event.getRunGroupName(later), "");
  event.rebuildSchedule();
  EXPECT_EQ(event.getRunGroupName(later), "G");
}

TEST(Schedule, DeletingTheActiveRunsGroupLeavesNoDanglingRun) {
  TSportEvent event;
  Vantor::TGroup* keep = event.addGroup("keep");
  Vantor::TGroup* doomed = event.addGroup("doomed");
  TRun* kept = event.addRun(keep, "kept");
  TRun* active = event.addRun(doomed, "active");
  TRun* sibling = event.addRun(doomed, "sibling");
  // Puts all three runs into the schedule, so the count of 1 after the deletion shows that two
  // entries were taken out and not that they were never there.
  event.rebuildSchedule();
  event.setActiveRun(active);

  std::vector<TRun*> told;
  event.setRunsDestroyedListener([&](const std::vector<TRun*>& runs) {
    // The runs are still whole while the listener hears of them.
    for (TRun* run : runs) EXPECT_FALSE(run->getRunName().empty());
    told.insert(told.end(), runs.begin(), runs.end());
  });
  // Destroys the group and its two runs. After this call doomed, active and sibling may be
  // compared as pointers but no longer followed.
  event.deleteGroup(doomed);

  EXPECT_EQ(event.getActiveRun(), nullptr);
  // The listener appends, so this holds whether the runs are reported in one call or several, as
  // long as they come in the order they were added.
  EXPECT_EQ(told, (std::vector<TRun*>{active, sibling}));
  // The schedule lost the destroyed runs at once, before any rebuild.
  ASSERT_EQ(event.scheduleCount(), 1);
  EXPECT_EQ(event.getScheduleRun(0), kept);
  EXPECT_EQ(event.groupCount(), 1);
  // Ids follow the order of addRun: kept is 1, active 2 and sibling 3.
  EXPECT_EQ(event.findRunById(2), nullptr);
  EXPECT_EQ(event.findRunById(1), kept);
}

TEST(Schedule, RemovingTheActiveRunClearsIt) {
  TSportEvent event;
  Vantor::TGroup* group = event.addGroup("G");
  TRun* active = event.addRun(group, "active");
  TRun* other = event.addRun(group, "other");
  event.rebuildSchedule();
  std::vector<TRun*> told;
  // Assigning replaces the earlier list, so told holds just the runs of the latest call and each
  // removal can be checked alone.
  event.setRunsDestroyedListener([&](const std::vector<TRun*>& runs) { told = runs; });

  event.setActiveRun(active);
  // The run is removed through its group, yet the event has to hear of it: the listener, the
  // active run and the schedule all belong to the event.
  group->removeRun(other);
  EXPECT_EQ(event.getActiveRun(), active);  // another run went: the active one stays
  EXPECT_EQ(told, (std::vector<TRun*>{other}));
  group->removeRun(active);
  EXPECT_EQ(event.getActiveRun(), nullptr);
  EXPECT_EQ(told, (std::vector<TRun*>{active}));
  EXPECT_EQ(event.scheduleCount(), 0);
}

// Random edits of groups and runs: after each, the schedule holds exactly the runs that
// exist (before and after a rebuild), and a rebuilt schedule is sorted by start with the
// current names.
TEST(Schedule, PropertyScheduleFollowsRandomEdits) {
  // A fixed seed repeats the same edits each time, so a failing step can be reproduced.
  std::mt19937 rng(20240601);
  TSportEvent event;
  // Gives a number from 0 to n - 1. n must be above zero, since the remainder is taken by it, so
  // group and run counts are tested before they are passed in.
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int step = 0; step < 400; ++step) {
    // 0 adds a group, 1 and 2 add a run, 3 removes one, 4 renames and 5 may delete a group. With
    // adding twice as likely as removing, runs pile up.
    const int op = pick(6);
    if (op == 0 || event.groupCount() == 0) {
      event.addGroup("g" + std::to_string(step));
    } else {
      Vantor::TGroup* group = event.getGroup(pick(event.groupCount()));
      if (op == 1 || op == 2) {
        TRun* run = event.addRun(group, "r" + std::to_string(step));
        eventtest::setStart(*run, 2024, 6, 1 + pick(3), pick(24), pick(60));
      } else if (op == 3 && group->runCount() > 0) {
        TRun* run = group->runAt(pick(group->runCount()));
        // In one removal of three the run is made active first, so that removing the active run is
        // covered too.
        if (pick(3) == 0) event.setActiveRun(run);
        group->removeRun(run);
      } else if (op == 4 && group->runCount() > 0) {
        group->runAt(pick(group->runCount()))->setRunName("renamed" + std::to_string(step));
        group->setGroupName("G" + std::to_string(step));
      } else if (op == 5 && pick(4) == 0) {
        // Just a quarter of these draws delete, since a deletion takes all runs of the group with
        // it.
        event.deleteGroup(group);
      }
    }
    // The expected content is gathered afresh from the groups. The schedule's pointers are then
    // looked up in it without being followed, so a stale one fails the test instead of crashing
    // it.
    std::set<TRun*> existing;
    for (int g = 0; g < event.groupCount(); ++g) {
      for (TRun* run : event.getGroup(g)->runs()) existing.insert(run);
    }
    // Whatever the edit, the schedule never names a run that is gone.
    for (int i = 0; i < event.scheduleCount(); ++i) ASSERT_TRUE(existing.count(event.getScheduleRun(i)));
    if (event.getActiveRun() != nullptr) {
      ASSERT_TRUE(existing.count(event.getActiveRun()));
    }
    // Half of the steps go on without a rebuild, so later edits also meet a schedule that is out
    // of date.
    if (pick(2) == 0) continue;

    event.rebuildSchedule();
    // The count and the set comparison below work together: a run listed twice in place of a
    // missing one would keep the count right but leave the set too small.
    ASSERT_EQ(event.scheduleCount(), static_cast<int>(existing.size()));
    std::set<TRun*> listed;
    for (int i = 0; i < event.scheduleCount(); ++i) {
      TRun* run = event.getScheduleRun(i);
      listed.insert(run);
      ASSERT_EQ(event.getScheduleRunName(i), run->getRunName());
      ASSERT_EQ(event.getScheduleGroupName(i), run->getGroupName());
      if (i > 0) {
        // Less or equal, because random starts may coincide and ties have no set order.
        ASSERT_LE(event.getScheduleItem(i - 1).getStartTime(), event.getScheduleItem(i).getStartTime());
      }
    }
    ASSERT_EQ(listed, existing);
  }
}

}  // namespace
