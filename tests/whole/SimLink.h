#pragma once
// The timing-controller simulator the program loaded, reached by opening the same library
// file again (it must be loaded already) and looking up its simctl_ functions.

#include <QString>
#include <cstdint>

class TSimLink {
 public:
  // Fails (TDriverFailure) when the program has not loaded the simulator from folder.
  explicit TSimLink(const QString& folder);
  ~TSimLink();
  TSimLink(const TSimLink&) = delete;
  TSimLink& operator=(const TSimLink&) = delete;

  // Plays script from baseTime (ms since 1970) with the simulator's clock at 0.
  void playScript(const QByteArray& script, std::int64_t baseTime);
  // Moves the simulator's clock on; returns once everything due is posted.
  void advance(std::int64_t ms);
  // A passing delivered now whatever its time (a late one): queued, then announced.
  void deliver(std::int32_t transponder, std::int64_t time, std::uint16_t kind);

 private:
  void* library_ = nullptr;
  void* play_ = nullptr;
  void* advance_ = nullptr;
  void* queue_ = nullptr;
  void* post_ = nullptr;
};
