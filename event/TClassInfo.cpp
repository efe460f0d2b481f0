/*
 * Keeps a class's short name in step with its name until a hand-set flag stops that.
 */
#include "event/TClassInfo.h"

TClassInfo::TClassInfo(const std::u16string& name, std::int32_t id) : name_(name), id_(id) { makeShortName(); }

void TClassInfo::setName(const std::u16string& name) {
  name_ = name;
  if (shortNameCustom_ == 0) makeShortName();
}

void TClassInfo::setShortName(const std::u16string& shortName, std::int32_t custom) {
  shortName_ = shortName;
  shortNameCustom_ = custom;
}

std::u16string TClassInfo::getCompetitorCountText() const {
  std::string digits = std::to_string(competitorCount_);
  return std::u16string(digits.begin(), digits.end());
}

void TClassInfo::makeShortName() {
  shortName_.clear();
  if (name_.empty()) return;
  shortName_ += name_[0];
  // A word starts after a space; the space in first place contributes itself only.
  for (std::size_t i = 1; i < name_.size(); ++i) {
    // "Pro Stock" gives "PS". A row of spaces adds nothing until the next word, and " ab cd" gives
    // " c".
    if (name_[i - 1] == u' ' && name_[i] != u' ' && i - 1 != 0) shortName_ += name_[i];
  }
}
