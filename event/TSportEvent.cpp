/*
 * Ends an event's life, copies its registry and answers lookups over its classes and competitors.
 * Both lists hold raw pointers the event owns, so the destructor deletes each record and a copy
 * gets records of its own. Competitor lookups by id go through an index tied to the registry
 * version; class and transponder lookups scan the lists.
 */
#include "event/TSportEvent.h"

#include "core/TRun.h"
#include "event/TPointsSchemas.h"
#include "platform/Cp1251.h"

TSportEvent::~TSportEvent() {
  // Deleting an event saves it; nothing may leave a destructor.
  try {
    // Runs first, while groups and registry are still whole; the empty path keeps the current
    // event file.
    save(std::string(), 0);
  } catch (...) {
  }
  // The schedule points at runs and the runs may still look at the registry while they go.
  schedule_.clear();
  groups_.clear();
  delete pointsSchemas;
  for (TCompetitorInfo* c : competitors_) delete c;
  for (TClassInfo* c : classes_) delete c;
}

std::unique_ptr<TSportEvent> TSportEvent::registryCopy() const {
  // Has no event file path, so the save in its destructor writes nothing.
  auto copy = std::make_unique<TSportEvent>();
  copy->eventName_ = eventName_;
  copy->eventPlace_ = eventPlace_;
  copy->raceChief_ = raceChief_;
  copy->raceMainArbiter_ = raceMainArbiter_;
  copy->raceMainSecr_ = raceMainSecr_;
  copy->organizators_ = organizators_;
  copy->startDate_ = startDate_;
  copy->endDate_ = endDate_;
  copy->raceMarshals_ = raceMarshals_;
  copy->classes_.reserve(classes_.size());
  for (const TClassInfo* c : classes_) copy->classes_.push_back(new TClassInfo(*c));
  copy->competitors_.reserve(competitors_.size());
  for (const TCompetitorInfo* c : competitors_) copy->competitors_.push_back(new TCompetitorInfo(*c));
  // The loop filled the list directly, past appendCompetitor, so the version is raised here, once.
  copy->registryChanged();
  return copy;
}

TCompetitorInfo* TSportEvent::getCompetitor(std::int32_t index) const {
  // A negative index wraps to a huge unsigned value: -1 becomes 4294967295 and fails the single
  // bound check.
  return static_cast<std::uint32_t>(index) < competitors_.size() ? competitors_[static_cast<std::size_t>(index)]
                                                                 : nullptr;
}

TClassInfo* TSportEvent::getClass(std::int32_t index) const {
  return static_cast<std::uint32_t>(index) < classes_.size() ? classes_[static_cast<std::size_t>(index)] : nullptr;
}

TClassInfo* TSportEvent::findClassById(std::int32_t classId) const {
  for (TClassInfo* c : classes_) {
    if (c->getId() == classId) return c;
  }
  return nullptr;
}

namespace {

// The single match of a key, or null when none or more than one competitor has it.
template <typename Key>
TCompetitorInfo* uniqueMatch(const std::vector<TCompetitorInfo*>& list, Key key) {
  TCompetitorInfo* found = nullptr;
  int count = 0;
  for (TCompetitorInfo* c : list) {
    if (key(c)) {
      // Counting goes on past the first match: two competitors with transponder 7 give count 2,
      // hence null.
      if (++count == 1) found = c;
    }
  }
  return count == 1 ? found : nullptr;
}

}  // namespace

TCompetitorInfo* TSportEvent::findCompetitorById(std::int32_t competitorId) const {
  return competitorsById_.find(competitors_, registryVersion_, competitorId);
}

TCompetitorInfo* TSportEvent::findCompetitorByTransponder(std::int32_t transponder) const {
  return uniqueMatch(competitors_, [&](const TCompetitorInfo* c) { return c->getTransponder() == transponder; });
}

std::string TSportEvent::getClassShortName(std::int32_t classId) const {
  // Comes before the lookup because a loaded event holds a class with id -1, whose short name
  // would otherwise be returned.
  if (classId == -1) return {};
  const TClassInfo* c = findClassById(classId);
  return c ? platform::utf16ToCp1251(c->getShortName()) : std::string("UNKNWN");
}

std::string TSportEvent::getClassName(std::int32_t classId) const {
  if (classId == -1) return {};
  const TClassInfo* c = findClassById(classId);
  return c ? platform::utf16ToCp1251(c->getName()) : std::string("UNKNWN");
}
