// The cell text painter against the painter's own text path: the same pixels and widths for
// the texts it draws itself, and for those it hands back to drawText.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "TCellTextPainter.h"

namespace {

// Every image starts as the same 240 by 30 white ARGB32 premultiplied canvas, so a QImage equality
// compare differs only where the two paths put different text pixels.
QImage Blank() {
  QImage image(240, 30, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  return image;
}

// `text` drawn at a baseline at x = 3.
QImage ByQt(const QFont& font, const QString& text) {
  QImage image = Blank();
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(QPoint(3, 20), text);
  return image;
}

// Sets the painter's font and pen as ByQt does and passes the same font to Draw as well, so any
// difference in the image comes from Draw itself.
QImage ByCell(TCellTextPainter& cells, const QFont& font, const QString& text) {
  QImage image = Blank();
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::black);
  cells.Draw(painter, font, QPoint(3, 20), text);
  return image;
}

TEST(CellTextPainter, DrawsAndMeasuresAsThePainterDoes) {
  QFont bold = QApplication::font();
  bold.setBold(true);
  QFont underlined = QApplication::font();
  underlined.setUnderline(true);
  QFont spaced = QApplication::font();
  spaced.setLetterSpacing(QFont::AbsoluteSpacing, 2);
  // The texts cover ligature letter runs, kerning pairs, accented Latin, Greek and CJK, a tab, a
  // soft hyphen and the empty string.
  const QString texts[] = {QStringLiteral("I001"),
                           QStringLiteral("description of record 12"),
                           QStringLiteral("12345.6789"),
                           QStringLiteral("-0.25"),
                           QStringLiteral("AVATAR To Wa"),
                           QStringLiteral("office fifty ffl"),
                           QStringLiteral("Caf\u00E9 \u00FCber \u00A3 5"),
                           QStringLiteral("\u03A9\u03BC\u03AD\u03B3\u03B1 and \u4E2D"),
                           QStringLiteral("a\tb"),
                           QStringLiteral("soft\u00ADhyphen"),
                           QString()};
  TCellTextPainter cells;
  // Four fonts times eleven texts gives 44 cases, all drawn and measured by the one
  // TCellTextPainter, so anything it keeps between calls is carried from case to case.
  for (const QFont& font : {QApplication::font(), bold, underlined, spaced})
    for (const QString& text : texts) {
      // Each failure report then names the font and the text of the case that failed.
      SCOPED_TRACE(font.toString().toStdString() + " / " + text.toStdString());
      EXPECT_EQ(cells.Width(font, text), QFontMetrics(font).horizontalAdvance(text));
      EXPECT_EQ(ByCell(cells, font, text), ByQt(font, text));
    }
  // A scaled painter draws through the painter's own path.
  QImage scaledQt = Blank(), scaledCell = Blank();
  // Both images get the same 1.5 scale, so the baseline given as (3, 15) lands near (4.5, 22.5) in
  // device pixels; Draw receives the painter's default font because no font is set on either
  // painter.
  for (QImage* image : {&scaledQt, &scaledCell}) {
    QPainter painter(image);
    painter.scale(1.5, 1.5);
    painter.setPen(Qt::black);
    if (image == &scaledQt)
      painter.drawText(QPoint(3, 15), texts[1]);
    else
      cells.Draw(painter, painter.font(), QPoint(3, 15), texts[1]);
  }
  EXPECT_EQ(scaledCell, scaledQt);
  // Ascent and Height are checked only for the bold font, against QFontMetrics of that font.
  const QFontMetrics metrics(bold);
  EXPECT_EQ(cells.Ascent(bold), metrics.ascent());
  EXPECT_EQ(cells.Height(bold), metrics.height());
}

}  // namespace
