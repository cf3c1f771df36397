// TFrmMain: the program's one window. A top strip with the list commands and the two edit
// panels, and four pages: Translate (open, translate, save an export), Translation Setup (the
// translation table), Item OUT Setup (the item list) and Help.
//
// Every child sits at a fixed pixel position at 96 dpi, as the users know the window; panels
// and grids that stick to an edge or fill their page are placed again when the window is
// resized (TAlign). What the buttons do to the tables is the ledger's (TLedger); the handlers
// here only switch what is shown and pass the user's choices on.
#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "TItemLists.h"
#include "TWindowReport.h"

class QFrame;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class TLedger;
class TdcDBEdit;
class TdcDBCustomLookupCombo;
class TdcDBLookupCombo;
class TXbTable;
class TDataSet;
class TdcDBGrid;
class TdcCustomDBGrid;
class TField;
struct TdcCellFont;

class TFrmMain : public QWidget {
  Q_OBJECT

 public:
  // The window over the ledger in `workDir` (the current directory when empty); runs the
  // start-up (FormCreate) before it returns.
  explicit TFrmMain(const std::string& workDir = std::string(), QWidget* parent = nullptr);
  ~TFrmMain() override;

  TLedger& Ledger() { return *FLedger; }

  // --- Handlers ---
  void FormCreate();
  void BtnOpenClick();
  // What "Open file" does with the file the user picked, for `file` given without the dialog
  // (the file named on the command line): GridIn shown, the incoming table emptied, the
  // import, and its failure or problems reported as the button reports them. Nothing while a
  // command of page 0 must wait.
  void OpenFile(const std::string& file);
  void BtnTranslateClick();
  void BtnSaveFileClick();
  void BtnCloseClick() { close(); }
  void PageControl1Change();
  // The cell colours of the four grids, and the top-row handlers of the striped ones.
  void GridInCalcCellColors(TdcCustomDBGrid& sender, TField* field, unsigned state, bool highlight,
                            TdcCellFont& aFont, QColor& aBrush);
  void GridOutCalcCellColors(TdcCustomDBGrid& sender, TField* field, unsigned state, bool highlight,
                             TdcCellFont& aFont, QColor& aBrush);
  void DBGridInCalcCellColors(TdcCustomDBGrid& sender, TField* field, unsigned state,
                              bool highlight, TdcCellFont& aFont, QColor& aBrush);
  void DBGridOutCalcCellColors(TdcCustomDBGrid& sender, TField* field, unsigned state,
                               bool highlight, TdcCellFont& aFont, QColor& aBrush);
  void GridInTopRowChanged(TdcCustomDBGrid& sender);
  void GridOutTopRowChanged(TdcCustomDBGrid& sender);
  void DBGridOutTopRowChanged(TdcCustomDBGrid& sender);
  void BtnAddClick();
  void BtnEditClick();
  void BtnDeleteClick();
  void BtnSaveInClick();
  void BtnCancelinClick();
  void BtnSaveOutClick();
  void BtnCancelOutClick();
  void BtnPackClick();
  // The close-up of both lookup combos: the picked item's description goes into the
  // translation record (TItemLists::CopyItemText).
  void LookupComboOutCloseUp(TdcDBCustomLookupCombo& sender, TXbTable* lookupTable,
                             TDataSet* fillTable, bool modified);
  // Whether the window is closing: the tables closed and the geometry written.
  bool TablesClosed() const { return FTablesClosed; }

  // The caption before start-up.
  static constexpr const char* kCaption =
      " - Translate Vellorin Ledger Items to your Accounting Software Ledgers -";

  // --- The top strip ---
  QFrame* Panel1 = nullptr;
  QLabel* Image2 = nullptr;
  QPushButton* BtnClose = nullptr;
  QPushButton* BtnPack = nullptr;
  QFrame* PanelButton = nullptr;
  QPushButton* BtnAdd = nullptr;
  QPushButton* BtnEdit = nullptr;
  QPushButton* BtnDelete = nullptr;
  QFrame* PanelAddOut = nullptr;
  TdcDBEdit* DBEditItemOut = nullptr;
  TdcDBEdit* DBEdit2 = nullptr;
  QPushButton* BtnSaveOut = nullptr;
  QPushButton* BtnCancelOut = nullptr;
  QFrame* PanelAddIn = nullptr;
  TdcDBEdit* DBEditItemIn = nullptr;
  TdcDBEdit* DBEdit4 = nullptr;
  TdcDBLookupCombo* dcDBLookupCombo1 = nullptr;
  QPushButton* BtnSaveIn = nullptr;
  QPushButton* BtnCancelin = nullptr;

  // --- The pages ---
  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheet1 = nullptr;
  QWidget* TabSheet2 = nullptr;
  QWidget* TabSheet3 = nullptr;
  QWidget* TabSheet4 = nullptr;
  QFrame* Panel5 = nullptr;
  QPushButton* BtnOpen = nullptr;
  QPushButton* BtnTranslate = nullptr;
  QPushButton* BtnSaveFile = nullptr;
  QProgressBar* Gauge1 = nullptr;
  TdcDBGrid* GridIn = nullptr;
  TdcDBGrid* GridOut = nullptr;
  QFrame* Panel4 = nullptr;
  TdcDBGrid* DBGridIn = nullptr;
  TdcDBLookupCombo* LookupComboOut = nullptr;
  QFrame* Panel2 = nullptr;
  TdcDBGrid* DBGridOut = nullptr;
  QFrame* Panel3 = nullptr;
  QLabel* Image1 = nullptr;
  QLabel* Label12 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;

  // The help page's text, one entry a line.
  static const char* const kHelpLines[28];

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateStrip();
  void CreatePages();
  // Binds the data-aware controls to the ledger's data sources and sets up the grids.
  void BindControls();
  void ConnectHandlers();
  // Whether a command of page 0 must wait: an export is running, or an edit panel is up (its
  // record would be posted or dropped under the user's hands).
  bool CommandsHeld() const;
  void ShowGridOutFilled();
  // Where the settings file puts the window, moved onto the primary screen when no screen
  // would show it.
  void PlaceWindow();
  // Posts a modified pending record of the translation table or the item list, cancels an
  // unmodified one; false (after the error report) when a post failed.
  bool SettlePendingRecords();
  // Add and Edit: the list of the page shown gets a pending record and its edit panel.
  void StartEditing(bool adding);
  // Save and Cancel of an edit panel: the panel goes (after a successful write only) and its
  // grid takes input again.
  void EndEditing(TItemList list, bool save);
  // Open file, Translate and Save file are disabled while an edit panel is shown.
  void UpdateHeldCommands();
  // The import of "Open file" once the incoming table is emptied, with its problem report.
  void ImportOpenedFile(const std::string& file);

  TWindowReport FReport;
  std::unique_ptr<TLedger> FLedger;
  std::unique_ptr<TItemLists> FLists;
  bool FCloseHeld = false;
  bool FTablesClosed = false;
};
