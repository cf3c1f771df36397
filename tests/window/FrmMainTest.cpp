// The window over real ledger tables in a temporary directory, on the offscreen platform; its
// dialogs answered by a script.
#include "FrmMainFixture.h"
#include "TFrmMain.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "RecordingReport.h"
#include "ScriptedDialogs.h"
#include "TLedger.h"
#include "TListFile.h"
#include "TdcDBEdit.h"
#include "TdcDBGrid.h"
#include "TdcDBLookupCombo.h"
#include "TdcPopupGrid.h"
#include "TestSupport.h"

namespace {

using FrmMainTest = xbtest::FrmMainFixture;

// The window first opens on page 0, where only GridIn is shown; the edit panels, the list-command
// panel, the gauge and the translated grid stay hidden, and the size is the default 840 by 630.
TEST_F(FrmMainTest, StartsOnTheTranslatePageWithItsCaptionAndTexts) {
  auto window = Open();
  EXPECT_EQ(window->windowTitle().toStdString(),
            " - Translate Vellorin Ledger Items to your Accounting Software Ledgers -   Ver: "
            "17-11-2016");
  EXPECT_TRUE(Dialogs.shown.empty());
  EXPECT_EQ(window->PageControl1->currentIndex(), 0);
  EXPECT_TRUE(window->PanelButton->isHidden());
  EXPECT_TRUE(window->PanelAddIn->isHidden());
  EXPECT_TRUE(window->PanelAddOut->isHidden());
  EXPECT_TRUE(window->Gauge1->isHidden());
  EXPECT_FALSE(window->GridIn->isHidden());
  EXPECT_TRUE(window->GridOut->isHidden());
  // Tab captions keep their trailing blanks; the help text its 28 lines.
  EXPECT_EQ(window->PageControl1->tabText(3).toStdString(), "Help                           ");
  EXPECT_EQ(window->Memo1->toPlainText().split('\n').size(), 28);
  EXPECT_EQ(window->width(), 840);
  EXPECT_EQ(window->height(), 630);
  // Panels that stick to an edge follow the window's size.
  window->resize(1000, 700);
  // The resize must be processed before the geometry checks, because the panels are laid out in
  // the event loop.
  QApplication::processEvents();
  EXPECT_EQ(window->Panel1->width(), 1000);
  // PageControl1 fills the area under Panel1, which is 54 high: 700 - 54 = 646.
  EXPECT_EQ(window->PageControl1->geometry(), QRect(0, 54, 1000, 646));
}

TEST_F(FrmMainTest, PageChangesShowTheListCommandsOffTheFirstPage) {
  auto window = Open();
  // Page 0 comes last in the loop, so the test also shows that PanelButton is hidden again after
  // other pages have shown it.
  for (int page : {1, 2, 3, 0}) {
    window->PageControl1->setCurrentIndex(page);
    EXPECT_EQ(window->PanelButton->isHidden(), page == 0) << page;
  }
}

TEST_F(FrmMainTest, GeometryComesFromTheSettingsFileAndGoesBackOnClose) {
  // The file has four sections, each with a Translate key, written with CRLF line ends.
  xbtest::WriteText(Dir.File("A_Movrane.ini"),
                    "[Win Top]\r\nTranslate=40\r\n\r\n[Win Left]\r\nTranslate=30\r\n\r\n"
                    "[Win Width]\r\nTranslate=500\r\n\r\n[Win Height]\r\nTranslate=700\r\n");
  auto window = Open();
  // A stored width of 500 is below the minimum, so the width stays at 840, while the stored height
  // of 700 is taken.
  EXPECT_EQ(window->width(), 840);  // never narrower
  EXPECT_EQ(window->height(), 700);
  window->resize(900, 650);
  QApplication::processEvents();
  // close must succeed and close the tables before the file is read, because the new size is
  // written back on close.
  EXPECT_TRUE(window->close());
  EXPECT_TRUE(window->TablesClosed());
  std::string ini = xbtest::ReadText(Dir.File("A_Movrane.ini"));
  EXPECT_NE(ini.find("[Win Width]\r\nTranslate=900\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("[Win Height]\r\nTranslate=650\r\n"), std::string::npos) << ini;
}

}  // namespace

namespace {

// The clinic sample through the three buttons of page 0, as a user would do it.
TEST_F(FrmMainTest, OpenTranslateAndSaveWriteTheSampleFileAndMoveTheGauge) {
  auto window = Open();
  const std::string& sample = Sample;
  TListFile::TImportResult result;
  // The item and translation lists are imported through TListFile, outside the window, so the
  // translation below has data to work on.
  ASSERT_TRUE(TListFile(window->Ledger().TableOut()).ImportFile(sample + "items.csv", result));
  ASSERT_TRUE(
      TListFile(window->Ledger().TableIn()).ImportFile(sample + "translations.csv", result));
  window->Ledger().SetRegional(platform::RegionalSettings());

  // Each file dialog takes the next scripted answer, and its request is recorded so the checks
  // below can read it.
  Dialogs.fileAnswers.push_back(sample + "summary-of-sales.csv");
  QTest::mouseClick(window->BtnOpen, Qt::LeftButton);
  ASSERT_EQ(Dialogs.fileDialogs.size(), 1u);
  EXPECT_FALSE(Dialogs.fileDialogs[0].save);
  EXPECT_EQ(Dialogs.fileDialogs[0].request.initialDir, Dir.path());
  EXPECT_EQ(Dialogs.fileDialogs[0].request.filterDescription, "Export files (*.csv)");
  EXPECT_EQ(Dialogs.fileDialogs[0].request.filterPattern, "*.csv");
  EXPECT_EQ(window->Ledger().TableDataIn().RecCount(), 34);

  QTest::mouseClick(window->BtnTranslate, Qt::LeftButton);
  EXPECT_TRUE(window->GridIn->isHidden());
  EXPECT_FALSE(window->GridOut->isHidden());
  // The translated grid takes exactly the place GridIn had.
  EXPECT_EQ(window->GridOut->geometry(), window->GridIn->geometry());  // fills below Panel5
  // The grid follows the translated table, which is left on the total row.
  EXPECT_EQ(window->Ledger().TableDataOutITEM().AsString(), "ZZ-TOTAL");
  // GridOut's current row equals the record count, so it stands on the last data row, the total
  // record.
  EXPECT_EQ(window->GridOut->Row(), window->Ledger().TableDataOut().RecCount());

  Dialogs.fileAnswers.push_back(Dir.File("out.csv"));
  QTest::mouseClick(window->BtnSaveFile, Qt::LeftButton);
  ASSERT_EQ(Dialogs.fileDialogs.size(), 2u);
  EXPECT_TRUE(Dialogs.fileDialogs[1].save);
  EXPECT_EQ(Dialogs.fileDialogs[1].request.fileName, TLedger::ProposedFileName());
  // The streamed message is built only when the expectation fails, so shown[0] is read only when a
  // message was shown.
  EXPECT_TRUE(Dialogs.shown.empty()) << Dialogs.shown[0].text;
  // The saved file must match the expected sample byte for byte.
  EXPECT_EQ(xbtest::ReadText(Dir.File("out.csv")),
            xbtest::ReadText(sample + "expected/Translated.csv"));
  EXPECT_FALSE(window->Gauge1->isHidden());
  EXPECT_EQ(window->Gauge1->value(), 100);
}

TEST_F(FrmMainTest, ACloseDuringAnExportWaitsForItsEnd) {
  auto window = Open();
  TXbTable& out = window->Ledger().TableDataOut();
  // Twenty-five rows are written straight into the translated table, so the export has data
  // without running a translation.
  for (int i = 0; i < 25; ++i) {
    out.AppendBlank();
    out.FieldByName("ITEM")->SetAsString("I" + std::to_string(i));
    out.Post();
  }
  bool closedDuringExport = false;
  int pumps = 0;
  Dialogs.fileAnswers.push_back(Dir.File("out.csv"));
  // Close the window from inside the export's event pump, as the close box would.
  auto* w = window.get();
  // Every gauge step pumps events. On the second step the window is asked to close, and the
  // tables' state is captured at that moment.
  QObject::connect(w->Gauge1, &QProgressBar::valueChanged, [&, w] {
    if (++pumps == 2) {
      w->close();
      closedDuringExport = w->TablesClosed();
    }
  });
  QTest::mouseClick(window->BtnSaveFile, Qt::LeftButton);
  // The tables were still open when close was called, so the close had to wait until the export
  // ended.
  EXPECT_FALSE(closedDuringExport);
  EXPECT_TRUE(window->TablesClosed());  // closed once the export had ended
  std::string file = xbtest::ReadText(Dir.File("out.csv"));
  // 27 line ends: a heading, the 25 rows and a totals line.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 27);  // heading, 25 rows, totals
}

}  // namespace

namespace {

TEST_F(FrmMainTest, AddShowsThePanelHoldsThePageZeroCommandsAndSaveWritesTheItem) {
  auto window = Open();
  window->PageControl1->setCurrentIndex(2);
  QTest::mouseClick(window->BtnAdd, Qt::LeftButton);
  EXPECT_FALSE(window->PanelAddOut->isHidden());
  EXPECT_FALSE(window->DBGridOut->isEnabled());
  // Add puts TableOut into insert state, disables the grid and disables the three page-0 commands
  // while the panel is up.
  EXPECT_EQ(window->Ledger().TableOut().State(), dsInsert);
  for (QPushButton* held : {window->BtnOpen, window->BtnTranslate, window->BtnSaveFile})
    EXPECT_FALSE(held->isEnabled());
  EXPECT_TRUE(window->DBEditItemOut->hasFocus());
  QTest::keyClicks(window->DBEditItemOut, "4100-FEES");
  // Tab moves focus from the item edit to DBEdit2, which then receives the description keys.
  QTest::keyClick(window->DBEditItemOut, Qt::Key_Tab);
  QTest::keyClicks(QApplication::focusWidget(), "Consultation fees");
  EXPECT_EQ(QApplication::focusWidget(), window->DBEdit2);
  QTest::mouseClick(window->BtnSaveOut, Qt::LeftButton);
  EXPECT_TRUE(window->PanelAddOut->isHidden());
  EXPECT_TRUE(window->DBGridOut->isEnabled());
  EXPECT_TRUE(window->BtnTranslate->isEnabled());
  // Save posts the record, so the table holds one item and the field accessors read it back.
  EXPECT_EQ(window->Ledger().TableOut().RecCount(), 1);
  EXPECT_EQ(window->Ledger().TableOutITEM_OUT().AsString(), "4100-FEES");
  EXPECT_EQ(window->Ledger().TableOutTEXT_OUT().AsString(), "Consultation fees");

  // Add then Cancel writes nothing.
  QTest::mouseClick(window->BtnAdd, Qt::LeftButton);
  // Cancel discards the second insert, so the count stays at 1 and the table is back in browse
  // state.
  QTest::mouseClick(window->BtnCancelOut, Qt::LeftButton);
  EXPECT_EQ(window->Ledger().TableOut().RecCount(), 1);
  EXPECT_EQ(window->Ledger().TableOut().State(), dsBrowse);
  EXPECT_TRUE(Dialogs.shown.empty());
}

TEST_F(FrmMainTest, AFailedSaveKeepsThePanelAndTheRecord) {
  auto window = Open();
  window->PageControl1->setCurrentIndex(1);
  QTest::mouseClick(window->BtnAdd, Qt::LeftButton);
  window->Ledger().TableInITEM_IN().SetAsString("23");
  // A BeforePost hook that throws makes the post fail. The box shows the exception's message with
  // a period added, and the panel stays up in insert state.
  window->Ledger().TableIn().BeforePost = [](TDataSet&) { throw EDatabaseError("Refused"); };
  QTest::mouseClick(window->BtnSaveIn, Qt::LeftButton);
  ASSERT_EQ(Dialogs.shown.size(), 1u);
  EXPECT_EQ(Dialogs.shown[0].text, "Refused.");
  EXPECT_FALSE(window->PanelAddIn->isHidden());
  EXPECT_EQ(window->Ledger().TableIn().State(), dsInsert);
  // With the hook removed, the same pending record saves on the second click.
  window->Ledger().TableIn().BeforePost = nullptr;
  QTest::mouseClick(window->BtnSaveIn, Qt::LeftButton);
  EXPECT_TRUE(window->PanelAddIn->isHidden());
  EXPECT_EQ(window->Ledger().TableIn().RecCount(), 1);
}

TEST_F(FrmMainTest, DelUndelOnTheHelpPageOnlyBeeps) {
  auto window = Open();
  window->PageControl1->setCurrentIndex(3);
  // On the Help page Del/Undel has no table to act on; the only effect logged is a beep.
  QTest::mouseClick(window->BtnDelete, Qt::LeftButton);
  EXPECT_EQ(Dialogs.log, (std::vector<std::string>{"beep"}));
}

TEST_F(FrmMainTest, ClosingKeepsWhatWasTypedInAnOpenPanel) {
  auto window = Open();
  window->PageControl1->setCurrentIndex(2);
  QTest::mouseClick(window->BtnAdd, Qt::LeftButton);
  window->Ledger().TableOutITEM_OUT().SetAsString("4100-FEES");
  // Closing while the panel is in insert state keeps the typed item, so the window reopened over
  // the same directory finds one record.
  EXPECT_TRUE(window->close());
  window.reset();
  // Reopened: the item is there.
  auto again = Open();
  EXPECT_EQ(again->Ledger().TableOut().RecCount(), 1);
}

}  // namespace

namespace {

TEST_F(FrmMainTest, CtrlTabSwitchesPagesFromTheStripToo) {
  auto window = Open();
  window->activateWindow();
  window->BtnPack->setFocus();
  // Ctrl+Tab from a button moves from page 0 to page 1 and shows the list commands. The two
  // Ctrl+Shift+Tab presses go from 1 to 0 and then wrap to the last page, 3.
  QTest::keyClick(window->BtnPack, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(window->PageControl1->currentIndex(), 1);
  EXPECT_FALSE(window->PanelButton->isHidden());
  QTest::keyClick(window->BtnPack, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(window->BtnPack, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(window->PageControl1->currentIndex(), 3);
}

}  // namespace

namespace {

// The four grids' colour rules, read from what was painted.
class FrmMainColours : public FrmMainTest {
 protected:
  // Imports both lists, moves each to its first record, then opens the sample export with the
  // button so that page 0's grid is filled.
  void Load(TFrmMain& window) {
    const std::string& sample = Sample;
    TListFile::TImportResult result;
    ASSERT_TRUE(TListFile(window.Ledger().TableOut()).ImportFile(sample + "items.csv", result));
    ASSERT_TRUE(
        TListFile(window.Ledger().TableIn()).ImportFile(sample + "translations.csv", result));
    window.Ledger().TableOut().GoTop();
    window.Ledger().TableIn().GoTop();
    Dialogs.fileAnswers.push_back(sample + "summary-of-sales.csv");
    QTest::mouseClick(window.BtnOpen, Qt::LeftButton);
  }
  static QImage Grab(TFrmMain& window) {
    // Three rounds of events let pending paints finish before the screen is grabbed.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    return window.screen()->grabWindow(window.winId()).toImage();
  }
  // The colour near the right edge of a cell, where short texts leave the background.
  static QString Colour(TFrmMain& window, const QImage& image, TdcDBGrid* grid, int col, int row) {
    QRect cell = grid->CellRect(col, row);
    // The point lies two pixels inside the cell's right edge, mapped from the grid's viewport into
    // window coordinates because the grab covers the whole window.
    QPoint p = grid->viewport()->mapTo(&window, QPoint(cell.right() - 2, cell.center().y()));
    // Upper-case hex names match the literals in the checks.
    return image.pixelColor(p).name().toUpper();
  }
};

TEST_F(FrmMainColours, StripesFollowTheScreenAndTheCurrentRowIsRedWithoutFocus) {
  auto window = Open();
  Load(*window);
  TdcDBGrid* grid = window->GridIn;
  // The focus goes to a button, so the grid paints its current row the way it does without focus.
  window->BtnOpen->setFocus();  // the grid has no focus
  window->Ledger().TableDataIn().GoTop();
  QImage image = Grab(*window);
  // Row 1 is the current record; rows 2 and 3 show the two alternating stripes.
  EXPECT_EQ(Colour(*window, image, grid, 2, 1), "#FF0000");  // current row, highlighted
  EXPECT_EQ(Colour(*window, image, grid, 2, 2), "#FFFFF0");
  EXPECT_EQ(Colour(*window, image, grid, 2, 3), "#CDDBEC");
  // Scrolled by one: the new top row is painted with the first stripe again.
  window->Ledger().TableDataIn().Last();
  window->Ledger().TableDataIn().GoTop();
  grid->setFocus();
  const int visible = grid->VisibleRows();
  // visible - 1 Down presses take the current record to the last visible row without scrolling;
  // the next Down scrolls by one.
  for (int i = 1; i < visible; ++i) QTest::keyClick(grid, Qt::Key_Down);
  Grab(*window);                        // every row painted where it stands
  QTest::keyClick(grid, Qt::Key_Down);  // moves the painted rows up by one
  image = Grab(*window);
  // After the scroll, row 1 takes the colour row 3 had and row 2 keeps its own, because the stripe
  // depends on the screen row and not on the record shown. The current record, now on the last
  // visible row, keeps the highlight.
  EXPECT_EQ(Colour(*window, image, grid, 2, 1), "#CDDBEC");
  EXPECT_EQ(Colour(*window, image, grid, 2, 2), "#FFFFF0");
  EXPECT_EQ(Colour(*window, image, grid, 2, visible), "#FF0000");
}

TEST_F(FrmMainColours, ADeletedItemShowsItsDescriptionWhiteOnNavy) {
  auto window = Open();
  Load(*window);
  window->PageControl1->setCurrentIndex(2);
  TXbTable& items = window->Ledger().TableOut();
  items.GoTop();
  items.Skip(1);
  // The second item is marked deleted, then the table goes back to its first record, so that
  // record is current and the deleted one sits on row 2.
  items.Delete();  // the second item marked deleted
  items.GoTop();
  QImage image = Grab(*window);
  TdcDBGrid* grid = window->DBGridOut;
  // Only the description column of a deleted record changes colour; its item column keeps the
  // row's stripe.
  EXPECT_EQ(Colour(*window, image, grid, 2, 2), "#000080");  // its TEXT_OUT
  EXPECT_EQ(Colour(*window, image, grid, 1, 2), "#FFFFF0");  // its ITEM_OUT keeps the stripe
  EXPECT_EQ(Colour(*window, image, grid, 2, 1), "#FF0000");  // the current row
  EXPECT_EQ(Colour(*window, image, grid, 2, 3), "#CDDBEC");
}

TEST_F(FrmMainColours, TheTranslationGridHighlightsOnlyItsFocusedCell) {
  auto window = Open();
  Load(*window);
  window->PageControl1->setCurrentIndex(1);
  TdcDBGrid* grid = window->DBGridIn;
  window->BtnPack->setFocus();
  QImage image = Grab(*window);
  // Without focus, no column of the current row is highlighted on this grid.
  for (int col = 1; col <= 4; ++col)
    EXPECT_NE(Colour(*window, image, grid, col, 1), "#FF0000") << "no focus, column " << col;
  // On this grid only the ITEM_OUT column is striped; the other columns stay plain white.
  EXPECT_EQ(Colour(*window, image, grid, 3, 2), "#CDDBEC");  // ITEM_OUT
  EXPECT_EQ(Colour(*window, image, grid, 2, 2), "#FFFFFF");  // no stripes here
  grid->setFocus();
  image = Grab(*window);
  // With focus, only the cell in the grid's current column is highlighted. The second check takes
  // column 2 when the current column is 1 and column 1 otherwise, so it always looks at a cell
  // that is not focused.
  EXPECT_EQ(Colour(*window, image, grid, grid->Col(), 1), "#FF0000");
  EXPECT_EQ(Colour(*window, image, grid, grid->Col() == 1 ? 2 : 1, 1), "#FFFFFF");
}

}  // namespace

namespace {

// Lists kept from an earlier run, a translation, then the setup page shown for the first time:
// its grid shows a full page of the translation table, not only the record the translation
// left current.
TEST_F(FrmMainTest, ASetupPageFirstShownAfterATranslationShowsAFullPage) {
  const std::string& sample = Sample;
  {
    TRecordingReport report;
    TLedger ledger(report);
    ledger.SetWorkDir(Dir.path());
    ASSERT_TRUE(ledger.OpenTables());
    TListFile::TImportResult result;
    ASSERT_TRUE(TListFile(ledger.TableOut()).ImportFile(sample + "items.csv", result));
    ASSERT_TRUE(TListFile(ledger.TableIn()).ImportFile(sample + "translations.csv", result));
    ledger.CloseTables();
  }
  auto window = Open();
  Dialogs.fileAnswers.push_back(sample + "summary-of-sales.csv");
  QTest::mouseClick(window->BtnOpen, Qt::LeftButton);
  QTest::mouseClick(window->BtnTranslate, Qt::LeftButton);
  window->PageControl1->setCurrentIndex(1);
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  TdcDBGrid* grid = window->DBGridIn;
  // RowCount includes the title row, so RowCount - 1 equal to VisibleRows means every visible row
  // shows a record.
  EXPECT_EQ(grid->RowCount() - 1, grid->VisibleRows());  // every visible row holds a record
  EXPECT_EQ(window->Ledger().TableInITEM_IN().AsString(), "WC-REV");
  // The record the translation left current sits on the last visible row, with earlier records
  // filling the rows above it.
  EXPECT_EQ(grid->Row(), grid->VisibleRows()) << "the current record on the last row";
}

}  // namespace

namespace {

// Picking an accounting item for a translation record: in the edit panel's combo and in the
// translation grid's ITEM_OUT cell. The item list is the clinic sample's, in code order.
class FrmMainPick : public FrmMainColours {
 protected:
  static void Settle() {
    // Three rounds of events let pending focus, popup and paint events run.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  // Clicks data row `row` of the open list of `combo`.
  static void ClickRow(TdcDBLookupCombo* combo, int row) {
    TdcPopupGrid* list = combo->List();
    ASSERT_TRUE(combo->ListVisible());
    // Clicks the centre of column 0 of the given data row, in the list's viewport coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->CellRect(0, row).center());
    Settle();
  }
  void PickInThePanel(bool mouse);
};

// A pick in the edit panel's combo after Add fills item and description before Save.
void FrmMainPick::PickInThePanel(bool mouse) {
  auto window = Open();
  Load(*window);
  TXbTable& in = window->Ledger().TableIn();
  // The count before Add, so the check after Save can require exactly one new record.
  const int32_t before = in.RecCount();
  window->PageControl1->setCurrentIndex(1);
  QTest::mouseClick(window->BtnAdd, Qt::LeftButton);
  ASSERT_EQ(in.State(), dsInsert);
  QTest::keyClicks(window->DBEditItemIn, "999");
  TdcDBLookupCombo* combo = window->dcDBLookupCombo1;
  combo->setFocus();
  Settle();
  if (mouse) {
    QTest::mouseClick(combo->Button(), Qt::LeftButton);
    Settle();
    // Opening the list with an empty value moves TableOut to its first item, so the lookup starts
    // there.
    EXPECT_EQ(window->Ledger().TableOutITEM_OUT().AsString(), "4100-CONSULTS")
        << "an empty value starts the list at the first item";
    // Data row 2 of the list holds the item the checks below expect.
    ClickRow(combo, 2);
  } else {
    // The list stands on the first item, chosen nothing; each Down moves on and takes.
    QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
    // Alt+Down opens the list on the first item without choosing it; each Down then moves on one
    // item and takes it, so two presses reach the same item as the mouse's row 2, and Return
    // closes the list.
    for (int i = 0; i < 2; ++i) QTest::keyClick(combo, Qt::Key_Down);
    QTest::keyClick(combo, Qt::Key_Return);
  }
  EXPECT_FALSE(combo->ListVisible());
  EXPECT_EQ(combo->text(), "4110-CARE-PLANS");
  EXPECT_EQ(window->Ledger().TableInITEM_OUT().AsString(), "4110-CARE-PLANS");
  EXPECT_EQ(window->Ledger().TableInTEXT_OUT().AsString(), "Chronic disease care plans");
  // The pick fills the record but does not post it; the record stays in insert state until Save.
  EXPECT_EQ(in.State(), dsInsert);
  QTest::mouseClick(window->BtnSaveIn, Qt::LeftButton);
  EXPECT_EQ(in.RecCount(), before + 1);
  EXPECT_EQ(window->Ledger().TableInITEM_IN().AsString(), "999");
  EXPECT_EQ(window->Ledger().TableInTEXT_OUT().AsString(), "Chronic disease care plans");
  EXPECT_TRUE(Dialogs.shown.empty());
}

TEST_F(FrmMainPick, APickWithTheMouseInTheEditPanel) {
  PickInThePanel(true);
}
TEST_F(FrmMainPick, APickWithTheKeysInTheEditPanel) {
  PickInThePanel(false);
}

TEST_F(FrmMainPick, TheGridsComboPicksHoldsTheRecordAndClosingWithoutAPickChangesNothing) {
  auto window = Open();
  Load(*window);
  window->PageControl1->setCurrentIndex(1);
  TdcDBGrid* grid = window->DBGridIn;
  TdcDBLookupCombo* combo = window->LookupComboOut;
  TXbTable& in = window->Ledger().TableIn();
  grid->setFocus();
  // To the ITEM_OUT column: the combo covers the cell, flat, in the grid's font.
  while (grid->SelectedField() && grid->SelectedField()->FieldName != "ITEM_OUT")
    QTest::keyClick(grid, Qt::Key_Right);
  Settle();
  ASSERT_TRUE(combo->isVisible());
  EXPECT_EQ(combo->parentWidget(), grid->viewport());
  EXPECT_FALSE(combo->hasFrame());
  EXPECT_EQ(combo->font(), grid->font());
  // The combo is placed exactly over the current cell, parented to the viewport, so cell and combo
  // coordinates are the same.
  EXPECT_EQ(combo->geometry(), grid->CellRect(grid->Col(), grid->Row()));
  const std::string item = window->Ledger().TableInITEM_OUT().AsString();
  const std::string text = window->Ledger().TableInTEXT_OUT().AsString();

  // The button twice, then Escape: no error box, nothing written, still browsing.
  QTest::mouseClick(combo->Button(), Qt::LeftButton);
  Settle();
  ASSERT_TRUE(combo->ListVisible());
  QTest::mouseClick(combo->Button(), Qt::LeftButton);
  Settle();
  QTest::mouseClick(combo->Button(), Qt::LeftButton);
  Settle();
  QTest::keyClick(combo, Qt::Key_Escape);
  Settle();
  EXPECT_FALSE(combo->ListVisible());
  // Closing without a pick must leave the combo unmodified and the record in browse state with its
  // item and description unchanged.
  EXPECT_FALSE(combo->Modified());
  EXPECT_EQ(in.State(), dsBrowse);
  EXPECT_EQ(window->Ledger().TableInITEM_OUT().AsString(), item);
  EXPECT_EQ(window->Ledger().TableInTEXT_OUT().AsString(), text);
  EXPECT_TRUE(Dialogs.shown.empty());

  // A pick with the mouse: item and description, held in edit state until the row is left.
  const int32_t recNo = in.RecNo();
  QTest::mouseClick(combo->Button(), Qt::LeftButton);
  Settle();
  // Clicks the data row after the list's current one, so the pick differs from the record's
  // present item.
  ClickRow(combo, combo->List()->CurrentDataRow() + 1);
  EXPECT_TRUE(combo->isVisible());
  // The pick puts the record into edit state and copies both item and description, but does not
  // post yet.
  EXPECT_EQ(in.State(), dsEdit);
  const std::string picked = window->Ledger().TableOutITEM_OUT().AsString();
  const std::string pickedText = window->Ledger().TableOutTEXT_OUT().AsString();
  EXPECT_NE(picked, item);
  EXPECT_EQ(window->Ledger().TableInITEM_OUT().AsString(), picked);
  EXPECT_EQ(window->Ledger().TableInTEXT_OUT().AsString(), pickedText);
  grid->setFocus();
  // Leaving the row with Down posts the edit, which returns the table to browse state.
  QTest::keyClick(grid, Qt::Key_Down);
  EXPECT_EQ(in.State(), dsBrowse);
  // Going back to the same record shows that the pick was written to the table.
  in.SetRecNo(recNo);
  EXPECT_EQ(window->Ledger().TableInITEM_OUT().AsString(), picked);
  EXPECT_EQ(window->Ledger().TableInTEXT_OUT().AsString(), pickedText);
  EXPECT_TRUE(Dialogs.shown.empty());
}

}  // namespace

namespace {

// Every child the users know sits where they know it (left, top, width, height in its parent),
// and every text of the window reads as it always did.
TEST_F(FrmMainTest, ChildrenSitAtTheirPlacesWithTheirTexts) {
  auto window = Open();
  struct Place {
    const char* name;
    QRect rect;
    const char* text;  // "" for no text to check
  } places[] = {
      {"Panel1", {0, 0, 840, 54}, ""},
      {"Image2", {0, 2, 63, 52}, ""},
      {"BtnClose", {700, 14, 75, 25}, "Exit"},
      {"BtnPack", {600, 14, 93, 25}, "Purge deleted"},
      {"PanelButton", {140, 8, 266, 38}, ""},
      {"BtnAdd", {21, 7, 75, 25}, "Add"},
      {"BtnEdit", {96, 7, 75, 25}, "Edit"},
      {"BtnDelete", {171, 7, 75, 25}, "Del/Undel"},
      {"PanelAddOut", {98, 5, 688, 41}, ""},
      {"DBEditItemOut", {65, 10, 56, 22}, ""},
      {"DBEdit2", {215, 10, 276, 22}, ""},
      {"BtnSaveOut", {510, 10, 75, 25}, "Save"},
      {"BtnCancelOut", {590, 10, 75, 25}, "Cancel"},
      {"PanelAddIn", {40, 3, 751, 49}, ""},
      {"DBEditItemIn", {15, 19, 56, 22}, ""},
      {"DBEdit4", {72, 19, 276, 22}, ""},
      {"dcDBLookupCombo1", {351, 19, 146, 22}, ""},
      {"BtnSaveIn", {575, 12, 75, 25}, "Save"},
      {"BtnCancelin", {655, 12, 75, 25}, "Cancel"},
      {"BtnOpen", {235, 43, 86, 25}, "Open file"},
      {"BtnTranslate", {330, 43, 86, 25}, "Translate"},
      {"BtnSaveFile", {425, 43, 86, 25}, "Save file"},
      {"Gauge1", {525, 45, 151, 19}, ""},
      {"Image1", {681, 13, 111, 93}, ""},
      {"Memo1", {26, 125, 771, 461}, ""},
  };
  for (const Place& p : places) {
    auto* child = window->findChild<QWidget*>(p.name);
    ASSERT_NE(child, nullptr) << p.name;
    EXPECT_EQ(child->geometry(), p.rect) << p.name;
    // An empty text skips the text check; every child with a text must be a push button with a
    // bold font.
    if (*p.text) {
      auto* button = qobject_cast<QPushButton*>(child);
      ASSERT_NE(button, nullptr) << p.name;
      EXPECT_EQ(button->text().toStdString(), p.text);
      EXPECT_TRUE(button->font().bold()) << p.name;
    }
  }
  // Panels that stick to an edge: their height or width, the rest filled.
  EXPECT_EQ(window->Panel5->height(), 87);
  EXPECT_EQ(window->Panel4->height(), 46);
  EXPECT_EQ(window->Panel2->width(), 465);
  // GridIn begins right under Panel5, whose height is 87.
  EXPECT_EQ(window->GridIn->geometry().top(), 87);
  // Labels at their places, with their texts verbatim.
  struct Text {
    QWidget* parent;
    QPoint at;
    const char* text;
  } texts[] = {
      {window->PanelAddOut, {31, 14}, "Item"},
      {window->PanelAddOut, {151, 14}, "Description"},
      {window->PanelAddIn, {36, 3}, "Item"},
      {window->PanelAddIn, {156, 3}, "Description"},
      {window->PanelAddIn, {396, 3}, "Translates to"},
      {window->Panel5,
       {125, 10},
       "Please make sure that Item OUT is setup first. Then setup the translation table before "
       "doing a translation"},
      {window->Panel4,
       {10, 8},
       "The Item IN are the items used by the Vellorin, The Item OUT are the ones used by your "
       "accounting system"},
      {window->Panel4,
       {10, 23},
       "You can add more item IN, . You need to select a matching Item OUT for each Item IN by "
       "clicking on the Item Out.     Make sure to setup the Item OUT list first"},
      {window->Panel4, {635, 10}, "Click on Item out to select"},
      {window->Panel3,
       {25, 35},
       "Enter on this page the names of the ledger items you want to use in you final accounting "
       "system."},
      {window->Panel3,
       {25, 80},
       "This will allow you to select them against incoming ledger items from Vellorin"},
      {window->TabSheet4, {110, 45}, "Translate Tolvane Financial Summary to any Ledger System"},
  };
  for (const Text& t : texts) {
    bool found = false;
    // Only direct children are searched, and a label counts only when both its position and its
    // exact text match.
    for (QLabel* label : t.parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
      if (label->pos() == t.at && label->text().toStdString() == t.text) found = true;
    EXPECT_TRUE(found) << t.text;
  }
  const char* captions[] = {"Translate         ", "Translation Setup             ",
                            "Item OUT Setup           ", "Help                           "};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(window->PageControl1->tabText(i).toStdString(), captions[i]);
  // The lambda joins kHelpLines with line ends and removes the last one, so the memo text has no
  // trailing line end.
  EXPECT_EQ(window->Memo1->toPlainText().toStdString(), [] {
    std::string text;
    for (const char* line : TFrmMain::kHelpLines) text += std::string(line) + "\n";
    text.pop_back();
    return text;
  }());
  // The heading label and the tab strip use fixed pixel sizes, so the checks compare them exactly.
  EXPECT_EQ(window->Label12->font().pixelSize(), 16);
  EXPECT_TRUE(window->Label12->font().bold());
  EXPECT_EQ(window->PageControl1->tabBar()->font().pixelSize(), 13);
}

}  // namespace
