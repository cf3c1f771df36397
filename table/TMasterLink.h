// TMasterLink: the link from a detail TXbTable to its master data source. While the detail
// names master fields, each change of the master's record or state applies the master key
// again (TXbTable::MasterChanged) or lifts it (TXbTable::MasterDisabled). Owned by the table.
#pragma once

#include "TDataLink.h"
#include "TXbTable.h"
#include "TXbTableSupport.h"

class TMasterLink : public TDataLink {
 public:
  explicit TMasterLink(TXbTable& table) : FTable(table) { SetOwnerDataSet(&table); }
  bool HasFields() const { return !xbtable::SplitNames(FTable.FMasterFields).empty(); }

 protected:
  void ActiveChanged() override {
    if (!HasFields()) return;
    if (Active())
      FTable.MasterChanged();
    else
      FTable.MasterDisabled();
  }
  void RecordChanged(TField*) override {
    if (HasFields()) FTable.MasterChanged();
  }

 private:
  TXbTable& FTable;
};
