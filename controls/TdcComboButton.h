// TdcComboButton: the drop-down button at the right edge of a lookup combo. It never takes the
// focus (the combo keeps it) and draws its glyph after the combo's ButtonStyle: a down arrow,
// an ellipsis, or nothing of its own (custom).
#pragma once

#include <QPushButton>

enum TdcComboButtonStyle { cbsEllipsis, cbsDownArrow, cbsCustom };

class TdcComboButton : public QPushButton {
  Q_OBJECT

 public:
  explicit TdcComboButton(QWidget* parent = nullptr);

  TdcComboButtonStyle ButtonStyle() const { return FButtonStyle; }
  void SetButtonStyle(TdcComboButtonStyle style);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TdcComboButtonStyle FButtonStyle = cbsDownArrow;
};
