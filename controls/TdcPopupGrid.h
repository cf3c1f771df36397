// TdcPopupGrid: the drop-down list of one lookup combo, a window without caption that floats
// over the screen.
//
// It is a frameless tool window shown without activation that never takes the focus: the
// combo keeps the keyboard focus and the typing while the list is open, and its window stays
// active. (A Qt::Popup window would grab the keyboard and swallow the click outside it, while
// the combo must go on receiving keys and must treat a click elsewhere as a choice; the combo
// watches for such clicks with an application event filter instead.) A platform that activates
// every window it shows gets the activation handed back to the combo's window at once. A tool
// window stays above the window of its parent.
//
// The mouse goes to the combo's handlers: a press on a row (OnRowDown), then, while the button
// is held, moves that make the row under the mouse current, and the release on a row
// (OnRowUp). A release outside every row chooses nothing.
#pragma once

#include <functional>

#include "TdcDBLookupList.h"

class TdcPopupGrid : public TdcDBLookupList {
  Q_OBJECT

 public:
  // `combo` owns the list; the list is created hidden.
  explicit TdcPopupGrid(QWidget* combo);

  // The row (data row of the list) under a mouse press, before it becomes current (it does
  // right after the handler).
  std::function<void(int row)> OnRowDown;
  // The row under the release; the press made a row current.
  std::function<void(int row)> OnRowUp;

  // Makes data row `row` the current one (the lookup table moves).
  void MoveToRow(int row);

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool FPressed = false;
};
