/*
 * Measures and draws one-line texts from a per-font table of glyph indexes and advances for
 * U+0000..U+00FF, instead of laying each text out. GlyphsOf builds a font's table the first time
 * the font is met and keeps a few of them. Served decides per text whether that table may be used;
 * it shapes each neighbouring pair once through PairServed and caches the verdict and the kerned
 * advance. Layout fills the shared run buffers, which Width sums and Draw turns into positions for
 * a glyph run. Texts the table does not serve go to QFontMetrics and QPainter::drawText.
 */
#include "TCellTextPainter.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace {

// Each table holds two 256×256 pair arrays, so the cache stays small: GlyphsOf drops the oldest
// entry when this count is reached.
constexpr size_t kMaxFonts = 4;
// Values of a Pairs entry: 0 means not yet shaped (the vector starts zeroed, so every pair starts
// unknown), 1 means drawn from the table, 2 means left to the painter.
constexpr uint8_t kPairUnknown = 0;
constexpr uint8_t kPairServed = 1;
constexpr uint8_t kPairShaped = 2;

// Characters that shaping may not map to one glyph of their own advance: controls (a tab
// expands), the soft hyphen (invisible unless at a break).
bool OneGlyph(char16_t c) {
  // Rejects C0 controls below 0x20, the range 0x7F..0x9F and the soft hyphen; these keep glyph 0
  // in the table, so any text containing them fails Served.
  return c >= 0x20 && !(c >= 0x7F && c <= 0x9F) && c != 0xAD;
}

// A font whose texts are their glyphs side by side: no decoration, spacing or case change,
// and glyphs rendered the usual way.
bool PlainFont(const QFont& font) {
  // A default-constructed font gives the letter-spacing type and amount that mean no spacing, so
  // the check compares against it rather than against fixed values; it is built once.
  static const QFont kDefault;
  return !font.underline() && !font.overline() && !font.strikeOut() &&
         !(font.styleStrategy() & (QFont::NoAntialias | QFont::PreferBitmap)) &&
         font.capitalization() == QFont::MixedCase &&
         font.letterSpacingType() == kDefault.letterSpacingType() &&
         font.letterSpacing() == kDefault.letterSpacing() && font.wordSpacing() == 0;
}

}  // namespace

// The search uses QFont equality; a hit returns the cached table. On a miss the first entry goes,
// and since a hit does not reorder the list, that is the earliest inserted, not the least recently
// used.
TCellTextPainter::TFontGlyphs& TCellTextPainter::GlyphsOf(const QFont& font) {
  for (const auto& entry : FFonts)
    if (entry->Font == font) return *entry;
  // Erasing destroys that table, so a reference GlyphsOf returned earlier must not be kept across
  // a call that adds another font.
  if (FFonts.size() >= kMaxFonts) FFonts.erase(FFonts.begin());
  auto entry = std::make_unique<TFontGlyphs>();
  entry->Font = font;
  const QFontMetrics metrics(font);
  entry->Ascent = metrics.ascent();
  entry->Height = metrics.height();
  entry->Raw = QRawFont::fromFont(font);
  entry->Plain = PlainFont(font) && entry->Raw.isValid();
  // A kerning font has its pair advances read kerned in PairServed; otherwise the header's
  // SeparateAdvances stays.
  if (font.kerning()) entry->Layout = QRawFont::KernedAdvances;
  if (entry->Plain) {
    QString all;
    // All 256 code units go through one call, so that glyph index i belongs to character i.
    for (char16_t c = 0; c < 256; ++c) all.append(QChar(c));
    const QList<quint32> glyphs = entry->Raw.glyphIndexesForString(all);
    // Any other count means the string did not map one glyph per character and the indexes would
    // not line up with codes; the font is then treated as not plain and every text falls back.
    if (glyphs.size() == 256) {
      const QList<QPointF> advances = entry->Raw.advancesForGlyphIndexes(glyphs);
      for (size_t c = 0; c < 256; ++c) {
        // Skipped characters keep glyph 0, which Served reads as not served.
        if (!OneGlyph(static_cast<char16_t>(c))) continue;
        entry->Glyph[c] = glyphs[static_cast<qsizetype>(c)];
        // Only the x advance is kept, because texts are drawn along a horizontal baseline.
        entry->Advance[c] = advances[static_cast<qsizetype>(c)].x();
      }
    } else {
      entry->Plain = false;
    }
  }
  FFonts.push_back(std::move(entry));
  return *FFonts.back();
}

