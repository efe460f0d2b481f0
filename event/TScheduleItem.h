#pragma once
// One line of an event's schedule: a snapshot of a run's planned start, its name and its
// group's name. Valid until the event rebuilds its schedule; the run is not owned.

#include <string>

#include "platform/DateTime.h"

class TRun;

class TScheduleItem {
 public:
  TScheduleItem(platform::TDateTime startTime, std::u16string runName, std::u16string groupName)
      : startTime_(startTime), runName_(std::move(runName)), groupName_(std::move(groupName)) {}

  void setRun(TRun* run) { run_ = run; }
  TRun* getRun() const { return run_; }
  // Day count with the time of day as its fraction.
  platform::TDateTime getStartTime() const { return startTime_; }
  const std::u16string& getRunName() const { return runName_; }
  const std::u16string& getGroupName() const { return groupName_; }
  // The start as "hh:nn" (hours 00-23).
  std::u16string getTimeText() const;

 private:
  platform::TDateTime startTime_;
  std::u16string runName_;
  std::u16string groupName_;
  TRun* run_ = nullptr;
};
