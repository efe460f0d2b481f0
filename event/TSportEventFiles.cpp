// The event's construction and its files: default.evt, default.reg and the header-only
// default.tmp, with the id counters that loading sets.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

#include "core/TRun.h"
#include "event/RecordText.h"
#include "event/TPointsSchemas.h"
#include "event/TSportEvent.h"
#include "platform/Cp1251.h"
#include "platform/FileSystem.h"
#include "platform/RecordFile.h"
#include "platform/TextFormat.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kEventFile = "default.evt";
constexpr const char* kRegistryFile = "default.reg";

std::string widenedToAnsi(const std::u16string& text) { return recordtext::singleLine(platform::utf16ToCp1251(text)); }

// One record per line of a multi-line text; none for an empty text.
void writeLines(platform::TRecordWriter& out, std::string_view key, const std::string& text) {
  for (const std::string& line : recordtext::splitLines(text)) out.textLine(key, line);
}

// The calendar date of a "KEY:%d.%d.%d" record; empty when it does not scan or is no date.
std::optional<platform::TDateTime> dateRecord(std::string_view line, const char* format) {
  int day = 0, month = 0, year = 0;
  if (platform::scanText(line, format, &day, &month, &year) != 3) return std::nullopt;
  return platform::encodeDate(year, month, day);
}

// A temporary file of an atomic save of one of the event folder's own files (default.evt,
// default.reg, default.tmp or a hits file).
bool isOwnLeftover(const fs::path& name) {
  const std::optional<std::string> target = platform::atomicSaveTarget(name);
  if (!target) return false;
  return *target == kEventFile || *target == kRegistryFile || *target == "default.tmp" ||
         fs::path(*target).extension() == ".run";
}

// The id after the largest group id in the bytes of an event file (0 without groups).
std::int32_t idAboveGroupIds(const std::string& bytes) {
  std::int32_t above = 0;
  platform::TRecordReader scan(bytes);
  std::string_view line;
  while (scan.next(line)) {
    int id = 0;
    if (platform::hasKey(line, "GROUPI") && platform::scanText(line, "GROUPID:%d", &id) == 1) {
      above = recordtext::above(above, id);
    }
  }
  return above;
}

}  // namespace

TSportEvent::TSportEvent(const std::string& eventName, const fs::path& dataFolder, platform::TWindowHandle ownerWindow,
                         const std::string& folder)
    : eventName_(eventName), eventFolder_(folder), ownerWindow_(ownerWindow) {
  pointsSchemas = new TPointsSchemas(dataFolder);
  if (folder.empty()) return;  // no folder, no files: never a file in the root or the working folder
  eventFilePath_ = (fs::path(folder) / kEventFile).string();
  std::error_code ec;
  fs::create_directory(folder, ec);
  // Either file alone is an event: a registry without its event file must not be wiped by
  // the next save.
  if (fs::exists(eventFilePath_, ec) || fs::exists(eventDirectory() / kRegistryFile, ec)) load(std::string());
}

fs::path TSportEvent::eventDirectory() const { return fs::path(eventFilePath_).parent_path(); }

void TSportEvent::clearRegistry() {
  for (TClassInfo* c : classes_) delete c;
  classes_.clear();
  for (TCompetitorInfo* c : competitors_) delete c;
  competitors_.clear();
  registryChanged();
}

