#include "event/TGroup.h"

#include <algorithm>
#include <stdexcept>

#include "core/RunFlags.h"
#include "core/TRun.h"
#include "event/RecordText.h"
#include "event/TSportEvent.h"
#include "platform/RecordFile.h"
#include "platform/TextFormat.h"

namespace Vantor {

TGroup::TGroup(std::int32_t id, const std::string& name, const std::string& eventFolder, TSportEvent* event)
    : id_(id), name_(name), eventFolder_(eventFolder), event_(event) {}

TGroup::~TGroup() {
  currentRun_ = nullptr;
  for (TRun* run : runs_) delete run;
  runs_.clear();
}

TRun* TGroup::runAt(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= runs_.size()) throw std::out_of_range("TGroup::runAt");
  return runs_[static_cast<std::size_t>(index)];
}

TRun* TGroup::createRun(std::int32_t runId, const std::string& name) {
  auto* run = new TRun(runId, name, eventFolder_, event_, this);
  runs_.push_back(run);
  return run;
}

void TGroup::removeRun(TRun* run) {
  const auto it = std::find(runs_.begin(), runs_.end(), run);
  if (run == nullptr || it == runs_.end()) return;
  // Whoever still points at the run must let go before it is destroyed.
  if (event_ != nullptr) event_->forgetRuns({run});
  if (currentRun_ == run) currentRun_ = nullptr;
  runs_.erase(it);
  delete run;
}

std::int32_t TGroup::maxRunId() const {
  std::int32_t largest = 0;
  for (const TRun* run : runs_) largest = std::max(largest, run->getRunId());
  return largest;
}

void TGroup::sortRunsByStart() {
  std::stable_sort(runs_.begin(), runs_.end(),
                   [](const TRun* a, const TRun* b) { return a->startDateTime() < b->startDateTime(); });
}

void TGroup::saveGroup(platform::TRecordWriter& out) const {
  out.print("GROUPID:%d\n", id_);
  out.textLine("GROUPNAME:", recordtext::singleLine(name_));
  for (const TRun* run : runs_) run->saveRun(&out);
  out.print("ENDGROUP%c\n", 0);
}

namespace {

// A key and, after it, exactly what the writer puts there. A damaged line that merely begins
// like one of these is not one: the block it sits in skips it like any line it does not know.
bool isWholeGroupRecord(std::string_view line) {
  std::int32_t id = 0;
  return platform::hasKey(line, "GROUPID:") && recordtext::parseInteger(line.substr(8), id);
}

bool isWholeProtocolRecord(std::string_view line) {
  // "PROTOCOL:", the name and its zero byte, which ends the line.
  return platform::hasKey(line, "PROTOCOL:") && line.find('\0', 9) == line.size() - 1;
}

bool isWholeEndOfEvent(std::string_view line) {
  return line == std::string_view("ENDEVENT\0", 9) || line == "ENDEVENT";
}

}  // namespace

bool TGroup::isEventLevelLine(std::string_view line) {
  return isWholeGroupRecord(line) || isWholeProtocolRecord(line) || isWholeEndOfEvent(line);
}

void TGroup::loadGroup(platform::TRecordReader& in, std::string_view* stoppedAt) {
  if (stoppedAt != nullptr) *stoppedAt = {};
  std::string_view line;
  while (in.next(line)) {
    if (platform::hasKey(line, "GROUPNAME:")) {
      name_ = std::string(platform::textValue(line, "GROUPNAME:"));
    } else if (platform::hasKey(line, "RUNID:")) {
      int runId = 0;
      if (platform::scanText(line, "RUNID:%d", &runId) != 1) continue;
      auto* run = new TRun(runId, "run", eventFolder_, event_, this);
      runs_.push_back(run);
      // A run block without its end leaves the line that ended it (another run, ENDGROUP or
      // an event record) unread: the next turn of this loop takes it.
      run->loadRun(in);
      if ((run->getRunState() & RUN_ACTIVE) != 0) currentRun_ = run;
    } else if (platform::hasKey(line, "ENDGROUP")) {
      return;
    } else if (isEventLevelLine(line)) {
      if (stoppedAt != nullptr) *stoppedAt = line;
      return;
    }
  }
}

}  // namespace Vantor
