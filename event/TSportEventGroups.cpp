// The event's groups and runs, its schedule and schedule page, header texts, race marshals
// and the list of combined protocols.

#include <algorithm>
#include <stdexcept>

#include "core/TRun.h"
#include "event/RecordText.h"
#include "event/TSportEvent.h"
#include "platform/Cp1251.h"
#include "platform/TPrintDocument.h"

// Works on lists that the event owns: groups hold the runs, while schedule items, the active run
// and free competitors only point at runs. Deleting groups therefore goes through forgetRuns while
// the runs still exist, and only then are the groups destroyed. The schedule is a separate list
// that rebuildSchedule fills from the groups; the schedule getters, getRunGroupName and
// printSchedule read that list and not the groups. An index out of range throws for groups and
// schedule items, but gives null or empty text for protocols and marshals.
std::string TSportEvent::getRaceMarshall(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= raceMarshals_.size()) return {};
  return raceMarshals_[static_cast<std::size_t>(index)];
}

// A negative index appends. An index past the end grows the list with empty names: with two
// marshals, index 4 makes five entries, of which 2 and 3 are empty.
void TSportEvent::setRaceMarshall(std::int32_t index, const std::string& name) {
  if (index < 0) {
    raceMarshals_.push_back(name);
    return;
  }
  const auto at = static_cast<std::size_t>(index);
  if (at >= raceMarshals_.size()) raceMarshals_.resize(at + 1);
  raceMarshals_[at] = name;
}

Vantor::TGroup* TSportEvent::getGroup(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= groups_.size()) throw std::out_of_range("TSportEvent::getGroup");
  return groups_[static_cast<std::size_t>(index)].get();
}

Vantor::TGroup* TSportEvent::addGroup(const std::string& name) {
  groups_.push_back(std::make_unique<Vantor::TGroup>(nextGroupId_, name, eventFolder_, this));
  // Advanced before save, so the id just used is already spent. Loading sets this counter above
  // the ids in the event file.
  ++nextGroupId_;
  Vantor::TGroup* group = groups_.back().get();
  save(std::string(), 0);
  return group;
}

void TSportEvent::deleteGroup(Vantor::TGroup* group) {
  // The group is looked up by address among the owned ones, so null or a group of another event
  // changes nothing.
  const auto it = std::find_if(groups_.begin(), groups_.end(), [&](const auto& owned) { return owned.get() == group; });
  if (group == nullptr || it == groups_.end()) return;
  // Must come before the group is destroyed, because the run pointers are compared and handed to
  // the listener.
  forgetRuns(group->runs());
  // Taken out of the list first, so groups_ no longer holds the group while it is being destroyed.
  std::unique_ptr<Vantor::TGroup> doomed = std::move(*it);
  groups_.erase(it);
  doomed.reset();
  save(std::string(), 0);
}

// Gathers the runs of all groups so that the listener is told once. Nothing is saved here; load
// uses this to empty the event before reading.
void TSportEvent::deleteAllGroups() {
  std::vector<TRun*> runs;
  for (const auto& group : groups_) runs.insert(runs.end(), group->runs().begin(), group->runs().end());
  if (!runs.empty()) forgetRuns(runs);
  groups_.clear();
}

TRun* TSportEvent::addRun(Vantor::TGroup* group, const std::string& name) {
  if (group == nullptr) return nullptr;
  // One counter serves all groups, so a run id is unique in the event: after 7 the next run gets
  // 8, whichever group it joins.
  ++lastRunId_;
  return group->createRun(lastRunId_, name);
}

TRun* TSportEvent::findRunById(std::int32_t runId) const {
  for (const auto& group : groups_) {
    for (TRun* run : group->runs()) {
      if (run->getRunId() == runId) return run;
    }
  }
  return nullptr;
}

// Drops the event's own references to runs that are about to go. The runs must still be alive
// during the call.
void TSportEvent::forgetRuns(const std::vector<TRun*>& runs) {
  if (runs.empty()) return;
  const auto doomed = [&](const TRun* run) { return std::find(runs.begin(), runs.end(), run) != runs.end(); };
  if (doomed(activeRun_)) activeRun_ = nullptr;
  std::erase_if(schedule_, [&](const auto& item) { return doomed(item->getRun()); });
  forgetFreeCompetitorRuns(runs);
  // Told last, when the active run, the schedule and the free competitors no longer refer to these
  // runs.
  if (runsDestroyedListener_) runsDestroyedListener_(runs);
}

// The order is fixed here: a run added or moved to another time later shows up in its place only
// after the next rebuild.
void TSportEvent::rebuildSchedule() {
  schedule_.clear();
  for (const auto& group : groups_) {
    const std::u16string groupName = platform::cp1251ToUtf16(group->groupName());
    for (std::int32_t i = 0; i < group->runCount(); ++i) {
      TRun* run = group->runAt(i);
      auto item =
          std::make_unique<TScheduleItem>(run->startDateTime(), platform::cp1251ToUtf16(run->getRunName()), groupName);
      item->setRun(run);
      schedule_.push_back(std::move(item));
    }
  }
  // Stable, so runs with the same start time stay in group order and, within a group, in run
  // order.
  std::stable_sort(schedule_.begin(), schedule_.end(),
                   [](const auto& a, const auto& b) { return a->getStartTime() < b->getStartTime(); });
}

// The reference lasts until the schedule is rebuilt or the item's run is forgotten.
const TScheduleItem& TSportEvent::getScheduleItem(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= schedule_.size())
    throw std::out_of_range("TSportEvent::getScheduleItem");
  return *schedule_[static_cast<std::size_t>(index)];
}

