#pragma once
// A hand-entered passing, without Qt: the run and the moment are taken at the key press,
// the dialog's two lists are built from the run as it is then, and after the dialog the
// operator's choice becomes a transponder, or none. The passing goes to the run that was
// timed at the key press, whatever the tick or a start did to the active run meanwhile.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TRun;
class TRunCompetitor;
class TRunHit;

class TManualPass {
 public:
  // Takes the run and the moment (the current whole second); false without a run.
  bool begin(TRun* run);

  TRun* run() const { return run_; }
  std::uint64_t moment() const { return moment_; }
  // Lines "<number> <name>" (Windows-1251) and the competitors behind them, row for row.
  const std::vector<std::string>& outOfLeaderLines() const { return outOfLeaderLines_; }
  const std::vector<std::string>& allLines() const { return allLines_; }
  const std::vector<TRunCompetitor*>& outOfLeader() const { return outOfLeader_; }
  const std::vector<TRunCompetitor*>& all() const { return all_; }

  // The transponder of the input used last (0 upper list, 1 lower list, 2 the edit); rows
  // are -1 without a selection. None for no selection, a text that is no number, or a
  // number outside 1..2147483647: 65534 (the start-time record) and 65535 (the start box)
  // are no transponders a person can mean here.
  std::optional<std::uint32_t> chosenTransponder(int inputUsed, int outOfLeaderRow, int allRow,
                                                 const std::string& text) const;
  static std::optional<std::uint32_t> typedTransponder(const std::string& text);

  // Adds the passing to the run of the key press; the new entry, or null when nothing went in
  // (refused, or the same passing logged already).
  TRunHit* add(std::uint32_t transponder);
  // The command is over: the lists go.
  void end();

 private:
  TRun* run_ = nullptr;
  std::uint64_t moment_ = 0;
  std::vector<std::string> outOfLeaderLines_;
  std::vector<std::string> allLines_;
  std::vector<TRunCompetitor*> outOfLeader_;
  std::vector<TRunCompetitor*> all_;
};
