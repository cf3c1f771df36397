/*
 * A data-bound line edit that shows one field of the current record and lets the user pick that
 * field's value from a drop-down grid over a lookup table. The data link calls DataChange when the
 * field changes and UpdateData when the record is posted, while the popup grid FList holds the
 * chosen lookup and display values. DropDown positions the lookup table on the current value,
 * sizes and places the list, and installs an application-wide event filter so a click elsewhere
 * closes it. CloseUp writes the list's lookup value to the field, and HideList removes the filter.
 * Keys go first to the open list, then to a hosting grid, then to the text, and FPrevText and
 * FPrevLookupValue keep the last committed state so Escape can restore it.
 */
#include "TdcDBCustomLookupCombo.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

#include "Dialogs.h"
#include "FieldText.h"
#include "QtDialogs.h"
#include "TDataSet.h"
#include "TDataSource.h"
#include "TXbTable.h"
#include "TdcColumn.h"
#include "TdcPopupGrid.h"

namespace {

// The name before the first ";" (or the whole text), without surrounding blanks.
std::string FirstName(const std::string& names) {
  // With no ";" the search gives npos and the whole text is taken, so " Code ; Name" yields " Code
  // " before trimming.
  std::string name = names.substr(0, names.find(';'));
  const size_t begin = name.find_first_not_of(' ');
  const size_t end = name.find_last_not_of(' ');
  // An empty or all-blank name gives an empty string, because begin is npos and end must not be
  // used.
  return begin == std::string::npos ? std::string() : name.substr(begin, end - begin + 1);
}

// Counts a surrogate as typed so characters outside the basic plane pass, and leaves Ctrl and Alt
// combinations to shortcut handling.
bool IsTypedChar(const QKeyEvent* event) {
  const QString text = event->text();
  return !text.isEmpty() && (text.at(0).isPrint() || text.at(0).isSurrogate()) &&
         !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

// These keys move the list's row, and with Alt held keyPressEvent uses them to open or close the
// list instead.
bool IsListMoveKey(int key) {
  return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
         key == Qt::Key_PageDown;
}

// The mouse pointer shows the busy shape for as long as this lives.
class TBusyCursor {
 public:
  // Each constructor is matched by exactly one restore, and deleting copies keeps a copy from
  // restoring the cursor a second time.
  TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

}  // namespace

TdcDBCustomLookupCombo::TdcDBCustomLookupCombo(QWidget* parent) : QLineEdit(parent) {
  FButton = new TdcComboButton(this);
  connect(FButton, &QPushButton::clicked, this, [this] { ButtonClicked(); });
  FList = new TdcPopupGrid(this);
  // Pressing a row starts editing the record, and releasing it takes that row and closes the list.
  FList->OnRowDown = [this](int row) { RowDown(row); };
  FList->OnRowUp = [this](int row) { RowUp(row); };
  // A single-shot timer restarts on each edit, so one search runs after the user pauses instead of
  // one per key.
  FSearchTimer.setSingleShot(true);
  connect(&FSearchTimer, &QTimer::timeout, this, [this] { Search(); });
  FDataLink.OnDataChange = [this] { DataChange(); };
  FDataLink.OnUpdateData = [this] { UpdateData(); };
  FDataLink.OnActiveChange = [this] { UpdateReadOnly(); };
  FDataLink.OnEditingChange = [this] { UpdateReadOnly(); };
  FDataLink.OnFocusControl = [this] { setFocus(Qt::OtherFocusReason); };
  // textEdited fires only for user edits and not for setText, so DataChange showing the field
  // neither marks the link modified nor starts a search.
  connect(this, &QLineEdit::textEdited, this, [this] {
    FDataLink.SetModified();
    // A search is scheduled only while the list is open and sequential search is enabled, and a
    // delay of zero or less falls back to kDefaultSearchDelay.
    if (FListVisible && FSeqSearchOptions.Contains(ssoEnabled))
      FSearchTimer.start(FSearchDelay > 0 ? FSearchDelay : kDefaultSearchDelay);
  });
  UpdateReadOnly();
}

TdcDBCustomLookupCombo::~TdcDBCustomLookupCombo() {
  // The application-wide filter is removed first, so no later event reaches a combo that is being
  // destroyed.
  if (FFilterInstalled) qApp->removeEventFilter(this);
  // Detaching stops the link's callbacks, which capture this, from running during teardown.
  FDataLink.Detach();
  // The list lets go of the lookup table before the combo's members go.
  delete FList;
  FList = nullptr;
}

// --- Settings ---

void TdcDBCustomLookupCombo::CheckDuplicate(TDataSource* data, TDataSource* lookup) const {
  // The check fails only when both sources feed the same non-null dataset, so two sources with no
  // dataset pass.
  if (data && lookup && data->DataSet() && data->DataSet() == lookup->DataSet())
    throw EDatabaseError("Unable to use duplicate DataSource and LookupSource");
}

void TdcDBCustomLookupCombo::CheckLookupField(TXbTable* table, const std::string& names) const {
  // The check is skipped while the table is closed or the names are empty, and only the first name
  // of a ";" list is looked up.
  if (table && table->Active() && !names.empty() && !table->FindField(FirstName(names)))
    throw EDatabaseError("Field '" + names + "' not found");
}

void TdcDBCustomLookupCombo::SetDataSource(TDataSource* source) {
  // The check throws before the link changes, so a rejected source leaves the combo as it was.
  CheckDuplicate(source, FLookupSource);
  FDataLink.SetDataSource(source);
  UpdateReadOnly();
}

void TdcDBCustomLookupCombo::SetDataField(const std::string& fieldName) {
  FDataLink.SetFieldName(fieldName);
  UpdateReadOnly();
}

void TdcDBCustomLookupCombo::SetLookupSource(TDataSource* source) {
  TXbTable* table = nullptr;
  if (source && source->DataSet()) {
    // A source without a dataset is accepted and leaves table null, which turns off the field
    // check below.
    table = dynamic_cast<TXbTable*>(source->DataSet());
    if (!table) throw EDatabaseError("LookupSource must be connected to TTable component");
  }
  CheckDuplicate(FDataLink.DataSource(), source);
  // The current lookup field is checked against the new table, and any throw here leaves
  // FLookupSource unchanged.
  CheckLookupField(table, FLookupField);
  FLookupSource = source;
  DataChange();
}

// Returns null when there is no source or when its dataset is not a TXbTable.
TXbTable* TdcDBCustomLookupCombo::LookupTable() const {
  return FLookupSource ? dynamic_cast<TXbTable*>(FLookupSource->DataSet()) : nullptr;
}

void TdcDBCustomLookupCombo::SetLookupField(const std::string& names) {
  CheckLookupField(LookupTable(), names);
  FLookupField = names;
  DataChange();
}

void TdcDBCustomLookupCombo::SetStyle(TdcComboStyle style) {
  FStyle = style;
  UpdateReadOnly();
}

void TdcDBCustomLookupCombo::SetShowButton(bool value) {
  FShowButton = value;
  FButton->setVisible(value);
  // Passing null re-lays out the button and the text margin without calling the base handler.
  resizeEvent(nullptr);
}

void TdcDBCustomLookupCombo::SetReadOnly(bool value) {
  FReadOnly = value;
  UpdateReadOnly();
}

std::string TdcDBCustomLookupCombo::LookupFieldName() const {
  return FirstName(FLookupField);
}

std::string TdcDBCustomLookupCombo::DisplayFieldName() const {
  // The first column of FSelected decides what the combo shows, and an empty list means the lookup
  // field itself.
  if (FSelected.empty()) return LookupFieldName();
  return TdcColumn::Parse(FSelected.front()).FieldName;
}

const std::string& TdcDBCustomLookupCombo::LookupValue() const {
  return FList->LookupValue();
}

const std::string& TdcDBCustomLookupCombo::DisplayValue() const {
  return FList->DisplayValue();
}

TDataSet* TdcDBCustomLookupCombo::DataSet() const {
  return FDataLink.DataSet();
}

TdcCustomDBGrid* TdcDBCustomLookupCombo::Grid() const {
  // A grid makes its custom edit controls children of its viewport.
  QWidget* viewport = parentWidget();
  // Only a combo whose grandparent is a TdcCustomDBGrid gets a grid, so a standalone combo never
  // routes keys to one.
  return viewport ? qobject_cast<TdcCustomDBGrid*>(viewport->parentWidget()) : nullptr;
}

bool TdcDBCustomLookupCombo::InEditState() const {
  TDataSet* ds = DataSet();
  return ds && (ds->State() == dsEdit || ds->State() == dsInsert);
}

// Any field kind other than fkData counts as computed, and CloseUp writes such fields even when
// the dataset is not in edit state.
bool TdcDBCustomLookupCombo::DataFieldIsComputed() const {
  TField* field = FDataLink.Field();
  return field && field->FieldKind != fkData;
}

// Marks the grid as edited by its custom control while the link enters edit state, and restores
// the earlier flag on both return and throw; the result is that of FDataLink.Edit.
bool TdcDBCustomLookupCombo::EditThroughLink() {
  TdcCustomDBGrid* grid = Grid();
  const bool before = grid && grid->CustomControlEditing();
  if (grid) grid->SetCustomControlEditing(true);
  bool editing = false;
  try {
    editing = FDataLink.Edit();
  } catch (...) {
    if (grid) grid->SetCustomControlEditing(before);
    throw;
  }
  if (grid) grid->SetCustomControlEditing(before);
  return editing;
}

// --- Showing the field ---

void TdcDBCustomLookupCombo::DataChange() {
  TField* field = FDataLink.Field();
  const QString shown = field ? platform::ToQString(field->AsString()) : QString();
  // The same text again (entering edit state re-reads the record) keeps the selection.
  if (shown != text()) setText(shown);
  // The freshly shown field counts as unedited.
  setModified(false);
  TDataSet* ds = DataSet();
  // The restore point is updated only in browse state or without a dataset, so values passing
  // through during editing do not overwrite it.
  if (!ds || ds->State() == dsBrowse) {
    FPrevText = shown;
    FPrevLookupValue = field ? field->AsString() : std::string();
  }
  UpdateReadOnly();
}

void TdcDBCustomLookupCombo::UpdateData() {
  TField* field = FDataLink.Field();
  // Typed text is a value of the lookup field only when that is what the combo shows.
  if (!field || DisplayFieldName() != LookupFieldName()) return;
  const std::string typed =
      platform::EncodeFieldText(platform::FromQString(text()), field->AsString());
  // The field is written only on a real difference, so an unchanged text does not alter the
  // record.
  if (typed != field->AsString()) field->SetText(typed);
}

void TdcDBCustomLookupCombo::UpdateReadOnly() {
  // While the list is open the text takes typing only in edit state; a typed key puts the
  // record set there first (keyPressEvent).
  bool readOnly = FReadOnly || FStyle == csDropDownList || !FDataLink.CanModify();
  if (FListVisible && !InEditState()) readOnly = true;
  // Without a data source, edit state and CanModify do not apply, so only FReadOnly and the style
  // count, and this also overrides the open-list rule above.
  if (!FDataLink.DataSource()) readOnly = FReadOnly || FStyle == csDropDownList;
  setReadOnly(readOnly);
}

// --- Dropping down ---

void TdcDBCustomLookupCombo::ButtonClicked() {
  // The button toggles: a closed list drops down, and an open list accepts a found choice and
  // closes.
  if (!FListVisible) {
    DropDown();
    return;
  }
  if (FFound) TakeCurrentChoice();
  CloseUp(true);
}

void TdcDBCustomLookupCombo::DropDown() {
  TXbTable* table = LookupTable();
  if (!table) {
    platform::CurrentDialogs().Message(platform::MessageIcon::Warning, platform::ApplicationTitle(),
                                       "No lookup table specified!", platform::MessageButtons::Ok);
    return;
  }
  if (!table->Active()) {
    platform::CurrentDialogs().Message(platform::MessageIcon::Warning, platform::ApplicationTitle(),
                                       "Lookup table is not active!", platform::MessageButtons::Ok);
    return;
  }
  // Too narrow a combo or a list already open returns silently, while the messages above are
  // reserved for a missing or inactive table.
  if (width() <= kMinDropDownWidth || FListVisible) return;
  CheckDuplicate(FDataLink.DataSource(), FLookupSource);
  FList->SetHighlighted(false);
  FList->SetLookupTable(table);
  FList->SetLookupFieldName(LookupFieldName());
  if (FSelected.empty()) {
    // Without configured columns the list gets one column built from the lookup field's name,
    // display width and display name, separated by tabs.
    TField* lookup = table->FieldByName(LookupFieldName());
    FSelected.push_back(lookup->FieldName + "\t" + std::to_string(lookup->DisplayWidth()) + "\t" +
                        lookup->DisplayName());
  }
  FList->SetDisplayFieldName(DisplayFieldName());
  // Locating comes before OnDropDown so the handler sees the table positioned on the current
  // value.
  LocateCurrent();
  if (FUseTFields) ApplySelectedToLookupFields();
  if (OnDropDown) OnDropDown(*this);
  // The list's look follows the combo's settings.
  TdcGridOptions options{dgRowSelect};
  if (FOptions.Contains(loColLines)) options.Include(dgColLines);
  if (FOptions.Contains(loRowLines)) options.Include(dgRowLines);
  if (FOptions.Contains(loTitles)) options.Include(dgTitles);
  FList->setFont(font());
  FList->SetOptions(options);
  FList->SetUseTFields(FUseTFields);
  if (!FUseTFields) FList->SetSelected(FSelected);
  // The list is placed before it is shown so it never appears at a stale position, and
  // FitLastColumn runs once it has its final geometry.
  SizeAndPlaceList();
  FListVisible = true;
  FList->show();
  FList->FitLastColumn();
  UpdateReadOnly();
  // The filter is installed once per opening, and HideList takes it off again.
  if (!FFilterInstalled) {
    qApp->installEventFilter(this);
    FFilterInstalled = true;
  }
}

// Hides every field of the lookup table, then shows only the fields named in FSelected in that
// order with their widths and titles. Entries naming no field are skipped, but their position
// still counts toward the index.
void TdcDBCustomLookupCombo::ApplySelectedToLookupFields() {
  TXbTable* table = LookupTable();
  std::vector<TdcColumn::TDefinition> entries;
  for (const std::string& line : FSelected) entries.push_back(TdcColumn::Parse(line));
  // One layout change for the other controls of the lookup table, at the end.
  table->DisableControls();
  // EnableControls runs on both the normal and the throwing path, so the table's other controls
  // are never left disabled.
  try {
    const std::vector<TField*> fields = table->Fields();
    for (TField* field : fields) field->SetVisible(false);
    for (size_t i = 0; i < entries.size(); ++i) {
      TField* field = table->FindField(entries[i].FieldName);
      if (!field) continue;
      field->SetDisplayWidth(TdcColumn::ParseWidth(entries[i].Width));
      if (entries[i].HasTitle) field->SetDisplayLabel(entries[i].Title);
      field->SetIndex(static_cast<int32_t>(i));
      field->SetVisible(true);
    }
  } catch (...) {
    table->EnableControls();
    throw;
  }
  table->EnableControls();
}

void TdcDBCustomLookupCombo::LocateCurrent() {
  TXbTable* table = LookupTable();
  TField* lookup = table->FieldByName(LookupFieldName());
  TField* field = FDataLink.Field();
  // Without a bound field the typed text is what gets located.
  std::string value = field ? field->AsString() : platform::FromQString(text());
  bool found = false;
  if (lookup->AsString() == value) {
    found = true;  // the lookup table already stands there
  } else {
    const QString shown = text();
    // When the text has more characters than a string field's Size, the value is cut by
    // platform::FitBytes to that size before searching.
    if (lookup->DataType() == ftString && lookup->Size() < shown.size())
      value = std::string(platform::FitBytes(value, static_cast<size_t>(lookup->Size())));
    // An empty value or one with a character the field rejects skips Locate and ends as not found.
    bool valid = !value.empty();
    for (char32_t c : platform::ToQString(value).toUcs4())
      if (!lookup->IsValidChar(c)) valid = false;
    if (valid) {
      TBusyCursor busy;
      const unsigned options =
          FSeqSearchOptions.Contains(ssoCaseSensitive) ? 0u : loCaseInsensitive;
      // An exact-key search, case-insensitive unless ssoCaseSensitive is set.
      found = table->Locate(lookup->FieldName, TVariant(value), options);
    }
  }
  if (found) {
    FList->TakeActiveRecord();
    FList->SetHighlighted(true);
  } else {
    table->First();
    FList->SetLookupValue(std::string());
    FList->SetDisplayValue(std::string());
    FList->SetHighlighted(false);
  }
  // An empty value also counts as found, so an empty field is a valid choice rather than an
  // unmatched one.
  FFound = found || value.empty();
}

void TdcDBCustomLookupCombo::SizeAndPlaceList() {
  TXbTable* table = LookupTable();
  const bool rowLines = FOptions.Contains(loRowLines);
  const int titleRows = FOptions.Contains(loTitles) ? 1 : 0;
  // Row lines add one pixel to each row's pitch and to the title row.
  const int pitch = FList->DataRowHeight() + (rowLines ? 1 : 0);
  const int titleHeight = titleRows ? FList->TitleRowHeight() + (rowLines ? 1 : 0) : 0;
  int rows = std::max(1, FDropDownCount);
  const int records = table->RecordCount();
  // With FDropDownCount 8 and 3 records the list shows 3 rows and no vertical bar, and with 20
  // records it shows 8 rows with the bar; a count of 0 still allows 1 row.
  const bool allShown = records < rows;
  if (allShown) rows = std::max(0, records);
  FList->SetShowVertScrollBar(!allShown);
  const int frame = 2 * FList->frameWidth();
  // An empty table without titles gets a list that is only its frame.
  int height = rows > 0 || titleRows ? titleHeight + rows * pitch + frame : frame;

  // Width.
  QStyle* style = this->style();
  const int thumb = style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  const int lineWidth = FOptions.Contains(loColLines) ? 1 : 0;
  const QFontMetrics metrics(font());
  // Column widths are in units of the digit zero's advance, so DisplayWidth 10 at 7 px with column
  // lines gives 71 px, widened to the title if titles show.
  const int zero = metrics.horizontalAdvance(QLatin1Char('0'));
  std::vector<int> columnWidths;
  if (FUseTFields) {
    for (TField* f : table->Fields())
      if (f->Visible()) {
        int w = f->DisplayWidth() * zero + lineWidth;
        if (titleRows)
          w = std::max(w, metrics.horizontalAdvance(platform::ToQString(f->DisplayName())));
        columnWidths.push_back(w);
      }
  } else {
    for (const std::string& line : FSelected) {
      const TdcColumn::TDefinition def = TdcColumn::Parse(line);
      int w = TdcColumn::ParseWidth(def.Width) * zero + lineWidth;
      if (titleRows) w = std::max(w, metrics.horizontalAdvance(platform::ToQString(def.Title)));
      columnWidths.push_back(w);
    }
  }
  const int columns = static_cast<int>(columnWidths.size());
  int sum = 0;
  for (int w : columnWidths) sum += w;
  const int buttonWidth = FShowButton ? FButton->width() : 0;
  // A nonzero FDropDownWidth overrides the computed width, which is otherwise the scroll bar, 1
  // px, the columns, their lines and the button.
  const int natural =
      FDropDownWidth != 0 ? FDropDownWidth : thumb + 1 + sum + columns * lineWidth + buttonWidth;

  // Without a screen a fixed rectangle stands in for it.
  const QRect screen = this->screen() ? this->screen()->geometry() : QRect(0, 0, 1920, 1080);
  const QPoint client = mapToGlobal(QPoint(0, 0));
  int width;
  int left;
  if (FDropDownAlignment == taRightJustify) {
    // The right edge follows the combo, and the width is capped by the room to the left but never
    // below the combo's width minus 4. A 200 px combo at x 50 with natural 400 gets width max(196,
    // min(248, 400)) = 248 and left 3.
    width = std::max(this->width() - 4, std::min(client.x() + this->width() - 2, natural));
    left = client.x() + this->width() - width + 1;
  } else {
    // A left-aligned list starts at the combo and is capped by the room up to the screen's right
    // edge.
    width = std::max(this->width() - 4, std::min(screen.right() + 1 - client.x() - 2, natural));
    left = client.x();
  }
  // A list too narrow for its columns gets a horizontal scroll bar and room for it.
  const int lastWidth = columnWidths.empty() ? 0 : columnWidths.back();
  // The last column is left out of this test, and the list counts as narrow only when the width
  // cannot hold the other columns and the extras.
  const bool narrow =
      rows > 0 && width <= thumb + 1 + (sum - lastWidth) + columns * lineWidth + buttonWidth + 1;
  FList->SetShowHorzScrollBar(narrow);
  // A narrow list's height is recomputed from the row pitch for titles and rows, plus room for the
  // horizontal scroll bar.
  if (narrow)
    height = pitch * (titleRows + rows) + 5 - (rowLines ? 2 : 0) +
             style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);

  // The list starts below the combo and overlaps its bottom frame line.
  const int below = client.y() + this->height() - (hasFrame() ? 1 : 0);
  int top = below;
  // If the list does not fit below, it goes above, and if it does not fit above either it goes
  // back below.
  if (top + height > screen.bottom() + 1) {
    top = client.y() - height + 1;
    if (top < screen.top()) top = client.y() + this->height() - 1;
  }
  FList->setGeometry(left, top, width, height);
}

// --- Choosing ---

void TdcDBCustomLookupCombo::TakeCurrentChoice() {
  // A bound combo in browse state with untouched text does nothing, so opening and closing the
  // list without a change leaves the record unedited.
  if (FDataLink.DataSource() && !InEditState() && !isModified()) return;
  if (!InEditState()) EditThroughLink();
  FDataLink.SetModified();
  // Only the text changes here, and CloseUp writes the field from the list's lookup value.
  setText(platform::ToQString(FList->DisplayValue()));
  selectAll();
}

void TdcDBCustomLookupCombo::ChooseCurrentRow() {
  FList->TakeActiveRecord();
  FList->SetHighlighted(true);
  FFound = true;
  TakeCurrentChoice();
}

void TdcDBCustomLookupCombo::RowDown(int) {
  // A pending search is cancelled so it cannot move the table away from the row just pressed.
  FSearchTimer.stop();
  EditThroughLink();
  UpdateReadOnly();
}

void TdcDBCustomLookupCombo::RowUp(int) {
  ChooseCurrentRow();
  CloseUp(true);
}

void TdcDBCustomLookupCombo::TakeHighlighted() {
  // A pending search runs now, so the choice reflects the latest typing rather than a stale row.
  if (FSearchTimer.isActive()) {
    Search();
    return;
  }
  if (FList->Highlighted()) FList->TakeActiveRecord();
}

void TdcDBCustomLookupCombo::RunPendingSearch() {
  if (FSearchTimer.isActive()) Search();
}

void TdcDBCustomLookupCombo::Search() {
  FSearchTimer.stop();
  TXbTable* table = LookupTable();
  TField* display = FList->DisplayField();
  if (!table || !display) return;
  const std::string typed = platform::FromQString(text());
  unsigned options = loPartialKey;
  if (!FSeqSearchOptions.Contains(ssoCaseSensitive)) options |= loCaseInsensitive;
  // Empty text is never searched and counts as not found, while a match is a case-insensitive
  // prefix unless ssoCaseSensitive is set.
  const bool found = !typed.empty() && table->Locate(display->FieldName, TVariant(typed), options);
  if (found) {
    FList->TakeActiveRecord();
    FList->SetHighlighted(true);
    // The match counts as a choice only when the typed text is no longer than the matched display
    // text.
    FFound = text().size() <= platform::ToQString(FList->DisplayValue()).size();
  } else {
    FFound = false;
    FList->SetLookupValue(std::string());
    FList->SetHighlighted(false);
  }
}

void TdcDBCustomLookupCombo::OutsideClick() {
  // Edited text that matched nothing puts the record into edit state, because CloseUp's
  // not-in-list branch needs that state.
  if (isModified() && !FFound) {
    EditThroughLink();
    FDataLink.SetModified();
  }
  TakeHighlighted();
  if (FFound) TakeCurrentChoice();
  CloseUp(true);
}

// --- Closing ---

void TdcDBCustomLookupCombo::HideList() {
  // Only hides and unhooks, writing no field, so CloseUp and hideEvent can both use it.
  FSearchTimer.stop();
  FList->SetDragging(false);
  FList->hide();
  FListVisible = false;
  if (FFilterInstalled) {
    qApp->removeEventFilter(this);
    FFilterInstalled = false;
  }
}

void TdcDBCustomLookupCombo::CloseUp(bool accept) {
  // FClosing blocks re-entry from the handlers and field writes this method calls.
  if (!FListVisible || FClosing) return;
  FClosing = true;
  try {
    TField* field = FDataLink.Field();
    bool changed = false;
    if (accept && !FFound && InEditState()) {
      // Typed text that is in no record stands as typed.
      HideList();
      // The typed text is now treated as the choice, so the write step below can run.
      FFound = true;
      bool standsAsTyped = FStyle == csDropDown && DisplayFieldName() == LookupFieldName();
      if (standsAsTyped && OnNotInList) {
        OnNotInList(*this, platform::FromQString(text()), standsAsTyped);
        // Once OnNotInList has run, the text is not written here, whatever the handler did.
        standsAsTyped = false;  // the handler decided what the field holds
      }
      if (standsAsTyped && field) {
        const std::string typed =
            platform::EncodeFieldText(platform::FromQString(text()), field->AsString());
        FPrevText = text();
        // The list's values take the typed text so the comparison below sees the field as already
        // holding it.
        FList->SetLookupValue(typed);
        FList->SetDisplayValue(typed);
        if (field->AsString() != typed) field->SetText(typed);
      }
    }
    // The field is written only in edit state, without a data source, or when the field is
    // computed.
    if (accept && (InEditState() || !FDataLink.DataSource() || DataFieldIsComputed())) {
      if (field) {
        changed = field->AsString() != FList->LookupValue();
        if (changed) {
          try {
            field->SetAsString(FList->LookupValue());
          } catch (...) {
            // A failed write puts an unfocused combo back to its previous text and values, while a
            // focused one keeps the text for correction. The outer handler then hides the list and
            // clears FClosing.
            if (!hasFocus()) {
              setText(FPrevText);
              FList->SetLookupValue(FPrevLookupValue);
              FList->SetDisplayValue(FPrevLookupValue);
            }
            update();
            throw;
          }
        }
      }
      update();
    }
    HideList();
    update();
    UpdateReadOnly();
    TXbTable* table = LookupTable();
    // After a change the lookup table is resynced, and the new values become the restore point for
    // Escape.
    if (changed && table) {
      table->UpdateCursorPos();
      table->Resync(0);
      FPrevText = text();
      FPrevLookupValue = FList->LookupValue();
    }
    // FModified reports whether this particular close changed the field.
    FModified = changed;
    if (OnCloseUp) OnCloseUp(*this, table, DataSet(), changed);
  } catch (...) {
    HideList();
    FClosing = false;
    UpdateReadOnly();
    update();
    throw;
  }
  FClosing = false;
}

void TdcDBCustomLookupCombo::Restore() {
  // Without a bound field there is nothing to restore.
  if (!FDataLink.Field()) return;
  // Dropping the pending change shows the field again, which still holds the previous value
  // (nothing was written).
  FDataLink.Reset();
  setText(FPrevText);
  setModified(false);
  // Both list values take the previous lookup value.
  FList->SetLookupValue(FPrevLookupValue);
  FList->SetDisplayValue(FPrevLookupValue);
}

// --- Keys ---

bool TdcDBCustomLookupCombo::event(QEvent* event) {
  // Tab closes the list or goes back to the grid instead of moving the focus on by itself.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && (FListVisible || Grid())) {
      // The key is handled directly, and returning true stops QWidget from moving the focus; Ctrl
      // or Alt with Tab is left to Qt.
      keyPressEvent(key);
      return true;
    }
  }
  return QLineEdit::event(event);
}

