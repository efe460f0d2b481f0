#pragma once
// The one open event: its registry of classes and competitors and the read-only lookups
// that the timing core, the live outputs and the reports use. The event owns its records.

#include <cstdint>
#include <string>
#include <vector>

#include "event/TClassInfo.h"
#include "event/TCompetitorIndex.h"
#include "event/TCompetitorInfo.h"

class TPointsSchemas;

class TSportEvent {
 public:
  TSportEvent() = default;
  ~TSportEvent();
  TSportEvent(const TSportEvent&) = delete;
  TSportEvent& operator=(const TSportEvent&) = delete;

  // Registered competitors and classes, in list order.
  std::int32_t competitorCount() const { return static_cast<std::int32_t>(competitors_.size()); }
  // Null when the index is out of range (a negative index included).
  TCompetitorInfo* getCompetitor(std::int32_t index) const;
  TClassInfo* getClass(std::int32_t index) const;
  std::int32_t classCount() const { return static_cast<std::int32_t>(classes_.size()); }

  // The first class in list order with the id; null when none.
  TClassInfo* findClassById(std::int32_t classId) const;
  // The competitor when exactly one has the id (transponder); null when none or several.
  TCompetitorInfo* findCompetitorById(std::int32_t competitorId) const;
  TCompetitorInfo* findCompetitorByTransponder(std::int32_t transponder) const;

  // Windows-1251 texts: empty for -1, "UNKNWN" for an id no class has.
  std::string getClassShortName(std::int32_t classId) const;
  std::string getClassName(std::int32_t classId) const;

  // Writes the event files (default.evt and default.reg) to the event folder, or to path when
  // it is not empty; headerOnly 1 writes the header alone. Completed by the event-files work;
  // until then it writes nothing.
  void save(const std::string& path, std::int32_t headerOnly);

  // Takes ownership. Used by loading and by the registry editing.
  void appendClass(TClassInfo* info) { classes_.push_back(info); }
  void appendCompetitor(TCompetitorInfo* info) {
    competitors_.push_back(info);
    registryChanged();
  }
  // Every change to the list of registered competitors (or to a competitor's id or
  // transponder) calls this, so that the lookups rebuild whatever they keep.
  void registryChanged() { ++registryVersion_; }

  // The store of named points schemas (points.sc of the Data folder); owned, may be null.
  TPointsSchemas* pointsSchemas = nullptr;

 private:
  std::vector<TClassInfo*> classes_;
  std::vector<TCompetitorInfo*> competitors_;
  std::uint64_t registryVersion_ = 0;
  mutable TCompetitorIndex competitorsById_;  // follows registryVersion_
};