bool TCellTextPainter::PairServed(TFontGlyphs& glyphs, char16_t first, char16_t second) {
  // Both codes are at most 0xFF, because Served checks each code before calling. For example,
  // 'f','i' (0x66, 0x69) gives index 0x66*256 + 0x69 = 26217.
  uint8_t& state = glyphs.Pairs[static_cast<size_t>(first) * 256 + second];
  if (state == kPairUnknown) {
    // Shaped once as the painter would: a ligature, a substitution or a kerning the font's
    // own table does not give shows as other glyphs or another distance.
    const QChar text[2] = {QChar(first), QChar(second)};
    QTextLayout layout(QString(text, 2), glyphs.Font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    // Exactly one run of two glyphs is required: a ligature gives one glyph, and a fallback font
    // gives a second run.
    bool same = runs.size() == 1 && runs[0].glyphIndexes().size() == 2;
    if (same) {
      const QList<quint32> shaped = runs[0].glyphIndexes();
      const QList<QPointF> positions = runs[0].positions();
      const quint32 pair[2] = {glyphs.Glyph[first], glyphs.Glyph[second]};
      QPointF advances[2];
      // The table's two glyphs are advanced by the raw font with the font's kerning flag, so
      // advances[0] is the distance the table would put between them.
      glyphs.Raw.advancesForGlyphIndexes(pair, advances, 2, glyphs.Layout);
      same = shaped[0] == pair[0] && shaped[1] == pair[1] &&
             std::abs(positions[1].x() - positions[0].x() - advances[0].x()) < 1e-3;
      // This is written whenever the run had two glyphs, even when the comparison failed; Layout
      // reads it only for texts Served accepted.
      glyphs.PairAdvance[static_cast<size_t>(first) * 256 + second] =
          static_cast<float>(advances[0].x());
    }
    // The verdict is cached, so each pair is shaped at most once per table.
    state = same ? kPairServed : kPairShaped;
  }
  return state == kPairServed;
}

bool TCellTextPainter::Served(TFontGlyphs& glyphs, const QString& text) {
  // This also sends the empty text of a non-plain font to the fallback, which the loop alone would
  // accept.
  if (!glyphs.Plain) return false;
  char16_t previous = 0;
  for (const QChar c : text) {
    const char16_t code = c.unicode();
    // Glyph 0 doubles as the mark for not served, so a character the font maps to glyph 0 always
    // falls back.
    if (code > 0xFF || glyphs.Glyph[code] == 0) return false;
    // previous = 0 means no neighbour yet; U+0000 can never become previous, because its glyph is
    // 0 and it returns above.
    if (previous && !PairServed(glyphs, previous, code)) return false;
    previous = code;
  }
  return true;
}

int TCellTextPainter::Ascent(const QFont& font) {
  return GlyphsOf(font).Ascent;
}

int TCellTextPainter::Height(const QFont& font) {
  return GlyphsOf(font).Height;
}

// Each character's advance is the kerned pair distance to the next character, and the last
// character's is its lone advance; for "AV" the width is PairAdvance['A'*256+'V'] + Advance['V'].
// The results go into member buffers that are reused across calls, and Draw reads FRunGlyphs and
// FRunAdvances right after this call.
qreal TCellTextPainter::Layout(const TFontGlyphs& glyphs, const QString& text) {
  const qsizetype n = text.size();
  FRunGlyphs.resize(n);
  FRunAdvances.resize(n);
  qreal x = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = text[i].unicode();
    FRunGlyphs[i] = glyphs.Glyph[c];
    const qreal advance =
        i + 1 < n ? glyphs.PairAdvance[static_cast<size_t>(c) * 256 + text[i + 1].unicode()]
                  : glyphs.Advance[c];
    FRunAdvances[i] = QPointF(advance, 0);
    x += advance;
  }
  return x;
}

int TCellTextPainter::Width(const QFont& font, const QString& text) {
  TFontGlyphs& glyphs = GlyphsOf(font);
  // Unserved texts are measured by QFontMetrics, the same path drawText's layout follows for them.
  if (!Served(glyphs, text)) return QFontMetrics(font).horizontalAdvance(text);
  return qRound(Layout(glyphs, text));
}

void TCellTextPainter::Draw(QPainter& painter, const QFont& font, const QPointF& baseline,
                            const QString& text) {
  TFontGlyphs& glyphs = GlyphsOf(font);
  // The glyph table is the font's at the device's own size: a scaled or high-density device
  // leaves the text to the painter, which picks its glyphs for that size.
  const bool unscaled = painter.worldTransform().type() <= QTransform::TxTranslate &&
                        painter.device()->devicePixelRatio() == 1.0;
  // Either way the fallback draws with the painter's current font, which the caller must already
  // have set to `font`.
  if (!unscaled || !Served(glyphs, text)) {
    painter.drawText(baseline, text);
    return;
  }
  Layout(glyphs, text);
  FRunPositions.resize(text.size());
  qreal x = 0;
  // Positions are running sums of the advances, relative to the baseline point given to
  // drawGlyphRun; for example, advances 7 and 6.5 give x = 0, 7 and 13.5.
  for (qsizetype i = 0; i < text.size(); ++i) {
    FRunPositions[i] = QPointF(x, 0);
    x += FRunAdvances[i].x();
  }
  QGlyphRun run;
  // The run uses the table's raw font, so the indexes resolve to the very glyphs that were
  // measured; the colour comes from the painter's pen.
  run.setRawFont(glyphs.Raw);
  run.setGlyphIndexes(FRunGlyphs);
  run.setPositions(FRunPositions);
  painter.drawGlyphRun(baseline, run);
}
