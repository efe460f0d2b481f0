// The C interface of the companion libraries: the passing record's bytes, the message values
// and the packing of command arguments, as C++ and as C see them.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "platform/PostMessage.h"
#include "timing/ControllerInterface.h"
#include "timing/TControllerHost.h"

extern "C" {
// Each of these is compared below with the C++ result for the same input, so C linkage is needed
// for the names to match and the signatures must stay in step with the C definitions.
void fillPassingFromC(ControllerPassing* passing, int32_t transponder, int64_t time, uint16_t battery, uint16_t kind);
uint64_t packTextFromC(const char* text);
uint64_t lightsSequenceFromC(void);
int64_t repeaterParamFromC(uint16_t number, int16_t status);
size_t passingSizeFromC(void);
}

namespace {

// Both the sum and the final number are pinned, 1024 + 4000 = 5024 here, so a change to either
// side stops the build instead of failing a test.
static_assert(WM_CONTROLLER_EVENT == platform::WM_USER + 4000 && WM_CONTROLLER_EVENT == 5024);
static_assert(WM_SCOREBOARD_EVENT == platform::WM_APP + 7 && WM_SCOREBOARD_EVENT == 32775);

using Bytes = std::array<std::uint8_t, 8>;

// Turning the packed argument back into bytes lets the tests state their expectations in memory
// order instead of as one integer.
Bytes bytesOf(std::uint64_t argument) {
  Bytes bytes{};
  controllerArgumentBytes(argument, bytes.data());
  return bytes;
}

// Builds the expected bytes of a text: what is past its end stays zero, and what is past eight
// characters is dropped.
Bytes bytesOf(const std::string& text) {
  Bytes bytes{};
  std::memcpy(bytes.data(), text.data(), std::min<std::size_t>(text.size(), 8));
  return bytes;
}

// The bytes within each value differ, so a shifted field or a swapped byte order shows: 0x01020304
// must lie in memory as 04 03 02 01.
TEST(ControllerInterface, PassingRecordHasItsFieldsAtTheirOffsets) {
  ControllerPassing passing{};
  passing.transponder = 0x01020304;
  passing.time = 0x1122334455667788;
  passing.battery = 0xA1B2;
  passing.kind = 0x0070;
  std::uint8_t bytes[sizeof passing];
  std::memcpy(bytes, &passing, sizeof passing);

  EXPECT_EQ(sizeof passing, 24u);
  EXPECT_EQ(alignof(ControllerPassing), 8u);
  const std::uint8_t transponder[] = {0x04, 0x03, 0x02, 0x01};
  const std::uint8_t time[] = {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
  const std::uint8_t battery[] = {0xB2, 0xA1};
  const std::uint8_t kind[] = {0x70, 0x00};
  EXPECT_EQ(std::memcmp(bytes + 0, transponder, 4), 0);
  EXPECT_EQ(std::memcmp(bytes + 8, time, 8), 0);
  EXPECT_EQ(std::memcmp(bytes + 16, battery, 2), 0);
  EXPECT_EQ(std::memcmp(bytes + 18, kind, 2), 0);

  // A driver written in C fills the same bytes.
  EXPECT_EQ(passingSizeFromC(), 24u);
  ControllerPassing fromC{};
  fillPassingFromC(&fromC, 0x01020304, 0x1122334455667788, 0xA1B2, 0x0070);
  std::uint8_t bytesFromC[sizeof fromC];
  std::memcpy(bytesFromC, &fromC, sizeof fromC);
  // Only bytes 0 to 3 and 8 to 19 are compared; the gaps at 4 to 7 and 20 to 23 carry none of the
  // four values.
  EXPECT_EQ(std::memcmp(bytes, bytesFromC, 4), 0);
  EXPECT_EQ(std::memcmp(bytes + 8, bytesFromC + 8, 12), 0);
}

TEST(ControllerInterface, DisplayTextsPackInMemoryOrderZeroFilledAndCutAtEight) {
  struct Case {
    const char* text;
    Bytes bytes;
  };
  const Case cases[] = {
      {"10:00", {0x31, 0x30, 0x3A, 0x30, 0x30, 0x00, 0x00, 0x00}},
      {"123456789", {'1', '2', '3', '4', '5', '6', '7', '8'}},
      {"12345678", {'1', '2', '3', '4', '5', '6', '7', '8'}},
      {"", {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bytesOf(controllerPackText(c.text)), c.bytes) << c.text;
    EXPECT_EQ(packTextFromC(c.text), controllerPackText(c.text)) << c.text;
  }
}

TEST(ControllerInterface, PracticeNumberShowsStartNumberOrTransponder) {
  struct Case {
    std::int32_t startNumber;
    std::int32_t transponder;
    Bytes bytes;
  };
  // Start number 0 falls back to the transponder, zero-padded to four digits and filled with
  // spaces. Any other start number, -5 included, is right-aligned in four places and filled with
  // 0x1F, so 12 gives two spaces, "12" and four fill bytes.
  const Case cases[] = {
      {0, 812, bytesOf("0812    ")},
      {12, 812, {' ', ' ', '1', '2', 0x1F, 0x1F, 0x1F, 0x1F}},
      {12345, 812, {'1', '2', '3', '4', '5', 0x1F, 0x1F, 0x1F}},
      {123456789, 1, bytesOf("12345678")},
      {0, 123456789, bytesOf("12345678")},
      {-5, 1, {' ', ' ', '-', '5', 0x1F, 0x1F, 0x1F, 0x1F}},
  };
  for (const Case& c : cases) {
    const std::string text = practiceDisplayText(c.startNumber, c.transponder);
    // Checked on the string itself, because packing cuts at eight and would hide a text that is
    // too long.
    EXPECT_EQ(text.size(), 8u);
    EXPECT_EQ(bytesOf(controllerPackText(text.c_str())), c.bytes) << c.startNumber << " " << c.transponder;
  }
}

TEST(ControllerInterface, LightsSequenceIsTheStepPatternInMemoryOrder) {
  const Bytes steps{0xFE, 0x80, 0x81, 0x83, 0x87, 0x8F, 0x9F, 0xE0};
  EXPECT_EQ(bytesOf(controllerLightsSequence()), steps);
  EXPECT_EQ(lightsSequenceFromC(), controllerLightsSequence());
}

TEST(ControllerInterface, RepeaterParamCarriesNumberAndSignedStatus) {
  struct Case {
    std::uint16_t number;
    std::int16_t status;
  };
  // The pairs reach both ends of the signed status and the largest number, where a sign or a carry
  // could spill from one half into the other.
  const Case cases[] = {{3, -9}, {14, 6}, {1, 32767}, {7, -32768}, {0, 0}, {65535, -1}};
  for (const Case& c : cases) {
    const std::int64_t lParam = controllerRepeaterParam(c.number, c.status);
    EXPECT_EQ(repeaterParamFromC(c.number, c.status), lParam);
    EXPECT_EQ(controllerRepeaterNumber(lParam), c.number);
    EXPECT_EQ(controllerRepeaterStatus(lParam), c.status);
    EXPECT_EQ(lParam & 0xFFFF, c.number);
  }
  // A 32-bit value widened without its sign, as a Windows driver's would be, reads the same.
  EXPECT_EQ(controllerRepeaterStatus(0xFFF70003), -9);
  // Here the argument is a positive 64-bit value. The status must come from bits 16 to 31 alone:
  // 0xFFF7 is 65527, and 65527 - 65536 = -9.
  EXPECT_EQ(controllerRepeaterNumber(0xFFF70003), 3);
}

}  // namespace