bool TdcDBCustomLookupCombo::ListKey(QKeyEvent* event) {
  const int key = event->key();
  if (IsListMoveKey(key)) {
    // A move first tries to edit the record, and the table moves only if that worked (or the combo
    // is unbound or computed) and the combo is not read-only. The key is consumed either way.
    EditThroughLink();
    UpdateReadOnly();
    if ((!FDataLink.DataSource() || InEditState() || DataFieldIsComputed()) && !FReadOnly) {
      FSearchTimer.stop();
      TXbTable* table = LookupTable();
      // One page is the list's visible row count, at least 1, so with 8 visible rows PageDown
      // moves by 8.
      const int page = std::max(1, FList->VisibleRows());
      table->MoveBy(key == Qt::Key_Up       ? -1
                    : key == Qt::Key_Down   ? 1
                    : key == Qt::Key_PageUp ? -page
                                            : page);
      // The row reached becomes the choice at once.
      ChooseCurrentRow();
    }
    return true;
  }
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      TakeHighlighted();
      if (FFound) TakeCurrentChoice();
      CloseUp(true);
      return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      TakeHighlighted();
      if (FFound) TakeCurrentChoice();
      CloseUp(true);
      // Tab closes the list and keeps the focus with the text selected, and a second Tab with the
      // list closed reaches GridKey.
      selectAll();
      return true;
    case Qt::Key_Escape:
      // Escape closes without writing, then brings back the previous text and values.
      CloseUp(false);
      Restore();
      return true;
    default:
      return false;
  }
}

