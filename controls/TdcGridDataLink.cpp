/*
 * Hands each notification the record set sends through the link straight to the grid's matching
 * Link method, and maps a data column index to the field of the grid's column at that index.
 */
#include "TdcGridDataLink.h"

#include "TdcCustomDBGrid.h"

TField* TdcGridDataLink::Fields(int dataCol) const {
  const auto& columns = FGrid->Columns();
  // A negative or too large index gives no field instead of reading past the column list.
  if (dataCol < 0 || dataCol >= static_cast<int>(columns.size())) return nullptr;
  return columns[static_cast<size_t>(dataCol)].Field();
}

void TdcGridDataLink::ActiveChanged() {
  FGrid->LinkActiveChanged();
}
void TdcGridDataLink::EditingChanged() {
  FGrid->LinkEditingChanged();
}
void TdcGridDataLink::DataSetChanged() {
  FGrid->LinkDataSetChanged();
}
void TdcGridDataLink::DataSetScrolled(int32_t distance) {
  FGrid->LinkDataSetScrolled(distance);
}
void TdcGridDataLink::LayoutChanged() {
  FGrid->LinkLayoutChanged();
}
void TdcGridDataLink::RecordChanged(TField* field) {
  FGrid->LinkRecordChanged(field);
}
void TdcGridDataLink::UpdateData() {
  FGrid->LinkUpdateData();
}
