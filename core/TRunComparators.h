#pragma once
// Orderings of a run's competitors (the sort modes, with and without penalties) and of the
// entries of a run-log standings snapshot. Each answers whether a goes before b and is a
// strict weak ordering, so any of them may be handed to a standard sort; two competitors that
// neither puts first are equal for it. Null pointers are not accepted. User-interface thread
// only (the tie-break reads the program-wide sort column without a lock).

#include <cstdint>

class TRunCompetitor;
class TRunHit;

// SORT_BEST_LAP: best lap (plus the best-lap penalty), competitors without one after, ordered
// among themselves by laps and time; equal best laps by grid position alone.
bool compareBestLap(const TRunCompetitor* a, const TRunCompetitor* b);
bool compareBestLapPenalized(const TRunCompetitor* a, const TRunCompetitor* b);
// SORT_LAPS_TIME and the classification: more laps, then a crossed line, then further round
// the lap in sectors, then the earlier last counting passing (plus the time penalty).
bool compareLapsTime(const TRunCompetitor* a, const TRunCompetitor* b);
bool compareLapsTimePenalized(const TRunCompetitor* a, const TRunCompetitor* b);
// SORT_SUM_OF_LAPS: more laps, then the smaller sum of lap times (plus the time penalty).
bool compareSumOfLaps(const TRunCompetitor* a, const TRunCompetitor* b);
bool compareSumOfLapsPenalized(const TRunCompetitor* a, const TRunCompetitor* b);
// SORT_POINTS_DESC and SORT_POINTS_ASC. Points that are not a number go after every number.
bool comparePointsDesc(const TRunCompetitor* a, const TRunCompetitor* b);
bool comparePointsAsc(const TRunCompetitor* a, const TRunCompetitor* b);
// Ties of the orderings above, by the program-wide sort column: 0 grid position then start
// number; 1 start number (a number below 1 is no number: after every real one) then grid
// position; 3 name, bytes as unsigned, an empty name last; any other column no order.
bool compareTieBreak(const TRunCompetitor* a, const TRunCompetitor* b);
// The order in which position penalties are applied: the smaller stamp first.
bool comparePenaltyOrder(const TRunCompetitor* a, const TRunCompetitor* b);
// Two log entries of a standings snapshot: the larger of lap and sector lap first, then the
// larger sector count, then the earlier time.
bool compareStandings(const TRunHit* a, const TRunHit* b);

// The program-wide sort column (initially 0), shared by every run; TRun::setSortColumn sets it.
std::int32_t programSortColumn();
