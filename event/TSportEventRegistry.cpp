// Editing the registry from the registration page: classes, registered competitors and
// free competitors, with validation of typed numbers and the transponder-conflict warning.

#include <algorithm>
#include <stdexcept>

#include "core/TRun.h"
#include "event/RecordText.h"
#include "event/TPointsSchemas.h"
#include "event/TSportEvent.h"
#include "platform/Cp1251.h"

namespace {

// Edits the registry by row: a setter checks the row, converts the typed cp1251 text to UTF-16,
// changes the record and saves the event. Rows change with sorting and removal, so runs and
// competitors refer to records by id, and new ids come from counters that move past each id given
// out. Changes to the competitor list or a transponder are followed by registryChanged. Free
// competitors are plain values in their own list, and their editing methods here do not save.
bool inRange(std::int32_t index, std::size_t size) { return index >= 0 && static_cast<std::size_t>(index) < size; }

// The order of names as the user's (Russian) locale sorts them with case ignored: Latin and
// Cyrillic letters fold to lower case, and ё sorts right after е.
std::uint32_t collationKey(char16_t c) {
  if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 0x20);
  if (c >= 0x0410 && c <= 0x042F) c = static_cast<char16_t>(c + 0x20);
  // Ё (0x0401) becomes ё (0x0451) here, so this fold has to precede the test for ё.
  if (c >= 0x0400 && c <= 0x040F) c = static_cast<char16_t>(c + 0x50);
  // Doubling the codes leaves an odd slot after each letter: е gives 2154, ё 2155 and ж 2156.
  if (c == 0x0451) return 0x0435u * 2 + 1;
  return static_cast<std::uint32_t>(c) * 2;
}

// Negative, 0 or positive; an empty text comes before any other.
int compareNames(const std::u16string& a, const std::u16string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t ka = collationKey(a[i]);
    const std::uint32_t kb = collationKey(b[i]);
    if (ka != kb) return ka < kb ? -1 : 1;
  }
  // Reached only when the common part is equal, so the shorter name comes first: "Иван" before
  // "Иванов".
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace

// ---- Classes ----

std::int32_t TSportEvent::addClass(const std::string& name) {
  // The result is the new class's id, not its row. Nothing is saved here.
  const std::int32_t id = nextClassId_;
  classes_.push_back(new TClassInfo(platform::cp1251ToUtf16(name), id));
  nextClassId_ = recordtext::above(nextClassId_, id);
  return id;
}

// Highest id first, which puts the "no class" entry with id -1 after the ordinary ones: 0, 2, -1
// becomes 2, 0, -1. Returns the last row, here 2, or -1 for an empty list.
std::int32_t TSportEvent::sortClasses() {
  std::stable_sort(classes_.begin(), classes_.end(),
                   [](const TClassInfo* a, const TClassInfo* b) { return a->getId() > b->getId(); });
  return static_cast<std::int32_t>(classes_.size()) - 1;
}

std::int32_t TSportEvent::removeClass(std::int32_t index) {
  if (!inRange(index, classes_.size())) return -1;
  TClassInfo* doomed = classes_[static_cast<std::size_t>(index)];
  // Read before the object is deleted, as it is the return value. Competitors of the class keep
  // this id, and the class counter is not lowered, so a new class does not inherit them.
  const std::int32_t id = doomed->getId();
  classes_.erase(classes_.begin() + index);
  delete doomed;
  save(std::string(), 0);
  return id;
}

namespace {

// The short name of cls made unique among classes: its base, or the base followed by 2, 3...
std::u16string uniqueShortName(const std::vector<TClassInfo*>& classes, const TClassInfo* cls) {
  const std::u16string base = cls->getShortName();
  std::u16string candidate = base;
  // Ends because the candidates differ from each other and the classes are finite in number. If
  // other classes hold "A" and "A2", the base "A" becomes "A3".
  for (int k = 2;; ++k) {
    const bool taken = std::any_of(classes.begin(), classes.end(), [&](const TClassInfo* other) {
      // The class itself is skipped, so it can keep a short name that nobody else has.
      return other != cls && other->getShortName() == candidate;
    });
    if (!taken) return candidate;
    const std::string digits = std::to_string(k);
    candidate = base + std::u16string(digits.begin(), digits.end());
  }
}

}  // namespace

