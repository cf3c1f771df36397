/*
 * Binds a control to one named field through the TDataLink notifications. Activation and layout
 * changes re-resolve the field in UpdateField, which raises OnActiveChange when the field object
 * changed and then acts as a whole-record change. RecordChanged clears the modified flag before
 * OnDataChange. UpdateData writes through OnUpdateData only while that flag is set.
 */
#include "TFieldDataLink.h"

#include "TDataSet.h"
#include "TField.h"

TFieldDataLink::~TFieldDataLink() {
  // The control goes with the link: no callback may reach it while the link disconnects.
  OnDataChange = nullptr;
  OnEditingChange = nullptr;
  OnUpdateData = nullptr;
  OnActiveChange = nullptr;
  OnFocusControl = nullptr;
  TDataLink::SetDataSource(nullptr);
}

void TFieldDataLink::SetFieldName(const std::string& name) {
  // The same name causes no new lookup and no OnDataChange.
  if (name == FFieldName) return;
  FFieldName = name;
  UpdateField();
}

bool TFieldDataLink::CanModify() const {
  // A null field (inactive link or unknown name) is never modifiable.
  return !ReadOnly() && FField && FField->CanModify();
}

void TFieldDataLink::Reset() {
  RecordChanged(nullptr);
}

bool TFieldDataLink::Edit() {
  // The check comes before TDataLink::Edit, so a field that cannot be written never puts the
  // record set into edit state.
  if (!CanModify()) return false;
  return TDataLink::Edit();
}

void TFieldDataLink::Detach() {
  OnDataChange = nullptr;
  OnEditingChange = nullptr;
  OnUpdateData = nullptr;
  OnActiveChange = nullptr;
  OnFocusControl = nullptr;
  SetDataSource(nullptr);
}

void TFieldDataLink::SetDataSource(TDataSource* source) {
  TDataLink::SetDataSource(source);
  UpdateField();  // from one active source to another the link stays active
}

bool TFieldDataLink::UpdateField() {
  TDataSet* dataSet = DataSet();
  TField* field =
      Active() && dataSet && !FFieldName.empty() ? dataSet->FindField(FFieldName) : nullptr;
  bool changed = field != FField;
  FField = field;
  // Here it fires only on a change; ActiveChanged fires it otherwise, so each activation reports
  // once.
  if (changed && OnActiveChange) OnActiveChange();
  RecordChanged(nullptr);
  return changed;
}

void TFieldDataLink::ActiveChanged() {
  if (!UpdateField() && OnActiveChange) OnActiveChange();
}

void TFieldDataLink::EditingChanged() {
  if (OnEditingChange) OnEditingChange();
}

void TFieldDataLink::LayoutChanged() {
  UpdateField();
}

void TFieldDataLink::RecordChanged(TField* field) {
  // A change to another field leaves this control's text and flag alone; null stands for the whole
  // record.
  if (field && field != FField) return;
  FModified = false;
  if (OnDataChange) OnDataChange();
}

void TFieldDataLink::UpdateData() {
  if (!FModified) return;
  if (FField && OnUpdateData) OnUpdateData();
  FModified = false;  // kept when the write failed: the control still holds the user's text
}

void TFieldDataLink::FocusControl(TField* field) {
  if (field && field == FField && OnFocusControl) OnFocusControl();
}
