/*
 * Shows a record set as a grid: one column per field, an optional indicator column marking the
 * current record, and an optional title row. The grid holds no rows itself. The link buffers as
 * many records as rows are visible, and painting reaches each record by swapping the link's active
 * record. The Link* handlers resize, scroll and repaint on the record set's changes. Keys, mouse,
 * wheel and scroll bar become record moves through the link or the record set. The in-place
 * editor's modified text is written through UpdateRecord before the column or record changes.
 * Settings changes go through ComputeRowHeights and RebuildLayout.
 */
#include "TdcCustomDBGrid.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <optional>

#include "Dialogs.h"
#include "FieldText.h"
#include "QtDialogs.h"
#include "TDataSource.h"
#include "TdcDataBound.h"
#include "TdcGridDataLink.h"
#include "TdcInplaceEdit.h"

namespace {

constexpr int kIndicatorWidth = 11;

// The lines of a title; the scan stops at the first empty line.
std::vector<QString> TitleLinesOf(const QString& title) {
  std::vector<QString> lines;
  for (const QString& line : title.split(QLatin1Char('~'))) {
    if (line.isEmpty()) break;
    lines.push_back(line);
  }
  return lines;
}

// Makes buffered record `index` of the link's window the active one while it lives.
class TActiveRecordSwap {
 public:
  // The destructor restores the saved record on every exit, a throw from a field or a callback
  // included; DrawDataCell creates one only for rows that hold a record.
  TActiveRecordSwap(TDataLink& link, int index) : FLink(link), FSaved(link.ActiveRecord()) {
    link.SetActiveRecord(index);
  }
  ~TActiveRecordSwap() { FLink.SetActiveRecord(FSaved); }
  TActiveRecordSwap(const TActiveRecordSwap&) = delete;
  TActiveRecordSwap& operator=(const TActiveRecordSwap&) = delete;

