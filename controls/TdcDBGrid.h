// TdcDBGrid: the data grid as windows place it. On top of TdcCustomDBGrid it applies Selected
// to the record set's field objects (with UseTFields) and edits chosen columns through other
// controls named in ControlType.
//
// Control-type strings: "FIELD;KIND;NAME", the field compared exactly with a column's field
// name, KIND one of "CustomEdit", "LookupCombo" and "Combo" (all alike: the column is edited
// with control NAME). NAME is an objectName among the widgets of the grid's window(); "A.B"
// names widget B inside widget A. Only a QLineEdit (or a descendant) is taken; an entry whose
// control is missing or of another kind is ignored without a message, and its column stays an
// ordinary one. Qt has no owner chain apart from the widget tree, so with or without
// ecoSearchOwnerForm the search covers the grid's window.
#pragma once

#include <string>
#include <vector>

#include "TdcCustomDBGrid.h"

class TdcDBGrid : public TdcCustomDBGrid {
  Q_OBJECT

 public:
  explicit TdcDBGrid(QWidget* parent = nullptr);

  const std::vector<std::string>& ControlType() const { return FControlType; }
  void SetControlType(const std::vector<std::string>& lines);
  // Called by the window once its widgets exist (else done when the grid is first shown):
  // custom edit controls are attached from now on (at once when the data source has a record
  // set, else when it gets one).
  void Loaded();
  bool IsLoaded() const { return FLoaded; }

  void SetDataSource(TDataSource* source) override;
  void SetSelected(const std::vector<std::string>& lines) override;

 protected:
  void showEvent(QShowEvent* event) override;
  // Every field object is hidden, then each Selected entry whose field exists sets the field's
  // display width, label, place in the field list (the entry's index) and makes it visible.
  // Controls on the record set see one layout change at the end. Not done when the record set
  // has a calculated field. An entry without a title, or with a width that is not a decimal
  // integer, raises an error.
  void ApplySelectedToFields() override;

 private:
  void AttachCustomControls();
  QLineEdit* ResolveControl(const std::string& name) const;

  std::vector<std::string> FControlType;
  bool FLoaded = false;
};
