// The footer: its enciphered texts and where it lands on every sheet.

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "SampleHost.h"
#include "SheetTestSupport.h"
#include "controls/QtText.h"
#include "platform/Cp1251.h"
#include "printconstructor/FooterText.h"

using namespace footer;
using sheettest::kHugeDevice;

namespace {

// Proves the footer's hidden texts and its place on the sheet. The helpers build a record from a
// plain text, with words read low byte first, so that the program's deciphering can be checked
// against the stored records and against random texts in both directions. The round function is
// tested apart with simple substitution tables. The last tests draw a designer on a recording
// canvas and take the final three operations as rule, left text and right text.
std::uint32_t readWord(const std::uint8_t* b) {
  return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

// The inverse of the deciphering: the same rounds with the keys K0..K7 three times, then
// K7..K0, cipher-block chaining from the start value, the last block padded with zeros.
std::vector<std::uint8_t> encipher(const std::string& text, std::size_t room) {
  // The record opens with the text's length in one byte, XORed with the mask. The length has to be
  // stored because the zero padding alone would not show where the text ends.
  std::vector<std::uint8_t> record = {std::uint8_t(text.size() ^ hiddenTextLengthMask)};
  std::uint8_t chain[8];
  std::memcpy(chain, hiddenTextStart.data(), 8);
  std::string padded = text;
  // Rounds up to whole blocks of 8: 28 bytes become 32, 8 stay 8, and an empty text gives no block
  // at all.
  padded.resize((text.size() + 7) / 8 * 8, '\0');
  const auto& k = hiddenTextKey;
  for (std::size_t at = 0; at < padded.size(); at += 8) {
    std::uint8_t block[8];
    // Mixing in the previous cipher block, or the start value for the first, makes equal blocks of
    // text come out different.
    for (int i = 0; i < 8; ++i) block[i] = std::uint8_t(padded[at + std::size_t(i)]) ^ chain[i];
    std::uint32_t a = readWord(block);
    std::uint32_t b = readWord(block + 4);
    // Three passes of four steps with two rounds each give 24 rounds; the loop after it adds 8
    // with the keys reversed, 32 in total.
    for (int pass = 0; pass < 3; ++pass) {
      for (int j = 0; j < 8; j += 2) {
        b ^= hiddenTextRound(a + k[std::size_t(j)]);
        a ^= hiddenTextRound(b + k[std::size_t(j + 1)]);
      }
    }
    for (int j = 7; j > 0; j -= 2) {
      b ^= hiddenTextRound(a + k[std::size_t(j)]);
      a ^= hiddenTextRound(b + k[std::size_t(j - 1)]);
    }
    // The halves are written swapped, b before a, which lets the same round structure undo them
    // with the key order reversed. The chain then holds the finished cipher block, used both as
    // output and as input to the next one.
    for (int i = 0; i < 4; ++i) {
      chain[i] = std::uint8_t(b >> (8 * i));
      chain[4 + i] = std::uint8_t(a >> (8 * i));
    }
    record.insert(record.end(), chain, chain + 8);
  }
  // Fills the record to its fixed size, one length byte plus the room. The room must hold the
  // padded text, or this resize would cut cipher blocks off: 27 bytes pad to 32 and just fit a
  // room of 32.
  record.resize(1 + room, 0);
  return record;
}

}  // namespace

TEST(FooterText, TheStoredRecordsHoldTheTwoTexts) {
  const std::string left = platform::ansi("Kestrova — хронометраж гонок");
  const std::string right = platform::ansi("Конструктор печати Kestrova");
  // One byte per character in this code page, the dash and the Cyrillic letters included.
  EXPECT_EQ(left.size(), 28u);
  EXPECT_EQ(right.size(), 27u);
  EXPECT_EQ(decipherHiddenText(footerLeftText), left);
  EXPECT_EQ(decipherHiddenText(footerRightText), right);
  const auto leftRecord = encipher(left, 40);
  const auto rightRecord = encipher(right, 32);
  // The comparison covers the whole built record, 41 and 33 bytes, so the length byte and the zero
  // fill are checked too. The stored arrays must be at least that long.
  EXPECT_TRUE(std::equal(leftRecord.begin(), leftRecord.end(), footerLeftText.begin()));
  EXPECT_TRUE(std::equal(rightRecord.begin(), rightRecord.end(), footerRightText.begin()));
  // Deciphering twice gives the same text: the chain starts afresh at every call.
  EXPECT_EQ(decipherHiddenText(footerLeftText), left);
}

TEST(FooterText, TextsOfEveryLengthComeBack) {
  std::mt19937 random(30031);
  // The lengths sit on and around block borders; 40 fills the record completely and 0 leaves only
  // the length byte.
  for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 16u, 31u, 32u, 33u, 40u}) {
    std::string text;
    // Values 1 to 255 leave zero out, so a text never ends in bytes that look like padding. The
    // fixed seed repeats the same texts on each run.
    for (std::size_t i = 0; i < length; ++i) text.push_back(char(1 + random() % 255));
    const auto record = encipher(text, 40);
    EXPECT_EQ(decipherHiddenText(record.data(), record.size()), text) << length;
  }
  // A length byte beyond the record's room is held to it.
  auto record = encipher("abc", 8);
  // A claimed length of 200 against 8 bytes of room must yield 8 bytes, not a read past the
  // record.
  record[0] = std::uint8_t(200 ^ hiddenTextLengthMask);
  EXPECT_EQ(decipherHiddenText(record.data(), record.size()).size(), 8u);
}