 private:
  TDataLink& FLink;
  int FSaved;
};

bool IsPrintable(const QKeyEvent* event) {
  const QString text = event->text();
  // Ctrl and Alt combinations count as shortcuts even when they carry printable text, so they
  // never start editing.
  return !text.isEmpty() && text.at(0).isPrint() &&
         !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

}  // namespace

TdcGridOptions TdcCustomDBGrid::DefaultOptions() {
  return {dgEditing,  dgTitles, dgIndicator,     dgColumnResize, dgColLines,
          dgRowLines, dgTabs,   dgConfirmDelete, dgCancelOnExit, dgWordWrap};
}

TdcCustomDBGrid::TdcCustomDBGrid(QWidget* parent)
    : TCellGrid(parent),
      FDataLink(std::make_unique<TdcGridDataLink>(this)),
      FOptions(DefaultOptions()),
      FKeyOptions{dgAllowDelete, dgAllowInsert},
      FEditControlOptions{ecoSearchOwnerForm} {
  // Colours come from the active palette group, never the disabled one: a disabled grid keeps
  // its look.
  const QPalette& pal = palette();
  FTitleColor = pal.color(QPalette::Active, QPalette::Button);
  FTitleFont = {font(), pal.color(QPalette::Active, QPalette::ButtonText)};
  FColor = pal.color(QPalette::Active, QPalette::Base);
  FFontColor = pal.color(QPalette::Active, QPalette::Text);
  FHighlightColor = pal.color(QPalette::Active, QPalette::Highlight);
  FHighlightTextColor = pal.color(QPalette::Active, QPalette::HighlightedText);
  SetBackgroundColor(FColor);
  QScrollBar* bar = verticalScrollBar();
  // With tracking off, a drag changes no value; the record moves only on release (ThumbDropped),
  // because the bar's range need not map one to one onto records.
  bar->setTracking(false);
  connect(bar, &QScrollBar::actionTriggered, this, &TdcCustomDBGrid::ScrollBarAction);
  connect(bar, &QScrollBar::sliderReleased, this, &TdcCustomDBGrid::ThumbDropped);
  // Application-wide focus changes drive the highlight repaint; the destructor disconnects this
  // before the link leaves the source.
  connect(qApp, &QApplication::focusChanged, this, &TdcCustomDBGrid::FocusChanged);
  // Order matters: options first, because row heights depend on dgRowLines, and the layout needs
  // those heights for the title row.
  ApplyOptions();
  ComputeRowHeights();
  RebuildLayout();
}

TdcCustomDBGrid::~TdcCustomDBGrid() {
  disconnect(qApp, nullptr, this, nullptr);
  // This is done in the body, while every member of the grid still exists.
  FDataLink->SetDataSource(nullptr);
}

// --- Settings ---

TDataSource* TdcCustomDBGrid::DataSource() const {
  return FDataLink->DataSource();
}

void TdcCustomDBGrid::SetDataSource(TDataSource* source) {
  if (source == FDataLink->DataSource()) return;
  FDataLink->SetDataSource(source);
  // If the link is active afterwards, LinkActiveChanged does the rebuild; otherwise the grid
  // clears its columns here.
  if (!FDataLink->Active()) RebuildLayout();
}

TDataSet* TdcCustomDBGrid::DataSet() const {
  return FDataLink->DataSet();
}

void TdcCustomDBGrid::SetSelected(const std::vector<std::string>& lines) {
  FSelected = lines;
  // The lines are stored even while inactive, and activation applies them. With field objects the
  // lines go to the fields, whose layout change rebuilds the grid; otherwise the lines are the
  // columns themselves.
  if (!FDataLink->Active()) return;
  if (FUseTFields)
    ApplySelectedToFields();
  else
    RebuildLayout();
}

void TdcCustomDBGrid::SetUseTFields(bool value) {
  FUseTFields = value;
  RebuildLayout();
}

void TdcCustomDBGrid::SetOptions(TdcGridOptions options) {
  // A change to any of these four rebuilds heights and layout; other options are only applied and
  // repainted.
  const bool layout = options.Contains(dgTitles) != FOptions.Contains(dgTitles) ||
                      options.Contains(dgIndicator) != FOptions.Contains(dgIndicator) ||
                      options.Contains(dgRowLines) != FOptions.Contains(dgRowLines) ||
                      options.Contains(dgColLines) != FOptions.Contains(dgColLines);
  FOptions = options;
  // Row selection has no single cell to edit, so an open editor closes.
  if (FOptions.Contains(dgRowSelect)) HideEditor();
  ApplyOptions();
  if (layout) {
    ComputeRowHeights();
    RebuildLayout();
  }
  Invalidate();
}

void TdcCustomDBGrid::ApplyOptions() {
  SetGridLines(FOptions.Contains(dgRowLines), FOptions.Contains(dgColLines));
  SetRowSelect(FOptions.Contains(dgRowSelect));
  SetColumnDragging(FOptions.Contains(dgColumnResize));
  setHorizontalScrollBarPolicy(FShowHorzScrollBar ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  // When shown, the vertical bar stays visible even when all records fit, because it reports the
  // record position rather than a pixel range.
  setVerticalScrollBarPolicy(FShowVertScrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TdcCustomDBGrid::SetTitleColor(const QColor& color) {
  FTitleColor = color;
  Invalidate();
}

void TdcCustomDBGrid::SetTitleFont(const TdcCellFont& font) {
  FTitleFont = font;
  ComputeRowHeights();
  RebuildLayout();
}

void TdcCustomDBGrid::SetTitleAlignment(TAlignment value) {
  FTitleAlignment = value;
  Invalidate();
}

void TdcCustomDBGrid::SetTitleLines(int lines) {
  // Counts below 1 are ignored, so the last valid count stays.
  if (lines < 1) return;
  FTitleLines = lines;
  ComputeRowHeights();
  RebuildLayout();
}

void TdcCustomDBGrid::SetFixedCols(int count) {
  // Negative counts become 0; RebuildLayout also keeps at least one data column outside the fixed
  // part.
  FFixedCols = std::max(0, count);
  RebuildLayout();
}

void TdcCustomDBGrid::SetIndicatorColor(TdcIndicatorColor value) {
  FIndicatorColor = value;
  Invalidate();
}

void TdcCustomDBGrid::SetShowHorzScrollBar(bool value) {
  FShowHorzScrollBar = value;
  ApplyOptions();
}

void TdcCustomDBGrid::SetShowVertScrollBar(bool value) {
  FShowVertScrollBar = value;
  ApplyOptions();
}

void TdcCustomDBGrid::SetRowHeightPercent(int percent) {
  // Values below 1 reset to 100 percent rather than clamping to 1.
  FRowHeightPercent = percent < 1 ? 100 : percent;
  ComputeRowHeights();
  RebuildLayout();
}

void TdcCustomDBGrid::SetDefaultDrawing(bool value) {
  FDefaultDrawing = value;
  Invalidate();
}

void TdcCustomDBGrid::SetEditCalculated(bool value) {
  FEditCalculated = value;
  RebuildLayout();
}

void TdcCustomDBGrid::SetColor(const QColor& color) {
  FColor = color;
  SetBackgroundColor(color);
}

void TdcCustomDBGrid::SetFontColor(const QColor& color) {
  FFontColor = color;
  Invalidate();
}

// --- State ---

bool TdcCustomDBGrid::TabStop(int dataCol) const {
  // Any index out of range, including −1 for the indicator and any index in an empty grid, is no
  // stop.
  return dataCol >= 0 && dataCol < static_cast<int>(FTabStops.size()) &&
         FTabStops[static_cast<size_t>(dataCol)];
}

int TdcCustomDBGrid::SelectedIndex() const {
  // This is negative while the indicator column is current.
  return Col() - IndicatorOffset();
}

TField* TdcCustomDBGrid::SelectedField() const {
  return FDataLink->Fields(SelectedIndex());
}

int TdcCustomDBGrid::VisibleRows() const {
  // At least 1, so buffer counts and page moves are never 0.
  return std::max(1, VisibleDataRows());
}

QLineEdit* TdcCustomDBGrid::CustomControlOf(const TField* field) const {
  if (!field || FEditControlOptions.Contains(ecoDisableCustomControls)) return nullptr;
  for (const TCustomControl& entry : FCustomControls)
    if (entry.Control && entry.FieldName == field->FieldName) return entry.Control;
  return nullptr;
}

// --- Layout ---

void TdcCustomDBGrid::ComputeRowHeights() {
  const int textHeight = QFontMetrics(font()).height();
  // The data row is the text height + 2, plus 1 with row lines, scaled by the percentage in
  // integer arithmetic and kept at least 1. For example, height 16 with lines at 150% gives
  // (16+2+1)*150/100 = 28.
  int data = textHeight + 2 + (FOptions.Contains(dgRowLines) ? 1 : 0);
  data = data * FRowHeightPercent / 100;
  FDataRowHeight = std::max(data, 1);
  const int titleText = QFontMetrics(FTitleFont.Font).height();
  // For example, two title lines of height 16 without row lines give 16*2 + 4 + 1 = 37.
  FTitleRowHeight = titleText * FTitleLines + 4 + (FOptions.Contains(dgRowLines) ? 0 : 1);
  SetDefaultRowHeight(FDataRowHeight);
}

void TdcCustomDBGrid::RebuildLayout() {
  // Each column keeps a raw TField pointer, so any change to the record set's fields has to come
  // through here before the columns are used again.
  FColumns.clear();
  TDataSet* ds = DataSet();
  if (FDataLink->Active() && ds) {
    if (FUseTFields) {
      for (TField* field : ds->Fields())
        if (field->Visible())
          FColumns.emplace_back(field, field->FieldName, field->DisplayWidth(),
                                field->DisplayName(), false);
    } else {
      for (size_t i = 0; i < FSelected.size();) {
        const TdcColumn::TDefinition def = TdcColumn::Parse(FSelected[i]);
        TField* field = ds->FindField(def.FieldName);
        if (!field) {
          // A column for a field the record set lacks is dropped from the list itself.
          FSelected.erase(FSelected.begin() + static_cast<std::ptrdiff_t>(i));
          continue;
        }
        // ParseWidth throws std::invalid_argument for a width that is not a decimal integer, and
        // the exception leaves this method.
        FColumns.emplace_back(field, field->FieldName, TdcColumn::ParseWidth(def.Width),
                              def.HasTitle ? def.Title : field->DisplayName(), def.ReadOnly);
        ++i;
      }
    }
  }
  const int indicator = IndicatorOffset();
  // With no columns the grid keeps one placeholder data column, so it can still be drawn and
  // cleared.
  const int dataCols = std::max<int>(1, static_cast<int>(FColumns.size()));
  SetColCount(indicator + dataCols);
  // Fixed data columns stop one short of all of them; for example, 3 columns with FFixedCols 5
  // give 2 fixed columns after the indicator.
  SetFixedColCount(indicator + std::min(FFixedCols, dataCols - 1));
  // This starts true only when columns exist; the placeholder column is never a stop.
  FTabStops.assign(static_cast<size_t>(dataCols), !FColumns.empty());
  for (size_t i = 0; i < FColumns.size(); ++i) {
    const TdcColumn& column = FColumns[i];
    const TField* field = column.Field();
    // A field of any kind but fkData is skipped by Tab unless FEditCalculated is set.
    const bool calculated = field->FieldKind != fkData && !FEditCalculated;
    FTabStops[i] = !(column.ReadOnly() || calculated);
  }
  ComputeWidths();
  UpdateRowCount();
  UpdateScrollBar();
  // A custom control whose field is no longer a shown column goes.
  if (FCurrentCustomControl) {
    bool shown = false;
    for (const TdcColumn& column : FColumns)
      if (CustomControlOf(column.Field()) == FCurrentCustomControl) shown = true;
    if (!shown) HideCustomControl();
  }
  Invalidate();
}

void TdcCustomDBGrid::ComputeWidths() {
  const int indicator = IndicatorOffset();
  if (indicator) SetColWidth(0, kIndicatorWidth);
  // A column is WidthChars times the width of '0' in the grid font, plus 4. When titles show and
  // sizes are limited, it widens to the widest title line plus 4. For example, 10 characters at 7
  // px give 74, and a 90-pixel title line makes it 94.
  const int charWidth = QFontMetrics(font()).horizontalAdvance(QLatin1Char('0'));
  const QFontMetrics titleMetrics(FTitleFont.Font);
  const bool titleLimit = FOptions.Contains(dgTitles) && !FOptions.Contains(dgNoLimitColSize);
  if (FColumns.empty()) {
    // The placeholder column of an empty grid is a fixed 64 pixels wide.
    SetColWidth(indicator, 64);
    return;
  }
  for (size_t i = 0; i < FColumns.size(); ++i) {
    const TdcColumn& column = FColumns[i];
    int width = column.WidthChars() * charWidth + 4;
    if (titleLimit) {
      int titleWidth = 0;
      for (const QString& line : TitleLinesOf(platform::ToQString(column.Title())))
        titleWidth = std::max(titleWidth, titleMetrics.horizontalAdvance(line));
      width = std::max(width, titleWidth + 4);
    }
    SetColWidth(indicator + static_cast<int>(i), width);
  }
}

void TdcCustomDBGrid::UpdateRowCount() {
  // A call made while one is running returns at once; TReset clears the flag on every exit, a
  // throw included.
  if (FUpdatingRows) return;
  FUpdatingRows = true;
  struct TReset {
    bool& flag;
    ~TReset() { flag = false; }
  } reset{FUpdatingRows};
  const int titles = TitleOffset();
  int records = 0;
  if (FDataLink->Active()) {
    // The buffer is resized to the visible rows before the count is read, so the count matches the
    // new size.
    FDataLink->SetBufferCount(VisibleRows());
    records = FDataLink->RecordCount();
  }
  // There is at least one data row even with no records; DrawDataCell paints it empty.
  SetRowCount(titles + std::max(1, records));
  SetFixedRowCount(titles);
  if (titles) SetRowHeight(0, FTitleRowHeight);
  UpdateCurrentRow();
}

void TdcCustomDBGrid::UpdateCurrentRow() {
  // ActiveRecord indexes the buffered window, which lines up with the data rows under the titles.
  const int row = TitleOffset() + (FDataLink->Active() ? FDataLink->ActiveRecord() : 0);
  SetCurrentCell(Col(), row);
}

void TdcCustomDBGrid::UpdateScrollBar() {
  if (!FShowVertScrollBar) return;
  QScrollBar* bar = verticalScrollBar();
  // The block keeps the range and value set here from emitting signals to the grid's own slots.
  const QSignalBlocker block(bar);
  TDataSet* ds = DataSet();
  if (!FDataLink->Active() || !ds) {
    bar->setRange(0, 0);
    return;
  }
  // The bar is described as a range with a page, the last position being max - page + 1;
  // Qt's maximum is that last position.
  if (ds->Sequenced()) {
    // For example, 100 records and 20 rows give max = 119 and a Qt maximum of 119 − 20 + 1 = 100,
    // so positions 1..100 are sequence numbers.
    int min = 1;
    int max = ds->RecordCount() + VisibleRows() - 1;
    int page = VisibleRows();
    // Too small a range is replaced by 1..1001 with a page of 1000; that gives a Qt range of 1..2
    // and a thumb filling most of the bar.
    if (max - min <= 1) {
      min = 1;
      max = 1001;
      page = 1000;
    }
    bar->setPageStep(page);
    bar->setRange(min, std::max(min, max - page + 1));
    // While inserting, the thumb keeps its last position.
    if (ds->State() != dsInsert) bar->setValue(ds->SequenceNumber());
  } else {
    // Without sequence numbers only the position against the ends is known: 0 at the start, 4 at
    // the end and 2 between; ThumbDropped reads 1 and 3 as page moves.
    bar->setPageStep(0);
    bar->setRange(0, 4);
    bar->setValue(FDataLink->Bof() ? 0 : FDataLink->Eof() ? 4 : 2);
  }
  bar->setSliderPosition(bar->value());
}

// --- Notifications ---

void TdcCustomDBGrid::LinkActiveChanged() {
  if (FDataLink->Active()) {
    // Applying Selected to the field objects ends in one layout change, which rebuilds the
    // grid; without it the grid rebuilds here.
    FLayoutDuringActivation = false;
    if (FUseTFields && !FSelected.empty()) ApplySelectedToFields();
    if (!FLayoutDuringActivation) RebuildLayout();
  } else {
    // Editor and custom control go first, since both show a field that no longer exists.
    HideEditor();
    HideCustomControl();
    RebuildLayout();
  }
}

void TdcCustomDBGrid::LinkLayoutChanged() {
  FLayoutDuringActivation = true;
  RebuildLayout();
}

void TdcCustomDBGrid::LinkEditingChanged() {
  // Only the indicator's shape depends on the editing state, so only that cell is repainted.
  if (IndicatorOffset()) InvalidateCell(0, Row());
}

void TdcCustomDBGrid::LinkDataSetChanged() {
  TDataSet* ds = DataSet();
  // The custom control stays in edit state, while the control itself is editing, and while
  // inserting into an empty record set.
  if (FCurrentCustomControl && ds && !FCustomControlEditing &&
      (ds->State() == dsBrowse || (ds->State() == dsInsert && ds->RecordCount() > 0))) {
    if (FCurrentCustomControl->hasFocus()) {
      // The control's own link hears of this change after the grid's. Taking the focus now
      // would make it write its pending text into a record no longer being edited (after a
      // cancel, say); it goes once every link has heard.
      QMetaObject::invokeMethod(
          this,
          [this] {
            // Checked again when the queued call runs, because the control may have started
            // editing meanwhile.
            if (!FCustomControlEditing) HideCustomControl();
          },
          Qt::QueuedConnection);
    } else {
      HideCustomControl();
    }
  }
  UpdateRowCount();
  UpdateScrollBar();
  UpdateCurrentRow();
  // In browse state no edit is pending: text typed before a cancel goes with it.
  if (EditorVisible() && (!EditorModified() || (ds && ds->State() == dsBrowse)))
    InplaceEditor()->setText(GetEditText(Col(), Row()));
  Invalidate();
}

void TdcCustomDBGrid::LinkDataSetScrolled(int32_t distance) {
  UpdateScrollBar();
  HideCustomControl();
  const int oldRow = Row();
  const int newRow = TitleOffset() + FDataLink->ActiveRecord();
  // A distance of 0 means the window did not move, though the active record may have; only the old
  // and new rows repaint.
  if (distance == 0) {
    UpdateCurrentRow();
    InvalidateRow(oldRow);
    InvalidateRow(newRow);
    if (EditorVisible()) InplaceEditor()->setText(GetEditText(Col(), Row()));
    return;
  }
  // Any real scroll closes the editor, because its cell now shows another record.
  HideEditor();
  const int visible = VisibleRows();
  // For example, with 20 visible rows a move of 25 repaints everything, while a move of 3 scrolls
  // pixels.
  if (std::abs(distance) >= visible) {
    // No painted row stays on screen: nothing to move.
    UpdateCurrentRow();
    viewport()->repaint();
  } else {
    // Rows already painted move with their pixels, their indicator cells with them; only the
    // rows uncovered and the old and the new current row (whose indicator cells are the only
    // ones that change) are painted again.
    const int pitch = FDataRowHeight + HorzLineWidth();
    // The scrolled area starts below the fixed rows, so the title row stays put.
    const QRect rows(0, FixedHeight(), viewport()->width(), (RowCount() - TitleOffset()) * pitch);
    // Moving down shifts pixels up by distance × pitch; for example, pitch 19 and distance 3 give
    // 57 pixels.
    viewport()->scroll(0, -distance * pitch, rows);
    UpdateCurrentRow();
    // The old current row's pixels moved up with the rest, so its stale indicator now sits
    // distance rows higher; it is repainted only while that row is still a data row.
    const int movedOldRow = oldRow - distance;
    if (movedOldRow >= TitleOffset() && movedOldRow < RowCount()) InvalidateRow(movedOldRow);
    InvalidateRow(newRow);
    // Paint now: the pending repaint is done before the owner hears of the move.
    const QRect current = CellRect(IndicatorOffset(), newRow);
    viewport()->repaint(QRect(0, current.top(), viewport()->width(), current.height()));
  }
  // The editor closed above reopens on the new record while the focus is within the grid.
  if (FOptions.Contains(dgAlwaysShowEditor) && FocusWithin()) ShowEditor();
  TopRowChanged();
}

void TdcCustomDBGrid::TopRowChanged() {
  if (OnTopRowChanged) OnTopRowChanged(*this);
}

void TdcCustomDBGrid::LinkRecordChanged(TField* field) {
  // A single field's change repaints only its cells in the current row; null repaints the whole
  // row.
  if (field) {
    for (size_t i = 0; i < FColumns.size(); ++i)
      if (FColumns[i].Field() == field)
        InvalidateCell(IndicatorOffset() + static_cast<int>(i), Row());
  } else {
    InvalidateRow(Row());
  }
  // An unmodified editor follows the record, and a modified one keeps the user's text.
  if (EditorVisible() && !EditorModified()) {
    const QString text = GetEditText(Col(), Row());
    if (InplaceEditor()->text() != text) InplaceEditor()->setText(text);
  }
}

void TdcCustomDBGrid::LinkUpdateData() {
  WriteEditorText();
}

// --- Editing ---

bool TdcCustomDBGrid::EditorModified() const {
  return EditorVisible() && InplaceEditor()->isModified();
}

void TdcCustomDBGrid::WriteEditorText() {
  // The text is encoded against the field's current value, then string fields are cut to Size
  // bytes: valid UTF-8 through FitBytes, anything else by a plain cut. The modified flag is
  // cleared only after SetText returns, so a throw from it leaves the editor modified.
  TdcInplaceEdit* editor = InplaceEditor();
  if (!editor || !editor->isModified()) return;
  TField* field = SelectedField();
  if (!field) return;
  const std::string original = field->AsString();
  std::string bytes = platform::EncodeFieldText(platform::FromQString(editor->text()), original);
  if (field->DataType() == ftString && static_cast<int32_t>(bytes.size()) > field->Size())
    bytes = platform::IsValidUtf8(bytes)
                ? std::string(platform::FitBytes(bytes, static_cast<size_t>(field->Size())))
                : bytes.substr(0, static_cast<size_t>(field->Size()));
  field->SetText(bytes);
  editor->setModified(false);
}

bool TdcCustomDBGrid::CanEditShow() const {
  if (!FOptions.Contains(dgEditing) || FOptions.Contains(dgRowSelect) || FReadOnly) return false;
  if (!FDataLink->Active() || FColumns.empty()) return false;
  TField* field = SelectedField();
  // Blob fields and fields shown by a custom control never get the in-place editor.
  if (!field || field->IsBlob() || CustomControlOf(field)) return false;
  return Row() >= TitleOffset() && Col() >= IndicatorOffset();
}

QString TdcCustomDBGrid::GetEditText(int col, int row) const {
  (void)row;
  TField* field = FDataLink->Fields(col - IndicatorOffset());
  // No text comes back when there is no field for the column or no record.
  if (!field || !FDataLink->Active() || FDataLink->RecordCount() == 0) return {};
  return platform::ToQString(field->Text());
}

bool TdcCustomDBGrid::CanEditModify() {
  if (FReadOnly || !FOptions.Contains(dgEditing) || !FDataLink->Active() || FDataLink->ReadOnly())
    return false;
  const int dataCol = SelectedIndex();
  if (dataCol < 0 || dataCol >= static_cast<int>(FColumns.size())) return false;
  const TdcColumn& column = FColumns[static_cast<size_t>(dataCol)];
  if (column.ReadOnly() || !column.Field()->CanModify()) return false;
  // Edit is asked last, so the record set enters edit state only once the column is known to be
  // writable.
  return FDataLink->Edit();
}

// Returns true when the key is consumed (handled, or refused with a beep) and must not reach the
// editor; false lets the editor apply it.
bool TdcCustomDBGrid::EditorKeyPress(QKeyEvent* event) {
  const int key = event->key();
  const Qt::KeyboardModifiers mods = event->modifiers();
  const bool ctrl = mods & Qt::ControlModifier;
  TdcInplaceEdit* editor = InplaceEditor();
  bool navigation = false;
  switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Insert:
    case Qt::Key_F2:
      navigation = true;
      break;
    case Qt::Key_Delete:
    case Qt::Key_Home:
    case Qt::Key_End:
      navigation = ctrl;
      break;
    case Qt::Key_Left:
      // Left and Right leave the editor only at its ends and only in always-show mode; otherwise
      // they move the caret.
      navigation = FOptions.Contains(dgAlwaysShowEditor) && !editor->hasSelectedText() &&
                   editor->cursorPosition() == 0;
      break;
    case Qt::Key_Right:
      navigation = FOptions.Contains(dgAlwaysShowEditor) && !editor->hasSelectedText() &&
                   editor->cursorPosition() == editor->text().size();
      break;
    default:
      break;
  }
  if (navigation) return KeyDown(key, mods);
  // Only keys that change text need write permission; caret keys and copying pass straight to the
  // editor.
  const bool changes = IsPrintable(event) || key == Qt::Key_Backspace || key == Qt::Key_Delete ||
                       event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut);
  if (!changes) return false;
  if (!CanEditModify()) {
    platform::Beep();
    return true;
  }
  TField* field = SelectedField();
  if (IsPrintable(event) && field) {
    // Every code point of the typed text is checked, and one invalid character rejects the whole
    // key.
    for (char32_t c : event->text().toStdU32String())
      if (!field->IsValidChar(c)) {
        platform::Beep();
        return true;
      }
    // The stored form of the text must fit the field.
    if (field->DataType() == ftString) {
      QString next = editor->text();
      const int at =
          editor->hasSelectedText() ? editor->selectionStart() : editor->cursorPosition();
      // This is the text after the key: the selection is replaced, or the text is inserted at the
      // caret. For example, "abc" with "b" selected and "x" typed gives "axc".
      next.replace(at, editor->selectedText().size(), event->text());
      const std::string bytes =
          platform::EncodeFieldText(platform::FromQString(next), field->AsString());
      // Typing stops at the field's byte limit, so WriteEditorText's cut is only reached by pasted
      // text.
      if (static_cast<int32_t>(bytes.size()) > field->Size()) {
        platform::Beep();
        return true;
      }
    }
  }
  return false;
}

void TdcCustomDBGrid::EditorTextEdited() {
  // QLineEdit::setText resets the modified flag, so only the user's edits leave it set.
  InplaceEditor()->setModified(true);
}

// --- Moving ---

bool TdcCustomDBGrid::SelectCell(int col, int row) {
  (void)row;
  if (col != Col()) {
    // The text typed into the column being left goes into its field first.
    if (EditorModified()) FDataLink->UpdateRecord();
  }
  return true;
}

void TdcCustomDBGrid::CurrentCellChanged(int oldCol, int oldRow) {
  (void)oldRow;
  // Only a column change is handled here; record moves close the editor in LinkDataSetScrolled.
  if (oldCol != Col()) {
    HideCustomControl();
    if (EditorVisible()) {
      HideEditor();
      // Reopening gives the editor the new column's text and position.
      if (FOptions.Contains(dgAlwaysShowEditor)) ShowEditor();
    }
  }
}

void TdcCustomDBGrid::TopLeftChanged() {
  // A custom control over a cell that scrolled out of view goes.
  if (FCurrentCustomControl && CellRect(Col(), Row()).isEmpty()) HideCustomControl();
}

void TdcCustomDBGrid::ColumnMoved(int from, int to) {
  const int indicator = IndicatorOffset();
  const int dataFrom = from - indicator;
  const int dataTo = to - indicator;
  // Moves that involve the indicator or land outside the data columns are ignored.
  if (dataFrom < 0 || dataTo < 0 || dataFrom >= static_cast<int>(FColumns.size()) ||
      dataTo >= static_cast<int>(FColumns.size()))
    return;
  TField* field = FColumns[static_cast<size_t>(dataFrom)].Field();
  if (FUseTFields) {
    // The field list's order is the column order: moving the field rebuilds every control.
    TField* target = FColumns[static_cast<size_t>(dataTo)].Field();
    field->SetIndex(target->Index());
    return;
  }
  // The line is copied before erasing; for example, lines A,B,C moved from 0 to 2 give B,C,A.
  const std::string line = FSelected[static_cast<size_t>(dataFrom)];
  FSelected.erase(FSelected.begin() + dataFrom);
  FSelected.insert(FSelected.begin() + dataTo, line);
  RebuildLayout();
}

void TdcCustomDBGrid::MoveUp() {
  TDataSet* ds = DataSet();
  if (ds->State() == dsInsert && !ds->Modified() && !EditorModified() && FDataLink->Eof()) {
    // An untouched record appended at the end goes again.
    ds->Cancel();
    return;
  }
  FDataLink->MoveBy(-1);
}

void TdcCustomDBGrid::MoveDown(bool append) {
  TDataSet* ds = DataSet();
  // An untouched insert never moves down: at the end it stays without a second append, and
  // anywhere else it is cancelled.
  if (ds->State() == dsInsert && !ds->Modified() && !EditorModified()) {
    if (!FDataLink->Eof()) ds->Cancel();
    return;
  }
  FDataLink->MoveBy(1);
  // append lets Down and Tab add a record past the last; scroll-bar steps pass false.
  if (append && FDataLink->Eof() && ds->CanModify() && !FReadOnly && FOptions.Contains(dgEditing) &&
      FKeyOptions.Contains(dgAllowInsert)) {
    HideCustomControl();
    ds->Append();
  }
}

void TdcCustomDBGrid::Tab(bool forward) {
  const int count = static_cast<int>(FColumns.size());
  if (count == 0) return;
  const int indicator = IndicatorOffset();
  auto firstStop = [&](int from, int step) {
    for (int c = from; c >= 0 && c < count; c += step)
      if (TabStop(c)) return c;
    return -1;
  };
  // For example, with stops at columns 0 and 2 of 3 and column 2 current, forward finds nothing,
  // so wrap = 0 and the grid moves down and lands on column 0.
  const int next = firstStop(SelectedIndex() + (forward ? 1 : -1), forward ? 1 : -1);
  if (next >= 0) {
    MoveCurrent(indicator + next, Row());
    return;
  }
  // Past the last tab stop: the first of the next record; before the first: the last of the
  // prior record.
  const int wrap = forward ? firstStop(0, 1) : firstStop(count - 1, -1);
  // The editor is written before the move, so its text goes into the record it was typed for.
  if (EditorModified()) FDataLink->UpdateRecord();
  if (forward)
    MoveDown(true);
  else
    MoveUp();
  // With no stop at all (wrap = −1) the record moves but the column stays.
  if (wrap >= 0) MoveCurrent(indicator + wrap, Row());
}

bool TdcCustomDBGrid::KeyDown(int key, Qt::KeyboardModifiers modifiers) {
  const bool ctrl = modifiers & Qt::ControlModifier;
  const bool shift = modifiers & Qt::ShiftModifier;
  if (key == Qt::Key_Delete && ctrl) {
    // Always taken, whether or not anything is deleted.
    TDataSet* ds = DataSet();
    // The confirmation is asked last, so no dialog appears when deleting is not allowed.
    if (FDataLink->Active() && ds && FKeyOptions.Contains(dgAllowDelete) && !FReadOnly &&
        ds->CanModify() && FOptions.Contains(dgEditing) &&
        (!FOptions.Contains(dgConfirmDelete) || platform::ConfirmOkCancel("Delete record?"))) {
      ds->Delete();
      HideEditor();
    }
    return true;
  }
  if (!FDataLink->Active() || !DataSet()) return false;
  TDataSet* ds = DataSet();
  const bool rowSelect = FOptions.Contains(dgRowSelect);
  const int indicator = IndicatorOffset();
  // lastCol never falls below the indicator offset, even with no columns.
  const int lastCol = indicator + std::max<int>(0, static_cast<int>(FColumns.size()) - 1);
  const int firstCol = FixedColCount();
  switch (key) {
    case Qt::Key_Up:
      if (ctrl)
        FDataLink->MoveBy(-FDataLink->ActiveRecord());
      else
        MoveUp();
      return true;
    case Qt::Key_Down:
      if (ctrl)
        FDataLink->MoveBy(FDataLink->RecordCount() - 1 - FDataLink->ActiveRecord());
      else
        MoveDown(true);
      return true;
    case Qt::Key_PageUp:
      if (ctrl)
        FDataLink->MoveBy(-FDataLink->ActiveRecord());
      else
        FDataLink->MoveBy(-VisibleRows());
      return true;
    case Qt::Key_PageDown:
      if (ctrl)
        FDataLink->MoveBy(FDataLink->RecordCount() - 1 - FDataLink->ActiveRecord());
      else
        FDataLink->MoveBy(VisibleRows());
      return true;
    case Qt::Key_Home:
    case Qt::Key_End: {
      const bool home = key == Qt::Key_Home;
      // Home and End jump to the first or last record with Ctrl, with row selection, or when the
      // record set has one field.
      if (ctrl || rowSelect || ds->Fields().size() == 1) {
        if (home)
          ds->First();
        else
          ds->Last();
      } else {
        MoveCurrent(home ? firstCol : lastCol, Row());
      }
      return true;
    }
    case Qt::Key_Left:
    case Qt::Key_Right: {
      const bool left = key == Qt::Key_Left;
      if (rowSelect) {
        if (left)
          MoveUp();
        else
          MoveDown(true);
      } else if (ctrl) {
        MoveCurrent(left ? firstCol : lastCol, Row());
      } else {
        // The move stays within the non-fixed data columns.
        MoveCurrent(std::clamp(Col() + (left ? -1 : 1), firstCol, lastCol), Row());
      }
      return true;
    }
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      if (!FOptions.Contains(dgTabs)) return false;
      Tab(key == Qt::Key_Tab && !shift);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (FKeyOptions.Contains(dgEnterToTab)) {
        Tab(!shift);
        return true;
      }
      // Enter toggles: with the editor open it writes the text and closes the editor, and
      // otherwise it opens the editor.
      if (EditorVisible()) {
        if (EditorModified()) FDataLink->UpdateRecord();
        if (!FOptions.Contains(dgAlwaysShowEditor)) HideEditor();
      } else {
        ShowEditor();
      }
      return true;
    case Qt::Key_Insert:
      if (!FReadOnly && FOptions.Contains(dgEditing) && FKeyOptions.Contains(dgAllowInsert)) {
        HideCustomControl();
        ds->Insert();
      }
      return true;
    case Qt::Key_Escape:
      // The first Escape reverts the editor's text; an Escape with nothing typed cancels the
      // record, asking first if it was modified.
      if (EditorModified()) {
        InplaceEditor()->setText(GetEditText(Col(), Row()));
        InplaceEditor()->selectAll();
      } else if (ds->State() == dsEdit || ds->State() == dsInsert) {
        if (!ds->Modified() || platform::ConfirmYesNo("Discard changes to this record?"))
          ds->Cancel();
      }
      if (!FOptions.Contains(dgAlwaysShowEditor)) HideEditor();
      return true;
    case Qt::Key_F2:
      ShowEditor();
      return true;
    default:
      return false;
  }
}

// --- Qt events ---

bool TdcCustomDBGrid::event(QEvent* event) {
  // Tab and Shift+Tab stay in the grid when it moves between columns with them.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && FOptions.Contains(dgTabs) &&
        FDataLink->Active()) {
      // Sent to keyPressEvent directly, so QWidget::event never turns it into a focus move.
      keyPressEvent(key);
      return true;
    }
  }
  return TCellGrid::event(event);
}

