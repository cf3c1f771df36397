// TdcInplaceEdit: the text editor a cell grid shows over its current cell. A frameless line
// edit, child of the grid's viewport. Keys reach the grid first (EditorKeyPress), so that
// navigation keys move through the grid and a change the cell refuses never reaches the text.
#pragma once

#include <QLineEdit>

class TCellGrid;

class TdcInplaceEdit : public QLineEdit {
  Q_OBJECT

 public:
  // Owned by the grid's viewport.
  explicit TdcInplaceEdit(TCellGrid* grid);
  TCellGrid* Grid() const { return FGrid; }

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  TCellGrid* FGrid;
};
