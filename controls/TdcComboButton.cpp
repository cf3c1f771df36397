/*
 * A push button that never takes the focus and paints a down arrow or an ellipsis, chosen by its
 * style, over the standard button face; the custom style leaves the face as Qt draws it.
 */
#include "TdcComboButton.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

TdcComboButton::TdcComboButton(QWidget* parent) : QPushButton(parent) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::ArrowCursor);
  setAutoDefault(false);
}

void TdcComboButton::SetButtonStyle(TdcComboButtonStyle style) {
  FButtonStyle = style;
  update();
}

void TdcComboButton::paintEvent(QPaintEvent* event) {
  // The face is painted first so that the glyph lands on top of it.
  QPushButton::paintEvent(event);
  if (FButtonStyle == cbsCustom) return;
  QStylePainter painter(this);
  QStyleOption option;
  option.initFrom(this);
  if (FButtonStyle == cbsDownArrow) {
    // The box is half the shorter side and at least 5 pixels; a 20×16 button gives an 8-pixel box
    // at (6,4).
    const int size = std::max(5, std::min(width(), height()) / 2);
    option.rect = QRect((width() - size) / 2, (height() - size) / 2, size, size);
    painter.drawPrimitive(QStyle::PE_IndicatorArrowDown, option);
  } else {
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("..."));
  }
}
