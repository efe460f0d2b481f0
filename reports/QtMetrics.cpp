/*
 * Measures text and builds glyph runs from one cached Face per distinct font. The public methods
 * go through face(), which on first use loads the raw font, derives its em from the vertical
 * metrics and sets that em as the pixel size, so one font pixel equals one page unit. Glyphs and
 * advances are then looked up once per character. Because the caches are filled inside const
 * methods without locking, an instance must stay on one thread.
 */
#include "reports/QtMetrics.h"

#include <QFont>
#include <QString>
#include <cmath>
#include <vector>

#include "controls/ProgramFont.h"

namespace reports {

namespace {

int bigEndian16(const QByteArray& table, int offset) {
  // A missing or short table reads as 0, which sends face() to the font's own ascent and descent.
  if (table.size() < offset + 2) return 0;
  return (static_cast<unsigned char>(table[offset]) << 8) | static_cast<unsigned char>(table[offset + 1]);
}

QString familyOf(const std::u16string& name) {
  const QString family = QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size()));
  // The printouts name "Tahoma"; the program loaded the stand-in under its own family.
  if (family.compare(QStringLiteral("Tahoma"), Qt::CaseInsensitive) == 0 && !kqt::programFontFamily().isEmpty()) {
    return kqt::programFontFamily();
  }
  return family;
}

}  // namespace

// One font at one size: glyphs and advances, learnt per character as texts come.
struct QtMetrics::Face {
  struct Block {
    std::array<quint32, 256> glyph{};
    std::array<int, 256> advance{};
    std::array<bool, 256> known{};
  };

  QRawFont raw;
  int ascent = 0;
  int lineHeight = 1;
  // Indexed by a character's high byte and allocated on first use: U+0416 is entry 0x16 of block
  // 4.
  mutable std::array<std::unique_ptr<Block>, 256> blocks;

  void learn(Block& block, char16_t c) const {
    const QChar ch(c);
    quint32 glyph = 0;
    int count = 1;
    raw.glyphIndexesForChars(&ch, 1, &glyph, &count);
    QPointF advance;
    raw.advancesForGlyphIndexes(&glyph, &advance, 1, QRawFont::UseDesignMetrics);
    const unsigned low = c & 0xFF;
    block.glyph[low] = glyph;
    // Rounded once here, so textWidth and glyphRun add up the same whole units and cannot drift
    // apart.
    block.advance[low] = static_cast<int>(std::lround(advance.x()));
    block.known[low] = true;
  }

  const Block& blockOf(char16_t c) const {
    std::unique_ptr<Block>& block = blocks[c >> 8];
    if (!block) block = std::make_unique<Block>();
    // A separate flag is needed because glyph 0 and advance 0 are valid results and cannot mark an
    // entry as not yet learnt.
    if (!block->known[c & 0xFF]) learn(*block, c);
    return *block;
  }
  int advance(char16_t c) const { return blockOf(c).advance[c & 0xFF]; }
  quint32 glyph(char16_t c) const { return blockOf(c).glyph[c & 0xFF]; }
};

QtMetrics::QtMetrics() = default;
QtMetrics::~QtMetrics() = default;

double QtMetrics::emOf(const platform::TFont& font, int unitsPerEm, int winAscent, int winDescent) {
  if (font.bySize() || unitsPerEm <= 0 || winAscent + winDescent <= 0) {
    // Points to page units: a point is 1/72 inch.
    return std::round(font.size * double(platform::TFont::unitsPerInch) / 72.0);
  }
  // Here height is the whole line, so the em is its share of it: 1000 units per em with 900 + 300
  // of ascent and descent turn a height of 600 into an em of 500.
  return font.height * double(unitsPerEm) / double(winAscent + winDescent);
}

QtMetrics::Face& QtMetrics::face(const platform::TFont& font) const {
  if (lastFace_ != nullptr && font == lastFont_) return *lastFace_;
  // The size is zeroed for fonts given by height, so those differing only in size share one Face.
  Key key{font.name, font.bySize() ? font.size : 0, font.height, font.bold};
  std::unique_ptr<Face>& slot = faces_[key];
  if (!slot) {
    slot = std::make_unique<Face>();
    QFont qfont(familyOf(font.name));
    qfont.setBold(font.bold);
    qfont.setHintingPreference(QFont::PreferNoHinting);
    qfont.setKerning(false);
    // A provisional size, only to obtain the raw font and read its tables; the real em replaces it
    // below.
    qfont.setPixelSize(100);
    slot->raw = QRawFont::fromFont(qfont);
    const QByteArray os2 = slot->raw.fontTable("OS/2");
    const int unitsPerEm = static_cast<int>(slot->raw.unitsPerEm());
    int winAscent = bigEndian16(os2, 74);
    int winDescent = bigEndian16(os2, 76);
    if (winAscent + winDescent <= 0 && unitsPerEm > 0) {
      // A font without Windows metrics: its own ascent and descent.
      winAscent = static_cast<int>(std::lround(slot->raw.ascent() * unitsPerEm / slot->raw.pixelSize()));
      winDescent = static_cast<int>(std::lround(slot->raw.descent() * unitsPerEm / slot->raw.pixelSize()));
    }
    const double em = emOf(font, unitsPerEm, winAscent, winDescent);
    slot->raw.setPixelSize(em);
    if (unitsPerEm > 0) {
      slot->ascent = static_cast<int>(std::lround(winAscent * em / unitsPerEm));
      // Ascent and descent are rounded separately, and the height is at least 1, so a line never
      // has zero height.
      slot->lineHeight = std::max(1, slot->ascent + static_cast<int>(std::lround(winDescent * em / unitsPerEm)));
    }
  }
  lastFont_ = font;
  // The Face is owned through a pointer in the map, and entries are not erased, so this shortcut
  // stays valid as more fonts are added.
  lastFace_ = slot.get();
  return *slot;
}

int QtMetrics::lineHeight(const platform::TFont& font) const { return face(font).lineHeight; }

int QtMetrics::ascent(const platform::TFont& font) const { return face(font).ascent; }

std::int64_t QtMetrics::textWidth(const platform::TFont& font, std::u16string_view text) const {
  const Face& f = face(font);
  std::int64_t width = 0;
  for (char16_t c : text) width += f.advance(c);
  // Advances can be negative in a font, but callers get no width below zero.
  return width < 0 ? 0 : width;
}

QGlyphRun QtMetrics::glyphRun(const platform::TFont& font, std::u16string_view text) const {
  const Face& f = face(font);
  QList<quint32> glyphs;
  QList<QPointF> positions;
  glyphs.reserve(static_cast<qsizetype>(text.size()));
  positions.reserve(static_cast<qsizetype>(text.size()));
  std::int64_t x = 0;
  for (char16_t c : text) {
    glyphs.push_back(f.glyph(c));
    // Each glyph sits at the sum of the advances before it: advances 50, 60 and 40 place glyphs at
    // 0, 50 and 110.
    positions.push_back(QPointF(double(x), 0.0));
    x += f.advance(c);
  }
  QGlyphRun run;
  run.setRawFont(f.raw);
  run.setGlyphIndexes(glyphs);
  run.setPositions(positions);
  return run;
}

}  // namespace reports
