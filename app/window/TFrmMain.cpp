/*
 * Builds the main window in code at fixed pixel positions: a top strip, four tab pages with grids
 * and edit panels, and TAlign for the parts that follow the window's size. The constructor runs in
 * a fixed order: widgets first, then the ledger's settings, the item lists over the ledger's
 * tables, control bindings, table opening, and signal connections last. Clicks go to TLedger for
 * import, translation and export, and to TItemLists for editing the translation and item lists.
 * The edit panels' visibility and the ledger's export state decide which commands are held back.
 * FCloseHeld and FTablesClosed coordinate closing with a running export and with the destructor.
 */
#include "TFrmMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>

#include "Dialogs.h"
#include "RegionalSettings.h"
#include "TAlign.h"
#include "TField.h"
#include "TLedger.h"
#include "TLogo.h"
#include "TdcDBEdit.h"
#include "TdcDBGrid.h"
#include "TdcDBLookupCombo.h"

namespace {

// The window and page background; the grids also use it for even screen rows and for DBGridIn's
// ITEM_OUT cells.
const QColor kWindowColor(0xCD, 0xDB, 0xEC);
const QColor kStripColor(0xA3, 0xC2, 0xF0);

// Arial at a character height in pixels (Liberation Sans stands in for it on Linux).
QFont Arial(int pixels, bool bold = false) {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(pixels);
  font.setBold(bold);
  // The style hint lets font matching fall back to a sans-serif face when no font of that family
  // is installed.
  font.setStyleHint(QFont::SansSerif);
  return font;
}

void Paint(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, color);
  widget->setPalette(palette);
  // Without auto-fill, a plain QWidget or QFrame does not paint its Window colour, and the
  // parent's colour shows through.
  widget->setAutoFillBackground(true);
}

QFrame* Panel(QWidget* parent, const char* name, const QColor& color) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QLatin1String(name));
  panel->setFrameShape(QFrame::NoFrame);
  Paint(panel, color);
  return panel;
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption, int left, int top,
                    int width = 75, int height = 25) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(QLatin1String(name));
  button->setGeometry(left, top, width, height);
  button->setFont(Arial(11, true));
  // Every strip and page button is bold 11-pixel Arial, 75 by 25 pixels unless a width or height
  // is given.
  button->setAutoDefault(false);
  return button;
}

QLabel* Label(QWidget* parent, const char* text, int left, int top) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setTextFormat(Qt::PlainText);
  // Sized to its text before it is moved, so the label keeps the given top-left corner and needs
  // no explicit size.
  label->adjustSize();
  label->move(left, top);
  return label;
}

TdcDBEdit* Edit(QWidget* parent, const char* name, int left, int top, int width, int height) {
  auto* edit = new TdcDBEdit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->setGeometry(left, top, width, height);
  return edit;
}

TdcDBLookupCombo* LookupCombo(QWidget* parent, const char* name, int left, int top, int width,
                              int height) {
  auto* combo = new TdcDBLookupCombo(parent);
  combo->setObjectName(QLatin1String(name));
  combo->setGeometry(left, top, width, height);
  return combo;
}

TdcDBGrid* Grid(QWidget* parent, const char* name) {
  auto* grid = new TdcDBGrid(parent);
  grid->setObjectName(QLatin1String(name));
  grid->setFont(Arial(11));
  return grid;
}

const QColor kHighlight(0xFF, 0x00, 0x00);
const QColor kOddStripe(0xFF, 0xFF, 0xF0);
const QColor kDeleted(0x00, 0x00, 0x80);

// The stripes of GridIn, GridOut and DBGridOut: they follow the row's place on the screen.
void Stripes(TdcCustomDBGrid& grid, bool highlight, TdcCellFont& font, QColor& brush) {
  // Parity comes from the row's position on screen, not from the record. Scrolling therefore
  // shifts the stripes, which is why the top-row handlers repaint the whole grid.
  brush = grid.PaintRow() % 2 == 0 ? kWindowColor : kOddStripe;
  if (highlight) {
    brush = kHighlight;
    font.Color = Qt::white;
  }
}

// Whether the record of the row being painted is marked deleted (the grid has made it the
// active record).
bool RowDeleted(TdcCustomDBGrid& grid) {
  // False when the grid has no data source or dataset, or when the dataset is not a TXbTable.
  auto* table = dynamic_cast<TXbTable*>(grid.DataSource() ? grid.DataSource()->DataSet() : nullptr);
  return table && table->Deleted();
}

}  // namespace

