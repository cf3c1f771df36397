// TCellTextPainter: draws one-line cell texts without laying them out. A grid repaint writes a
// few hundred short texts; the painter's text path itemises, shapes and lays out each of them
// every time. For a plain font and texts of Latin-1 characters the font itself has, each
// character is one glyph whose advance never changes, so the glyphs and advances are looked up
// once per font and a text becomes a run of those glyphs drawn at its baseline. Each pair of
// neighbouring characters is shaped once, the first time it is met, to find those the font
// joins, substitutes or kerns otherwise (a ligature, say).
//
// A text or font outside that case (other scripts, characters the font lacks and a fallback
// font would give, decorations, letter or word spacing, a changed capitalisation, a scaled
// painter or a high-density device) is measured and drawn through QFontMetrics and
// QPainter::drawText as before; callers need not tell the cases apart.
#pragma once

#include <QFont>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

class TCellTextPainter {
 public:
  // The width of `text` in `font`, rounded as QFontMetrics::horizontalAdvance rounds it.
  int Width(const QFont& font, const QString& text);
  // Draws `text` with its baseline starting at `baseline`, in the painter's pen. The painter's
  // font must be `font` (the fallback draws with it).
  void Draw(QPainter& painter, const QFont& font, const QPointF& baseline, const QString& text);
  // The ascent and height of `font` (QFontMetrics's), without constructing metrics per call.
  int Ascent(const QFont& font);
  int Height(const QFont& font);

 private:
  // One font's glyph table for U+0000..U+00FF; a glyph of 0 marks a character the fast path
  // does not serve.
  struct TFontGlyphs {
    QFont Font;
    QRawFont Raw;
    bool Plain = false;
    int Ascent = 0;
    int Height = 0;
    QRawFont::LayoutFlags Layout = QRawFont::SeparateAdvances;
    std::array<quint32, 256> Glyph{};
    // Per pair of characters: unknown yet, drawn here, or left to the painter's shaping.
    std::vector<uint8_t> Pairs = std::vector<uint8_t>(256 * 256, 0);
    // A character's advance alone (at the end of a text), and before each served neighbour
    // (kerned as the font asks).
    std::array<qreal, 256> Advance{};
    std::vector<float> PairAdvance = std::vector<float>(256 * 256, 0.0f);
  };
  TFontGlyphs& GlyphsOf(const QFont& font);
  // True when every character of `text` has a glyph in the table and every neighbouring pair
  // shapes to those glyphs at the table's (kerned) distance.
  static bool Served(TFontGlyphs& glyphs, const QString& text);
  static bool PairServed(TFontGlyphs& glyphs, char16_t first, char16_t second);
  // Fills the run's glyphs and advances (kerned as the font asks) for a served text; returns
  // its width.
  qreal Layout(const TFontGlyphs& glyphs, const QString& text);

  // A few fonts at most (the cells' and the titles', and what a colouring handler picks);
  // the oldest goes when another is needed.
  std::vector<std::unique_ptr<TFontGlyphs>> FFonts;
  QList<quint32> FRunGlyphs;
  QList<QPointF> FRunAdvances;
  QList<QPointF> FRunPositions;
};
