/*
 * Checks the conversions between code page 1251, UTF-16 and UTF-8 in both directions. One test
 * sends the full byte range out and back, so that no byte is lost or merged with another; a table
 * then pins single mappings, which a round trip alone cannot prove right. The rest covers input
 * with no exact counterpart: foreign characters and malformed UTF-8.
 */
#include <gtest/gtest.h>

#include "platform/Cp1251.h"

using namespace platform;

TEST(Cp1251, EveryByteRoundTripsThroughUtf16) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::u16string wide = cp1251ToUtf16(all);
  ASSERT_EQ(wide.size(), 256u);
  EXPECT_EQ(utf16ToCp1251(wide), all);
  EXPECT_EQ(utf8ToCp1251(cp1251ToUtf8(all)), all);
}

TEST(Cp1251, KnownCharacters) {
  struct Case {
    unsigned char byte;
    char16_t unit;
  };
  // 0x98 has no character in the code page. It maps to the control code of the same value, which
  // keeps the round trip whole.
  const Case cases[] = {{0x41, u'A'},   {0xC0, u'А'},    {0xFF, u'я'},    {0xA8, u'Ё'},    {0xB8, u'ё'},
                        {0xB9, u'№'},   {0x88, u'€'},    {0x96, u'–'},    {0x98, 0x0098},  {0xA0, 0x00A0},
                        {0x00, 0x0000}, {0x85, u'…'},    {0xAB, u'«'},    {0xBB, u'»'}};
  for (const Case& c : cases) {
    const std::string byte(1, static_cast<char>(c.byte));
    EXPECT_EQ(cp1251ToUtf16(byte), std::u16string(1, c.unit)) << int(c.byte);
    EXPECT_EQ(utf16ToCp1251(std::u16string(1, c.unit)), byte) << int(c.byte);
  }
}

TEST(Cp1251, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  EXPECT_EQ(utf16ToCp1251(u"ä中"), "??");
  // The pair is two UTF-16 units but one character, so it must give one question mark, not two.
  EXPECT_EQ(utf16ToCp1251(u"a\U0001F600b"), "a?b");            // surrogate pair
  EXPECT_EQ(utf16ToCp1251(std::u16string(1, char16_t(0xD800))), "?");  // lone surrogate
  EXPECT_EQ(utf8ToCp1251("x\xE4\xB8\xADy"), "x?y");
}

TEST(Cp1251, Utf8AndUtf16) {
  const std::u16string name = u"Финал \"А\" \U0001F600";
  EXPECT_EQ(utf8ToUtf16(utf16ToUtf8(name)), name);
  EXPECT_EQ(utf16ToUtf8(u"Без класса"), "Без класса");
  EXPECT_EQ(ansi("Без"), std::string("\xC1\xE5\xE7"));
  // Malformed UTF-8 gives the replacement character, never a crash.
  EXPECT_EQ(utf8ToUtf16("a\xC3"), u"a\xFFFD");
  EXPECT_EQ(utf8ToUtf16("\xFF"), u"\xFFFD");
}