void TSportEvent::load(const std::string& path) {
  {
    std::lock_guard<std::recursive_mutex> hold(fileLock_);
    if (!path.empty()) eventFilePath_ = path;
    if (eventFilePath_.empty()) return;  // an event in memory only has nothing to read
    struct TLoading {
      bool& flag;
      bool was;
      explicit TLoading(bool& f) : flag(f), was(std::exchange(f, true)) {}
      ~TLoading() { flag = was; }
    } loading(loading_);
    clearRegistry();
    protocols_.clear();
    unreadableFiles_.clear();
    nextGroupId_ = 0;
    lastRunId_ = 0;
    nextClassId_ = 0;
    nextCompetitorId_ = 0;

    // Hits files are named by their run's id: a new run must not take over an old log.
    std::error_code ec;
    const fs::path directory = eventDirectory().empty() ? fs::path(".") : eventDirectory();
    std::vector<fs::path> leftovers;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path name = it->path().filename();
      if (isOwnLeftover(name)) leftovers.push_back(it->path());
      if (name.extension() != ".run" || platform::isAtomicSaveTemporary(name)) continue;
      unsigned long long number = 0;
      if (platform::scanText(name.string(), "%llx", &number) != 1) continue;
      const auto value = static_cast<std::int64_t>(number);
      // A number past the id range names no run of this program.
      if (value > lastRunId_ && value <= std::numeric_limits<std::int32_t>::max()) {
        lastRunId_ = static_cast<std::int32_t>(value);
      }
    }

    // A save cut short by a crash leaves its temporary file behind. It is never the only copy
    // of anything: the rename is what replaces the stored file.
    for (const fs::path& leftover : leftovers) fs::remove(leftover, ec);

    readRegistry(eventDirectory() / kRegistryFile);
    deleteAllGroups();
    eventFolder_ = eventDirectory().string();
    eventName_.clear();
    raceChief_.clear();
    raceMainArbiter_.clear();
    raceMainSecr_.clear();
    organizators_.clear();
    eventPlace_.clear();
    raceMarshals_.clear();
    readEventFile(eventFilePath_);
    raiseCountersAboveReferences();
  }
  if (findClassById(-1) == nullptr) classes_.push_back(new TClassInfo(u"Без класса", -1));
}

bool TSportEvent::openForLoad(platform::TRecordReader& reader, const fs::path& file) {
  if (reader.open(file)) return true;
  std::error_code ec;
  if (fs::exists(file, ec)) unreadableFiles_.push_back(file);
  return false;
}

bool TSportEvent::mayOverwrite(const fs::path& file) const {
  return std::find(unreadableFiles_.begin(), unreadableFiles_.end(), file) == unreadableFiles_.end();
}

void TSportEvent::readRegistry(const fs::path& file) {
  platform::TRecordReader reader;
  if (!openForLoad(reader, file)) return;
  freeCompetitors_.clear();
  std::string_view line;
  while (reader.next(line)) {
    if (platform::hasKey(line, "CLASS:")) {
      std::vector<std::string_view> fields = recordtext::zeroFields(line, "CLASS:");
      fields.resize(std::max<std::size_t>(fields.size(), 5));
      const std::int32_t id = recordtext::decimalField(fields[0]);
      int schema = -1;
      if (platform::scanText(fields[4], "POINTSSCHEMA:%d", &schema) != 1) schema = -1;
      // An empty name is a class like any other (its short name is empty too).
      auto* info = new TClassInfo(platform::cp1251ToUtf16(fields[1]), id);
      info->setPointsSchemaId(schema);
      info->setShortName(platform::cp1251ToUtf16(fields[2]), recordtext::decimalField(fields[3]));
      classes_.push_back(info);
      nextClassId_ = recordtext::above(nextClassId_, id);
    } else if (platform::hasKey(line, "COMPETITOR:")) {
      std::vector<std::string_view> fields = recordtext::zeroFields(line, "COMPETITOR:");
      fields.resize(std::max<std::size_t>(fields.size(), 6));
      auto* info = new TCompetitorInfo(recordtext::decimalField(fields[0]));
      info->setNumber(recordtext::decimalField(fields[1]));
      info->setName(platform::cp1251ToUtf16(fields[2]));
      info->setModel(platform::cp1251ToUtf16(fields[3]));
      info->setClassId(recordtext::decimalField(fields[4]));
      info->setTransponder(recordtext::decimalField(fields[5]));
      competitors_.push_back(info);
      if (TClassInfo* cls = findClassById(info->getClassId())) cls->incCompetitorCount();
      nextCompetitorId_ = recordtext::above(nextCompetitorId_, info->getId());
    } else if (platform::hasKey(line, "FREECOMPETITOR:")) {
      int id = 0;
      if (platform::scanText(line, "FREECOMPETITOR:%d", &id) != 1) continue;
      const std::vector<std::string_view> fields = recordtext::zeroFields(line, "FREECOMPETITOR:");
      TFreeCompetitor free;
      free.id = id;
      if (fields.size() > 1) free.name = std::string(fields[1]);
      freeCompetitors_.push_back(std::move(free));
      nextFreeCompetitorId_ = recordtext::above(nextFreeCompetitorId_, id);
    }
  }
  registryChanged();
}