// Columns without a case change nothing, but the event is still saved and the class id returned.
// Only a bad row gives -1 without saving.
std::int32_t TSportEvent::setClassField(const std::string& text, std::int32_t row, std::int32_t column,
                                        std::int32_t schemaIndex) {
  if (!inRange(row, classes_.size())) return -1;
  TClassInfo* cls = classes_[static_cast<std::size_t>(row)];
  switch (column) {
    case 1:
      cls->setName(platform::cp1251ToUtf16(text));
      // The 0 marks the short name as not typed by the user; the registry file stores this mark
      // with the class.
      cls->setShortName(uniqueShortName(classes_, cls), 0);
      break;
    case 2:
      if (!text.empty()) {
        // A typed short name is kept exactly as entered and marked custom, without the search for
        // a unique one. Clearing the field returns to a generated name.
        cls->setShortName(platform::cp1251ToUtf16(text), 1);
      } else {
        cls->makeShortName();
        cls->setShortName(uniqueShortName(classes_, cls), 0);
      }
      break;
    case 4: {
      const TPointsScheme* schema = pointsSchemas != nullptr ? pointsSchemas->getSchema(schemaIndex) : nullptr;
      // Thrown before the class is touched, so neither the record nor the files change.
      if (schema == nullptr) throw std::out_of_range("TSportEvent::setClassField: points schema index");
      cls->setPointsSchemaId(schema->id);
      break;
    }
    default:
      break;
  }
  save(std::string(), 0);
  return cls->getId();
}

// ---- Registered competitors ----

void TSportEvent::addCompetitor() {
  // The new record holds just its id until the fields are set; it is not saved here.
  const std::int32_t id = nextCompetitorId_;
  competitors_.push_back(new TCompetitorInfo(id));
  nextCompetitorId_ = recordtext::above(nextCompetitorId_, id);
  registryChanged();
}

void TSportEvent::removeCompetitor(std::int32_t index) {
  if (!inRange(index, competitors_.size())) return;
  TCompetitorInfo* doomed = competitors_[static_cast<std::size_t>(index)];
  // Run entries name their registration by id, so they are removed while the record can still
  // supply it. Otherwise runs would keep entries for a competitor no longer registered.
  for (const auto& group : groups_) {
    for (TRun* run : group->runs()) run->deleteCompetitor(doomed->getId());
  }
  competitors_.erase(competitors_.begin() + index);
  delete doomed;
  registryChanged();
  save(std::string(), 0);
}

void TSportEvent::showError(const std::string& text) const {
  platform::showPrompt(ownerWindow_, text, platform::ansi("Ошибка"), platform::TPromptIcon::Error);
}

// Text that is not a number shows an error and leaves the old value in place; the save and the
// returned id follow all the same. A bad class index throws before anything is changed.
std::int32_t TSportEvent::setCompetitorField(const std::string& text, std::int32_t row, std::int32_t column,
                                             std::int32_t classIndex) {
  if (!inRange(row, competitors_.size())) return -1;
  TCompetitorInfo* competitor = competitors_[static_cast<std::size_t>(row)];
  std::int32_t number = 0;
  switch (column) {
    case 1:
      if (recordtext::parseInteger(text, number)) {
        competitor->setNumber(number);
      } else {
        showError(platform::ansi("Неверно указан стартовый номер!"));
      }
      break;
    case 2:
      competitor->setName(platform::cp1251ToUtf16(text));
      break;
    case 3:
      competitor->setModel(platform::cp1251ToUtf16(text));
      break;
    case 4:
      if (!inRange(classIndex, classes_.size()))
        throw std::out_of_range("TSportEvent::setCompetitorField: class index");
      competitor->setClassId(classes_[static_cast<std::size_t>(classIndex)]->getId());
      break;
    case 5:
      if (recordtext::parseInteger(text, number)) {
        competitor->setTransponder(number);
        registryChanged();
        // Runs after the number is stored, so the edited competitor is counted among the holders.
        // The check only warns: the number stays and is saved.
        checkTransponderConflict(number, ownerWindow_);
      } else {
        showError(platform::ansi("Неверно указан номер датчика!"));
      }
      break;
    default:
      break;
  }
  save(std::string(), 0);
  return competitor->getId();
}