// Each entry becomes one line of the help memo; an empty string becomes a blank line.
const char* const TFrmMain::kHelpLines[28] = {
    "This application will translate the Vellorin Ledger items found under Items in the Summary "
    "of paid income and Summary of Sales into ",
    "your own accounting package ledger items.",
    "",
    "To use this program:",
    "- Using Vellorin, go to Income > Summary of Sales (or paid income)",
    "- Select Export",
    "- Click start",
    "- Save the file in the same folder as this program.",
    "- Open the file with this program",
    "- Click translate",
    "- Click Save file and give the file a new name",
    "You can now open the new file with Excel (remember it is a csv file) and copy the amounts "
    "over to your accounting package",
    "",
    "What it does:",
    "It will take the items from Vellorin and combine them into your accounting package Ledger "
    "items",
    "",
    "Note: if an item does not have a translation, it will be transfered to the output file "
    "without change. ",
    "Also you cannot split an item from the Vellorin into 2 ledger items.",
    "",
    "How to setup:",
    "- Go to Item out setup",
    "- enter your current accounting package ledger items.",
    "This will allow you to select them for the translation setup.",
    "",
    "- Go to translation setup",
    "- for each Vellorin item, (OHS items, OHS Categories and Invoice Item Codes)  select an item "
    "from your own accounting ledger",
    "Once this is done. The program will remember the associations. You can change them at any "
    "time. ",
    "You may have to add Vellorin Invoice item codes if required top match the Vellorin.",
};

TFrmMain::TFrmMain(const std::string& workDir, QWidget* parent)
    : QWidget(parent), FLedger(std::make_unique<TLedger>(FReport)) {
  setObjectName(QStringLiteral("FrmMain"));
  setWindowTitle(QString::fromUtf8(kCaption));
  setFont(Arial(11));
  Paint(this, kWindowColor);
  // Never smaller than 840 by 630, whatever the settings file says.
  setMinimumSize(840, 630);
  resize(840, 630);
  // The widgets come first because TLedger's data sources are bound to them later. FLists needs
  // the ledger's tables, and BindControls needs both the widgets and the data sources.
  CreateStrip();
  CreatePages();
  // An empty working directory falls back to the process's current directory.
  FLedger->SetWorkDir(workDir.empty() ? QDir::currentPath().toStdString() : workDir);
  FLedger->SetRegional(platform::ReadRegionalSettings());
  FLists = std::make_unique<TItemLists>(FLedger->TableIn(), FLedger->TableOut(), FReport);
  BindControls();
  FormCreate();
  ConnectHandlers();
}

TFrmMain::~TFrmMain() {
  // closeEvent may already have closed the tables; this avoids a second close when the window is
  // destroyed.
  if (!FTablesClosed) FLedger->CloseTables();
}

