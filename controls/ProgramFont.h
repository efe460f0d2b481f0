#pragma once
// The program's font. The forms and the printouts were laid out for "Tahoma"; without an
// installed one the program loads the stand-in that Debian's fonts-wine ships, else it falls
// back to DejaVu Sans. Call once, after the QApplication exists and before any form.

#include <QString>

namespace kqt {

// Loads the stand-in when needed, makes the family the application's default font and
// returns it ("Tahoma" or "DejaVu Sans"). `fontFolder` is where tahoma.ttf and tahomabd.ttf
// are looked for.
QString loadProgramFont(const QString& fontFolder = QStringLiteral("/usr/share/wine/fonts"));

// The family that loadProgramFont chose (empty before it ran).
QString programFontFamily();

}  // namespace kqt