bool TdcDBCustomLookupCombo::GridKey(QKeyEvent* event) {
  // Applies only inside a grid, and returns true when the key was consumed here.
  TdcCustomDBGrid* grid = Grid();
  if (!grid) return false;
  const int key = event->key();
  const Qt::KeyboardModifiers mods = event->modifiers();
  const bool alt = mods & Qt::AltModifier;
  bool toGrid = false;
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
    if (grid->Options().Contains(dgTabs)) {
      grid->setFocus(Qt::TabFocusReason);
      // A copy of the key goes to the grid so the grid performs its own tab move.
      QKeyEvent copy(event->type(), key, mods, event->text());
      QCoreApplication::sendEvent(grid, &copy);
    }
    return true;  // a tab is never typed into the text
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    grid->setFocus(Qt::OtherFocusReason);
    if (grid->KeyOptions().Contains(dgEnterToTab)) grid->KeyDown(Qt::Key_Tab, Qt::NoModifier);
    return true;
  }
  if (IsListMoveKey(key) && !alt) toGrid = true;
  if (key == Qt::Key_Insert && mods == Qt::NoModifier) toGrid = true;
  if (key == Qt::Key_Delete && (mods & Qt::ControlModifier)) toGrid = true;
  // Escape passes to the grid only when nothing is pending, and otherwise keyPressEvent restores
  // the text.
  if (key == Qt::Key_Escape && !isModified() && !FDataLink.Modified()) toGrid = true;
  // With an always-shown editor, Left or Home at position 0, Right or End at the end, Ctrl, or a
  // fully selected text all move to the grid.
  if (grid->Options().Contains(dgAlwaysShowEditor)) {
    const bool ctrl = mods & Qt::ControlModifier;
    const bool all = !text().isEmpty() && selectedText() == text();
    if ((key == Qt::Key_Left || key == Qt::Key_Home) && (ctrl || cursorPosition() == 0 || all))
      toGrid = true;
    if ((key == Qt::Key_Right || key == Qt::Key_End) &&
        (ctrl || cursorPosition() == text().size() || all))
      toGrid = true;
  }
  if (!toGrid) return false;
  grid->setFocus(Qt::OtherFocusReason);
  grid->KeyDown(key, mods);
  return true;
}

