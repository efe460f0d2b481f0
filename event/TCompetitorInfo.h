/*
 * Plain record of one competitor: the id is fixed at construction, the other values start at their
 * defaults and are stored unchecked.
 */
#pragma once
// A registered competitor of an event. The event owns these records.

#include <cstdint>
#include <string>

class TCompetitorInfo {
 public:
  explicit TCompetitorInfo(std::int32_t id) : id_(id) {}

  std::int32_t getId() const { return id_; }
  std::int32_t getNumber() const { return number_; }
  void setNumber(std::int32_t number) { number_ = number; }
  // Returns a copy, so the caller's text survives a later setName.
  std::u16string getName() const { return name_; }
  void setName(const std::u16string& name) { name_ = name; }
  std::u16string getModel() const { return model_; }
  void setModel(const std::u16string& model) { model_ = model; }
  // -1 = no class.
  std::int32_t getClassId() const { return classId_; }
  // Protocol rows of registered competitors are grouped by this value when results are collected.
  void setClassId(std::int32_t classId) { classId_ = classId; }
  // 0 = none entered.
  std::int32_t getTransponder() const { return transponder_; }
  void setTransponder(std::int32_t transponder) { transponder_ = transponder; }

 private:
  std::int32_t id_;
  std::int32_t number_ = 0;
  std::u16string name_;
  std::u16string model_;
  std::int32_t classId_ = -1;
  std::int32_t transponder_ = 0;
};
