// The lookup combo over real tables in a temporary directory: a translation-like table whose
// ITEM_OUT is edited, and an item list (ITEM_OUT, TEXT_OUT, in the order of its ITEM_OUT tag)
// offered in the drop-down list. Real widgets on the offscreen platform, QTest keys and clicks.
#include "TdcDBLookupCombo.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "ScriptedDialogs.h"
#include "TDataSource.h"
#include "TField.h"
#include "TXbTable.h"
#include "TableTestSupport.h"
#include "TdcDBGrid.h"
#include "TdcPopupGrid.h"
#include "TestSupport.h"

namespace {

using xbtest::RawField;

// Tests the lookup combo over two tables from MakeTables: an item list ordered by its ITEM_OUT tag
// and offered in the drop-down, and the edited table whose ITEM_OUT the combo writes. MakeCombo
// builds a window with the combo and a line edit and connects both sources and fields. It also
// records each OnCloseUp call as a TCloseUp: whether the value was modified, the edited set's
// state, and both ITEM_OUT values at that moment. Tests drive the widgets with QTest keys and
// clicks, then check the edited record, the raw file, the lookup table's position and the
// close-ups; Dialogs collects the message boxes shown.
struct TCloseUp {
  bool modified;
  TDataSetState state;
  std::string lookupItem;  // the lookup table's ITEM_OUT when the event ran
  std::string dataItem;    // the data set's ITEM_OUT then
};

// Each test calls MakeTables before MakeCombo. Table-driven tests call both again for every case.
class LookupCombo : public ::testing::Test {
 protected:
  void SetUp() override { xbtest::RequireEngine(); }

  // The item list with `codes` (stored in reverse, so the tag's order is not the record order)
  // and the edited table with one record per entry of `values` (its ITEM_OUT).
  void MakeTables(const std::vector<std::string>& codes, const std::vector<std::string>& values) {
    // A case of a table of cases starts from new files.
    Window.reset();
    // The window, whose combo is connected to both sources, goes first. The tables are then closed
    // so their files can be removed and written anew.
    Data.Close();
    Items.Close();
    for (const char* name : {"ITEMS.DBF", "ITEMS.CDX", "TRANS.DBF", "TRANS.CDX"})
      std::filesystem::remove(Dir.File(name));
    ItemsPath = Dir.File("ITEMS.DBF");
    std::vector<std::vector<std::string>> rows;
    // Items are stored in reverse, so only the tag makes the list run in code order.
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
      rows.push_back({*it, "Text of " + *it});
    xbtest::MakeTable(ItemsPath, "ITEM_OUT,C,20,0;TEXT_OUT,C,30,0", rows);
    Items.SetTableName(ItemsPath);
    Items.Open();
    // The tag must be created (non-zero result) before it is set as the order and the list moved
    // to its top.
    ASSERT_NE(Items.IndexTag("", "ITEM_OUT", "ITEM_OUT", 0, false, ""), 0);
    Items.SetOrder(Items.TagArea("ITEM_OUT"));
    Items.GoTop();
    ItemsSource.SetDataSet(&Items);

    DataPath = Dir.File("TRANS.DBF");
    rows.clear();
    int n = 0;
    // Records get ITEM_IN "IN1", "IN2", ..., the given ITEM_OUT and an empty TEXT_OUT.
    for (const std::string& v : values) rows.push_back({"IN" + std::to_string(++n), v, ""});
    xbtest::MakeTable(DataPath, "ITEM_IN,C,8,0;ITEM_OUT,C,20,0;TEXT_OUT,C,30,0", rows);
    Data.SetTableName(DataPath);
    Data.Open();
    DataSource.SetDataSet(&Data);
  }
  // Codes(3) gives "I001", "I002", "I003".
  static std::vector<std::string> Codes(int count) {
    std::vector<std::string> codes;
    for (int i = 1; i <= count; ++i) {
      char text[16];
      std::snprintf(text, sizeof text, "I%03d", i);
      codes.push_back(text);
    }
    return codes;
  }

