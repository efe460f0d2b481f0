#pragma once
// The trackside devices as the run window drives them, without Qt: the scoreboard's refresh
// from a run and its mode code, the brightness and clear calls, the lights' brightness, the
// status-bar lamp rule and the 1-bit packing of a picture for the board. Every call does
// nothing when its device object is absent. User-interface thread only.

#include <cstdint>
#include <span>

#include "timing/ControllerInterface.h"

class TRun;

// Lamp colours of the status bar, colour values 0x00BBGGRR.
constexpr std::uint32_t kLampGreen = 0x90E999;
constexpr std::uint32_t kLampYellow = 0x4EE6DE;
constexpr std::uint32_t kLampRed = 0x4747FF;

// The timing controller's lamp.
std::uint32_t controllerLampColor(int connected);
// A repeater's lamp: heard within the last 3 s, yellow for a status of magnitude 7 or more,
// else green; silent longer, red. Times in whole seconds since 1970.
std::uint32_t repeaterLampColor(std::int32_t status, std::int64_t lastHeard, std::int64_t now);
// Whether the silence timer gives up on a repeater: heard once, but more than 30 s ago.
bool repeaterSilent(std::int32_t number, std::int64_t lastHeard, std::int64_t now);

// The lights' brightness, 1..16, on the first timing controller.
void sendLightsBrightness(ExchangeController* controller, int level);

// A picture packed into 1-bit rows: width and height raised to multiples of 8, and the bytes
// of rows the board may read. A picture bigger than the buffer keeps only the largest
// multiple of 8 of whole rows that fits; nothing fits gives height 0 and no bytes.
struct TPackedPicture {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t byteCount = 0;
};

// pixels: width × height colours 0x??RRGGBB, rows from the top; only exact black (RGB 0) is a
// set bit, the top byte is ignored. Every row starts a byte, most significant bit first;
// the rows after the picture up to the rounded height are cleared, so an earlier picture
// never shows through.
TPackedPicture packPicture(std::span<const std::uint32_t> pixels, std::int32_t width, std::int32_t height,
                           std::span<std::uint8_t> buffer);

class TScoreboardDriver {
 public:
  // The size of the picture buffer, kept for the whole program run.
  static constexpr std::size_t kPictureBufferSize = 1048576;

  explicit TScoreboardDriver(TabrixController* board) : board_(board) {}

  void clear(std::int32_t all);
  void setBrightness(std::int32_t level);
  // Clears the board and shows the packed rows; a picture with no rows sends nothing.
  void showPicture(const std::uint8_t* rows, const TPackedPicture& picture);
  // Sends a run's standings, laps and mode; nothing without a run.
  void refresh(TRun* run);

  // 2 for a race finished by laps, else 0; board 99 takes the run mode plus 2; a code still 0
  // is 1 when the run sorts by laps and time.
  static std::int32_t modeCode(std::int32_t boardType, std::int32_t runMode, std::int32_t finishMode,
                               std::int32_t sortMode);

 private:
  void refreshPractice99(TRun& run);
  void sendCompetitorLines(TRun& run, bool resultLines);

  TabrixController* board_;
};