void TSportEvent::readEventFile(const fs::path& file) {
  platform::TRecordReader reader;
  if (!openForLoad(reader, file)) return;

  // A group whose id line is damaged still holds runs: it is read like any other and gets
  // an id above every id in the file.
  std::int32_t freshGroupId = idAboveGroupIds(reader.bytes());

  std::string_view line;
  bool pending = false;  // a line that a damaged block handed back is read next
  for (;;) {
    if (!pending && !reader.next(line)) break;
    pending = false;
    if (platform::hasKey(line, "EVENT:")) {
      recordtext::appendLine(eventName_, platform::textValue(line, "EVENT:"));
    } else if (platform::hasKey(line, "EVENTPLACE:")) {
      eventPlace_ = std::string(platform::textValue(line, "EVENTPLACE:"));
    } else if (platform::hasKey(line, "STARTDATE:")) {
      // A date that does not exist (31.02) leaves the date as it was.
      if (auto date = dateRecord(line, "STARTDATE:%d.%d.%d")) startDate_ = *date;
    } else if (platform::hasKey(line, "ENDDATE:")) {
      if (auto date = dateRecord(line, "ENDDATE:%d.%d.%d")) endDate_ = *date;
    } else if (platform::hasKey(line, "RACECHIEF:")) {
      recordtext::appendLine(raceChief_, platform::textValue(line, "RACECHIEF:"));
    } else if (platform::hasKey(line, "RACEMAINARBITER:")) {
      recordtext::appendLine(raceMainArbiter_, platform::textValue(line, "RACEMAINARBITER:"));
    } else if (platform::hasKey(line, "RACEMAINSECR:")) {
      recordtext::appendLine(raceMainSecr_, platform::textValue(line, "RACEMAINSECR:"));
    } else if (platform::hasKey(line, "ORGANIZATOR:")) {
      recordtext::appendLine(organizators_, platform::textValue(line, "ORGANIZATOR:"));
    } else if (platform::hasKey(line, "RACEMARSHALL:")) {
      raceMarshals_.emplace_back(platform::textValue(line, "RACEMARSHALL:"));
    } else if (platform::hasKey(line, "GROUPI")) {
      int id = 0;
      if (platform::scanText(line, "GROUPID:%d", &id) != 1) {
        if (!platform::hasKey(line, "GROUPID:")) continue;  // not a group record at all
        id = freshGroupId++;
      }
      groups_.push_back(std::make_unique<Vantor::TGroup>(id, std::string(), eventFolder_, this));
      Vantor::TGroup* group = groups_.back().get();
      std::string_view stopped;
      group->loadGroup(reader, &stopped);
      if (group->currentRun() != nullptr) activeRun_ = group->currentRun();
      nextGroupId_ = recordtext::above(nextGroupId_, id);
      lastRunId_ = recordtext::above(lastRunId_, group->maxRunId());
      if (!stopped.empty()) {
        line = stopped;
        pending = true;
      }
    } else if (platform::hasKey(line, "PROTOCOL:")) {
      TComplexProtocol* protocol = addProtocol(std::string(platform::textValue(line, "PROTOCOL:")));
      std::string_view stopped;
      protocol->loadProtocol(reader, &stopped);
      if (!stopped.empty()) {
        line = stopped;
        pending = true;
      }
    } else if (platform::hasKey(line, "ENDEVENT")) {
      break;
    }
  }
  nextGroupId_ = std::max(nextGroupId_, freshGroupId);
}

