// TXbTable as the detail of a master/detail link: the master key applied as a scope, and a new
// detail record's link values.
#include "TXbTable.h"

#include "AsciiText.h"
#include "TDataSource.h"
#include "TField.h"
#include "TMasterLink.h"
#include "TXbTableSupport.h"

using E = TXbAccess;
using xbcodec::UpperAscii;
using xbtable::Copy;
using xbtable::KeyFieldsOf;
using xbtable::kNeedsOrder;
using xbtable::SplitNames;
using xbtable::Yyyymmdd;

// Makes the table a detail limited to the current master record. SetMasterSource refuses a chain
// of master sources that leads back to this table. Like SetMasterFields, it then forgets the
// applied key and reapplies the link when the link is active with fields. MasterChanged builds one
// key string from the master fields named in FMasterFields, shaped the way the detail's index
// stores them. It passes that key to the engine as both scope bounds, but only when the key or
// index differs from the last one applied. MasterDisabled clears the scope, and CopyMasterValues
// fills a new detail record's link fields.
void TXbTable::SetMasterSource(TDataSource* source) {
  // The walk follows each TXbTable's own master source and stops at any other kind of dataset.
  // Reaching this table throws before anything is changed.
  for (TDataSource* s = source; s;) {
    TDataSet* ds = s->DataSet();
    if (ds == this) throw EXbError("Circular Datasource reference not allowed");
    auto* table = dynamic_cast<TXbTable*>(ds);
    s = table ? table->FMasterSource : nullptr;
  }
  FMasterSource = source;
  // Clearing the applied key makes MasterChanged set the scope again, even if the key text comes
  // out the same.
  FMasterKeyApplied.clear();
  FMasterLink->SetDataSource(source);
  if (FMasterLink->Active() && FMasterLink->HasFields()) MasterChanged();
}

void TXbTable::SetMasterFields(const std::string& value) {
  FMasterFields = value;
  FMasterKeyApplied.clear();
  if (FMasterLink->Active() && FMasterLink->HasFields()) MasterChanged();
}

void TXbTable::MasterChanged() {
  if (Live()) CheckBrowseMode();
  TDataSet* master = FMasterSource ? FMasterSource->DataSet() : nullptr;
  std::string key;
  if (master) {
    std::vector<std::string> keyFields;
    bool keyFieldsRead = false;
    std::vector<std::string> names = SplitNames(FMasterFields);
    for (size_t i = 0; i < names.size(); ++i) {
      TField* mf = master->FieldByName(names[i]);
      switch (mf->DataType()) {
        case ftString: {
          std::string t = mf->AsString();
          // String parts are right-padded to the master field's size. For example, 'AB' from a
          // size-4 field adds 'AB  '.
          if (static_cast<int32_t>(t.size()) < mf->Size())
            t.append(static_cast<size_t>(mf->Size()) - t.size(), ' ');
          key += t;
          break;
        }
        case ftSmallint:
        case ftInteger:
        case ftFloat: {
          if (!keyFieldsRead) {
            // Numeric parts need the detail's index key to choose their padding, so an index must
            // be set.
            if (FIndexName.empty()) throw EXbError(kNeedsOrder);
            // A closed table has no key to read yet; opening it applies the link again.
            if (FArea < 1) return;
            Select();
            keyFields = KeyFieldsOf(Copy(E::xb_IndexKey(R())));
            keyFieldsRead = true;
          }
          std::string expr =
              FArea > 0 ? UpperAscii(Copy((Select(), E::xb_IndexKey(R())))) : std::string();
          // A single key field serves every numeric part. With several key fields, part i uses key
          // field i.
          std::string keyField = keyFields.empty() ? std::string()
                                 : keyFields.size() == 1
                                     ? keyFields[0]
                                     : (i < keyFields.size() ? keyFields[i] : std::string());
          // If the key expression contains STR( followed by the field, the number is padded with
          // blanks; otherwise it is padded with zeros, up to the master field's width. For
          // example, 42 at width 5 gives '   42' or '00042'. A master that is not a TXbTable gives
          // width 0, leaving the text unpadded.
          char pad = expr.find("STR(" + keyField) != std::string::npos ? ' ' : '0';
          auto* masterTable = dynamic_cast<TXbTable*>(master);
          int32_t width = masterTable ? masterTable->FieldWidth(mf->FieldName) : 0;
          std::string t = mf->AsString();
          if (static_cast<int32_t>(t.size()) < width)
            t.insert(0, static_cast<size_t>(width) - t.size(), pad);
          key += t;
          break;
        }
        case ftBoolean:
          // Logical parts add T or F, and date parts add YYYYMMDD.
          key += mf->AsBoolean() ? "T" : "F";
          break;
        case ftDate:
          key += Yyyymmdd(static_cast<TDateField*>(mf)->AsDate());
          break;
        default:
          key += mf->AsString();
          break;
      }
    }
  }
  if (FArea >= 1) {
    Select();
    // The scope is set only when the key or index has changed since the last apply. For example,
    // moving the master to another record with the same key sets nothing.
    if (key != FMasterKeyApplied || FIndexName != FMasterIndexApplied) {
      FMasterKeyApplied = key;
      FMasterIndexApplied = FIndexName;
      if (FIndexName.empty()) throw EXbError(kNeedsOrder);
      if (!E::xb_SetScope(R(), key.c_str(), key.c_str())) throw EXbError("Scope Set failed");
      CursorPosChanged();
      // Only a live dataset is moved to the first record in scope.
      if (Live()) First();
    }
  }
}

void TXbTable::MasterDisabled() {
  if (FArea < 1) return;
  Select();
  E::xb_SetScope(R(), nullptr, nullptr);
  CursorPosChanged();
  ComponentResync();
}

// A new detail record starts with the master's link values, so that it belongs to the master
// record it was added under. Master field i goes to the field that the detail's key fields
// name at place i (the pairing the master key is built from), else to the field of its own name.
void TXbTable::CopyMasterValues() {
  if (!FMasterSource || !FMasterLink->Active() || !FMasterLink->HasFields()) return;
  TDataSet* master = FMasterSource->DataSet();
  if (!master) return;
  std::vector<std::string> keyFields;
  if (!FIndexName.empty() && FArea > 0) {
    Select();
    keyFields = KeyFieldsOf(Copy(E::xb_IndexKey(R())));
  }
  std::vector<std::string> names = SplitNames(FMasterFields);
  for (size_t i = 0; i < names.size(); ++i) {
    TField* from = master->FieldByName(names[i]);
    // With no index set, or without a work area, keyFields is empty, so each master field goes to
    // the detail field with its own name.
    TField* to = i < keyFields.size() ? FindField(keyFields[i]) : nullptr;
    if (!to) to = FindField(names[i]);
    // Fields that are not found, or are not data fields, are skipped.
    if (!to || to->FieldKind != fkData) continue;
    // A null master value clears the link field instead of copying into it.
    if (from->IsNull()) {
      to->Clear();
      continue;
    }
    switch (from->DataType()) {
      case ftSmallint:
      case ftInteger:
      // Dates are copied through their integer form, just as the integer types are.
      case ftDate:
        to->SetAsInteger(from->AsInteger());
        break;
      case ftFloat:
        to->SetAsFloat(from->AsFloat());
        break;
      case ftBoolean:
        to->SetAsBoolean(from->AsBoolean());
        break;
      default:
        to->SetAsString(from->AsString());
        break;
    }
  }
}
