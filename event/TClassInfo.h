#pragma once
// A competitor class of an event. Id -1 is the class "Без класса" (no class).

#include <cstdint>
#include <string>

class TClassInfo {
 public:
  TClassInfo(const std::u16string& name, std::int32_t id);

  std::int32_t getId() const { return id_; }
  std::u16string getName() const { return name_; }
  // Stores the name; the short name follows it unless it was set by hand.
  void setName(const std::u16string& name);
  std::u16string getShortName() const { return shortName_; }
  // Stores the short name and the hand-set flag (0 or 1) as given.
  void setShortName(const std::u16string& shortName, std::int32_t custom);
  std::int32_t isShortNameCustom() const { return shortNameCustom_; }
  // -1 = none.
  std::int32_t getPointsSchemaId() const { return pointsSchemaId_; }
  void setPointsSchemaId(std::int32_t id) { pointsSchemaId_ = id; }

  void resetCompetitorCount() { competitorCount_ = 0; }
  void incCompetitorCount() { ++competitorCount_; }
  std::int32_t getCompetitorCount() const { return competitorCount_; }
  // The count as plain decimal text.
  std::u16string getCompetitorCountText() const;

  // The first character of the name and the first character of each later word. An empty
  // name gives an empty short name.
  void makeShortName();

 private:
  std::u16string name_;
  std::u16string shortName_;
  std::int32_t shortNameCustom_ = 0;
  std::int32_t competitorCount_ = 0;
  std::int32_t id_;
  std::int32_t pointsSchemaId_ = -1;
};