std::string TSportEvent::getScheduleTimeText(std::int32_t index) const {
  return platform::utf16ToCp1251(getScheduleItem(index).getTimeText());
}

std::string TSportEvent::getScheduleRunName(std::int32_t index) const {
  return platform::utf16ToCp1251(getScheduleItem(index).getRunName());
}

std::string TSportEvent::getScheduleGroupName(std::int32_t index) const {
  return platform::utf16ToCp1251(getScheduleItem(index).getGroupName());
}

// Searches the schedule, so a run that is not in it yields an empty name even if it belongs to a
// group.
std::string TSportEvent::getRunGroupName(const TRun* run) const {
  for (const auto& item : schedule_) {
    if (item->getRun() == run) return platform::utf16ToCp1251(item->getGroupName());
  }
  return {};
}

namespace {

constexpr int kMargin = 1500;  // 15 mm on every side

}  // namespace

void TSportEvent::printSchedule(platform::TPrintDocument& preview) const {
  using platform::TRect;
  preview.setOrientation(platform::TOrientation::Portrait);
  preview.setShowPrintableArea(true);
  preview.beginDoc();

  const int left = kMargin;
  const int top = kMargin;
  const int right = preview.paperWidth() - kMargin;
  const int bottom = preview.paperHeight() - kMargin;

  platform::TCanvas* canvas = &preview.canvas();
  canvas->setFontSize(10);
  canvas->setFontBold(true);
  canvas->setBrushStyle(platform::TBrushStyle::Clear);
  // Measured after the font is set, since every vertical step below is a multiple of this height.
  int lh = canvas->textHeight(u" ");

  const std::vector<std::string> nameLines = recordtext::splitLines(eventName_);
  const int nameCount = static_cast<int>(nameLines.size());
  const TRect titleBox{left, top + lh, right, top + lh + lh * nameCount};
  if (nameCount > 0) canvas->textRect(titleBox, platform::cp1251ToUtf16(eventName_), platform::tfCenter);

  // Leaves one line more than the title has. With lh 400 and two name lines the box runs from 1900
  // to 2700 and the heading starts at 3900.
  int y = titleBox.bottom + lh * (nameCount + 1);
  canvas->textRect(TRect{left, y, right, y + lh}, u"Расписание", platform::tfCenter);
  y += lh + 10;
  canvas->line(left, y, right, y);
  y += 2 * lh;

  // The three columns take the second to fourth of five strips counted from the paper edge: for a
  // width of 21000, g is 3600 and the cells start at 3608, 7208 and 10808.
  const int g = (right - left) / 5;
  canvas->setFontSize(10);
  canvas->setFontBold(false);
  lh = canvas->textHeight(u" ");
  const platform::TTextFormat cell = platform::tfLeft | platform::tfSingleLine | platform::tfEndEllipsis;
  for (const auto& item : schedule_) {
    // A row that would pass the bottom margin goes on to a new page, in the same font.
    if (y + lh > bottom && y > top) {
      // The y > top condition lets a row that fits no page be drawn at the top instead of asking
      // for new pages again.
      preview.newPage();
      canvas = &preview.canvas();
      canvas->setFontSize(10);
      canvas->setFontBold(false);
      canvas->setBrushStyle(platform::TBrushStyle::Clear);
      lh = canvas->textHeight(u" ");
      y = top;
    }
    canvas->textRect(TRect{g + 8, y, 2 * g, y + lh}, item->getTimeText(), cell);
    canvas->textRect(TRect{2 * g + 8, y, 3 * g, y + lh}, item->getRunName(), cell);
    canvas->textRect(TRect{3 * g + 8, y, 4 * g, y + lh}, item->getGroupName(), cell);
    // One and a half line heights; multiplying first keeps the half in integer arithmetic.
    y += lh * 3 / 2;
  }
  y += lh;
  canvas->line(left, y, right, y);
  preview.endDoc();
}

// Does not save, as readEventFile also calls it and then loads the protocol's records into the
// result. The pointer survives later additions, because the list stores owning pointers.
TComplexProtocol* TSportEvent::addProtocol(const std::string& name) {
  protocols_.push_back(std::make_unique<TComplexProtocol>(this));
  protocols_.back()->setName(name);
  return protocols_.back().get();
}

// Null for a bad index is what getProtocolName and renameProtocol test for.
TComplexProtocol* TSportEvent::getProtocol(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= protocols_.size()) return nullptr;
  return protocols_[static_cast<std::size_t>(index)].get();
}

std::string TSportEvent::getProtocolName(std::int32_t index) const {
  const TComplexProtocol* protocol = getProtocol(index);
  return protocol != nullptr ? protocol->getName() : std::string();
}

void TSportEvent::renameProtocol(std::int32_t index, const std::string& name) {
  if (TComplexProtocol* protocol = getProtocol(index)) protocol->setName(name);
}

void TSportEvent::deleteProtocol(std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= protocols_.size()) return;
  // Destroys the protocol, so pointers obtained earlier from getProtocol end here.
  protocols_.erase(protocols_.begin() + index);
  save(std::string(), 0);
}

// Only the text is folded to lower case, so the words compared with must be lower case already.
// "Center" matches, while "center " with a space differs in length and gets the default format.
platform::TTextFormat TSportEvent::alignmentFromText(std::string_view text) {
  const auto equalsIgnoringCase = [&](std::string_view word) {
    return text.size() == word.size() && std::equal(text.begin(), text.end(), word.begin(), [](char a, char b) {
             const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
             return lower(a) == b;
           });
  };
  if (equalsIgnoringCase("center")) return platform::tfCenter;
  if (equalsIgnoringCase("left")) return platform::tfLeft;
  if (equalsIgnoringCase("right")) return platform::tfRight;
  return {};
}
