// TdcDBLookupList: a data grid over a lookup table that knows which of the table's fields is the
// lookup field (whose text a lookup combo writes into its data field) and which the display
// field (the text the combo shows), and the lookup value of the chosen row.
//
// The grid sits on a data source of its own over the lookup table, selects whole rows and never
// edits. A row is painted as chosen when its lookup field's text equals the lookup value
// exactly; while the user drags the mouse over the list, the current row is painted as chosen
// instead. With one column, or when the other columns leave more than 15 pixels of the client
// width, the last column is widened to fill it.
#pragma once

#include <string>

#include "TDataSource.h"
#include "TdcCustomDBGrid.h"

class TXbTable;

class TdcDBLookupList : public TdcCustomDBGrid {
  Q_OBJECT

 public:
  explicit TdcDBLookupList(QWidget* parent = nullptr);
  ~TdcDBLookupList() override;

  // The record set shown (not owned), or none.
  TXbTable* LookupTable() const { return FLookupTable; }
  void SetLookupTable(TXbTable* table);
  // Field names of the lookup and display fields (looked up ignoring case).
  const std::string& LookupFieldName() const { return FLookupFieldName; }
  void SetLookupFieldName(const std::string& name) { FLookupFieldName = name; }
  const std::string& DisplayFieldName() const { return FDisplayFieldName; }
  void SetDisplayFieldName(const std::string& name) { FDisplayFieldName = name; }
  // The field objects of the lookup table's active record, or none.
  TField* LookupField() const;
  TField* DisplayField() const;

  // Texts (field bytes) of the chosen or located record.
  const std::string& LookupValue() const { return FLookupValue; }
  void SetLookupValue(const std::string& value);
  const std::string& DisplayValue() const { return FDisplayValue; }
  void SetDisplayValue(const std::string& value) { FDisplayValue = value; }
  // Takes the lookup and display values from the lookup table's active record.
  void TakeActiveRecord();

  // Whether the current row stands for the highlighted row (none when false).
  bool Highlighted() const { return FHighlighted; }
  void SetHighlighted(bool value);
  bool Dragging() const { return FDragging; }
  void SetDragging(bool value);

  // Widens the last column as described above.
  void FitLastColumn();
  // The data row under `pos` (viewport coordinates), or -1.
  int DataRowAt(const QPoint& pos) const;
  // The current data row (0 = first data row).
  int CurrentDataRow() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CalcCellColors(TField* field, bool highlight, TdcCellFont& font, QColor& brush);

  TDataSource FListSource;
  TXbTable* FLookupTable = nullptr;
  std::string FLookupFieldName;
  std::string FDisplayFieldName;
  std::string FLookupValue;
  std::string FDisplayValue;
  bool FHighlighted = false;
  bool FDragging = false;
};
