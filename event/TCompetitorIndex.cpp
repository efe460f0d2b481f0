/*
 * Maps ids to list positions and checks the position on each hit.
 */
#include "event/TCompetitorIndex.h"

#include "event/TCompetitorInfo.h"

void TCompetitorIndex::rebuild(const std::vector<TCompetitorInfo*>& list, std::uint64_t version) {
  slots_.clear();
  for (std::size_t i = 0; i < list.size(); ++i) {
    // A second competitor with the id adds no slot; it marks the existing one as shared.
    const auto [slot, added] = slots_.try_emplace(list[i]->getId(), static_cast<std::int32_t>(i));
    if (!added) slot->second = kShared;
  }
  version_ = version;
  size_ = list.size();
}

TCompetitorInfo* TCompetitorIndex::find(const std::vector<TCompetitorInfo*>& list, std::uint64_t version,
                                        std::int32_t id) {
  if (version != version_ || list.size() != size_) rebuild(list, version);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto slot = slots_.find(id);
    // A miss is not checked against the list, so changed ids in a list of equal size need a new
    // version.
    if (slot == slots_.end() || slot->second == kShared) return nullptr;
    TCompetitorInfo* found = list[static_cast<std::size_t>(slot->second)];
    if (found->getId() == id) return found;
    // The list changed without a new version (reordered in place): index it again.
    rebuild(list, version);
  }
  return nullptr;
}