void TSportEvent::raiseCountersAboveReferences() {
  // Whatever still refers to an id keeps it from being handed out again: competitors refer
  // to classes, run entries to registrations and to free competitors.
  for (const TCompetitorInfo* c : competitors_) {
    if (c->getClassId() >= 0) nextClassId_ = recordtext::above(nextClassId_, c->getClassId());
  }
  for (const auto& group : groups_) {
    for (const TRun* run : group->runs()) {
      for (const TRunCompetitor* c : run->competitors) {
        if (c->getId() >= 0) nextCompetitorId_ = recordtext::above(nextCompetitorId_, c->getId());
        if (c->freeCompetitorId >= 0) {
          nextFreeCompetitorId_ = recordtext::above(nextFreeCompetitorId_, c->freeCompetitorId);
        }
      }
    }
  }
}

std::string TSportEvent::eventFileBytes(bool headerOnly) const {
  platform::TRecordWriter out;
  writeLines(out, "EVENT:", eventName_);
  out.textLine("EVENTPLACE:", recordtext::singleLine(eventPlace_));
  out.textLine("STARTDATE:", platform::formatDate(startDate_));
  out.textLine("ENDDATE:", platform::formatDate(endDate_));
  writeLines(out, "RACECHIEF:", raceChief_);
  writeLines(out, "RACEMAINARBITER:", raceMainArbiter_);
  writeLines(out, "RACEMAINSECR:", raceMainSecr_);
  writeLines(out, "ORGANIZATOR:", organizators_);
  for (const std::string& marshal : raceMarshals_) out.textLine("RACEMARSHALL:", recordtext::singleLine(marshal));
  if (headerOnly) return out.take();

  for (const auto& group : groups_) group->saveGroup(out);
  for (const auto& protocol : protocols_) protocol->saveProtocol(out);
  out.print("ENDEVENT%c\n", 0);
  return out.take();
}

std::string TSportEvent::registryFileBytes() {
  platform::TRecordWriter out;
  for (TClassInfo* c : classes_) {
    out.print("CLASS:%d%c", c->getId(), 0);
    out.print("%s%c", widenedToAnsi(c->getName()).c_str(), 0);
    out.print("%s%c", widenedToAnsi(c->getShortName()).c_str(), 0);
    out.print("%d%c", c->isShortNameCustom(), 0);
    out.print("POINTSSCHEMA:%d%c\n", c->getPointsSchemaId(), 0);
    c->resetCompetitorCount();
  }
  for (const TCompetitorInfo* c : competitors_) {
    out.print("COMPETITOR:%d%c", c->getId(), 0);
    out.print("%d%c", c->getNumber(), 0);
    out.print("%s%c", widenedToAnsi(c->getName()).c_str(), 0);
    out.print("%s%c", widenedToAnsi(c->getModel()).c_str(), 0);
    out.print("%d%c", c->getClassId(), 0);
    out.print("%d%c\n", c->getTransponder(), 0);
    if (TClassInfo* cls = findClassById(c->getClassId())) cls->incCompetitorCount();
  }
  for (const TFreeCompetitor& free : freeCompetitors_) {
    out.print("FREECOMPETITOR:%d%c%s%c\n", free.id, 0, recordtext::singleLine(free.name).c_str(), 0);
  }
  return out.take();
}

void TSportEvent::save(const std::string& path, std::int32_t headerOnly) {
  std::lock_guard<std::recursive_mutex> hold(fileLock_);
  if (loading_) return;
  if (!path.empty()) eventFilePath_ = path;
  if (eventFilePath_.empty()) return;  // an event in memory only
  // Both files are made in memory before either is written, so an error on the way leaves
  // the stored event as it was.
  const std::string eventBytes = eventFileBytes(headerOnly != 0);
  const fs::path eventFile = eventFilePath_;
  if (headerOnly != 0) {
    if (mayOverwrite(eventFile)) platform::saveFileAtomically(eventFile, eventBytes);
    return;
  }
  const std::string registryBytes = registryFileBytes();
  const fs::path registryFile = eventDirectory() / kRegistryFile;
  if (mayOverwrite(eventFile)) platform::saveFileAtomically(eventFile, eventBytes);
  if (mayOverwrite(registryFile)) platform::saveFileAtomically(registryFile, registryBytes);
}
