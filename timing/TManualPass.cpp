/*
 * Turns a key press into a passing logged at the moment of that press. begin fixes the run and
 * time and fills the lists, chosenTransponder translates the operator's choice using those lists,
 * and add logs it with the stored moment. end drops the lists but keeps the run and the moment.
 */
#include "timing/TManualPass.h"

#include <charconv>

#include "core/RunFlags.h"
#include "core/TRun.h"
#include "core/TRunCompetitor.h"
#include "platform/Clock.h"
#include "platform/TextFormat.h"
#include "timing/TFirstCrossingStart.h"

bool TManualPass::begin(TRun* run) {
  end();
  if (run == nullptr) return false;
  run_ = run;
  moment_ = platform::nowWholeSecondMs();
  const TRunCompetitor* leader = run->leader();
  for (std::int32_t i = 0; i < run->competitorCount(); ++i) {
    TRunCompetitor* c = run->getCompetitor(static_cast<std::uint32_t>(i));
    if (c == nullptr) continue;
    std::string line = platform::formatText("%d ", c->getNumber()) + c->getName();
    // Competitor and line are pushed together in both pairs of lists, so a row number in the
    // dialog indexes either one.
    all_.push_back(c);
    allLines_.push_back(line);
    // Without a leader there is nothing to compare laps with, and the upper list stays empty.
    if (leader != nullptr && (c->getLaps() != leader->getLaps() || c->getState() == 0)) {
      outOfLeader_.push_back(c);
      outOfLeaderLines_.push_back(std::move(line));
    }
  }
  return true;
}

// The whole text must be digits: a plus sign or a space is refused. Parsing in 64 bits lets
// 2147483648 be read and then refused by the range check.
std::optional<std::uint32_t> TManualPass::typedTransponder(const std::string& text) {
  std::int64_t value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last || first == last) return std::nullopt;
  if (value < 1 || value > 2147483647 || value == TRANSPONDER_START_TIME || value == 0xFFFF) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> TManualPass::chosenTransponder(int inputUsed, int outOfLeaderRow, int allRow,
                                                            const std::string& text) const {
  const std::vector<TRunCompetitor*>* list = nullptr;
  int row = -1;
  if (inputUsed == 0) {
    list = &outOfLeader_;
    row = outOfLeaderRow;
  } else if (inputUsed == 1) {
    list = &all_;
    row = allRow;
  } else {
    return typedTransponder(text);
  }
  if (row < 0 || row >= static_cast<int>(list->size())) return std::nullopt;
  const std::uint32_t transponder = (*list)[static_cast<std::size_t>(row)]->getTransponder();
  // A competitor with transponder 0 gives no choice, just as a typed 0 does.
  if (transponder == 0) return std::nullopt;
  return transponder;
}

TRunHit* TManualPass::add(std::uint32_t transponder) {
  if (run_ == nullptr) return nullptr;
  // A run started by its first competitor starts with a passing entered by hand too.
  TFirstCrossingStart start(run_);
  // Taken before addHit, because an unchanged size afterwards is how a passing that was already
  // logged is told from a new one. The start watcher above is also built first, while a waiting
  // start entry is still the newest.
  const std::size_t logged = run_->runLog().size();
  TRunHit* hit = run_->addHit(static_cast<std::int64_t>(moment_), transponder, HIT_MANUAL | HIT_PASSING, std::string(),
                              1, 0, 0, 0);
  // The same passing logged already comes back as it was: nothing new went in.
  if (hit != nullptr && run_->runLog().size() == logged) hit = nullptr;
  if (hit != nullptr) start.taken(hit);
  // With no passing taken this changes nothing, so it needs no condition.
  start.settle();
  return hit;
}

void TManualPass::end() {
  outOfLeaderLines_.clear();
  allLines_.clear();
  outOfLeader_.clear();
  all_.clear();
}