void TdcCustomDBGrid::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const bool typing = IsPrintable(event) || key == Qt::Key_Backspace;
  if (typing && FDataLink->Active()) {
    // A visible custom control takes what is typed into the grid.
    if (FCurrentCustomControl && FCurrentCustomControl->isVisible() &&
        FOptions.Contains(dgEditing)) {
      FCurrentCustomControl->setFocus();
      // A copy with only key, modifiers and text is sent, while the original stays with the grid's
      // dispatch.
      QKeyEvent copy(event->type(), key, event->modifiers(), event->text());
      QCoreApplication::sendEvent(FCurrentCustomControl, &copy);
      return;
    }
    // The editor may refuse to open (CanEditShow); the key then falls through to KeyDown.
    if (!EditorVisible()) ShowEditor();
    if (EditorVisible()) {
      QKeyEvent copy(event->type(), key, event->modifiers(), event->text());
      QCoreApplication::sendEvent(InplaceEditor(), &copy);
      return;
    }
  }
  if (KeyDown(key, event->modifiers())) {
    event->accept();
    return;
  }
  // Unhandled keys are ignored, so the parent sees them.
  event->ignore();
}

bool TdcCustomDBGrid::CanTakeFocus() const {
  return isEnabled() && isVisible() && focusPolicy() != Qt::NoFocus;
}

