#include "TLogo.h"

#include <QPainter>
#include <QPainterPath>

QPixmap DrawLogo(int width, int height) {
  QPixmap pixmap(width, height);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(width / 100.0, height / 84.0);

  // Two facing pages of a ledger.
  const QColor cover(0x1F, 0x3F, 0x7A);
  const QColor paper(0xFF, 0xFF, 0xF0);
  p.setPen(QPen(cover, 3));
  p.setBrush(paper);
  QPainterPath left, right;
  left.moveTo(50, 16);
  left.cubicTo(38, 8, 18, 8, 4, 14);
  left.lineTo(4, 78);
  left.cubicTo(18, 72, 38, 72, 50, 80);
  left.closeSubpath();
  right.moveTo(50, 16);
  right.cubicTo(62, 8, 82, 8, 96, 14);
  right.lineTo(96, 78);
  right.cubicTo(82, 72, 62, 72, 50, 80);
  right.closeSubpath();
  p.drawPath(left);
  p.drawPath(right);

  // Ruled lines of amounts on both pages.
  p.setPen(QPen(QColor(0xA3, 0xC2, 0xF0), 2));
  for (int y = 28; y <= 64; y += 9) {
    p.drawLine(QPointF(12, y), QPointF(42, y));
    p.drawLine(QPointF(58, y), QPointF(88, y));
  }

  // The translation: a red arrow from the left page to the right one.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xFF, 0x00, 0x00));
  QPainterPath arrow;
  arrow.moveTo(22, 40);
  arrow.lineTo(62, 40);
  arrow.lineTo(62, 31);
  arrow.lineTo(80, 46);
  arrow.lineTo(62, 61);
  arrow.lineTo(62, 52);
  arrow.lineTo(22, 52);
  arrow.closeSubpath();
  p.drawPath(arrow);
  return pixmap;
}