void TFrmMain::BindControls() {
  auto bind = [](TdcDBEdit* edit, TDataSource& source, const char* field) {
    edit->SetDataSource(&source);
    edit->SetDataField(field);
  };
  bind(DBEditItemOut, FLedger->DataSourceOut(), "ITEM_OUT");
  bind(DBEdit2, FLedger->DataSourceOut(), "TEXT_OUT");
  bind(DBEditItemIn, FLedger->DataSourceIn(), "ITEM_IN");
  bind(DBEdit4, FLedger->DataSourceIn(), "TEXT_IN");
  // The item a translation record points at, picked from the item list. The in-cell combo of
  // DBGridIn gets its data source and field from the grid as well.
  for (TdcDBLookupCombo* combo : {dcDBLookupCombo1, LookupComboOut}) {
    // Both combos write ITEM_OUT into the current translation record and offer the ITEM_OUT values
    // of the item table.
    combo->SetDataSource(&FLedger->DataSourceIn());
    combo->SetDataField("ITEM_OUT");
    combo->SetLookupSource(&FLedger->DataSourceOut());
    combo->SetLookupField("ITEM_OUT");
    combo->SetDropDownAlignment(taLeftJustify);
    combo->SetAutoDropDown(false);
    combo->SetShowButton(true);
    combo->SetAllowClearKey(false);
    using namespace std::placeholders;
    // Four placeholders, matching the close-up signature of LookupComboOutCloseUp.
    combo->OnCloseUp = std::bind(&TFrmMain::LookupComboOutCloseUp, this, _1, _2, _3, _4);
  }

  // The four grids: title colour of the strip, no frozen columns, titles left on one line.
  TdcGridOptions browse = {dgTitles,        dgIndicator,    dgColumnResize, dgColLines,
                           dgRowLines,      dgTabs,         dgRowSelect,    dgAlwaysShowSelection,
                           dgConfirmDelete, dgCancelOnExit, dgWordWrap};
  auto setUp = [](TdcDBGrid* grid, TDataSource& source, TdcGridOptions options, bool boldTitles) {
    grid->SetTitleColor(kStripColor);
    grid->SetTitleFont({Arial(11, boldTitles), Qt::black});
    grid->SetOptions(options);
    grid->SetDataSource(&source);
  };
  // GridIn and GridOut show the field objects, whose labels and widths the ledger sets.
  setUp(GridIn, FLedger->DataSourceDataIn(), browse, false);
  setUp(GridOut, FLedger->DataSourceDataOut(), browse, false);
  // DBGridIn and DBGridOut take their titles and widths from their own column lists.
  DBGridIn->SetUseTFields(false);
  // Each tab-separated entry gives a field name, a column width and a title, followed by a
  // one-letter flag.
  DBGridIn->SetSelected({"ITEM_IN\t8\tItem IN\tT", "TEXT_IN\t50\tDescription\tT",
                         "ITEM_OUT\t20\tItem Out\tF", "TEXT_OUT\t50\tDescription\tT"});
  // The ITEM_OUT column is edited with the hidden in-cell combo that CreatePages creates under
  // this name inside DBGridIn.
  DBGridIn->SetControlType({"ITEM_OUT;CustomEdit;LookupComboOut"});
  setUp(DBGridIn, FLedger->DataSourceIn(), TdcCustomDBGrid::DefaultOptions(), true);
  DBGridOut->SetUseTFields(false);
  DBGridOut->SetSelected({"ITEM_OUT\t20\tItem Out\tF", "TEXT_OUT\t50\tDescription\tF"});
  // A control of that name does not exist: the column stays an ordinary one.
  DBGridOut->SetControlType({"ITEM_OUT;CustomEdit;ComboItemOut"});
  // DBGridOut gets the browse options plus an always-visible editor, while DBGridIn keeps the
  // grid's default options.
  setUp(DBGridOut, FLedger->DataSourceOut(), TdcGridOptions(browse).Include(dgAlwaysShowEditor),
        true);

  using namespace std::placeholders;
  GridIn->OnCalcCellColors =
      std::bind(&TFrmMain::GridInCalcCellColors, this, _1, _2, _3, _4, _5, _6);
  GridOut->OnCalcCellColors =
      std::bind(&TFrmMain::GridOutCalcCellColors, this, _1, _2, _3, _4, _5, _6);
  DBGridIn->OnCalcCellColors =
      std::bind(&TFrmMain::DBGridInCalcCellColors, this, _1, _2, _3, _4, _5, _6);
  DBGridOut->OnCalcCellColors =
      std::bind(&TFrmMain::DBGridOutCalcCellColors, this, _1, _2, _3, _4, _5, _6);
  GridIn->OnTopRowChanged = std::bind(&TFrmMain::GridInTopRowChanged, this, _1);
  GridOut->OnTopRowChanged = std::bind(&TFrmMain::GridOutTopRowChanged, this, _1);
  DBGridOut->OnTopRowChanged = std::bind(&TFrmMain::DBGridOutTopRowChanged, this, _1);
  // Called once per grid, after all its properties and handlers are set.
  for (TdcDBGrid* grid : {GridIn, GridOut, DBGridIn, DBGridOut}) grid->Loaded();
}

void TFrmMain::GridInCalcCellColors(TdcCustomDBGrid& sender, TField*, unsigned, bool highlight,
                                    TdcCellFont& aFont, QColor& aBrush) {
  Stripes(sender, highlight, aFont, aBrush);
}

void TFrmMain::GridOutCalcCellColors(TdcCustomDBGrid& sender, TField*, unsigned, bool highlight,
                                     TdcCellFont& aFont, QColor& aBrush) {
  Stripes(sender, highlight, aFont, aBrush);
}

void TFrmMain::DBGridOutCalcCellColors(TdcCustomDBGrid& sender, TField* field, unsigned,
                                       bool highlight, TdcCellFont& aFont, QColor& aBrush) {
  Stripes(sender, highlight, aFont, aBrush);
  // Only the TEXT_OUT cell of a deleted record changes colour; the other cells keep their stripe
  // or highlight.
  if (field && field->FieldName == "TEXT_OUT" && RowDeleted(sender)) {
    aBrush = kDeleted;
    aFont.Color = Qt::white;
  }
}

void TFrmMain::DBGridInCalcCellColors(TdcCustomDBGrid& sender, TField* field, unsigned,
                                      bool highlight, TdcCellFont& aFont, QColor& aBrush) {
  // DBGridIn has no stripes: an unselected cell keeps the brush the grid gave it.
  if (highlight) {
    aBrush = kHighlight;
    aFont.Color = Qt::white;
  }
  if (!field) return;
  // This runs after the highlight, so on a selected row the ITEM_OUT cell gets the window colour
  // while its font stays white.
  if (field->FieldName == "ITEM_OUT") aBrush = kWindowColor;
  if (field->FieldName == "TEXT_IN" && RowDeleted(sender)) {
    aBrush = kDeleted;
    aFont.Color = Qt::white;
  }
}

