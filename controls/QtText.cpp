/*
 * Converts text between QString and the ANSI or UTF-8 bytes used elsewhere, and colours between
 * TColor words and QColor. Lengths are passed explicitly, so the input need not end in a null
 * character.
 */
#include "controls/QtText.h"

#include "platform/Cp1251.h"

namespace kqt {

QString fromAnsi(std::string_view bytes) {
  const std::u16string text = platform::cp1251ToUtf16(bytes);
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toAnsi(const QString& text) {
  return platform::utf16ToCp1251(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                     static_cast<std::size_t>(text.size())));
}

QString fromUtf8Bytes(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string toUtf8Bytes(const QString& text) { return text.toUtf8().toStdString(); }

QString captionText(const QString& text) {
  QString shown = text;
  // The pair must go first, otherwise "\r\n" would turn into two line breaks.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}

QString captionFromAnsi(std::string_view bytes) { return captionText(fromAnsi(bytes)); }

// 0x11F7F7 gives red 0xF7, green 0xF7 and blue 0x11; the top byte is ignored.
QColor toQColor(std::uint32_t color) {
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

// Alpha is dropped, so a translucent colour comes back opaque from toQColor.
std::uint32_t toTColor(const QColor& color) {
  return static_cast<std::uint32_t>(color.red()) | (static_cast<std::uint32_t>(color.green()) << 8) |
         (static_cast<std::uint32_t>(color.blue()) << 16);
}

}  // namespace kqt
