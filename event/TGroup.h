#pragma once
// A named group of runs of an event. The groups-and-runs work completes this class (its runs,
// current run and group block); the runs only need its name here.

#include <cstdint>
#include <string>

class TSportEvent;

namespace Vantor {

class TGroup {
 public:
  TGroup(std::int32_t id, const std::string& name, const std::string& eventFolder, TSportEvent* event)
      : id_(id), name_(name), eventFolder_(eventFolder), event_(event) {}
  TGroup(const TGroup&) = delete;
  TGroup& operator=(const TGroup&) = delete;

  std::int32_t getId() const { return id_; }
  // 8-bit name (Windows-1251).
  const std::string& groupName() const { return name_; }
  void setGroupName(const std::string& name) { name_ = name; }
  const std::string& getEventFolder() const { return eventFolder_; }
  TSportEvent* getEvent() const { return event_; }

 private:
  std::int32_t id_;
  std::string name_;
  std::string eventFolder_;
  TSportEvent* event_;
};

}  // namespace Vantor
