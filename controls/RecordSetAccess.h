// What the grid asks of a record set and its fields beyond the record-set base.
#pragma once

#include "TField.h"
#include "TXbTable.h"

namespace recordset {

inline bool CanModify(TDataSet* ds) {
  auto* table = dynamic_cast<TXbTable*>(ds);
  // Only a TXbTable can refuse changes, through its ReadOnly; any other record set, and a null
  // pointer, yields true.
  return table ? !table->ReadOnly() : true;
}
inline bool Sequenced(TDataSet* ds) {
  auto* table = dynamic_cast<TXbTable*>(ds);
  return table && table->Sequenced();
}
inline int32_t SequenceNumber(TDataSet* ds) {
  auto* table = dynamic_cast<TXbTable*>(ds);
  // Record sets other than TXbTable report no sequencing and number 0, and SetSequenceNumber
  // ignores them.
  return table ? table->SequenceNumber() : 0;
}
inline void SetSequenceNumber(TDataSet* ds, int32_t n) {
  if (auto* table = dynamic_cast<TXbTable*>(ds)) table->SetSequenceNumber(n);
}
inline bool FieldCanModify(const TField* f) {
  // A field is editable only as a data field that is not read-only and whose record set exists and
  // accepts changes.
  return !f->ReadOnly && f->FieldKind == fkData && f->DataSet() && CanModify(f->DataSet());
}
inline bool IsValidChar(const TField* f, char32_t c) {
  (void)f;
  // Any code point from 32 up passes, whatever the field; control characters are refused.
  return c >= 32;
}
inline bool Visible(const TField* f) {
  return f->Visible;
}
inline std::string DisplayLabel(const TField* f) {
  return f->DisplayName();
}
inline void SetVisible(TField* f, bool v) {
  f->Visible = v;
  // Each of these three setters stores the value, then raises a layout change on the field's
  // record set when it has one.
  if (f->DataSet()) f->DataSet()->DataEvent(deLayoutChange);
}
inline void SetDisplayLabel(TField* f, const std::string& s) {
  f->DisplayLabel = s;
  if (f->DataSet()) f->DataSet()->DataEvent(deLayoutChange);
}
inline void SetDisplayWidth(TField* f, int32_t w) {
  f->SetDisplayWidth(w);
  if (f->DataSet()) f->DataSet()->DataEvent(deLayoutChange);
}

}  // namespace recordset