void TdcDBCustomLookupCombo::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const bool alt = event->modifiers() & Qt::AltModifier;
  // Alt with a move key toggles the list before any other routing.
  if (alt && IsListMoveKey(key)) {
    if (FListVisible) {
      TakeHighlighted();
      if (FFound) TakeCurrentChoice();
      CloseUp(true);
    } else {
      DropDown();
    }
    event->accept();
    return;
  }
  if (FListVisible && ListKey(event)) {
    event->accept();
    return;
  }
  if (!FListVisible) {
    if (GridKey(event)) {
      event->accept();
      return;
    }
    if (key == Qt::Key_Escape && (isModified() || FDataLink.Modified())) {
      Restore();
      selectAll();
      if (TdcCustomDBGrid* grid = Grid()) grid->setFocus(Qt::OtherFocusReason);
      event->accept();
      return;
    }
  }
  // A tab is never inserted into the text.
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
    event->accept();
    return;
  }
  const bool typed = IsTypedChar(event);
  // Only keys that change the text need the record in edit state, and all other keys go straight
  // to the line edit.
  const bool changing = typed || key == Qt::Key_Backspace || event->matches(QKeySequence::Paste) ||
                        event->matches(QKeySequence::Cut) ||
                        (key == Qt::Key_Delete && event->modifiers() == Qt::NoModifier);
  if (!changing) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  TField* field = FDataLink.Field();
  // Characters are checked one by one only when neither auto drop-down nor match text is set, and
  // a rejected key beeps and is dropped.
  if (typed && field && !FAutoDropDown && !FShowMatchText) {
    for (char32_t c : event->text().toUcs4())
      if (!field->IsValidChar(c)) {
        platform::Beep();
        event->accept();
        return;
      }
  }
  // In drop-down list style typing is blocked, and FAllowClearKey lets only Backspace, Delete, Cut
  // and Paste through.
  if (FStyle == csDropDownList && !(FAllowClearKey && !typed)) {
    event->accept();
    return;
  }
  // Without a field, when read-only, or when the record cannot be edited, the key is swallowed.
  if (!field || FReadOnly || !EditThroughLink()) {
    event->accept();
    return;
  }
  UpdateReadOnly();
  // The first changing key opens the list, then reaches the text so textEdited schedules a search.
  if (FAutoDropDown && !FListVisible) DropDown();
  QLineEdit::keyPressEvent(event);
}

