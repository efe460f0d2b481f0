/*
 * Checks the conversions between the program's byte strings and colour numbers and Qt's QString
 * and QColor, and which font family the application ends up with. The tests share no state of
 * their own, but the font test reads the application font, so a QApplication must already be set
 * up.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFontInfo>
#include <QApplication>

#include "controls/ProgramFont.h"
#include "controls/QtText.h"

TEST(QtText, EveryByteSurvivesTheRoundTrip) {
  std::string bytes;
  // The counter is an int because a char could not reach 256 to end the loop.
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  const QString text = kqt::fromAnsi(bytes);
  ASSERT_EQ(text.size(), 256);
  EXPECT_EQ(kqt::toAnsi(text), bytes);
  EXPECT_EQ(kqt::fromAnsi("\xC0\xE1\xE2"), QStringLiteral("Абв"));
  // A character outside the code page comes back as "?".
  EXPECT_EQ(kqt::toAnsi(QStringLiteral("a\u4E2Db")), "a?b");
}

TEST(QtText, CaptionsShowWindowsLineEndsAsNewLines) {
  EXPECT_EQ(kqt::captionText(QStringLiteral("a\r\nb\rc\nd")), QStringLiteral("a\nb\nc\nd"));
  EXPECT_EQ(kqt::captionFromAnsi("\xC0\r\n\r"), QStringLiteral("А\n\n"));
}

TEST(QtText, ColoursAreBlueGreenRed) {
  struct Case {
    std::uint32_t tcolor;
    QColor qcolor;
  };
  // The low byte is red: 0xFFD7A8 splits into blue FF, green D7 and red A8.
  const Case cases[] = {{0xFFD7A8, QColor(0xA8, 0xD7, 0xFF)},
                        {0x0000FF, QColor(Qt::red)},
                        {0x00FF00, QColor(Qt::green)},
                        {0xFF0000, QColor(Qt::blue)},
                        {0x000000, QColor(Qt::black)}};
  for (const Case& c : cases) {
    EXPECT_EQ(kqt::toQColor(c.tcolor), c.qcolor) << std::hex << c.tcolor;
    EXPECT_EQ(kqt::toTColor(c.qcolor), c.tcolor) << std::hex << c.tcolor;
  }
  // The top byte, here 0x80, does not affect the colour.
  EXPECT_EQ(kqt::toQColor(0x80FFD7A8), QColor(0xA8, 0xD7, 0xFF));
}

TEST(ProgramFont, TheStandInIsLoadedOrDejaVuSansWithoutItsFiles) {
  const QString family = kqt::programFontFamily();
  EXPECT_EQ(QFontInfo(QApplication::font()).family(), family);
  EXPECT_TRUE(family == QStringLiteral("Tahoma") || family == QStringLiteral("DejaVu Sans"));
  if (QFile::exists(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"))) {
    EXPECT_EQ(family, QStringLiteral("Tahoma"));
  }
}