void TSportEvent::sortCompetitors(std::int32_t mode) {
  using Less = bool (*)(const TCompetitorInfo*, const TCompetitorInfo*);
  // Stays null for an unknown mode, which keeps the order but still saves.
  Less less = nullptr;
  switch (mode) {
    case 1:
      less = [](const TCompetitorInfo* a, const TCompetitorInfo* b) { return a->getNumber() < b->getNumber(); };
      break;
    case 2:
      less = [](const TCompetitorInfo* a, const TCompetitorInfo* b) {
        return compareNames(a->getName(), b->getName()) < 0;
      };
      break;
    case 3:
      less = [](const TCompetitorInfo* a, const TCompetitorInfo* b) {
        const int order = compareNames(a->getModel(), b->getModel());
        // Equal models are ordered by start number, as are members of one class in mode 4.
        return order != 0 ? order < 0 : a->getNumber() < b->getNumber();
      };
      break;
    case 4:
      less = [](const TCompetitorInfo* a, const TCompetitorInfo* b) {
        return a->getClassId() != b->getClassId() ? a->getClassId() < b->getClassId() : a->getNumber() < b->getNumber();
      };
      break;
    case 5:
      less = [](const TCompetitorInfo* a, const TCompetitorInfo* b) {
        return a->getTransponder() < b->getTransponder();
      };
      break;
    default:
      break;
  }
  if (less != nullptr) {
    // Stable, so an earlier order survives among equal keys: sorting by name and then by
    // transponder leaves equal transponders in name order. The registry file is written in this
    // order too.
    std::stable_sort(competitors_.begin(), competitors_.end(), less);
    registryChanged();
  }
  save(std::string(), 0);
}

void TSportEvent::checkTransponderConflict(std::int32_t transponder, platform::TWindowHandle ownerWindow) const {
  // 0 is "none entered": every competitor without a transponder would be listed.
  if (transponder == 0) return;
  std::string lines;
  int found = 0;
  for (const TCompetitorInfo* c : competitors_) {
    if (c->getTransponder() != transponder) continue;
    ++found;
    lines += std::to_string(c->getNumber()) + " - " + platform::utf16ToCp1251(c->getName()) + "\r\n";
  }
  // One holder is the normal case. With two or more, the warning lists all of them, in list order,
  // by start number and name.
  if (found < 2) return;
  const std::string text = platform::ansi("Датчик № ") + std::to_string(transponder) +
                           platform::ansi(" зарегистрирован для участников:\r\n\r\n") + lines +
                           platform::ansi("\r\nОдновременное участние в заезде с одинаковыми датчиками недопустимо");
  platform::showPrompt(ownerWindow, text, platform::ansi("Внимание!"), platform::TPromptIcon::Warning);
}

// Answers 1 or 0 from the run entries alone; whether the id is still registered plays no part.
std::int32_t TSportEvent::isCompetitorInAnyRun(std::int32_t competitorId) const {
  for (const auto& group : groups_) {
    for (const TRun* run : group->runs()) {
      for (const TRunCompetitor* c : run->competitors) {
        if (c->getId() == competitorId) return 1;
      }
    }
  }
  return 0;
}

// Passes each matching entry's id and name back to its run. A run without this competitor collects
// no names and is left alone, while one with two entries gets two calls.
void TSportEvent::updateCompetitorInRuns(std::int32_t competitorId) {
  for (const auto& group : groups_) {
    for (TRun* run : group->runs()) {
      // Refreshing may replace an entry, so the names are taken before any is refreshed.
      std::vector<std::string> names;
      for (const TRunCompetitor* c : run->competitors) {
        if (c->getId() == competitorId) names.push_back(c->getName());
      }
      for (const std::string& name : names) run->addCompetitor(competitorId, name);
    }
  }
}