void TdcCustomDBGrid::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // Only the left button acts; other buttons do not reach the base grid.
  if (event->button() != Qt::LeftButton) return;
  if (pos.y() < FixedHeight()) {
    TCellGrid::mousePressEvent(event);  // column sizing and moving
    return;
  }
  if (!CanTakeFocus()) return;
  setFocus();
  if (!FDataLink->Active()) return;
  int col, row;
  // Clicks on the indicator, on the title or outside any cell go no further.
  if (!CellAt(pos, col, row) || col < IndicatorOffset() || row < TitleOffset()) return;
  if (col == Col() && row == Row()) {
    if (CustomControlOf(SelectedField()))
      InvalidateCell(col, row);  // painting it selected shows the control
    else
      ShowEditor();
    return;
  }
  // The column moves first, then the record by the row difference; for example, clicking data row
  // 7 while on row 3 moves by 4.
  if (!FOptions.Contains(dgRowSelect) && col >= FixedColCount()) MoveCurrent(col, Row());
  if (row != Row()) FDataLink->MoveBy(row - Row());
}

void TdcCustomDBGrid::wheelEvent(QWheelEvent* event) {
  // The wheel moves through the records, a record per notch, as the bar's line steps do.
  const int steps = event->angleDelta().y() / 120;
  if (steps == 0 || !FDataLink->Active()) {
    TCellGrid::wheelEvent(event);
    return;
  }
  // Wheel up (positive) moves back one record per notch.
  FDataLink->MoveBy(-steps);
  UpdateScrollBar();
  event->accept();
}