void TFrmMain::GridInTopRowChanged(TdcCustomDBGrid& sender) {
  // The stripe colour depends on the screen row, so every visible row must be repainted when the
  // grid scrolls.
  sender.Invalidate();
}

void TFrmMain::GridOutTopRowChanged(TdcCustomDBGrid& sender) {
  sender.Invalidate();
}

void TFrmMain::DBGridOutTopRowChanged(TdcCustomDBGrid& sender) {
  sender.Invalidate();
}

void TFrmMain::ConnectHandlers() {
  // Connected after start-up: showing page 0 there must not run the page-change handler.
  connect(PageControl1, &QTabWidget::currentChanged, this, &TFrmMain::PageControl1Change);
  connect(BtnClose, &QPushButton::clicked, this, &TFrmMain::BtnCloseClick);
  connect(BtnOpen, &QPushButton::clicked, this, &TFrmMain::BtnOpenClick);
  connect(BtnTranslate, &QPushButton::clicked, this, &TFrmMain::BtnTranslateClick);
  connect(BtnSaveFile, &QPushButton::clicked, this, &TFrmMain::BtnSaveFileClick);
  connect(BtnAdd, &QPushButton::clicked, this, &TFrmMain::BtnAddClick);
  connect(BtnEdit, &QPushButton::clicked, this, &TFrmMain::BtnEditClick);
  connect(BtnDelete, &QPushButton::clicked, this, &TFrmMain::BtnDeleteClick);
  connect(BtnSaveIn, &QPushButton::clicked, this, &TFrmMain::BtnSaveInClick);
  connect(BtnCancelin, &QPushButton::clicked, this, &TFrmMain::BtnCancelinClick);
  connect(BtnSaveOut, &QPushButton::clicked, this, &TFrmMain::BtnSaveOutClick);
  connect(BtnCancelOut, &QPushButton::clicked, this, &TFrmMain::BtnCancelOutClick);
  connect(BtnPack, &QPushButton::clicked, this, &TFrmMain::BtnPackClick);
  // Ctrl+Tab and Ctrl+Shift+Tab switch pages from anywhere in the window, the strip's buttons
  // and a grid with the focus included.
  auto pageBy = [this](int step) {
    int count = PageControl1->count();
    // Adding count keeps the index non-negative for a backward step. For example, with index 0 and
    // four pages, (0 - 1 + 4) % 4 = 3, which goes to the last page.
    PageControl1->setCurrentIndex((PageControl1->currentIndex() + step + count) % count);
  };
  // Shift+Tab arrives as Backtab, with or without Shift among the modifiers, so both forms step
  // back.
  for (auto [keys, step] : {std::pair{QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
                            std::pair{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
                            std::pair{QKeySequence(Qt::CTRL | Qt::Key_Backtab), -1}}) {
    auto* shortcut = new QShortcut(keys, this);
    // A window-wide context lets the shortcut fire whichever child has the focus.
    shortcut->setContext(Qt::WindowShortcut);
    // The step is copied into its own capture, because a structured binding cannot be captured
    // directly before C++20.
    connect(shortcut, &QShortcut::activated, this, [pageBy, step = step] { pageBy(step); });
  }
}

void TFrmMain::FormCreate() {
  setWindowTitle(QString::fromUtf8(kCaption) + QStringLiteral("   Ver: ") +
                 QString::fromStdString(FLedger->Version()));
  // Placed before the window is first shown, so a saved place replaces the 840 by 630 default.
  PlaceWindow();
  // Set before the handlers are connected, so PanelButton stays hidden as CreateStrip left it.
  PageControl1->setCurrentIndex(0);
  // The table steps stop at the first failure and report it themselves; the grids and panels
  // are put in place whatever happened, so a failed start-up still leaves a tidy window.
  FLedger->OpenTables();
  GridIn->show();
  GridOut->hide();
  // The edit panels are put back at the places CreateStrip gave them.
  PanelAddIn->move(40, 3);
  PanelAddOut->move(98, 5);
}

void TFrmMain::PlaceWindow() {
  TWindowGeometry g = FLedger->LoadGeometry();
  // A saved size is never allowed below the window's minimum size.
  QRect wanted(g.Left, g.Top, std::max(g.Width, 840), std::max(g.Height, 630));
  bool visible = false;
  for (QScreen* screen : QGuiApplication::screens())
    if (screen->availableGeometry().intersects(wanted.adjusted(0, 0, -wanted.width() / 2, -20)))
      visible = true;
  // With no primary screen, the saved place is kept as it is.
  if (!visible && QGuiApplication::primaryScreen())
    wanted.moveTopLeft(QGuiApplication::primaryScreen()->availableGeometry().topLeft());
  move(wanted.topLeft());
  resize(wanted.size());
}

bool TFrmMain::CommandsHeld() const {
  // Open, Translate and Save file do nothing while an export is running or either edit panel is
  // open.
  return FLedger->Exporting() || !PanelAddIn->isHidden() || !PanelAddOut->isHidden();
}

void TFrmMain::PageControl1Change() {
  // The Add, Edit and Del/Undel buttons only show on the setup pages, not on the Translate page.
  PanelButton->setVisible(PageControl1->currentIndex() != 0);
}

void TFrmMain::BtnOpenClick() {
  if (CommandsHeld()) return;
  // The grid switch and the clearing of incoming rows happen before the dialog, so cancelling the
  // dialog still leaves the incoming data cleared.
  GridOut->hide();
  GridIn->show();
  FLedger->ZapIncoming();
  platform::FileDialogRequest request;
  request.initialDir = FLedger->WorkDir();
  request.filterDescription = "Export files (*.csv)";
  request.filterPattern = "*.csv";
  std::optional<std::string> file = platform::CurrentDialogs().OpenFile(request);
  if (!file) return;
  ImportOpenedFile(*file);
}

// Does the same as the Open button, but with a file name that is already known; it is held back in
// the same cases.
void TFrmMain::OpenFile(const std::string& file) {
  if (CommandsHeld()) return;
  GridOut->hide();
  GridIn->show();
  FLedger->ZapIncoming();
  ImportOpenedFile(file);
}

void TFrmMain::ImportOpenedFile(const std::string& file) {
  // A failed import shows nothing more here.
  if (!FLedger->ImportFile(file)) return;
  // What the import could not store as it stood, in one message.
  if (FLedger->ImportProblemCount() > 0) {
    std::string text = "Some cells of " + file + " were not read as they stand:";
    for (const TImportProblem& problem : FLedger->LastImportProblems())
      text += "\n" + TLedger::ImportProblemText(problem);
    // Only some problems are listed. For example, 25 problems with 10 listed end with "... and 15
    // more".
    int32_t more =
        FLedger->ImportProblemCount() - static_cast<int32_t>(FLedger->LastImportProblems().size());
    if (more > 0) text += "\n... and " + std::to_string(more) + " more";
    FReport.ShowInformation(text);
  }
}

void TFrmMain::ShowGridOutFilled() {
  GridIn->hide();
  // The first translation aligns GridOut to fill the page, and later ones only show it. GridOut is
  // shown before SetAlign because ApplyAlign skips hidden children.
  if (GridOut->property("xbAlign").isValid()) {
    GridOut->show();
  } else {
    GridOut->show();
    SetAlign(GridOut, alClient);
  }
}

void TFrmMain::BtnTranslateClick() {
  if (CommandsHeld()) return;
  ShowGridOutFilled();
  FLedger->Translate();
}

void TFrmMain::BtnSaveFileClick() {
  if (CommandsHeld()) return;
  platform::FileDialogRequest request;
  request.initialDir = FLedger->WorkDir();
  request.fileName = TLedger::ProposedFileName();
  std::optional<std::string> file = platform::CurrentDialogs().SaveFile(request);
  if (!file) return;
  // The gauge is set only when the percentage changes, and repaint draws it at once, while the
  // export is still running.
  FLedger->SetOnProgress([this](int32_t percent) {
    Gauge1->show();
    if (Gauge1->value() != percent) {
      Gauge1->setValue(percent);
      Gauge1->repaint();
    }
  });
  // Events run during the export, so a close asked for meanwhile reaches closeEvent, which defers
  // it.
  FLedger->SetOnProcessEvents([] { QApplication::processEvents(); });
  // The export walks the translated table: GridOut takes no input meanwhile (it still paints).
  GridOut->setEnabled(false);
  FLedger->WriteTranslatedFile(*file);
  GridOut->setEnabled(true);
  FLedger->SetOnProcessEvents(nullptr);
  // The deferred close runs once the export has ended and the event callback has been cleared.
  if (FCloseHeld) {
    FCloseHeld = false;
    close();
  }
}

void TFrmMain::UpdateHeldCommands() {
  // An open edit panel disables the three translation commands, matching the CommandsHeld check in
  // their handlers.
  const bool held = !PanelAddIn->isHidden() || !PanelAddOut->isHidden();
  for (QPushButton* button : {BtnOpen, BtnTranslate, BtnSaveFile}) button->setEnabled(!held);
}

void TFrmMain::StartEditing(bool adding) {
  const int page = PageControl1->currentIndex();
  // Only the Translation Setup and Item OUT Setup pages have lists to edit.
  if (page != 1 && page != 2) return;
  // A list already being added to or edited keeps its panel and record.
  if (!PanelAddIn->isHidden() || !PanelAddOut->isHidden()) return;
  const TItemList list = page == 1 ? TItemList::Translations : TItemList::Items;
  QWidget* grid = page == 1 ? DBGridIn : DBGridOut;
  QFrame* panel = page == 1 ? PanelAddIn : PanelAddOut;
  QWidget* first = page == 1 ? DBEditItemIn : DBEditItemOut;
  // The grid is disabled and the panel shown before the list starts the record; a failed start
  // undoes both.
  grid->setEnabled(false);
  panel->show();
  panel->raise();
  UpdateHeldCommands();
  if (!(adding ? FLists->Add(list) : FLists->Edit(list))) {
    panel->hide();
    grid->setEnabled(true);
    UpdateHeldCommands();
    return;
  }
  first->setFocus();
}

void TFrmMain::BtnAddClick() {
  StartEditing(true);
}

void TFrmMain::BtnEditClick() {
  StartEditing(false);
}

void TFrmMain::BtnDeleteClick() {
  // The Translate and Help pages have no list, so a delete there only beeps.
  switch (PageControl1->currentIndex()) {
    case 1:
      FLists->ToggleDeleted(TItemList::Translations);
      break;
    case 2:
      FLists->ToggleDeleted(TItemList::Items);
      break;
    default:
      FReport.Beep();
      break;
  }
}

void TFrmMain::EndEditing(TItemList list, bool save) {
  const bool translations = list == TItemList::Translations;
  QWidget* grid = translations ? DBGridIn : DBGridOut;
  QFrame* panel = translations ? PanelAddIn : PanelAddOut;
  // The panel stays while the record could not be written, so nothing typed is lost.
  if (save && !FLists->Save(list)) return;
  panel->hide();
  // The record is cancelled only after the panel is hidden, and only when the edit is abandoned.
  if (!save) FLists->Cancel(list);
  grid->setEnabled(true);
  UpdateHeldCommands();
}

void TFrmMain::BtnSaveInClick() {
  EndEditing(TItemList::Translations, true);
}

void TFrmMain::BtnCancelinClick() {
  EndEditing(TItemList::Translations, false);
}

void TFrmMain::BtnSaveOutClick() {
  EndEditing(TItemList::Items, true);
}

void TFrmMain::BtnCancelOutClick() {
  EndEditing(TItemList::Items, false);
}

void TFrmMain::BtnPackClick() {
  // Runs from the strip on any page; nothing here checks the edit panels or an export.
  FLists->PurgeDeleted();
}

void TFrmMain::LookupComboOutCloseUp(TdcDBCustomLookupCombo&, TXbTable*, TDataSet*, bool) {
  // Raised on every close-up, also without a pick: the copy itself checks that the record is
  // being edited and that the item list stands on the item the record now holds.
  FLists->CopyItemText();
}

bool TFrmMain::SettlePendingRecords() {
  // A pending edit is posted when it is modified and cancelled otherwise. The first failure is
  // reported, and the close is refused.
  for (TXbTable* table : {&FLedger->TableIn(), &FLedger->TableOut()}) {
    try {
      if (table->State() == dsEdit || table->State() == dsInsert) {
        if (table->Modified())
          table->Post();
        else
          table->Cancel();
      }
    } catch (const std::exception& e) {
      FReport.ShowError(TLedger::StandardErrorText(e.what()));
      return false;
    }
  }
  return true;
}

void TFrmMain::closeEvent(QCloseEvent* event) {
  // After the tables are closed, the event is left as it came, so the window closes.
  if (FTablesClosed) return;
  // A close asked for while an export lets events run waits until the export has ended: the
  // tables must not close under it.
  if (FLedger->Exporting()) {
    FCloseHeld = true;
    event->ignore();
    return;
  }
  if (!SettlePendingRecords()) {
    event->ignore();
    return;
  }
  FLedger->CloseTables();
  FTablesClosed = true;
  // The restored place of the window, whether it is minimised or maximised now.
  QRect normal = normalGeometry();
  // The offset turns the client position into the frame position. For example, a client area at
  // (108, 130) inside a frame at (100, 100) is saved as Left 100, Top 100.
  QPoint frameOffset = geometry().topLeft() - frameGeometry().topLeft();
  TWindowGeometry g;
  g.Top = normal.top() - frameOffset.y();
  g.Left = normal.left() - frameOffset.x();
  g.Height = normal.height();
  g.Width = normal.width();
  // A failed save is reported, but the window still closes.
  if (!FLedger->SaveGeometry(g))
    FReport.ShowError("The window's place could not be written to " + FLedger->IniFileName() + ".");
  event->accept();
}

void TFrmMain::CreateStrip() {
  Panel1 = Panel(this, "Panel1", kStripColor);
  // Only the height matters here: alTop later gives the strip the full width of the window.
  Panel1->resize(width(), 54);

  // Stacking order, bottom to top: the logo, Exit, Purge deleted, the command panel, then the
  // two edit panels, which lie over the strip's buttons while shown.
  Image2 = new QLabel(Panel1);
  Image2->setObjectName(QStringLiteral("Image2"));
  Image2->setGeometry(0, 2, 63, 52);
  Image2->setPixmap(DrawLogo(63, 52));
  BtnClose = Button(Panel1, "BtnClose", "Exit", 700, 14);
  BtnPack = Button(Panel1, "BtnPack", "Purge deleted", 600, 14, 93);

  PanelButton = Panel(Panel1, "PanelButton", kWindowColor);
  PanelButton->setGeometry(140, 8, 266, 38);
  BtnAdd = Button(PanelButton, "BtnAdd", "Add", 21, 7);
  BtnEdit = Button(PanelButton, "BtnEdit", "Edit", 96, 7);
  BtnDelete = Button(PanelButton, "BtnDelete", "Del/Undel", 171, 7);
  // Hidden at start because page 0, which has no list commands, is shown first.
  PanelButton->hide();

  PanelAddOut = Panel(Panel1, "PanelAddOut", kWindowColor);
  PanelAddOut->setGeometry(98, 5, 688, 41);
  Label(PanelAddOut, "Item", 31, 14);
  DBEditItemOut = Edit(PanelAddOut, "DBEditItemOut", 65, 10, 56, 22);
  Label(PanelAddOut, "Description", 151, 14);
  DBEdit2 = Edit(PanelAddOut, "DBEdit2", 215, 10, 276, 22);
  BtnSaveOut = Button(PanelAddOut, "BtnSaveOut", "Save", 510, 10);
  BtnCancelOut = Button(PanelAddOut, "BtnCancelOut", "Cancel", 590, 10);
  PanelAddOut->hide();

  PanelAddIn = Panel(Panel1, "PanelAddIn", kWindowColor);
  PanelAddIn->setGeometry(40, 3, 751, 49);
  Label(PanelAddIn, "Item", 36, 3);
  Label(PanelAddIn, "Description", 156, 3);
  Label(PanelAddIn, "Translates to", 396, 3);
  DBEditItemIn = Edit(PanelAddIn, "DBEditItemIn", 15, 19, 56, 22);
  DBEdit4 = Edit(PanelAddIn, "DBEdit4", 72, 19, 276, 22);
  dcDBLookupCombo1 = LookupCombo(PanelAddIn, "dcDBLookupCombo1", 351, 19, 146, 22);
  BtnSaveIn = Button(PanelAddIn, "BtnSaveIn", "Save", 575, 12);
  BtnCancelin = Button(PanelAddIn, "BtnCancelin", "Cancel", 655, 12);
  PanelAddIn->hide();

  // Aligned after its children are created. Because CreateStrip runs before CreatePages, the strip
  // comes first among the children and takes the top edge before the page control.
  SetAlign(Panel1, alTop);
}

void TFrmMain::CreatePages() {
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  PageControl1->tabBar()->setFont(Arial(13, true));
  PageControl1->setDocumentMode(false);
  auto page = [&](const char* name, const char* caption) {
    auto* sheet = new QWidget();
    sheet->setObjectName(QLatin1String(name));
    Paint(sheet, kWindowColor);
    PageControl1->addTab(sheet, QString::fromUtf8(caption));
    return sheet;
  };
  // The trailing spaces in the captions widen each tab.
  TabSheet1 = page("TabSheet1", "Translate         ");
  TabSheet2 = page("TabSheet2", "Translation Setup             ");
  TabSheet3 = page("TabSheet3", "Item OUT Setup           ");
  TabSheet4 = page("TabSheet4", "Help                           ");

  // Page 0: the three commands of a translation and the two grids it switches between.
  TabSheet1->setFont(Arial(11));
  Panel5 = Panel(TabSheet1, "Panel5", kWindowColor);
  Panel5->resize(TabSheet1->width(), 87);
  Label(Panel5,
        "Please make sure that Item OUT is setup first. Then setup the translation table before "
        "doing a translation",
        125, 10);
  BtnOpen = Button(Panel5, "BtnOpen", "Open file", 235, 43, 86);
  BtnTranslate = Button(Panel5, "BtnTranslate", "Translate", 330, 43, 86);
  BtnSaveFile = Button(Panel5, "BtnSaveFile", "Save file", 425, 43, 86);
  Gauge1 = new QProgressBar(Panel5);
  Gauge1->setObjectName(QStringLiteral("Gauge1"));
  Gauge1->setGeometry(525, 45, 151, 19);
  Gauge1->setRange(0, 100);
  Gauge1->setValue(0);
  Gauge1->setTextVisible(true);
  Gauge1->setAlignment(Qt::AlignCenter);
  Gauge1->setStyleSheet(
      QStringLiteral("QProgressBar { border: none; background: #FFFFFF; color: #000000; }"
                     "QProgressBar::chunk { background: #FF0000; }"));
  Gauge1->hide();
  // Panel5 comes before GridIn among the page's children, so it takes the top 87 pixels and GridIn
  // fills the rest.
  SetAlign(Panel5, alTop);
  GridIn = Grid(TabSheet1, "GridIn");
  SetAlign(GridIn, alClient);
  GridOut = Grid(TabSheet1, "GridOut");
  // This geometry lasts only until the first translation aligns GridOut to the client area.
  GridOut->setGeometry(100, 87, 832, 538);
  GridOut->hide();

  // Page 1: the translation table.
  Panel4 = Panel(TabSheet2, "Panel4", kWindowColor);
  Panel4->resize(TabSheet2->width(), 46);
  Label(Panel4,
        "The Item IN are the items used by the Vellorin, The Item OUT are the ones used by your "
        "accounting system",
        10, 8);
  Label(Panel4,
        "You can add more item IN, . You need to select a matching Item OUT for each Item IN by "
        "clicking on the Item Out.     Make sure to setup the Item OUT list first",
        10, 23);
  Label(Panel4, "Click on Item out to select", 635, 10);
  SetAlign(Panel4, alTop);
  DBGridIn = Grid(TabSheet2, "DBGridIn");
  SetAlign(DBGridIn, alClient);
  // A child of DBGridIn, hidden until the grid uses it as the in-cell editor for ITEM_OUT.
  LookupComboOut = LookupCombo(DBGridIn, "LookupComboOut", 0, 0, 146, 22);
  LookupComboOut->hide();

  // Page 2: the item list beside two lines of help.
  Panel2 = new QFrame(TabSheet3);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel2->setLineWidth(1);
  // Once aligned left, Panel2 keeps this width of 465 but takes its height from the page.
  Panel2->resize(465, TabSheet3->height());
  SetAlign(Panel2, alLeft);
  DBGridOut = Grid(Panel2, "DBGridOut");
  SetAlign(DBGridOut, alClient);
  Panel3 = Panel(TabSheet3, "Panel3", kWindowColor);
  // Panel3 fills the part of the page to the right of Panel2. DBGridOut fills Panel2 whenever
  // Panel2 is resized.
  SetAlign(Panel3, alClient);
  auto wrapped = [&](const char* text, int left, int top, int width, int height) {
    QLabel* label = Label(Panel3, text, left, top);
    label->setWordWrap(true);
    label->setGeometry(left, top, width, height);
  };
  wrapped(
      "Enter on this page the names of the ledger items you want to use in you final accounting "
      "system.",
      25, 35, 328, 28);
  wrapped("This will allow you to select them against incoming ledger items from Vellorin", 25, 80,
          331, 28);

  // Page 3: help.
  Image1 = new QLabel(TabSheet4);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(681, 13, 111, 93);
  Image1->setPixmap(DrawLogo(111, 93));
  Label12 = Label(TabSheet4, "Translate Tolvane Financial Summary to any Ledger System", 110, 45);
  Label12->setObjectName(QStringLiteral("Label12"));
  Label12->setFont(Arial(16, true));
  Label12->adjustSize();
  Memo1 = new QPlainTextEdit(TabSheet4);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setGeometry(26, 125, 771, 461);
  Memo1->setFrameShape(QFrame::NoFrame);
  Memo1->setFont(Arial(12));
  QStringList lines;
  for (const char* line : kHelpLines) lines << QString::fromUtf8(line);
  Memo1->setPlainText(lines.join(QLatin1Char('\n')));
  // Moving the cursor to the start makes the memo open at the first help line.
  Memo1->moveCursor(QTextCursor::Start);

  SetAlign(PageControl1, alClient);
  // Page 0 is the current page before the constructor connects the page-change handler.
  PageControl1->setCurrentIndex(0);
}