// Turns a lasting id into the current row, which holds only until the list is sorted or shortened.
// Gives -1 for an unknown id.
std::int32_t TSportEvent::competitorIndexById(std::int32_t competitorId) const {
  for (std::size_t i = 0; i < competitors_.size(); ++i) {
    if (competitors_[i]->getId() == competitorId) return static_cast<std::int32_t>(i);
  }
  return -1;
}

// ---- Free competitors ----

TFreeCompetitor& TSportEvent::freeCompetitor(std::int32_t index) {
  if (!inRange(index, freeCompetitors_.size())) throw std::out_of_range("TSportEvent::freeCompetitor");
  // The reference points into the vector itself, so adding, removing or sorting free competitors
  // can leave it referring to another record or to none.
  return freeCompetitors_[static_cast<std::size_t>(index)];
}

const TFreeCompetitor& TSportEvent::freeCompetitor(std::int32_t index) const {
  if (!inRange(index, freeCompetitors_.size())) throw std::out_of_range("TSportEvent::freeCompetitor");
  return freeCompetitors_[static_cast<std::size_t>(index)];
}

void TSportEvent::addFreeCompetitor() { addNamedFreeCompetitor(platform::ansi("Новый участник")); }

void TSportEvent::addNamedFreeCompetitor(const std::string& name) {
  // Seats find their free competitor by id: the counter never gives one out twice.
  TFreeCompetitor free;
  free.id = nextFreeCompetitorId_;
  free.name = name;
  freeCompetitors_.push_back(std::move(free));
  // The id just given is the counter's own value, so this moves it one past that id.
  nextFreeCompetitorId_ = recordtext::above(nextFreeCompetitorId_, nextFreeCompetitorId_);
}

// Returns the index it was given, whether or not a record was removed.
std::int32_t TSportEvent::removeFreeCompetitor(std::int32_t index) {
  if (inRange(index, freeCompetitors_.size())) freeCompetitors_.erase(freeCompetitors_.begin() + index);
  return index;
}

void TSportEvent::setFreeCompetitorName(std::int32_t index, const std::string& name) {
  if (inRange(index, freeCompetitors_.size())) freeCompetitors_[static_cast<std::size_t>(index)].name = name;
}

// Mode 1 sorts by name; every mode from 2 up sorts by the results in the given run. Without a run,
// or with a mode below 1, the order stays.
void TSportEvent::sortFreeCompetitors(std::int32_t mode, const TRun* run) {
  if (mode == 1) {
    std::stable_sort(freeCompetitors_.begin(), freeCompetitors_.end(), compareFreeCompetitorsByName);
    return;
  }
  if (mode < 2 || run == nullptr) return;
  // Each result once, then the records in the order of their results.
  std::vector<std::pair<TFreeCompetitorResult, TFreeCompetitor>> keyed;
  keyed.reserve(freeCompetitors_.size());
  for (TFreeCompetitor& free : freeCompetitors_) {
    // Worked out before the record is moved from, and only once per record rather than at each
    // comparison.
    const TFreeCompetitorResult result = freeCompetitorResult(free, *run);
    keyed.emplace_back(result, std::move(free));
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return compareFreeCompetitorResults(a.first, b.first); });
  // Every slot was emptied by the move above, so all are filled again here; keyed has exactly one
  // entry per slot.
  for (std::size_t i = 0; i < keyed.size(); ++i) freeCompetitors_[i] = std::move(keyed[i].second);
}

// Called through forgetRuns before the runs are destroyed. The free competitors stay; only their
// pointers to those runs go.
void TSportEvent::forgetFreeCompetitorRuns(const std::vector<TRun*>& runs) {
  for (TFreeCompetitor& free : freeCompetitors_) {
    std::erase_if(free.runs, [&](const TRun* run) { return std::find(runs.begin(), runs.end(), run) != runs.end(); });
  }
}
