// TdcDBCustomLookupCombo: an edit box with a drop-down button that edits one field of a record
// set (the data field, through DataSource and DataField) and offers, in a drop-down list, the
// records of a second record set, the lookup table (the record set of LookupSource). Choosing a
// row writes that row's lookup field into the data field and then raises OnCloseUp, whose
// handler may copy further values of the chosen row from the lookup table.
//
// The box shows the data field's text. The list (TdcPopupGrid) opens with the button or with
// Alt+Up/Down/PgUp/PgDn, standing on the record that holds the field's value (found with at
// most one Locate, ignoring case); while it is open the focus stays here: Up/Down/PgUp/PgDn
// move through the list and take the row, typed text searches the list by prefix after
// SearchDelay milliseconds, Enter, Tab, the button, a click outside or the loss of the focus
// close it taking the chosen row, Escape closes it taking nothing and restores the text.
//
// Close-up order, which OnCloseUp handlers rely on: typed text that matched nothing is written
// as typed; a chosen value different from the field's is written (only while the record set is
// being edited or added: the combo puts it into edit state through the data source when the
// user presses a row or types, never posts it); the list is hidden; after a write the lookup
// table's cursor is put on the chosen row; then OnCloseUp(Sender, LookupTable, FillTable,
// modified) with modified telling whether this close-up wrote the field. It is raised on every
// close-up, also when nothing was chosen. When a step fails, the list is hidden and the error
// passes to the caller without OnCloseUp.
//
// Errors (EDatabaseError): a lookup source on the data source's own record set ("Unable to use
// duplicate DataSource and LookupSource"), a lookup source over a record set that is not a
// table ("LookupSource must be connected to TTable component"), a lookup field the active
// lookup table lacks ("Field '%s' not found", with the whole LookupField); a setting that
// raises is not taken. Dropping down without a lookup table, or with an inactive one, shows a
// warning box instead.
#pragma once

#include <QLineEdit>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "TField.h"
#include "TFieldDataLink.h"
#include "TdcComboButton.h"
#include "TdcDataBound.h"
#include "TdcSet.h"

class TDataSet;
class TDataSource;
class TXbTable;
class TdcCustomDBGrid;
class TdcPopupGrid;

enum TdcLookupOption { loColLines, loRowLines, loTitles };
using TdcLookupOptions = TdcSet<TdcLookupOption, loTitles + 1>;
enum TdcComboStyle { csDropDown, csDropDownList };
enum TdcSeqSearchOption { ssoEnabled, ssoCaseSensitive };
using TdcSeqSearchOptions = TdcSet<TdcSeqSearchOption, ssoCaseSensitive + 1>;

class TdcDBCustomLookupCombo : public QLineEdit, public TdcDataBound {
  Q_OBJECT

 public:
  // Raised at the end of every close-up; `fillTable` is the data source's record set or none.
  using TNotifyCloseUpEvent = std::function<void(
      TdcDBCustomLookupCombo& sender, TXbTable* lookupTable, TDataSet* fillTable, bool modified)>;
  using TNotifyEvent = std::function<void(TdcDBCustomLookupCombo& sender)>;
  // Typed text that is in no record; `accept` lets the text stand.
  using TNotInListEvent =
      std::function<void(TdcDBCustomLookupCombo& sender, const std::string& text, bool& accept)>;

  // The built-in incremental-search delay, used while SearchDelay is 0.
  static constexpr int kDefaultSearchDelay = 200;
  // A combo this narrow or narrower does not drop down.
  static constexpr int kMinDropDownWidth = 20;

  explicit TdcDBCustomLookupCombo(QWidget* parent = nullptr);
  ~TdcDBCustomLookupCombo() override;

