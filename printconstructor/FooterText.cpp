/*
 * Deciphers short texts stored as a length byte followed by 8-byte blocks. decipherHiddenText
 * unmasks the length, runs each block through hiddenTextCipher and cuts the padding off the end.
 * The cipher works in 32 rounds on two 32-bit halves, and a chain value links the blocks, so they
 * must be processed in order from the first. The tables, key, start value and mask belong together
 * with the stored records: changing one means making the records again.
 */
#include "printconstructor/FooterText.h"

#include <algorithm>
#include <cstring>

namespace footer {

// Tables go in pairs, one pair per byte of a word: 0 and 1 serve the highest byte, 6 and 7 the
// lowest.
const TSubstitutionTables hiddenTextTables = {{
    {0xD, 0x5, 0x6, 0x3, 0xB, 0xC, 0x9, 0x0, 0xF, 0x7, 0xA, 0x2, 0x1, 0xE, 0x4, 0x8},
    {0xF, 0x0, 0x3, 0xE, 0xD, 0x2, 0x5, 0xA, 0x7, 0xB, 0x6, 0x8, 0x1, 0x9, 0x4, 0xC},
    {0x6, 0x0, 0x9, 0x4, 0xE, 0x7, 0x3, 0x5, 0x1, 0xF, 0xD, 0xB, 0x8, 0xA, 0xC, 0x2},
    {0x5, 0x3, 0xA, 0xD, 0x7, 0x9, 0xB, 0x8, 0x6, 0x2, 0xC, 0x4, 0xE, 0xF, 0x1, 0x0},
    {0x9, 0xA, 0x1, 0xD, 0x0, 0x5, 0x2, 0x8, 0xE, 0x7, 0xC, 0x6, 0xF, 0x4, 0x3, 0xB},
    {0x9, 0xA, 0x0, 0xF, 0xC, 0x1, 0x6, 0x2, 0xB, 0x3, 0x5, 0xD, 0xE, 0x7, 0x4, 0x8},
    {0x8, 0xD, 0xB, 0x9, 0x1, 0x2, 0x4, 0x0, 0x3, 0xC, 0xF, 0xE, 0xA, 0x7, 0x5, 0x6},
    {0x8, 0xD, 0x1, 0x0, 0x6, 0x5, 0x2, 0xA, 0x3, 0xE, 0x4, 0xB, 0xC, 0xF, 0x9, 0x7},
}};

const std::array<std::uint32_t, 8> hiddenTextKey = {0x5B8A456C, 0x3E982EFE, 0xA83E59AE, 0x5E5A2FB6,
                                                    0xCF74999F, 0xD51AE890, 0x89CE5C52, 0xE81AC7CA};
// Serves as the chain value for the first block, which has no enciphered block before it.
const std::array<std::uint8_t, 8> hiddenTextStart = {0xAF, 0xF0, 0x7F, 0x42, 0x00, 0xEF, 0x4A, 0xD3};
const std::uint8_t hiddenTextLengthMask = 0xA5;

// "Kestrova — хронометраж гонок"
const std::array<std::uint8_t, 41> footerLeftText = {0xB9, 0xA8, 0x84, 0x23, 0x58, 0x16, 0x42, 0x07, 0x4D, 0x3D, 0x23,
                                                     0xE4, 0x16, 0x97, 0x2C, 0xCF, 0x78, 0xED, 0x8B, 0xA8, 0x08, 0x22,
                                                     0x61, 0xB2, 0x68, 0xC6, 0x87, 0x8D, 0x25, 0x32, 0xDA, 0xD9, 0x93,
                                                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
// "Конструктор печати Kestrova"
const std::array<std::uint8_t, 33> footerRightText = {0xBE, 0xD2, 0xA3, 0xE7, 0x87, 0x15, 0xC3, 0x9A, 0x81, 0x6C, 0x4C,
                                                      0x29, 0x6F, 0x13, 0x65, 0xA5, 0x49, 0x39, 0x2A, 0xAA, 0xA5, 0x2E,
                                                      0x62, 0x8D, 0xD2, 0xFB, 0x13, 0x8B, 0xC9, 0x69, 0xC0, 0x57, 0x1F};

namespace {

// Least significant byte first, whatever the machine: 01 02 03 04 reads as 0x04030201.
std::uint32_t readWord(const std::uint8_t* bytes) {
  return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
         std::uint32_t(bytes[3]) << 24;
}

void writeWord(std::uint8_t* bytes, std::uint32_t word) {
  for (int i = 0; i < 4; ++i) bytes[i] = std::uint8_t(word >> (8 * i));
}

}  // namespace

std::uint8_t hiddenTextSubstitute(std::uint8_t b, int position, const TSubstitutionTables& tables) {
  // For b = 0x2B this takes entry 2 of the first table and entry 11 of the second; the first
  // supplies the upper four bits.
  const auto& high = tables[std::size_t(2 * position)];
  const auto& low = tables[std::size_t(2 * position + 1)];
  return std::uint8_t((high[b / 16] & 0xF) << 4 | (low[b % 16] & 0xF));
}

std::uint32_t hiddenTextRound(std::uint32_t x, const TSubstitutionTables& tables) {
  std::uint32_t y = 0;
  for (int position = 0; position < 4; ++position) {
    const int shift = 24 - 8 * position;
    y |= std::uint32_t(hiddenTextSubstitute(std::uint8_t(x >> shift), position, tables)) << shift;
  }
  // Rotates left by 11 bits: the top bit, 0x80000000, comes round to 0x400.
  return y << 11 | y >> 21;
}

void xorBytes(std::uint8_t count, std::uint8_t* buffer, const std::uint8_t* data) {
  for (std::uint8_t i = 0; i < count; ++i) buffer[i] ^= data[i];
}

void copyBlock8(std::uint8_t* destination, const std::uint8_t* source) { std::memcpy(destination, source, 8); }

void hiddenTextCipher(std::uint32_t block[2], std::uint8_t chain[8]) {
  std::uint8_t bytes[8];
  writeWord(bytes, block[0]);
  writeWord(bytes + 4, block[1]);
  std::uint8_t cipherBlock[8];
  // Saved before the rounds because the caller's block is overwritten, and the next block needs
  // these enciphered bytes as its chain.
  copyBlock8(cipherBlock, bytes);
  std::uint32_t a = block[0];
  std::uint32_t b = block[1];
  const auto& k = hiddenTextKey;
  // Key words run upwards once and then downwards three times, 8 + 24 rounds. This is the
  // decryption order of GOST 28147-89; enciphering runs them upwards three times and then
  // downwards once.
  for (int j = 0; j < 8; j += 2) {
    b ^= hiddenTextRound(a + k[std::size_t(j)]);
    a ^= hiddenTextRound(b + k[std::size_t(j + 1)]);
  }
  for (int pass = 0; pass < 3; ++pass) {
    for (int j = 7; j > 0; j -= 2) {
      b ^= hiddenTextRound(a + k[std::size_t(j)]);
      a ^= hiddenTextRound(b + k[std::size_t(j - 1)]);
    }
  }
  writeWord(bytes, b);
  writeWord(bytes + 4, a);
  xorBytes(8, bytes, chain);
  copyBlock8(chain, cipherBlock);
  block[0] = readWord(bytes);
  block[1] = readWord(bytes + 4);
}

std::string decipherHiddenText(const std::uint8_t* record, std::size_t recordSize) {
  if (recordSize == 0) return {};
  // Counts whole blocks only: 33 bytes give 32, and 40 bytes also give 32, the last seven being
  // ignored. Limiting the length to this keeps the reads inside the record.
  const std::size_t room = (recordSize - 1) / 8 * 8;
  const std::size_t length = std::min<std::size_t>(record[0] ^ hiddenTextLengthMask, room);
  std::uint8_t chain[8];
  copyBlock8(chain, hiddenTextStart.data());
  std::string text;
  text.reserve(room);
  // A length of 27 takes four blocks, i = 0 to 3, and the 32 bytes they produce are cut to 27 by
  // the resize.
  for (std::size_t i = 0; 8 * i < length; ++i) {
    std::uint32_t block[2] = {readWord(record + 1 + 8 * i), readWord(record + 5 + 8 * i)};
    hiddenTextCipher(block, chain);
    std::uint8_t bytes[8];
    writeWord(bytes, block[0]);
    writeWord(bytes + 4, block[1]);
    text.append(reinterpret_cast<const char*>(bytes), 8);
  }
  text.resize(length);
  return text;
}

}  // namespace footer
