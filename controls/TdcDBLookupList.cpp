/*
 * A read-only, row-select grid that never takes the focus, shown over a lookup table through its
 * own data source. It colours its cells itself: the chosen row is the one whose lookup field
 * equals LookupValue, or the current row while dragging. TakeActiveRecord reads the lookup and
 * display values from the table's active record, and a resize stretches the last column to the
 * viewport.
 */
#include "TdcDBLookupList.h"

#include <QPalette>

#include "TField.h"
#include "TXbTable.h"

TdcDBLookupList::TdcDBLookupList(QWidget* parent) : TdcCustomDBGrid(parent) {
  SetOptions({dgRowSelect});
  SetReadOnly(true);
  setFocusPolicy(Qt::NoFocus);
  OnCalcCellColors = [this](TdcCustomDBGrid&, TField* field, TGridDrawState, bool highlight,
                            TdcCellFont& font,
                            QColor& brush) { CalcCellColors(field, highlight, font, brush); };
}

TdcDBLookupList::~TdcDBLookupList() {
  // The grid lets go of its source before the source goes with this object.
  SetDataSource(nullptr);
}

void TdcDBLookupList::SetLookupTable(TXbTable* table) {
  // Returns early only when the table is unchanged and the grid still uses the list's own source.
  if (table == FLookupTable && DataSource() == &FListSource) return;
  FLookupTable = table;
  FListSource.SetDataSet(table);
  // A null table detaches the grid from any source.
  SetDataSource(table ? &FListSource : nullptr);
}

TField* TdcDBLookupList::LookupField() const {
  // Fields are looked up only while the table is active, so an inactive table gives empty values
  // in TakeActiveRecord.
  return FLookupTable && FLookupTable->Active() ? FLookupTable->FindField(FLookupFieldName)
                                                : nullptr;
}

TField* TdcDBLookupList::DisplayField() const {
  return FLookupTable && FLookupTable->Active() ? FLookupTable->FindField(FDisplayFieldName)
                                                : nullptr;
}

void TdcDBLookupList::SetLookupValue(const std::string& value) {
  if (value == FLookupValue) return;
  FLookupValue = value;
  Invalidate();
}

void TdcDBLookupList::TakeActiveRecord() {
  TField* lookup = LookupField();
  TField* display = DisplayField();
  SetLookupValue(lookup ? lookup->AsString() : std::string());
  // Without a display field, the display value is the lookup value.
  FDisplayValue = display ? display->AsString() : FLookupValue;
}

void TdcDBLookupList::SetHighlighted(bool value) {
  FHighlighted = value;
  Invalidate();
}

void TdcDBLookupList::SetDragging(bool value) {
  if (value == FDragging) return;
  FDragging = value;
  Invalidate();
}

void TdcDBLookupList::CalcCellColors(TField*, bool, TdcCellFont& font, QColor& brush) {
  // The grid's own highlight needs the focus, which the list never has; the chosen row is the
  // one that holds the lookup value (the painted record is the active one here).
  bool chosen;
  if (FDragging) {
    // While dragging, the row under the drag is chosen, not the stored value.
    chosen = PaintRow() == CurrentDataRow();
  } else {
    TField* lookup = LookupField();
    // An empty lookup value marks no row.
    chosen = lookup && !FLookupValue.empty() && lookup->AsString() == FLookupValue;
  }
  const QPalette& pal = palette();
  if (chosen) {
    brush = pal.color(QPalette::Active, QPalette::Highlight);
    font.Color = pal.color(QPalette::Active, QPalette::HighlightedText);
  } else {
    brush = Color();
    font.Color = FontColor();
  }
}

int TdcDBLookupList::CurrentDataRow() const {
  // Row counts the title row: with titles, Row 3 is data row 2.
  return Row() - (Options().Contains(dgTitles) ? 1 : 0);
}

int TdcDBLookupList::DataRowAt(const QPoint& pos) const {
  int col = 0, row = 0;
  if (!CellAt(pos, col, row)) return -1;
  const int dataRow = row - (Options().Contains(dgTitles) ? 1 : 0);
  // Gives -1 outside the cells, on the title row, or past the visible rows.
  return dataRow >= 0 && dataRow < VisibleRows() ? dataRow : -1;
}

void TdcDBLookupList::FitLastColumn() {
  const int cols = static_cast<int>(Columns().size());
  // Nothing is done until the grid has a column for each definition.
  if (cols == 0 || ColCount() < cols) return;
  const int last = ColCount() - 1;
  const int client = viewport()->width();
  int others = 0;
  for (int c = 0; c < last; ++c) others += ColWidth(c) + VertLineWidth();
  if (cols == 1 || others < client - 15) {
    const int width = client - others - VertLineWidth();
    if (width > ColWidth(last)) SetColWidth(last, width);
  }
}

void TdcDBLookupList::resizeEvent(QResizeEvent* event) {
  TdcCustomDBGrid::resizeEvent(event);
  FitLastColumn();
}