  // A window with the combo (146 x 22 at `pos`) and a plain edit to move the focus to.
  void MakeCombo(QPoint pos = QPoint(10, 10), int width = 146) {
    Window = std::make_unique<QWidget>();
    Window->resize(400, 300);
    Combo = new TdcDBLookupCombo(Window.get());
    Combo->setGeometry(pos.x(), pos.y(), width, 22);
    Other = new QLineEdit(Window.get());
    Other->setGeometry(10, 250, 100, 22);
    Combo->SetDataSource(&DataSource);
    Combo->SetDataField("ITEM_OUT");
    Combo->SetLookupSource(&ItemsSource);
    Combo->SetLookupField("ITEM_OUT");
    // Reads the lookup table's current ITEM_OUT. When a fill set is passed, its state and ITEM_OUT
    // are read too; a null fill records dsInactive and an empty item.
    Combo->OnCloseUp = [this](TdcDBCustomLookupCombo&, TXbTable* lookup, TDataSet* fill,
                              bool modified) {
      CloseUps.push_back({modified, fill ? fill->State() : dsInactive,
                          lookup->FieldByName("ITEM_OUT")->AsString(),
                          fill ? fill->FieldByName("ITEM_OUT")->AsString() : ""});
    };
    Window->show();
    QApplication::setActiveWindow(Window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    Combo->setFocus();
    Settle();
  }
  static void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  void ClickButton() {
    QTest::mouseClick(Combo->Button(), Qt::LeftButton);
    Settle();
  }
  // The centre of data row `row` of the open list, in its viewport.
  QPoint RowPoint(int row) {
    TdcPopupGrid* list = Combo->List();
    // With titles on, grid row 0 is the title, so data row n is grid row n+1.
    const int title = list->Options().Contains(dgTitles) ? 1 : 0;
    return list->CellRect(0, row + title).center();
  }
  void ClickRow(int row) {
    QTest::mouseClick(Combo->List()->viewport(), Qt::LeftButton, {}, RowPoint(row));
    Settle();
  }
  std::string DataItem() { return Data.FieldByName("ITEM_OUT")->AsString(); }
  std::string LookupItem() { return Items.FieldByName("ITEM_OUT")->AsString(); }

  xbtest::TempDir Dir;
  xbtest::ScriptedDialogs Dialogs;
  std::string ItemsPath, DataPath;
  TXbTable Items, Data;
  TDataSource ItemsSource, DataSource;
  std::unique_ptr<QWidget> Window;  // goes before the sources and the tables
  TdcDBLookupCombo* Combo = nullptr;
  QLineEdit* Other = nullptr;
  std::vector<TCloseUp> CloseUps;
};

// Besides the defaults, the combo's text follows the edited table's current record: I002, then
// I003 after Next, with the list still closed.
TEST_F(LookupCombo, SettingsStartAtTheirDefaultsAndTheComboShowsTheField) {
  MakeTables(Codes(3), {"I002", "I003"});
  MakeCombo();
  EXPECT_TRUE(Combo->Selected().empty());
  EXPECT_TRUE(Combo->UseTFields());
  // None of the three list options is set by default.
  EXPECT_EQ(Combo->Options().Contains(loTitles) || Combo->Options().Contains(loColLines) ||
                Combo->Options().Contains(loRowLines),
            false);
  EXPECT_EQ(Combo->Style(), csDropDown);
  EXPECT_EQ(Combo->DropDownCount(), 8);
  EXPECT_EQ(Combo->DropDownWidth(), 0);
  EXPECT_EQ(Combo->DropDownAlignment(), taLeftJustify);
  EXPECT_FALSE(Combo->AutoDropDown());
  EXPECT_TRUE(Combo->ShowButton());
  EXPECT_FALSE(Combo->AllowClearKey());
  EXPECT_TRUE(Combo->SeqSearchOptions().Contains(ssoEnabled));
  EXPECT_FALSE(Combo->SeqSearchOptions().Contains(ssoCaseSensitive));
  EXPECT_EQ(Combo->SearchDelay(), 0);
  EXPECT_FALSE(Combo->ReadOnly());
  EXPECT_TRUE(Combo->AutoSelect());
  EXPECT_EQ(Combo->ButtonStyle(), cbsDownArrow);
  EXPECT_GE(Combo->Button()->width(), 15);
  EXPECT_TRUE(Combo->Button()->isVisible());
  EXPECT_TRUE(Combo->Found());

  EXPECT_EQ(Combo->text(), "I002");
  Data.Next();
  EXPECT_EQ(Combo->text(), "I003");
  EXPECT_FALSE(Combo->ListVisible());
}

// Both cases open the list with Alt+Down over twelve items, starting from I002. They pick I005,
// three rows further, by a click or by three Downs and Return. Either way the value is written and
// the record left in dsEdit for the caller to post. One close-up reports modified, with both
// tables on I005.
TEST_F(LookupCombo, APickWithTheMouseOrTheKeysWritesTheItemAndLeavesTheListOnIt) {
  struct Case {
    const char* name;
    bool mouse;
  };
  for (const Case& c : {Case{"mouse", true}, Case{"keys", false}}) {
    SCOPED_TRACE(c.name);
    CloseUps.clear();
    MakeTables(Codes(12), {"I002"});
    MakeCombo();
    ASSERT_EQ(Data.State(), dsBrowse);
    QTest::keyClick(Combo, Qt::Key_Down, Qt::AltModifier);
    Settle();
    ASSERT_TRUE(Combo->ListVisible());
    ASSERT_TRUE(Combo->List()->isVisible());
    EXPECT_TRUE(Combo->hasFocus()) << "the focus stays in the combo";
    EXPECT_EQ(LookupItem(), "I002") << "the list stands on the current value";
    EXPECT_EQ(Combo->LookupValue(), "I002");
    if (c.mouse) {
      // The list shows I001 .. I008 from its top (the record window keeps I002 in its place).
      const int row = Combo->List()->CurrentDataRow() + 3;
      ClickRow(row);
    } else {
      // Each Down moves the list and writes into the text at once, without closing it.
      for (int i = 0; i < 3; ++i) QTest::keyClick(Combo, Qt::Key_Down);
      EXPECT_EQ(Data.State(), dsEdit) << "the keys put the record into edit state";
      EXPECT_EQ(Combo->text(), "I005");
      EXPECT_TRUE(Combo->ListVisible()) << "keys move without closing";
      QTest::keyClick(Combo, Qt::Key_Return);
    }
    EXPECT_FALSE(Combo->ListVisible());
    EXPECT_FALSE(Combo->List()->isVisible());
    EXPECT_EQ(DataItem(), "I005");
    EXPECT_EQ(Combo->text(), "I005");
    EXPECT_EQ(Data.State(), dsEdit) << "the combo never posts";
    ASSERT_EQ(CloseUps.size(), 1u);
    EXPECT_TRUE(CloseUps[0].modified);
    EXPECT_EQ(CloseUps[0].state, dsEdit);
    EXPECT_EQ(CloseUps[0].lookupItem, "I005") << "the handler reads the chosen item";
    EXPECT_EQ(CloseUps[0].dataItem, "I005");
    EXPECT_TRUE(Combo->Modified());
    Data.Post();
    // The file pads the 20-character field with spaces; record 1 holds the posted value.
    EXPECT_EQ(RawField(DataPath, 1, "ITEM_OUT"), "I005                ");
  }
}

TEST_F(LookupCombo, ClosingWithoutAPickChangesNothing) {
  // Escape, the button twice, and choosing the row that holds the value: nothing written,
  // modified False; in browse state the record stays in browse state.
  enum How { Escape, ButtonTwice, SameRow };
  for (How how : {Escape, ButtonTwice, SameRow}) {
    SCOPED_TRACE(how);
    CloseUps.clear();
    MakeTables(Codes(5), {"I003"});
    MakeCombo();
    ClickButton();
    ASSERT_TRUE(Combo->ListVisible());
    if (how == Escape) {
      QTest::keyClick(Combo, Qt::Key_Escape);
    } else if (how == ButtonTwice) {
      ClickButton();
    } else {
      // A click on the row that already holds I003.
      ClickRow(Combo->List()->CurrentDataRow());
    }
    EXPECT_FALSE(Combo->ListVisible());
    ASSERT_EQ(CloseUps.size(), 1u);
    EXPECT_FALSE(CloseUps[0].modified);
    EXPECT_FALSE(Combo->Modified());
    EXPECT_EQ(DataItem(), "I003");
    EXPECT_EQ(Combo->text(), "I003");
    EXPECT_EQ(LookupItem(), "I003");
    // A press on a row puts the record into edit state (nothing is written).
    EXPECT_EQ(Data.State(), how == SameRow ? dsEdit : dsBrowse);
    EXPECT_FALSE(Data.Modified());
  }
}

// The value "i004" matches item I004 regardless of case. The list opens on it, Found is true, and
// that row is painted in the palette's highlight colour.
TEST_F(LookupCombo, AValueInAnotherLetterCaseIsShownAsChosen) {
  MakeTables(Codes(6), {"i004", ""});
  MakeCombo();
  ClickButton();
  EXPECT_TRUE(Combo->Found());
  EXPECT_EQ(Combo->LookupValue(), "I004");
  EXPECT_EQ(LookupItem(), "I004");
  // What was painted: the chosen row in the highlight colour, another row not.
  TdcPopupGrid* list = Combo->List();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
  Settle();
  // Grabs the popup list's own window, so points are mapped to the list rather than to the main
  // window.
  const QImage image = list->screen()->grabWindow(list->winId()).toImage();
  auto pixel = [&](int row) {
    const QRect cell = list->CellRect(0, row);
    return image.pixelColor(
        list->viewport()->mapTo(list, QPoint(cell.right() - 3, cell.center().y())));
  };
  const QColor highlight = list->palette().color(QPalette::Active, QPalette::Highlight);
  EXPECT_EQ(pixel(list->CurrentDataRow()), highlight);
  // Any row other than the chosen one.
  EXPECT_NE(pixel(list->CurrentDataRow() == 0 ? 1 : 0), highlight);
  QTest::keyClick(Combo, Qt::Key_Escape);

  // An empty value starts the list at the first record, chosen nothing, found.
  Data.Next();
  // The item list is moved to its end first, to show that the drop-down for an empty value
  // repositions it to the first record.
  Items.Last();
  ClickButton();
  EXPECT_EQ(LookupItem(), "I001");
  EXPECT_EQ(Combo->LookupValue(), "");
  EXPECT_TRUE(Combo->Found());
  // Enter takes nothing: there is no chosen row and the value is still empty.
  QTest::keyClick(Combo, Qt::Key_Return);
  EXPECT_EQ(DataItem(), "");
  EXPECT_EQ(Data.State(), dsBrowse);
}

// Selected starts empty. The first drop-down fills it with the lookup field alone, as name, the
// field's size 20 and name as title. That field is made visible and TEXT_OUT hidden.
TEST_F(LookupCombo, TheFirstDropDownAddsTheLookupFieldAsTheOnlyColumn) {
  MakeTables(Codes(3), {"I001"});
  MakeCombo();
  ClickButton();
  ASSERT_EQ(Combo->Selected().size(), 1u);
  EXPECT_EQ(Combo->Selected()[0], "ITEM_OUT\t20\tITEM_OUT");
  EXPECT_TRUE(Items.FieldByName("ITEM_OUT")->Visible());
  EXPECT_FALSE(Items.FieldByName("TEXT_OUT")->Visible());
  ASSERT_EQ(Combo->List()->Columns().size(), 1u);
  // The one column fills the list.
  EXPECT_GE(Combo->List()->ColWidth(0), Combo->List()->viewport()->width() - 1);
  QTest::keyClick(Combo, Qt::Key_Escape);
  ClickButton();
  EXPECT_EQ(Combo->Selected().size(), 1u) << "a second drop-down adds nothing";
}

// Each case rebuilds the tables and the combo. The list shows at most DropDownCount (8) rows,
// fewer with fewer items, and is rows*DataRowHeight+2 pixels high, so no items give 2. It starts
// at the combo's left edge, overlapping it by one pixel below, or above when there is no room. A
// combo 20 pixels wide opens nothing; 21 pixels opens the list. The vertical scroll bar shows only
// from eight items.
TEST_F(LookupCombo, TheListsSizeAndPlace) {
  struct Case {
    const char* name;
    int items;
    QPoint pos;
    int width;
    bool opens;
    int rows;    // data rows of the open list
    bool above;  // placed above the combo
  };
  const Case cases[] = {
      {"eight rows below", 20, {10, 10}, 146, true, 8, false},
      {"fewer items shrink it", 3, {10, 10}, 146, true, 3, false},
      {"an empty item list: two pixels", 0, {10, 10}, 146, true, 0, false},
      {"no room below: above", 20, {10, 0}, 146, true, 8, true},
      {"twenty pixels wide: nothing", 5, {10, 10}, 20, false, 0, false},
      {"twenty-one pixels wide", 5, {10, 10}, 21, true, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseUps.clear();
    MakeTables(Codes(c.items), {""});
    MakeCombo(c.pos, c.width);
    if (c.above) {
      // Down by the screen's bottom edge.
      const QRect screen = Window->screen()->geometry();
      // Puts the window 60 pixels above the screen's bottom edge, leaving no room under the combo.
      Window->move(0, screen.bottom() - 60);
      Settle();
    }
    ClickButton();
    EXPECT_EQ(Combo->ListVisible(), c.opens);
    if (!c.opens) {
      EXPECT_TRUE(Combo->List()->isHidden());
      EXPECT_TRUE(CloseUps.empty());
      continue;
    }
    TdcPopupGrid* list = Combo->List();
    const int pitch = list->DataRowHeight();
    EXPECT_EQ(list->height(), c.rows * pitch + 2);
    if (c.rows > 0) {
      EXPECT_EQ(list->VisibleRows(), c.rows);
    }
    EXPECT_EQ(list->ShowVertScrollBar(), c.items >= 8);
    // The list is placed from the combo's global origin.
    const QPoint client = Combo->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(list->x(), client.x());
    EXPECT_GE(list->width(), Combo->width() - 4);
    if (c.above)
      EXPECT_EQ(list->y(), client.y() - list->height() + 1);
    else
      EXPECT_EQ(list->y(), client.y() + Combo->height() - 1);
    ClickButton();
    EXPECT_FALSE(Combo->ListVisible());
  }
}

// Even with the default delay of 0, the search is deferred: right after typing "bet" the value is
// still ALPHA, and qWaitFor polls until BETA is chosen. "bett" then finds BETTER, while "bettx"
// finds nothing and clears the value. Backspace restores "bett", and Return runs its pending
// search before taking BETTER.
TEST_F(LookupCombo, TypingSearchesTheListByPrefixAfterTheDelay) {
  MakeTables({"ALPHA", "BETA", "BETTER", "GAMMA"}, {"ALPHA"});
  MakeCombo();
  ClickButton();
  ASSERT_TRUE(Combo->ListVisible());
  Combo->selectAll();
  QTest::keyClicks(Combo, "bet");
  EXPECT_EQ(Data.State(), dsEdit) << "typing puts the record into edit state";
  EXPECT_EQ(Combo->LookupValue(), "ALPHA") << "no search before the delay";
  ASSERT_TRUE(QTest::qWaitFor([&] { return Combo->LookupValue() == "BETA"; }, 2000));
  EXPECT_EQ(LookupItem(), "BETA");
  EXPECT_TRUE(Combo->Found());
  QTest::keyClicks(Combo, "t");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Combo->LookupValue() == "BETTER"; }, 2000));
  QTest::keyClicks(Combo, "x");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Combo->LookupValue().empty(); }, 2000));
  EXPECT_FALSE(Combo->Found());
  QTest::keyClick(Combo, Qt::Key_Backspace);
  // Enter before the delay runs the pending search at once and takes its record.
  QTest::keyClick(Combo, Qt::Key_Return);
  EXPECT_FALSE(Combo->ListVisible());
  EXPECT_EQ(DataItem(), "BETTER");
  ASSERT_EQ(CloseUps.size(), 1u);
  EXPECT_TRUE(CloseUps[0].modified);
}

