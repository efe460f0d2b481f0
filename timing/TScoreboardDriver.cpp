/*
 * Drives the trackside board, repeater lamps and lights through the devices' function tables,
 * keeping no state but the board pointer. A refresh clears the board, sends lines chosen by board
 * type and run mode, then laps and the mode code. A picture takes two steps: it is first packed
 * into a caller's buffer, then that buffer goes out with the sizes the packing returned.
 */
#include "timing/TScoreboardDriver.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/RunFlags.h"
#include "core/TRun.h"
#include "core/TRunCompetitor.h"
#include "core/TRunHit.h"
#include "platform/Cp1251.h"

std::uint32_t controllerLampColor(int connected) { return connected == 1 ? kLampGreen : kLampRed; }

// Silence is tested before the status, so an old status cannot keep a lamp yellow. With status -7
// heard at second 100, the lamp is yellow up to 103 and red from 104.
std::uint32_t repeaterLampColor(std::int32_t status, std::int64_t lastHeard, std::int64_t now) {
  if (now - lastHeard > 3) return kLampRed;
  const std::int32_t magnitude = status < 0 ? -status : status;
  return magnitude >= 7 ? kLampYellow : kLampGreen;
}

// A lastHeard of 0 means there is nothing to wait for, so a slot reset to 0 after the timeout is
// not reported again until it is heard. Heard at 100, it is still waiting at 130 and silent at
// 131.
bool repeaterSilent(std::int32_t number, std::int64_t lastHeard, std::int64_t now) {
  return number > 0 && lastHeard != 0 && now - lastHeard > 30;
}

// The level is passed on unclamped, so the caller must keep it in range.
void sendLightsBrightness(ExchangeController* controller, int level) {
  if (controller != nullptr)
    controller->table->command(controller, CMD_LIGHTS_BRIGHTNESS, static_cast<std::uint64_t>(level));
}

TPackedPicture packPicture(std::span<const std::uint32_t> pixels, std::int32_t width, std::int32_t height,
                           std::span<std::uint8_t> buffer) {
  TPackedPicture packed;
  // Both factors are widened before multiplying, so large sizes do not overflow 32 bits. Past this
  // check rowBytes is at least 1, which the division below needs.
  if (width <= 0 || height <= 0 || pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return packed;
  }
  const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
  const std::size_t roundedHeight = (static_cast<std::size_t>(height) + 7) / 8 * 8;
  // Only whole rows, and a multiple of 8 of them, so the board never reads past the buffer.
  const std::size_t fittingRows = buffer.size() / rowBytes / 8 * 8;
  // A 10 by 5 picture has 2-byte rows and a rounded height of 8, so 16 bytes are needed; with a
  // 15-byte buffer only 7 rows fit, which rounds down to 0 and nothing is packed.
  const std::size_t sentHeight = std::min(roundedHeight, fittingRows);
  if (sentHeight == 0) return packed;
  const std::size_t pictureRows = std::min(static_cast<std::size_t>(height), sentHeight);
  const std::size_t byteCount = rowBytes * sentHeight;
  // The loop only sets bits, so old ones must go first, including the padding to the right of the
  // picture.
  std::memset(buffer.data(), 0, byteCount);
  for (std::size_t y = 0; y < pictureRows; ++y) {
    std::uint8_t* row = buffer.data() + y * rowBytes;
    const std::uint32_t* source = pixels.data() + y * static_cast<std::size_t>(width);
    for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
      // Pixel x = 10 lands in byte 1 as 0x80 >> 2 = 0x20.
      if ((source[x] & 0xFFFFFFu) == 0) row[x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
    }
  }
  packed.width = static_cast<std::int32_t>(rowBytes * 8);
  packed.height = static_cast<std::int32_t>(sentHeight);
  packed.byteCount = static_cast<std::uint32_t>(byteCount);
  return packed;
}

void TScoreboardDriver::clear(std::int32_t all) {
  if (board_ != nullptr) board_->table->clear(board_, all);
}

void TScoreboardDriver::setBrightness(std::int32_t level) {
  if (board_ != nullptr) board_->table->setBrightness(board_, level);
}

// The rows must hold at least picture.byteCount bytes. An empty picture still leaves the board
// cleared.
void TScoreboardDriver::showPicture(const std::uint8_t* rows, const TPackedPicture& picture) {
  if (board_ == nullptr) return;
  board_->table->clear(board_, 1);
  if (picture.byteCount == 0) return;
  board_->table->showPicture(board_, rows, picture.byteCount, picture.width, picture.height, 0, 0);
}

