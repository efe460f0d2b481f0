#pragma once
// The two footer texts of every sheet, kept enciphered in the program: a masked length
// byte, then 8-byte blocks of a 64-bit cipher of the GOST 28147-89 structure (32 rounds,
// the decryption key order) chained block to block from a fixed start value. Texts are
// Windows-1251 bytes.

#include <array>
#include <cstdint>
#include <string>

namespace footer {

// For each byte position of a 32-bit word (most significant first) a table for the
// byte's high half and one for its low half: pair p is tables[2p], tables[2p + 1].
using TSubstitutionTables = std::array<std::array<std::uint8_t, 16>, 8>;

extern const TSubstitutionTables hiddenTextTables;
extern const std::array<std::uint32_t, 8> hiddenTextKey;
extern const std::array<std::uint8_t, 8> hiddenTextStart;
extern const std::uint8_t hiddenTextLengthMask;

extern const std::array<std::uint8_t, 41> footerLeftText;   // room for 40 bytes
extern const std::array<std::uint8_t, 33> footerRightText;  // room for 32 bytes

// The record's text; the length byte is held to the record's room. Each call works in a
// buffer of its own.
std::string decipherHiddenText(const std::uint8_t* record, std::size_t recordSize);
template <std::size_t N>
std::string decipherHiddenText(const std::array<std::uint8_t, N>& record) {
  return decipherHiddenText(record.data(), N);
}

// Deciphers one block in place and makes it the next chaining value's source.
void hiddenTextCipher(std::uint32_t block[2], std::uint8_t chain[8]);
std::uint32_t hiddenTextRound(std::uint32_t x, const TSubstitutionTables& tables = hiddenTextTables);
std::uint8_t hiddenTextSubstitute(std::uint8_t b, int position, const TSubstitutionTables& tables = hiddenTextTables);
void xorBytes(std::uint8_t count, std::uint8_t* buffer, const std::uint8_t* data);
void copyBlock8(std::uint8_t* destination, const std::uint8_t* source);

}  // namespace footer