// With no prefix match, Return writes the typed "zulu" as it stands. The close-up reports not
// modified, and the item list stays on ALPHA.
TEST_F(LookupCombo, TextNoItemStartsWithIsWrittenAsTyped) {
  MakeTables({"ALPHA", "BETA"}, {"ALPHA"});
  MakeCombo();
  Combo->SetSearchDelay(10);
  ClickButton();
  Combo->selectAll();
  QTest::keyClicks(Combo, "zulu");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Combo->Found(); }, 2000));
  QTest::keyClick(Combo, Qt::Key_Return);
  EXPECT_FALSE(Combo->ListVisible());
  EXPECT_EQ(DataItem(), "zulu");
  ASSERT_EQ(CloseUps.size(), 1u);
  EXPECT_FALSE(CloseUps[0].modified);
  EXPECT_EQ(CloseUps[0].lookupItem, "ALPHA") << "the item list did not move to a match";
}

// Text typed with the list closed reaches the field only when the focus moves to the line edit,
// and it raises no close-up.
TEST_F(LookupCombo, TypingWithTheListClosedIsWrittenOnFocusLoss) {
  MakeTables({"ALPHA", "BETA"}, {"ALPHA"});
  MakeCombo();
  Combo->selectAll();
  QTest::keyClicks(Combo, "new");
  EXPECT_EQ(DataItem(), "ALPHA");
  Other->setFocus();
  Settle();
  EXPECT_EQ(DataItem(), "new");
  EXPECT_TRUE(CloseUps.empty()) << "no close-up for a typed value";
  // Escape drops typed text that is not yet written; a read-only combo takes no typing.
  Combo->setFocus();
  Settle();
  QTest::keyClicks(Combo, "zz");
  QTest::keyClick(Combo, Qt::Key_Escape);
  EXPECT_EQ(Combo->text(), "new");
  Data.Post();
  Combo->SetReadOnly(true);
  QTest::keyClicks(Combo, "q");
  EXPECT_EQ(Combo->text(), "new");
  EXPECT_EQ(Data.State(), dsBrowse);
}

