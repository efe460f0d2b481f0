#pragma once
// The one place where the model's bytes and colours meet Qt: Windows-1251 bytes become
// QString (and back) over the platform table, a TColor (0x00BBGGRR) becomes a QColor.

#include <QColor>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

namespace kqt {

// Every byte survives the round trip (0x98 included); a character outside the code page
// becomes "?" on the way back.
QString fromAnsi(std::string_view bytes);
std::string toAnsi(const QString& text);

QString fromUtf8Bytes(std::string_view utf8);
std::string toUtf8Bytes(const QString& text);

// Captions stored with Windows line ends: "\r\n" or a lone "\r" show as "\n".
QString captionText(const QString& text);
QString captionFromAnsi(std::string_view bytes);

// TColor is 0x00BBGGRR; the high byte (system colour marks) is ignored.
QColor toQColor(std::uint32_t color);
std::uint32_t toTColor(const QColor& color);

}  // namespace kqt