// --- Focus, size, the mouse outside ---

void TdcDBCustomLookupCombo::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // The window getting the activation back from the list is no new visit.
  if (FListVisible && event->reason() == Qt::ActiveWindowFocusReason) return;
  // Each new visit takes a fresh restore point and clears FModified.
  FPrevText = text();
  FPrevLookupValue = FList->LookupValue();
  FModified = false;
  if (FAutoSelect || Grid()) {
    // After the click that brought the focus has placed the cursor.
    QMetaObject::invokeMethod(
        this,
        [this] {
          // Focus is checked again because it may have left before the queued call runs.
          if (hasFocus()) selectAll();
        },
        Qt::QueuedConnection);
  }
}

void TdcDBCustomLookupCombo::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Another window becoming active (a message box) is no move to another control.
  if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
    return;
  if (FListVisible) {
    // A text the user cleared, when clearing is not allowed, falls back to the highlighted row
    // before the list closes with acceptance.
    if (isModified() && text().isEmpty() && !FAllowClearKey) TakeHighlighted();
    CloseUp(true);
  }
  // A pending change is posted to the record when the focus moves to another control.
  if (FDataLink.Modified() && FDataLink.Field()) FDataLink.UpdateRecord();
}

void TdcDBCustomLookupCombo::resizeEvent(QResizeEvent* event) {
  if (event) QLineEdit::resizeEvent(event);
  const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  // The button is at least 15 px wide and inset by the frame.
  const int buttonWidth = std::max(15, extent);
  const int inset = hasFrame() ? 1 : 0;
  FButton->setGeometry(width() - buttonWidth - inset, inset, buttonWidth, height() - 2 * inset);
  // The right text margin keeps text from running under the button.
  setTextMargins(0, 0, FShowButton ? buttonWidth : 0, 0);
}

void TdcDBCustomLookupCombo::hideEvent(QHideEvent* event) {
  QLineEdit::hideEvent(event);
  // The list does not float on alone. (A grid takes the focus back before it hides its
  // control, which has closed the list the usual way; this is the window going away.)
  if (FListVisible && !FClosing) HideList();
}

bool TdcDBCustomLookupCombo::eventFilter(QObject* watched, QEvent* event) {
  if (FListVisible && !FClosing &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
      watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    // The combo, its child widgets such as the button, and anything in the list's window count as
    // inside, and any other widget press closes the list.
    const bool inside = widget == this || isAncestorOf(widget) || widget->window() == FList;
    // The click goes on to whatever was clicked once the list has closed.
    if (!inside) OutsideClick();
  }
  return QLineEdit::eventFilter(watched, event);
}
