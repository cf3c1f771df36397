/*
 * Drives a lookup combo's drop-down list with the mouse: a left press on a row reports it to
 * OnRowDown and makes it current, moves while the button is held follow the mouse through the
 * lookup table, and the release reports its row to OnRowUp. Activation of the list's window is
 * handed back to the combo's window.
 */
#include "TdcPopupGrid.h"

#include <QMouseEvent>

#include "TXbTable.h"

TdcPopupGrid::TdcPopupGrid(QWidget* combo) : TdcDBLookupList(combo) {
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  // Kept at zero size and hidden until the combo places and shows it.
  resize(0, 0);
  hide();
}

void TdcPopupGrid::MoveToRow(int row) {
  TXbTable* table = LookupTable();
  if (!table || row < 0) return;
  // The lookup table moves by the difference in rows: from current row 2 to row 5 is MoveBy(3),
  // and the same row moves nothing.
  const int distance = row - CurrentDataRow();
  if (distance != 0) table->MoveBy(distance);
}

bool TdcPopupGrid::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate && parentWidget()) {
    QWidget* owner = parentWidget()->window();
    if (owner && owner != this) owner->activateWindow();
  }
  return TdcDBLookupList::event(event);
}

void TdcPopupGrid::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The grid hears its viewport's mouse events in viewport coordinates.
  const int row = DataRowAt(event->position().toPoint());
  if (row < 0) return;
  FPressed = true;
  if (OnRowDown) OnRowDown(row);
  MoveToRow(row);
  SetDragging(true);
}

void TdcPopupGrid::mouseMoveEvent(QMouseEvent* event) {
  // Moves count only after a press landed on a row.
  if (!FPressed) return;
  const int row = DataRowAt(event->position().toPoint());
  if (row >= 0 && row != CurrentDataRow()) MoveToRow(row);
}

void TdcPopupGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !FPressed) return;
  FPressed = false;
  // Dragging ends before OnRowUp, so the handler runs with the list no longer painting the current
  // row as chosen.
  SetDragging(false);
  const int row = DataRowAt(event->position().toPoint());
  if (row >= 0 && OnRowUp) OnRowUp(row);
}