// Two Downs from I001 choose I003. A click on the line edit closes the list, writes I003, and
// still gives the line edit the focus.
TEST_F(LookupCombo, AClickOutsideClosesTakingTheChosenRowAndTheClickGoesOn) {
  MakeTables(Codes(5), {"I001"});
  MakeCombo();
  ClickButton();
  QTest::keyClick(Combo, Qt::Key_Down);
  QTest::keyClick(Combo, Qt::Key_Down);
  EXPECT_TRUE(Combo->ListVisible());
  QTest::mouseClick(Other, Qt::LeftButton);
  Settle();
  EXPECT_FALSE(Combo->ListVisible());
  EXPECT_EQ(DataItem(), "I003");
  EXPECT_TRUE(Other->hasFocus()) << "the click reached what was clicked";
  ASSERT_EQ(CloseUps.size(), 1u);
  EXPECT_TRUE(CloseUps[0].modified);
}

// A drop-down without a lookup source, then one with a closed lookup table, each show one OK-only
// warning and open no list. Setters that raise keep their old values: an unknown lookup field, and
// the same source used for data and lookup in either order.
TEST_F(LookupCombo, WarningsAndErrors) {
  MakeTables(Codes(3), {"I001"});
  MakeCombo();
  // Without a lookup table, and with one that is closed: a warning, no list.
  Combo->SetLookupSource(nullptr);
  ClickButton();
  Items.Close();
  Combo->SetLookupSource(&ItemsSource);
  ClickButton();
  ASSERT_EQ(Dialogs.shown.size(), 2u);
  EXPECT_EQ(Dialogs.shown[0].text, "No lookup table specified!");
  EXPECT_EQ(Dialogs.shown[1].text, "Lookup table is not active!");
  for (const auto& shown : Dialogs.shown) {
    EXPECT_EQ(shown.icon, platform::MessageIcon::Warning);
    EXPECT_EQ(shown.buttons, platform::MessageButtons::Ok);
  }
  EXPECT_FALSE(Combo->ListVisible());
  EXPECT_TRUE(CloseUps.empty());
  Items.Open();

  using xbtest::ErrorOf;
  EXPECT_EQ(ErrorOf([&] { Combo->SetLookupField("NOPE;TEXT_OUT"); }),
            "Field 'NOPE;TEXT_OUT' not found");
  EXPECT_EQ(Combo->LookupField(), "ITEM_OUT") << "a setting that raises is not taken";
  EXPECT_EQ(ErrorOf([&] { Combo->SetLookupSource(&DataSource); }),
            "Unable to use duplicate DataSource and LookupSource");
  EXPECT_EQ(ErrorOf([&] { Combo->SetDataSource(&ItemsSource); }),
            "Unable to use duplicate DataSource and LookupSource");
  EXPECT_EQ(Combo->LookupSource(), &ItemsSource);
  EXPECT_EQ(Combo->DataSource(), &DataSource);
}

