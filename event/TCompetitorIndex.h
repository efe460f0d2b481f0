#pragma once
// Registered competitors by id, for lookups that run once per competitor of every
// classification. The owner passes its list and the version of it it holds; a lookup against
// another version or list size rebuilds first. An id that several competitors share finds
// nobody, exactly as a scan for the one match would. Not thread-safe (the event's lookups run on
// the user-interface thread).

#include <cstdint>
#include <unordered_map>
#include <vector>

class TCompetitorInfo;

class TCompetitorIndex {
 public:
  // The one competitor of the list with the id; null when none or several have it.
  TCompetitorInfo* find(const std::vector<TCompetitorInfo*>& list, std::uint64_t version, std::int32_t id);

 private:
  void rebuild(const std::vector<TCompetitorInfo*>& list, std::uint64_t version);

  static constexpr std::int32_t kShared = -1;
  std::unordered_map<std::int32_t, std::int32_t> slots_;  // id -> index in the list, or kShared
  std::uint64_t version_ = 0;
  std::size_t size_ = static_cast<std::size_t>(-1);  // never a list's size: the first lookup builds
};