  // --- Settings ---
  TDataSource* DataSource() const { return FDataLink.DataSource(); }
  // Not owned. Raises on a source over the lookup table.
  void SetDataSource(TDataSource* source) override;
  const std::string& DataField() const { return FDataLink.FieldName(); }
  void SetDataField(const std::string& fieldName) override;
  TDataSource* LookupSource() const { return FLookupSource; }
  // Not owned; its record set is the lookup table and must be a TXbTable.
  void SetLookupSource(TDataSource* source);
  // The lookup table, or none.
  TXbTable* LookupTable() const;
  // Up to three field names separated by ";"; the first is the lookup field.
  const std::string& LookupField() const { return FLookupField; }
  void SetLookupField(const std::string& names);
  // Column definitions of the list ("FIELD\tWIDTH\tTITLE"); the first names the display field.
  const std::vector<std::string>& Selected() const { return FSelected; }
  void SetSelected(const std::vector<std::string>& lines) { FSelected = lines; }
  bool UseTFields() const { return FUseTFields; }
  void SetUseTFields(bool value) { FUseTFields = value; }
  TdcLookupOptions Options() const { return FOptions; }
  void SetOptions(TdcLookupOptions options) { FOptions = options; }
  TdcComboStyle Style() const { return FStyle; }
  void SetStyle(TdcComboStyle style);
  int DropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(int rows) { FDropDownCount = rows; }
  int DropDownWidth() const { return FDropDownWidth; }
  void SetDropDownWidth(int width) { FDropDownWidth = width; }
  TAlignment DropDownAlignment() const { return FDropDownAlignment; }
  void SetDropDownAlignment(TAlignment value) { FDropDownAlignment = value; }
  bool AutoDropDown() const { return FAutoDropDown; }
  void SetAutoDropDown(bool value) { FAutoDropDown = value; }
  bool ShowButton() const { return FShowButton; }
  void SetShowButton(bool value);
  bool AllowClearKey() const { return FAllowClearKey; }
  void SetAllowClearKey(bool value) { FAllowClearKey = value; }
  TdcSeqSearchOptions SeqSearchOptions() const { return FSeqSearchOptions; }
  void SetSeqSearchOptions(TdcSeqSearchOptions options) { FSeqSearchOptions = options; }
  // Milliseconds; 0 keeps kDefaultSearchDelay.
  int SearchDelay() const { return FSearchDelay; }
  void SetSearchDelay(int ms) { FSearchDelay = ms; }
  bool ShowMatchText() const { return FShowMatchText; }
  void SetShowMatchText(bool value) { FShowMatchText = value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  bool AutoSelect() const { return FAutoSelect; }
  void SetAutoSelect(bool value) { FAutoSelect = value; }
  TdcComboButtonStyle ButtonStyle() const { return FButton->ButtonStyle(); }
  void SetButtonStyle(TdcComboButtonStyle style) { FButton->SetButtonStyle(style); }

  // --- Events ---
  TNotifyCloseUpEvent OnCloseUp;
  TNotifyEvent OnDropDown;
  TNotInListEvent OnNotInList;

  // --- State ---
  TField* Field() const { return FDataLink.Field(); }
  bool ListVisible() const { return FListVisible; }
  // Whether the last search for the typed or stored value found a record.
  bool Found() const { return FFound; }
  // Whether the last close-up wrote the data field.
  bool Modified() const { return FModified; }
  const std::string& LookupValue() const;
  const std::string& DisplayValue() const;
  TdcPopupGrid* List() const { return FList; }
  TdcComboButton* Button() const { return FButton; }

  // --- Commands ---
  // Opens the list (see the class comment); nothing when it is open or the combo too narrow.
  void DropDown();
  // Closes the open list, writing the chosen value when `accept`.
  void CloseUp(bool accept);
  // Carries out the incremental search that typing started, now instead of after the delay;
  // nothing when none is pending.
  void RunPendingSearch();

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::string LookupFieldName() const;
  std::string DisplayFieldName() const;
  TDataSet* DataSet() const;
  // The grid the combo sits in as its custom edit control, or none.
  TdcCustomDBGrid* Grid() const;
  bool InEditState() const;
  bool DataFieldIsComputed() const;
  // Puts the data set into edit state through the data source; a grid holding the combo does
  // not hide it meanwhile.
  bool EditThroughLink();
  void CheckDuplicate(TDataSource* data, TDataSource* lookup) const;
  void CheckLookupField(TXbTable* table, const std::string& names) const;
  void DataChange();
  void UpdateData();
  void UpdateReadOnly();
  void ButtonClicked();
  void ApplySelectedToLookupFields();
  void LocateCurrent();
  void SizeAndPlaceList();
  void HideList();
  // The incremental search for the typed text.
  void Search();
  // Closing with accept: a pending search now, else the highlighted row's values.
  void TakeHighlighted();
  // The list's current record as the choice (values, found); the text and the data link
  // follow unless the record set is browsed and nothing was typed.
  void TakeCurrentChoice();
  void ChooseCurrentRow();
  void RowDown(int row);
  void RowUp(int row);
  void OutsideClick();
  // Keys of the open list; true when taken.
  bool ListKey(QKeyEvent* event);
  // Keys the grid holding the closed combo handles; true when passed on.
  bool GridKey(QKeyEvent* event);
  void Restore();

  TFieldDataLink FDataLink;
  TDataSource* FLookupSource = nullptr;
  std::string FLookupField;
  std::vector<std::string> FSelected;
  bool FUseTFields = true;
  TdcLookupOptions FOptions;
  TdcComboStyle FStyle = csDropDown;
  int FDropDownCount = 8;
  int FDropDownWidth = 0;
  TAlignment FDropDownAlignment = taLeftJustify;
  bool FAutoDropDown = false;
  bool FShowButton = true;
  bool FAllowClearKey = false;
  TdcSeqSearchOptions FSeqSearchOptions{ssoEnabled};
  int FSearchDelay = 0;
  bool FShowMatchText = false;
  bool FReadOnly = false;
  bool FAutoSelect = true;

  TdcComboButton* FButton = nullptr;
  TdcPopupGrid* FList = nullptr;
  QTimer FSearchTimer;
  bool FListVisible = false;
  bool FClosing = false;
  bool FFound = true;
  bool FModified = false;
  bool FFilterInstalled = false;
  QString FPrevText;
  std::string FPrevLookupValue;
};