void TdcCustomDBGrid::resizeEvent(QResizeEvent* event) {
  // This is read before the base resize changes the row count.
  const int before = FDataLink->Active() ? FDataLink->ActiveRecord() : 0;
  TCellGrid::resizeEvent(event);
  UpdateRowCount();
  UpdateScrollBar();
  // For example, with before = 15 and 10 visible rows after the resize, the grid repaints fully.
  if (FDataLink->Active() && before >= VisibleRows()) {
    // The current row fell below the last visible one: the window moved.
    Invalidate();
    TopRowChanged();
  }
}

void TdcCustomDBGrid::changeEvent(QEvent* event) {
  TCellGrid::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    ComputeRowHeights();
    RebuildLayout();
  }
}

void TdcCustomDBGrid::FocusChanged(QWidget* old, QWidget* now) {
  // Only repaints: the highlight follows the focus. Leaving is handled by the focus-out events
  // (FocusLeft), so that an error of the write reaches the caller of that event.
  const bool wasIn = old && (old == this || isAncestorOf(old));
  const bool nowIn = now && (now == this || isAncestorOf(now));
  // Focus moving between the grid and its descendants changes nothing that is painted.
  if (wasIn == nowIn) return;
  InvalidateRow(Row());
  // The editor opens only when the grid itself gets the focus, not a descendant.
  if (nowIn && now == this && FOptions.Contains(dgAlwaysShowEditor)) ShowEditor();
}