TEST(FooterText, TheRoundSubstitutesEachByteByItsPositionThenRotatesBy11) {
  // Each half-byte maps to itself, so only the rotation is left to see: 1 becomes 0x800, and
  // 0x80000000 wraps round to 0x400.
  TSubstitutionTables identity;
  for (auto& table : identity) {
    for (int i = 0; i < 16; ++i) table[std::size_t(i)] = std::uint8_t(i);
  }
  for (std::uint32_t x : {0u, 1u, 0x80000000u, 0x12345678u, 0xFFFFFFFFu, 0xDEADBEEFu}) {
    EXPECT_EQ(hiddenTextRound(x, identity), (x << 11) | (x >> 21)) << std::hex << x;
  }
  // Position p adds p to both halves: each byte goes through its own pair of tables.
  TSubstitutionTables shifted;
  for (int p = 0; p < 4; ++p) {
    for (int i = 0; i < 16; ++i) {
      // Table 2p serves the upper half-byte and adds p; table 2p + 1 serves the lower one and adds
      // 2p. At position 1, 0x12 becomes 0x24; at position 2, 0xFF wraps to 0x13.
      shifted[std::size_t(2 * p)][std::size_t(i)] = std::uint8_t((i + p) % 16);
      shifted[std::size_t(2 * p + 1)][std::size_t(i)] = std::uint8_t((i + 2 * p) % 16);
    }
  }
  EXPECT_EQ(hiddenTextSubstitute(0x12, 0, shifted), 0x12);
  EXPECT_EQ(hiddenTextSubstitute(0x12, 1, shifted), 0x24);
  EXPECT_EQ(hiddenTextSubstitute(0x12, 3, shifted), 0x48);
  EXPECT_EQ(hiddenTextSubstitute(0xFF, 2, shifted), 0x13);
  // Position 0 is the highest byte: four times 0x12 gives 12, 24, 36, 48 from the top down, and
  // then the word is rotated.
  EXPECT_EQ(hiddenTextRound(0x12121212u, shifted), std::uint32_t(0x12243648u << 11 | 0x12243648u >> 21));
  // The program's tables are permutations: every byte substitutes to a different byte.
  for (int p = 0; p < 4; ++p) {
    std::vector<bool> seen(256);
    // Marks each result; 256 marks from 256 inputs mean that no two bytes share a result.
    for (int b = 0; b < 256; ++b) seen[hiddenTextSubstitute(std::uint8_t(b), p)] = true;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256) << p;
  }
}

TEST(Footer, RuleAndTextsHangOneLineAboveTheBottomMargin) {
  struct Case {
    float scale;
    int x, y;
    int fontHeight;
  };
  for (const Case& c :
       {Case{0.05f, 0, 0, -13}, Case{0.05f, 32, 40, -13}, Case{0.003f, 10, 10, -1}, Case{1.0f, 0, 0, -270}}) {
    // The footer belongs to both the design view and the output, so the same numbers must hold for
    // either flag.
    for (int printing : {0, 1}) {
      TPrintConstructor designer;
      samplehost::clearSheet(designer);
      TRecordingCanvas canvas(kHugeDevice);
      designer.drawTo(canvas, 0, 0, c.x, c.y, c.scale, printing);
      const auto& ops = canvas.ops();
      ASSERT_GE(ops.size(), 3u);
      // The footer is drawn last, so its operations are counted from the end, whatever comes
      // before them.
      const TSheetOp& rule = ops[ops.size() - 3];
      const TSheetOp& left = ops[ops.size() - 2];
      const TSheetOp& right = ops[ops.size() - 1];
      const int h = TRecordingCanvas::lineHeightOf(left.state);
      EXPECT_EQ(left.state.fontHeight, c.fontHeight);
      // The corner is added before truncating. At scale 0.003 with corner 10 the sum is 58.5 - 1 +
      // 10 = 67.5, so y is 67; the left edge, 14.5, becomes 14.
      const int y = int((21000 - 1500) * double(c.scale) - h + c.y);
      const int l = int(1500 * double(c.scale) + c.x);
      const double r = c.x + 28200 * double(c.scale);
      EXPECT_EQ(rule.kind, TSheetOp::Line);
      EXPECT_EQ(rule.from, (platform::TPoint{l, y}));
      EXPECT_EQ(rule.to, (platform::TPoint{int(r), y}));
      EXPECT_EQ(left.text, QStringLiteral("Kestrova — хронометраж гонок"));
      EXPECT_EQ(left.lines[0].x, l);
      EXPECT_EQ(left.lines[0].y, y);
      // A clear brush leaves the paper behind the text unpainted.
      EXPECT_EQ(left.state.brushStyle, TSheetBrushStyle::bsClear);
      EXPECT_EQ(right.text, QStringLiteral("Конструктор печати Kestrova"));
      // The right text is placed by its width, 27 characters back from the unrounded right margin,
      // and truncated only at the end.
      EXPECT_EQ(right.lines[0].x, int(r - 27 * TRecordingCanvas::charWidthOf(right.state)));
    }
  }
}

TEST(Footer, AtScale005TheLineIs13HighAndTheRuleSpans75To1410) {
  TPrintConstructor designer;
  TRecordingCanvas canvas(kHugeDevice);
  designer.drawTo(canvas, 0, 0, 0, 0, 0.05f, 1);
  const auto& ops = canvas.ops();
  const TSheetOp& rule = ops[ops.size() - 3];
  // Written as plain numbers instead of the formula used above, so an error shared by the formula
  // and the program would still show. 975 is (21000 - 1500) * 0.05.
  EXPECT_EQ(rule.from, (platform::TPoint{75, 975 - 13}));
  EXPECT_EQ(rule.to, (platform::TPoint{1410, 975 - 13}));
}