std::int32_t TScoreboardDriver::modeCode(std::int32_t boardType, std::int32_t runMode, std::int32_t finishMode,
                                         std::int32_t sortMode) {
  // The sort mode counts only while the code is 0, so a race finished by laps stays 2 under either
  // sorting. On board 99, run mode 0 gives 2 and run mode 2 gives 4.
  std::int32_t code = runMode == 2 && finishMode == 1 ? 2 : 0;
  if (boardType == SCOREBOARD_TYPE_99) code = runMode + 2;
  if (code == 0 && sortMode == 1) code = 1;
  return code;
}

namespace {

// Any one of these flags keeps a passing off the board.
constexpr std::uint32_t kHiddenFromBoard = HIT_EXCLUDED | HIT_DELETED | HIT_TOO_SHORT | HIT_AFTER_FINISH;

std::int32_t asInt(std::uint32_t value) { return static_cast<std::int32_t>(value); }

}  // namespace

// Relies on refresh having checked board_. The log is walked from its end, so the last logged
// passing gets row 1.
void TScoreboardDriver::refreshPractice99(TRun& run) {
  std::int32_t row = 0;
  for (std::int32_t index = run.hitCount() - 1; index >= 0; --index) {
    const TRunHit* hit = run.getHit(static_cast<std::uint32_t>(index));
    if (hit == nullptr || (hit->flags & HIT_PASSING) == 0 || (hit->flags & kHiddenFromBoard) != 0) continue;
    // Counted only for passings that are shown, so skipped ones leave no gap in the rows.
    ++row;
    board_->table->setLine(board_, 0, row, hit->getCompetitorNumber(), asInt(hit->lapTime), 0, hit->lap, 0, 0);
    if (row - 1 < run.competitorCount()) {
      const TRunCompetitor* c = run.getCompetitor(static_cast<std::uint32_t>(row - 1));
      if (c == nullptr) continue;
      board_->table->setLine(board_, 1, row, c->getNumber(), c->getBestLapTime(), asInt(c->getLastLapTime()),
                             c->getLaps(), c->getTotalTime(), c->gapToAhead(run.getSortMode()));
    }
  }
}

void TScoreboardDriver::sendCompetitorLines(TRun& run, bool resultLines) {
  for (std::int32_t i = 0; i < run.competitorCount(); ++i) {
    const TRunCompetitor* c = run.getCompetitor(static_cast<std::uint32_t>(i));
    // The line number comes from the index, so a competitor skipped here does not move those after
    // it.
    if (c == nullptr || c->getState() == 0) continue;
    const std::int32_t gap = c->gapToAhead(run.getSortMode());
    const std::int32_t last = asInt(c->getLastLapTime());
    if (resultLines) {
      // Held in a local so the pointer given to the board stays valid through both calls.
      const std::u16string name = platform::cp1251ToUtf16(c->getName());
      for (std::int32_t kind = 0; kind <= 1; ++kind) {
        board_->table->setResultLine(board_, kind, i + 1, c->getNumber(), c->getBestLapTime(), last, c->getLaps(),
                                     c->getTotalTime(), gap, gap, name.c_str());
      }
    } else {
      for (std::int32_t kind = 0; kind <= 1; ++kind) {
        board_->table->setLine(board_, kind, i + 1, c->getNumber(), c->getBestLapTime(), last, c->getLaps(),
                               c->getTotalTime(), gap);
      }
    }
  }
}

void TScoreboardDriver::refresh(TRun* run) {
  if (run == nullptr || board_ == nullptr) return;
  const std::int32_t type = board_->table->boardType(board_);
  board_->table->clear(board_, 0);
  if (type == SCOREBOARD_TYPE_99) {
    if (run->getRunMode() == 0) {
      refreshPractice99(*run);
    } else if (run->getRunMode() == 1 || run->getRunMode() == 2) {
      sendCompetitorLines(*run, false);
    }
  } else {
    sendCompetitorLines(*run, true);
  }
  const std::int32_t total = run->getTotalLaps();
  // The inner max keeps the upper bound from falling below 0, since std::clamp requires ordered
  // bounds. A leader with 12 laps in a 10-lap run is sent as 10.
  const std::int32_t done = std::clamp(run->leaderLaps(), 0, std::max(total, 0));
  board_->table->showLaps(board_, done, total);
  board_->table->setMode(board_, 0, modeCode(type, run->getRunMode(), run->getFinishMode(), run->getSortMode()));
}