void TdcCustomDBGrid::focusOutEvent(QFocusEvent* event) {
  TCellGrid::focusOutEvent(event);
  FocusLeft(event->reason());
}

bool TdcCustomDBGrid::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut && watched == FCurrentCustomControl)
    FocusLeft(static_cast<QFocusEvent*>(event)->reason());
  return TCellGrid::eventFilter(watched, event);
}

void TdcCustomDBGrid::FocusLeft(Qt::FocusReason reason) {
  // Another window or a popup taking the keyboard is no move to another control.
  if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return;
  const QWidget* now = QApplication::focusWidget();
  // Focus moving to the grid or any of its descendants is no exit.
  if (now && (now == this || isAncestorOf(now))) return;
  ExitGrid();
}

void TdcCustomDBGrid::ExitGrid() {
  HideCustomControl();
  TDataSet* ds = DataSet();
  if (!FDataLink->Active() || !ds) return;
  // With dgCancelOnExit, an untouched insert is dropped on leaving.
  if (FOptions.Contains(dgCancelOnExit) && ds->State() == dsInsert && !ds->Modified() &&
      !EditorModified()) {
    ds->Cancel();
    return;
  }
  if (!EditorModified()) return;
  try {
    FDataLink->UpdateRecord();
  } catch (...) {
    // The grid takes the focus back before rethrowing, so the user stays on the text that failed
    // to write.
    setFocus();
    throw;
  }
}

