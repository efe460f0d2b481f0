/*
 * Turns a session plan into a timed simulator script and plays it against the wall clock. Late
 * crossings are left out of the script; the player holds them in a sorted queue and delivers them
 * itself. start() must come before playUntil(), whose wait condition calls tick(), so the
 * simulator's clock moves only while playUntil() is waiting.
 */
#include "RacePlan.h"

#include <QDateTime>
#include <algorithm>
#include <map>
#include <sstream>

#include "Driver.h"
#include "SimLink.h"

namespace {

constexpr int kSectorLoop = 1;
constexpr int kPitInLoop = 4;
constexpr int kPitOutLoop = 5;

}  // namespace

QByteArray TSessionPlan::script() const {
  // Cars are added one after another, and the multimap puts their lines in time order; lines with
  // equal times keep insertion order.
  std::multimap<std::int64_t, std::string> lines;
  lines.emplace(0, "connect");
  lines.emplace(100, "display 1");
  if (repeater) lines.emplace(600, "repeater 3 -9");
  for (const TCarPlan& car : cars) {
    const std::string pass = "pass " + std::to_string(car.transponder);
    lines.emplace(car.firstCrossing, pass);
    std::int64_t t = car.firstCrossing;
    for (std::size_t i = 0; i < car.lapTimes.size(); ++i) {
      const int lap = static_cast<int>(i) + 1;
      const std::int64_t lapTime = car.lapTimes[i];
      if (sectors) lines.emplace(t + lapTime / 2, pass + " loop " + std::to_string(kSectorLoop));
      if (lap == car.pitLap) {
        // With a lap begun at 2000 and lasting 4000, the pit loops fall at 4800 and 5600, before
        // the crossing at 6000.
        lines.emplace(t + lapTime * 7 / 10, pass + " loop " + std::to_string(kPitInLoop));
        lines.emplace(t + lapTime * 9 / 10, pass + " loop " + std::to_string(kPitOutLoop));
      }
      t += lapTime;
      // t has already moved on, so leaving a crossing out does not shift later laps.
      if (lap != car.lateLap && lap != car.missedLap) lines.emplace(t, pass);
    }
  }
  std::ostringstream out;
  for (const auto& [at, line] : lines) out << at << ' ' << line << '\n';
  return QByteArray::fromStdString(out.str());
}

std::vector<TLatePassing> TSessionPlan::latePassings() const {
  std::vector<TLatePassing> late;
  for (const TCarPlan& car : cars) {
    std::int64_t t = car.firstCrossing;
    for (std::size_t i = 0; i < car.lapTimes.size(); ++i) {
      t += car.lapTimes[i];
      if (static_cast<int>(i) + 1 == car.lateLap) late.push_back({t + lateByMs, car.transponder, t});
    }
  }
  // tick() looks only at the front, so the earliest delivery must come first.
  std::sort(late.begin(), late.end(), [](const TLatePassing& a, const TLatePassing& b) { return a.deliverAt < b.deliverAt; });
  return late;
}

std::int64_t TSessionPlan::lastCrossing() const {
  std::int64_t last = 0;
  for (const TCarPlan& car : cars) {
    std::int64_t t = car.firstCrossing;
    for (std::int64_t lap : car.lapTimes) t += lap;
    last = std::max(last, t);
  }
  return last;
}

TSessionPlayer::TSessionPlayer(TDriver& driver, TSimLink& sim, const TSessionPlan& plan)
    : driver_(driver), sim_(sim), plan_(plan), late_(plan.latePassings()) {}

void TSessionPlayer::start() {
  base_ = QDateTime::currentMSecsSinceEpoch();
  sim_.playScript(plan_.script(), base_);
  clock_.start();
  advanced_ = 0;
}

void TSessionPlayer::tick() {
  const std::int64_t elapsed = clock_.elapsed();
  if (elapsed > advanced_) {
    // After a gap between waits, one step covers all the time missed.
    sim_.advance(elapsed - advanced_);
    advanced_ = elapsed;
  }
  while (!late_.empty() && late_.front().deliverAt <= elapsed) {
    // Delivered late, but stamped with the crossing's own time.
    sim_.deliver(late_.front().transponder, base_ + late_.front().at, 0);
    late_.erase(late_.begin());
  }
}

void TSessionPlayer::playUntil(std::int64_t ms) {
  driver_.waitUntil(
      [&] {
        tick();
        return clock_.elapsed() >= ms;
      },
      QStringLiteral("the session's clock at %1 ms").arg(ms), static_cast<int>(ms - clock_.elapsed() + TDriver::kWait));
}
