// TdcGridDataLink: the data grid's link to its data source. It passes the record set's
// notifications to the grid and maps a data column to its field.
#pragma once

#include "TDataLink.h"

class TdcCustomDBGrid;

class TdcGridDataLink : public TDataLink {
 public:
  explicit TdcGridDataLink(TdcCustomDBGrid* grid) : FGrid(grid) {}
  // The field of data column `dataCol` (0 = first after the indicator), or none.
  TField* Fields(int dataCol) const;

 protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void DataSetChanged() override;
  void DataSetScrolled(int32_t distance) override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;
  void UpdateData() override;

 private:
  TdcCustomDBGrid* FGrid;
};