// --- The record scroll bar ---

void TdcCustomDBGrid::ScrollBarAction(int action) {
  QScrollBar* bar = verticalScrollBar();
  // Drags are handled on release, since tracking is off.
  if (action == QAbstractSlider::SliderMove || action == QAbstractSlider::SliderNoAction) return;
  if (!CanTakeFocus() || !FDataLink->Active()) {
    // When the grid cannot act, the thumb snaps back to its value.
    bar->setSliderPosition(bar->value());
    return;
  }
  setFocus();
  TDataSet* ds = DataSet();
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
      MoveUp();
      break;
    case QAbstractSlider::SliderSingleStepAdd:
      MoveDown(false);
      break;
    case QAbstractSlider::SliderPageStepSub:
      FDataLink->MoveBy(-VisibleRows());
      break;
    case QAbstractSlider::SliderPageStepAdd:
      FDataLink->MoveBy(VisibleRows());
      break;
    case QAbstractSlider::SliderToMinimum:
      ds->First();
      break;
    case QAbstractSlider::SliderToMaximum:
      ds->Last();
      break;
    default:
      break;
  }
  UpdateScrollBar();
  bar->setSliderPosition(bar->value());
}

void TdcCustomDBGrid::ThumbDropped() {
  QScrollBar* bar = verticalScrollBar();
  const int position = bar->sliderPosition();
  if (!CanTakeFocus() || !FDataLink->Active()) {
    UpdateScrollBar();
    return;
  }
  setFocus();
  TDataSet* ds = DataSet();
  if (ds->Sequenced()) {
    // For example, with 100 records 50 goes to record 50, while 100 and above go to Last.
    if (position <= 1)
      ds->First();
    else if (position < ds->RecordCount())
      ds->SetSequenceNumber(position);
    else
      ds->Last();
  } else {
    switch (position) {
      case 0:
        ds->First();
        break;
      case 1:
        FDataLink->MoveBy(-VisibleRows());
        break;
      case 3:
        FDataLink->MoveBy(VisibleRows());
        break;
      case 4:
        ds->Last();
        break;
      default:
        break;
    }
  }
  UpdateScrollBar();
}

// --- Custom edit controls ---

void TdcCustomDBGrid::HideCustomControl() {
  QLineEdit* control = FCurrentCustomControl;
  if (!control) return;
  // The grid takes the focus before the control hides, so the focus does not pass elsewhere.
  if (control->hasFocus()) setFocus();
  control->hide();
  FCurrentCustomControl = nullptr;
  // −1 means no recorded geometry, so the next show always sets it.
  FCustomLeft = FCustomRight = -1;
}

bool TdcCustomDBGrid::ShowCustomControl(QLineEdit* control, const QRect& rect, TField* field) {
  if (control->isVisible() && control == FCurrentCustomControl && control->hasFocus()) {
    // A control that already has the focus only moves when its horizontal edges changed, and its
    // text is kept because the user may be typing.
    if (rect.left() != FCustomLeft || rect.right() != FCustomRight) control->setGeometry(rect);
  } else {
    if (FCurrentCustomControl && FCurrentCustomControl != control) HideCustomControl();
    // A data-aware control shows its field's value itself; others get the display text.
    const bool bound = dynamic_cast<TdcDataBound*>(static_cast<QWidget*>(control)) != nullptr;
    control->setText(platform::ToQString(bound ? field->AsString() : field->DisplayText()));
    control->setGeometry(rect);
    control->show();
    control->raise();
    // The control takes the focus only in always-show mode; otherwise typed keys reach it through
    // keyPressEvent.
    if (FOptions.Contains(dgAlwaysShowEditor) && !FOptions.Contains(dgRowSelect))
      control->setFocus();
  }
  FCurrentCustomControl = control;
  FCustomLeft = rect.left();
  FCustomRight = rect.right();
  return true;
}

// --- Painting ---

bool TdcCustomDBGrid::DrawCell(QPainter& painter, int col, int row, const QRect& rect,
                               TGridDrawState state) {
  // Every cell of the title row, including the indicator's, is drawn as a title.
  if (row < TitleOffset()) {
    DrawTitleCell(painter, col, rect);
    return true;
  }
  if (col < IndicatorOffset()) {
    DrawIndicatorCell(painter, row, rect);
    return true;
  }
  if (!FDataLink->Active() || FColumns.empty()) {
    painter.fillRect(rect, FColor);
    return true;
  }
  return DrawDataCell(painter, col, row, rect, state);
}

void TdcCustomDBGrid::DrawTitleCell(QPainter& painter, int col, const QRect& rect) {
  painter.fillRect(rect, FTitleColor);
  const int dataCol = col - IndicatorOffset();
  if (dataCol < 0 || dataCol >= static_cast<int>(FColumns.size())) return;
  const TdcColumn& column = FColumns[static_cast<size_t>(dataCol)];
  const QString title =
      platform::ToQString(FUseTFields ? column.Field()->DisplayName() : column.Title());
  const QStringList lines = title.split(QLatin1Char('~'));
  painter.setFont(FTitleFont.Font);
  painter.setPen(FTitleFont.Color);
  const QFontMetrics metrics(FTitleFont.Font);
  // A single-line title row centres one line height; further lines that start inside the cell are
  // still drawn.
  const int lineCount = FTitleLines == 1 ? 1 : static_cast<int>(lines.size());
  const int top =
      static_cast<int>(std::trunc(rect.height() / 2.0 - metrics.height() / 2.0 * lineCount));
  int flags = Qt::AlignTop | Qt::TextSingleLine;
  flags |= FTitleAlignment == taRightJustify ? Qt::AlignRight
           : FTitleAlignment == taCenter     ? Qt::AlignHCenter
                                             : Qt::AlignLeft;
  // Without field objects an "&" marks the next letter as underlined, as in a caption.
  flags |= FUseTFields ? 0 : Qt::TextShowMnemonic;
  const QRect textArea = rect.adjusted(3, 0, -2, 0);
  for (int i = 0; i < lines.size(); ++i) {
    const QRect lineRect(textArea.left(), rect.top() + top + i * metrics.height(), textArea.width(),
                         metrics.height());
    // Lines that start below the cell are not drawn.
    if (lineRect.top() > rect.bottom()) break;
    // A left-aligned line that fits, with no "&" to interpret, is drawn as it stands.
    if (FTitleAlignment == taLeftJustify && (FUseTFields || !lines[i].contains(QLatin1Char('&'))) &&
        FCellText.Width(FTitleFont.Font, lines[i]) <= lineRect.width()) {
      FCellText.Draw(painter, FTitleFont.Font,
                     QPoint(lineRect.left(), lineRect.top() + FCellText.Ascent(FTitleFont.Font)),
                     lines[i]);
      continue;
    }
    // Other lines go through drawText, elided at the right; mnemonics apply only without field
    // objects.
    painter.drawText(lineRect, flags,
                     metrics.elidedText(lines[i], Qt::ElideRight, lineRect.width(),
                                        FUseTFields ? 0 : Qt::TextShowMnemonic));
  }
}

