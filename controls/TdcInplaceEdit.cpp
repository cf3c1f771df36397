/*
 * Builds the grid's in-cell editor and routes its input through the grid: ordinary keys, and Tab
 * before Qt moves the focus, go to the grid's EditorKeyPress first; the user's edits and the loss
 * of focus are reported back to it.
 */
#include "TdcInplaceEdit.h"

#include <QKeyEvent>

#include "TCellGrid.h"

TdcInplaceEdit::TdcInplaceEdit(TCellGrid* grid) : QLineEdit(grid->viewport()), FGrid(grid) {
  setFrame(false);
  hide();
  // textEdited fires only for the user's typing, not for text the grid sets, so only real edits
  // reach the grid.
  connect(this, &QLineEdit::textEdited, this, [this] { FGrid->EditorTextEdited(); });
}

void TdcInplaceEdit::keyPressEvent(QKeyEvent* event) {
  if (FGrid->EditorKeyPress(event)) {
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

bool TdcInplaceEdit::event(QEvent* event) {
  // Tab and Shift+Tab would move the focus before keyPressEvent; the grid decides first.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
        FGrid->EditorKeyPress(key)) {
      key->accept();
      return true;
    }
  }
  return QLineEdit::event(event);
}

void TdcInplaceEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // The base handler runs first, then the grid learns why the focus left.
  FGrid->FocusLeft(event->reason());
}
