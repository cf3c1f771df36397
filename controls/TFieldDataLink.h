// TFieldDataLink: a control's link to one field of its data source's record set.
//
// The link finds the field object by name whenever the link becomes active or the record
// set's layout changes (field objects come and go with opening and closing), and forgets it
// when the link goes inactive, so Field() is never a field object that no longer exists.
// It keeps the control's own modified flag: set by the control when the user changes its
// text, cleared whenever the control is told to show the field again (the record changed,
// the field was written by someone else, Reset) and after the control wrote its text.
//
// The control reacts through the callbacks; none is required.
#pragma once

#include <functional>
#include <string>

#include "TDataLink.h"

class TField;

class TFieldDataLink : public TDataLink {
 public:
  TFieldDataLink() = default;
  ~TFieldDataLink() override;

  // Connects the link (TDataLink::SetDataSource) and finds the field in the new record set.
  void SetDataSource(TDataSource* source);
  // For the control's destructor: the events are dropped first, so that leaving the data
  // source calls back into nothing, then the link leaves it.
  void Detach();
  const std::string& FieldName() const { return FFieldName; }
  void SetFieldName(const std::string& name);
  // The bound field object while the link is active and the record set has one of that name.
  TField* Field() const { return FField; }
  // Whether the control may write the field: the link is not read-only and the field can be
  // modified (TField::CanModify).
  bool CanModify() const;
  bool Modified() const { return FModified; }
  // The control's text now differs from the field.
  void SetModified() { FModified = true; }
  // Drops the control's pending change: it is told to show the field again.
  void Reset();
  // Puts the record set in edit state, through the data source's AutoEdit, when the field can
  // be modified; true when the control may then write (the record set is in a write state).
  bool Edit();

  // The control must show the field's value again (or nothing when there is no field).
  std::function<void()> OnDataChange;
  // The record set entered or left a write state.
  std::function<void()> OnEditingChange;
  // The control writes its text into the field; what it raises reaches the operation that
  // asked (a post, a move, the control's own UpdateRecord).
  std::function<void()> OnUpdateData;
  // The link became active or inactive, or the bound field object changed.
  std::function<void()> OnActiveChange;
  // The record set asks the control that shows the field to take the focus.
  std::function<void()> OnFocusControl;

 protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;
  void UpdateData() override;
  void FocusControl(TField* field) override;

 private:
  // Finds the field object again and has the control show it; true when it changed.
  bool UpdateField();

  std::string FFieldName;
  TField* FField = nullptr;
  bool FModified = false;
};