// The combo is named LookupComboOut, and the SetControlType entry makes the grid use it as the
// ITEM_OUT editor. The combo then moves into the grid's viewport, takes the grid's source and
// field, loses its frame and covers the current cell.
TEST_F(LookupCombo, InAGridAPickHoldsTheRecordInEditStateUntilTheRowIsLeft) {
  MakeTables(Codes(6), {"I001", "I002", "I003"});
  Window = std::make_unique<QWidget>();
  Window->resize(500, 300);
  auto* grid = new TdcDBGrid(Window.get());
  grid->setGeometry(0, 0, 480, 200);
  auto* combo = new TdcDBLookupCombo(Window.get());
  combo->setObjectName("LookupComboOut");
  combo->SetLookupSource(&ItemsSource);
  combo->SetLookupField("ITEM_OUT");
  combo->OnCloseUp = [this](TdcDBCustomLookupCombo&, TXbTable*, TDataSet* fill, bool modified) {
    CloseUps.push_back({modified, fill->State(), "", ""});
  };
  grid->SetUseTFields(false);
  grid->SetSelected({"ITEM_IN\t8\tItem IN\tT", "ITEM_OUT\t20\tItem Out\tF"});
  grid->SetControlType({"ITEM_OUT;CustomEdit;LookupComboOut"});
  grid->SetDataSource(&DataSource);
  Window->show();
  QApplication::setActiveWindow(Window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
  grid->setFocus();
  Settle();
  EXPECT_EQ(combo->parentWidget(), grid->viewport());
  EXPECT_EQ(combo->DataSource(), &DataSource);
  EXPECT_EQ(combo->DataField(), "ITEM_OUT");
  EXPECT_FALSE(combo->hasFrame());
  // To the ITEM_OUT column of the second row: the combo covers the cell.
  QTest::keyClick(grid, Qt::Key_Down);
  QTest::keyClick(grid, Qt::Key_Right);
  Settle();
  ASSERT_TRUE(combo->isVisible());
  EXPECT_EQ(combo->text(), "I002");
  EXPECT_EQ(combo->geometry(), grid->CellRect(grid->Col(), grid->Row()));

  // The button twice in browse state: nothing, and the grid keeps showing the combo.
  QTest::mouseClick(combo->Button(), Qt::LeftButton);
  Settle();
  ASSERT_TRUE(combo->ListVisible());
  QTest::mouseClick(combo->Button(), Qt::LeftButton);
  Settle();
  ASSERT_EQ(CloseUps.size(), 1u);
  EXPECT_FALSE(CloseUps[0].modified);
  EXPECT_EQ(Data.State(), dsBrowse);

  // A pick with the mouse.
  QTest::mouseClick(combo->Button(), Qt::LeftButton);
  Settle();
  TdcPopupGrid* list = combo->List();
  // Three rows past I002 is I005.
  const int row = list->CurrentDataRow() + 3;
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->CellRect(0, row).center());
  Settle();
  EXPECT_TRUE(combo->isVisible()) << "editing through the combo does not hide it";
  ASSERT_EQ(CloseUps.size(), 2u);
  EXPECT_TRUE(CloseUps[1].modified);
  EXPECT_EQ(Data.State(), dsEdit);
  EXPECT_EQ(DataItem(), "I005");
  // Record 2 in the file still holds the old value until the row is left.
  EXPECT_EQ(RawField(DataPath, 2, "ITEM_OUT"), "I002                ") << "not posted yet";

  // Down in the combo with its list closed goes to the grid, which leaves the row and so
  // posts it.
  combo->setFocus();
  Settle();
  // With the list closed, Down is passed to the grid. The grid moves to row 3 and posts record 2
  // as it leaves it.
  QTest::keyClick(combo, Qt::Key_Down);
  Settle();
  EXPECT_TRUE(grid->hasFocus());
  EXPECT_EQ(grid->Row(), 3);
  EXPECT_EQ(Data.State(), dsBrowse);
  EXPECT_EQ(RawField(DataPath, 2, "ITEM_OUT"), "I005                ");
}

}  // namespace