void TdcCustomDBGrid::DrawIndicatorCell(QPainter& painter, int row, const QRect& rect) {
  painter.fillRect(rect, FTitleColor);
  TDataSet* ds = DataSet();
  // Only the current row's indicator gets a mark; the others show the title colour alone.
  if (!FDataLink->Active() || !ds || row != Row()) return;
  const QColor ink = FIndicatorColor == icYellow ? QColor(Qt::yellow) : QColor(Qt::black);
  const QPoint c = rect.center();
  painter.save();
  // Without antialiasing the thin lines fall on whole pixels.
  painter.setRenderHint(QPainter::Antialiasing, false);
  switch (ds->State()) {
    case dsEdit: {
      // An I-beam: the caret of a text being changed.
      painter.setPen(ink);
      painter.drawLine(c.x(), c.y() - 4, c.x(), c.y() + 4);
      painter.drawLine(c.x() - 2, c.y() - 4, c.x() + 2, c.y() - 4);
      painter.drawLine(c.x() - 2, c.y() + 4, c.x() + 2, c.y() + 4);
      break;
    }
    case dsInsert: {
      // A star: a record that is not in the table yet.
      painter.setPen(ink);
      painter.drawLine(c.x(), c.y() - 3, c.x(), c.y() + 3);
      painter.drawLine(c.x() - 3, c.y(), c.x() + 3, c.y());
      painter.drawLine(c.x() - 2, c.y() - 2, c.x() + 2, c.y() + 2);
      painter.drawLine(c.x() - 2, c.y() + 2, c.x() + 2, c.y() - 2);
      break;
    }
    default: {
      // An arrow pointing at the current record.
      const QPoint arrow[3] = {QPoint(c.x() - 2, c.y() - 4), QPoint(c.x() + 2, c.y()),
                               QPoint(c.x() - 2, c.y() + 4)};
      painter.setPen(ink);
      painter.setBrush(ink);
      painter.drawPolygon(arrow, 3);
      break;
    }
  }
  painter.restore();
}

bool TdcCustomDBGrid::DrawDataCell(QPainter& painter, int col, int row, const QRect& rect,
                                   TGridDrawState state) {
  const int dataCol = col - IndicatorOffset();
  // r is the row within the link's buffered window, indexed as ActiveRecord is.
  const int r = row - TitleOffset();
  // The placeholder column past the last data column gets the background only.
  if (dataCol >= static_cast<int>(FColumns.size())) {
    painter.fillRect(rect, FColor);
    return true;
  }
  const TdcColumn& column = FColumns[static_cast<size_t>(dataCol)];
  TField* field = column.Field();
  // Fixed data columns are drawn in the title font and colour.
  const bool frozen = col < FixedColCount();
  TdcCellFont font = frozen ? FTitleFont : TdcCellFont{this->font(), FFontColor};
  QColor brush = frozen ? FTitleColor : FColor;
  // An empty record set shows one empty row; its cells are coloured but no field is read.
  const bool hasRecord = r < FDataLink->RecordCount();
  std::optional<TActiveRecordSwap> swap;
  // While the swap lives the field reads this row's record, and OnCalcCellColors and OnDrawCell
  // see that record too, since the swap is reset only after them.
  if (hasRecord) swap.emplace(*FDataLink, r);
  FPaintRow = r;
  FPaintCol = dataCol;
  const QString text = hasRecord ? platform::ToQString(field->DisplayText()) : QString();
  const bool focused = FocusWithin();
  const bool highlight =
      (state & CellSelected) && (FOptions.Contains(dgAlwaysShowSelection) || focused);
  if (highlight) {
    brush = FHighlightColor;
    font.Color = FHighlightTextColor;
  }
  if (QLineEdit* control = CustomControlOf(field)) {
    // Only the current, selected cell of an editable, focused grid gives way to the control:
    // ShowCustomControl returns true, so this returns false and paints nothing, and the swap still
    // restores the record.
    if (hasRecord && row == Row() && col == Col() && FOptions.Contains(dgEditing) && !FReadOnly &&
        (state & CellSelected) && highlight && focused)
      return !ShowCustomControl(control, rect, field);
  }
  // The callback may change font and brush before the default drawing uses them.
  if (OnCalcCellColors) OnCalcCellColors(*this, field, state, highlight, font, brush);
  if (FDefaultDrawing) {
    painter.fillRect(rect, brush);
    painter.setFont(font.Font);
    painter.setPen(font.Color);
    const int top = FOptions.Contains(dgRowLines) ? 2 : 1;
    const QRect area = rect.adjusted(3, top, -2, 0);
    int flags = Qt::AlignTop;
    flags |= field->Alignment == taRightJustify ? Qt::AlignRight
             : field->Alignment == taCenter     ? Qt::AlignHCenter
                                                : Qt::AlignLeft;
    // Word wrap is used only in cells at least two text lines tall.
    const bool tall = rect.height() >= 2 * FCellText.Height(font.Font);
    if (text.isEmpty()) {
      // Nothing to lay out.
    } else if (tall && FOptions.Contains(dgWordWrap)) {
      painter.drawText(area, flags | Qt::TextWordWrap, text);
    } else {
      // One line, clipped at the cell: drawn at its baseline, without the line breaking of
      // the rectangle form and, for plain texts, without shaping (most of a repaint's time
      // was text layout).
      int x = area.left();
      if (field->Alignment != taLeftJustify) {
        const int width = FCellText.Width(font.Font, text);
        // For example, with area 3..96 and a text 40 wide, right-justified x = 97 − 40 = 57 and
        // centred x = 3 + (94 − 40)/2 = 30.
        x = field->Alignment == taRightJustify ? area.right() + 1 - width
                                               : area.left() + (area.width() - width) / 2;
      }
      FCellText.Draw(painter, font.Font, QPoint(x, area.top() + FCellText.Ascent(font.Font)), text);
    }
  }
  if (OnDrawCell) OnDrawCell(*this, rect, field, state);
  // Reset before the focus frame, which reads no field.
  swap.reset();
  // A dotted frame in the text colour, inset one pixel so that it stays inside the cell.
  if (FDefaultDrawing && highlight && !FOptions.Contains(dgRowSelect) && focused) {
    QPen pen(font.Color, 1, Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
  }
  return true;
}
