// The data grid's input over a real table: keys, clicks, the record scroll bar, in-place
// editing and a custom edit control over the current cell.
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QWheelEvent>

#include "GridTestSupport.h"
#include "ScriptedDialogs.h"
#include "TdcDBEdit.h"
#include "TdcInplaceEdit.h"

namespace {

using platform::MessageAnswer;
using xbtest::GridTest;

// Default options without dgEditing but with whole-row selection that stays visible: a read-only
// list.
TdcGridOptions ListOptions() {
  TdcGridOptions options = TdcCustomDBGrid::DefaultOptions();
  options.Exclude(dgEditing).Include(dgRowSelect).Include(dgAlwaysShowSelection);
  return options;
}

class GridInput : public GridTest {
 protected:
  // Three columns, each given as a tab-separated field, number and title; the trailing T on ITEM
  // makes that column refuse the tab stop and typing, as the Tab and typing tests show.
  TdcDBGrid& MakeColumns(int rows, TdcGridOptions options = TdcCustomDBGrid::DefaultOptions()) {
    TdcDBGrid& grid = MakeGrid(rows, options);
    grid.SetUseTFields(false);
    grid.SetSelected({"ITEM\t8\tItem\tT", "DESCRIPT\t12\tDescription", "QTY\t5\tQty"});
    return grid;
  }
  // The tests read and queue message answers and beeps through this object.
  xbtest::ScriptedDialogs Dialogs;
};

// Four data rows over twelve items. PageDown from I001 on row 1 goes to I005 on row 4. Ctrl with
// Up, PageUp or PageDown goes to the top or bottom of the visible rows; with I002 to I005 visible,
// Ctrl+Up gives I002 on row 1 and Ctrl+Down gives I005 on row 4.
TEST_F(GridInput, NavigationKeysMoveTheRecordSet) {
  MakeItems(12);
  MakeColumns(4);
  ShowGrid();
  struct Step {
    int key;
    Qt::KeyboardModifiers mods;
    const char* item;
    int row;  // the grid's current row afterwards (1 = top data row)
  } steps[] = {
      {Qt::Key_Down, Qt::NoModifier, "I002", 2},
      {Qt::Key_Up, Qt::NoModifier, "I001", 1},
      {Qt::Key_Up, Qt::NoModifier, "I001", 1},
      {Qt::Key_PageDown, Qt::NoModifier, "I005", 4},
      {Qt::Key_Up, Qt::ControlModifier, "I002", 1},
      {Qt::Key_PageDown, Qt::ControlModifier, "I005", 4},
      {Qt::Key_PageUp, Qt::ControlModifier, "I002", 1},
      {Qt::Key_Down, Qt::ControlModifier, "I005", 4},
      {Qt::Key_PageUp, Qt::NoModifier, "I001", 1},
      {Qt::Key_End, Qt::ControlModifier, "I012", 4},
      {Qt::Key_Home, Qt::ControlModifier, "I001", 1},
  };
  for (const Step& s : steps) {
    Key(s.key, s.mods);
    EXPECT_EQ(Current(), s.item) << s.key << " " << s.mods;
    EXPECT_EQ(Grid->Row(), s.row) << s.key << " " << s.mods;
  }
  EXPECT_EQ(Table.State(), dsBrowse) << "no key of these appended anything";
}

// Columns are numbered 0 to 2 by SelectedIndex; Right stops at 2, and Ctrl with Left or Right goes
// to the first or last column, like Home and End.
TEST_F(GridInput, ColumnKeysAndRowSelect) {
  MakeItems(5);
  TdcDBGrid& grid = MakeColumns(4);
  ShowGrid();
  struct Step {
    int key;
    Qt::KeyboardModifiers mods;
    int column;
  } steps[] = {
      {Qt::Key_Right, Qt::NoModifier, 1},      {Qt::Key_Right, Qt::NoModifier, 2},
      {Qt::Key_Right, Qt::NoModifier, 2},      {Qt::Key_Home, Qt::NoModifier, 0},
      {Qt::Key_End, Qt::NoModifier, 2},        {Qt::Key_Left, Qt::ControlModifier, 0},
      {Qt::Key_Right, Qt::ControlModifier, 2},
  };
  for (const Step& s : steps) {
    Key(s.key, s.mods);
    EXPECT_EQ(grid.SelectedIndex(), s.column) << s.key;
  }
  EXPECT_EQ(Current(), "I001");
  // Tab past the last column goes on at the first tab stop of the next record.
  Key(Qt::Key_Tab);
  EXPECT_EQ(Current(), "I002");
  EXPECT_EQ(grid.SelectedIndex(), 1) << "ITEM is read-only, no tab stop";
  Key(Qt::Key_Backtab);
  EXPECT_EQ(Current(), "I001");
  EXPECT_EQ(grid.SelectedIndex(), 2);

  // With row select there are no columns to move across, so Right, End and Left move between
  // records instead.
  grid.SetOptions(ListOptions());
  Key(Qt::Key_Right);
  EXPECT_EQ(Current(), "I002") << "with whole rows, Right goes down";
  Key(Qt::Key_End);
  EXPECT_EQ(Current(), "I005");
  Key(Qt::Key_Left);
  EXPECT_EQ(Current(), "I004");
}

TEST_F(GridInput, DownPastTheLastRecordAppendsAndUpDropsTheUntouchedRecord) {
  MakeItems(3);
  MakeColumns(4);
  ShowGrid();
  Key(Qt::Key_End, Qt::ControlModifier);
  // Down on the last record appends, and the new record sits past the end, so Eof is true.
  Key(Qt::Key_Down);
  EXPECT_EQ(Table.State(), dsInsert);
  EXPECT_TRUE(Table.Eof());
  Key(Qt::Key_Down);
  EXPECT_EQ(Table.State(), dsInsert) << "Down on the untouched new record at the end: nothing";
  EXPECT_EQ(Grid->Row(), 4);
  // Only an untouched new record is dropped; the file still has three records.
  Key(Qt::Key_Up);
  EXPECT_EQ(Table.State(), dsBrowse);
  EXPECT_EQ(Current(), "I003") << "Up dropped the new record and moved no further";
  EXPECT_EQ(xbtest::RawRecCount(Path), 3);

  // A record with a value is posted by the next move.
  Key(Qt::Key_Down);
  Table.FieldByName("ITEM")->SetAsString("I004");
  Key(Qt::Key_Up);
  EXPECT_EQ(Table.State(), dsBrowse);
  EXPECT_EQ(xbtest::RawRecCount(Path), 4);
}

TEST_F(GridInput, InsertCtrlDeleteAndEscape) {
  MakeItems(4);
  MakeColumns(4);
  ShowGrid();
  Key(Qt::Key_Down);
  Key(Qt::Key_Insert);
  EXPECT_EQ(Table.State(), dsInsert);
  Key(Qt::Key_Escape);
  EXPECT_EQ(Table.State(), dsBrowse) << "an untouched record is dropped without a question";
  EXPECT_TRUE(Dialogs.shown.empty());

  // The current record after Down is record 2, the one the delete targets.
  const int32_t recNo = Table.RecNo();
  // Answers are consumed one per question; Cancel keeps the record, Ok deletes it.
  Dialogs.answers = {MessageAnswer::Cancel};
  Key(Qt::Key_Delete, Qt::ControlModifier);
  ASSERT_EQ(Dialogs.shown.size(), 1u);
  EXPECT_EQ(Dialogs.shown[0].text, "Delete record?");
  EXPECT_EQ(Dialogs.shown[0].buttons, platform::MessageButtons::OkCancel);
  EXPECT_FALSE(xbtest::RawDeleted(Path, recNo));
  Dialogs.answers = {MessageAnswer::Ok};
  Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_TRUE(xbtest::RawDeleted(Path, recNo));

  Table.Edit();
  Table.FieldByName("DESCRIPT")->SetAsString("Changed");
  Dialogs.shown.clear();
  // The first Escape is answered No and the second Yes, so the edit survives the first and is
  // discarded by the second.
  Dialogs.answers = {MessageAnswer::No, MessageAnswer::Yes};
  Key(Qt::Key_Escape);
  ASSERT_EQ(Dialogs.shown.size(), 1u);
  EXPECT_EQ(Dialogs.shown[0].text, "Discard changes to this record?");
  EXPECT_EQ(Table.State(), dsEdit) << "No keeps the edit";
  Key(Qt::Key_Escape);
  EXPECT_EQ(Table.State(), dsBrowse);
  EXPECT_NE(Table.FieldByName("DESCRIPT")->AsString(), "Changed");
}

TEST_F(GridInput, WithoutEditingTheEditKeysDoNothingAndCtrlDeleteIsSwallowed) {
  MakeItems(3);
  MakeColumns(4, ListOptions());
  // Keys the grid does not take reach its window.
  struct TKeyCatcher : QObject {
    int keys = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete)
        ++keys;
      return false;
    }
  } catcher;
  ShowGrid();
  Window->installEventFilter(&catcher);
  // With dgEditing off, Insert, and Down at the last record, append nothing.
  Key(Qt::Key_Insert);
  Key(Qt::Key_End, Qt::ControlModifier);
  Key(Qt::Key_Down);
  EXPECT_EQ(Table.State(), dsBrowse);
  Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_TRUE(Dialogs.shown.empty());
  EXPECT_EQ(catcher.keys, 0) << "Ctrl+Delete is taken by the grid";
  EXPECT_FALSE(xbtest::RawDeleted(Path, Table.RecNo()));
  EXPECT_EQ(xbtest::RawRecCount(Path), 3);
}

TEST_F(GridInput, ErrorsOfTheRecordSetReachTheCaller) {
  MakeItems(3);
  MakeColumns(4);
  ShowGrid();
  Table.Close();
  Table.SetReadOnly(true);
  Table.Open();
  // KeyDown is called directly so that the record set's error reaches this test's ErrorOf, which
  // returns the error's text.
  EXPECT_EQ(xbtest::ErrorOf([&] { Grid->KeyDown(Qt::Key_Insert, Qt::NoModifier); }),
            "Cannot modify a read-only dataset");
  // What the grid itself checks raises nothing: no append at the end, no delete question.
  Key(Qt::Key_End, Qt::ControlModifier);
  Key(Qt::Key_Down);
  EXPECT_EQ(Table.State(), dsBrowse);
  Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_TRUE(Dialogs.shown.empty());
}

// The grid's column numbers run one ahead of SelectedIndex, so CellRect(2, 3) is DESCRIPT on data
// row 3, that is I003 with SelectedIndex 1.
TEST_F(GridInput, AClickFocusesTheGridAndMovesByTheClickedRows) {
  MakeItems(6);
  TdcDBGrid& grid = MakeColumns(4);
  auto* other = new QLineEdit(Window.get());
  other->move(0, 300);
  ShowGrid();
  other->setFocus();
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(2, 3).center());
  EXPECT_TRUE(grid.hasFocus());
  EXPECT_EQ(Current(), "I003");
  EXPECT_EQ(grid.SelectedIndex(), 1);
  // The second click lands on the cell the first one made current.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(2, 3).center());
  EXPECT_TRUE(grid.EditorVisible()) << "a click on the current cell opens the editor";
}

TEST_F(GridInput, TheRecordScrollBarShowsAndSetsTheSequenceNumber) {
  MakeItems(10);
  MakeColumns(4);
  ShowGrid();
  QScrollBar* bar = Grid->verticalScrollBar();
  EXPECT_EQ(bar->minimum(), 1);
  EXPECT_EQ(bar->maximum(), 10) << "the last position is the record count";
  // The page step equals the four visible rows, and the bar runs from 1 to the record count of 10.
  EXPECT_EQ(bar->pageStep(), 4);
  EXPECT_EQ(bar->value(), 1);
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(bar->value(), 10);

  auto drop = [&](int position) {
    bar->setSliderDown(true);
    bar->setSliderPosition(position);
    bar->setSliderDown(false);
    Settle();
  };
  struct Drop {
    int position;
    const char* item;
  } drops[] = {{5, "I005"}, {0, "I001"}, {9, "I009"}, {10, "I010"}, {1, "I001"}};
  for (const Drop& d : drops) {
    drop(d.position);
    EXPECT_EQ(Current(), d.item) << d.position;
    // d.item + 1 skips the "I", so "I005" parses as 5 and the bar value must equal the item's
    // number.
    EXPECT_EQ(bar->value(), std::stoi(d.item + 1)) << d.position;
  }
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(Current(), "I002");
  // From I002, a page step of four gives I006.
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(Current(), "I006");
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(Current(), "I010");
  // A step past the maximum leaves the record set in browse state at record 10.
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(Table.State(), dsBrowse) << "the bar never appends";
  EXPECT_EQ(bar->value(), 10);
  EXPECT_TRUE(Grid->hasFocus()) << "the grid took the focus";

  // The wheel moves a record per notch, and the bar follows.
  const QPoint centre = Grid->viewport()->rect().center();
  // An angle delta of 240 is two notches of 120 each, turned away from the user, so two records
  // back from I010 gives I008.
  QWheelEvent wheel(centre, Grid->viewport()->mapToGlobal(centre), QPoint(), QPoint(0, 240),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(Grid->viewport(), &wheel);
  EXPECT_EQ(Current(), "I008");
  EXPECT_EQ(bar->value(), 8);
}

TEST_F(GridInput, TypingIntoACellWritesTheFieldOnEnterAndPostStoresIt) {
  MakeItems(3);
  TdcDBGrid& grid = MakeColumns(4);
  ShowGrid();
  grid.setFocus();
  Key(Qt::Key_Down);
  // Record number of I002, read again from the file after the post.
  const int32_t recNo = Table.RecNo();
  Key(Qt::Key_Right);
  QTest::keyClicks(&grid, "New text");
  ASSERT_TRUE(grid.EditorVisible());
  EXPECT_EQ(Table.State(), dsEdit) << "typing put the record into edit state";
  // Return writes the editor's text into the field and closes the editor, but does not post it.
  Key(Qt::Key_Return);
  EXPECT_FALSE(grid.EditorVisible());
  EXPECT_EQ(Table.FieldByName("DESCRIPT")->AsString(), "New text");
  Table.Post();
  EXPECT_EQ(xbtest::RawField(Path, recNo, "DESCRIPT").substr(0, 8), "New text");

  // No more than the field holds: DESCRIPT has 30 bytes, "é" takes two of them.
  for (QChar c : QString(14, QChar(0xE9)) + "abc") {
    // QTest types Latin-1 letters only from its own key table, which lacks accented ones.
    QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
    QApplication::sendEvent(&grid, &press);
  }
  // Fourteen two-byte é fill 28 bytes and "ab" fills the last two, so "c" is refused with one
  // beep.
  EXPECT_EQ(grid.InplaceEditor()->text(), QString(14, QChar(0xE9)) + "ab");
  EXPECT_EQ(Dialogs.beeps, 1);
  Key(Qt::Key_Escape);
  // After the two Escapes the record is back in browse state and the field again holds the posted
  // "New text".
  Key(Qt::Key_Escape);
  EXPECT_EQ(Table.State(), dsBrowse);
  EXPECT_EQ(Table.FieldByName("DESCRIPT")->AsString(), "New text");

  // The read-only column takes no typing.
  Key(Qt::Key_Left);
  // ITEM refuses typing with a beep, making two in all.
  QTest::keyClicks(&grid, "Z");
  EXPECT_EQ(Table.State(), dsBrowse);
  EXPECT_EQ(Table.FieldByName("ITEM")->AsString(), "I002");
  EXPECT_EQ(Dialogs.beeps, 2);
}

TEST_F(GridInput, LeavingTheGridDropsAnUntouchedNewRecordOrWritesTheEditorsText) {
  MakeItems(3);
  TdcDBGrid& grid = MakeColumns(4);
  auto* other = new QLineEdit(Window.get());
  other->move(0, 300);
  ShowGrid();
  grid.setFocus();
  Key(Qt::Key_Insert);
  // The focus moves to the other edit while the new record is untouched.
  other->setFocus();
  EXPECT_EQ(Table.State(), dsBrowse) << "the untouched new record went";

  grid.setFocus();
  Key(Qt::Key_Right);
  QTest::keyClicks(&grid, "Typed");
  // Leaving writes the editor's text into the field but leaves the record in edit state.
  other->setFocus();
  EXPECT_EQ(Table.State(), dsEdit);
  EXPECT_EQ(Table.FieldByName("DESCRIPT")->AsString(), "Typed") << "written, not posted";
  Table.Cancel();

  // A text the field refuses: the error reaches the caller and the grid keeps the focus.
  grid.setFocus();
  Key(Qt::Key_Right);
  QTest::keyClicks(&grid, "12");
  TdcInplaceEdit* editor = grid.InplaceEditor();
  editor->setText("not a number");
  // setText clears QLineEdit's modified flag, so the flag is set again to make the editor treat
  // the text as typed.
  editor->setModified(true);
  // The focus-out is delivered here rather than through Qt's focus change, so that the error
  // reaches this test without passing through Qt's own frames.
  struct THoldFocusOut : QObject {
    // Swallows every focus-out while installed, so the focus change triggered below never delivers
    // one.
    bool eventFilter(QObject*, QEvent* e) override { return e->type() == QEvent::FocusOut; }
  } hold;
  editor->installEventFilter(&hold);
  other->setFocus();
  editor->removeEventFilter(&hold);
  QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
  // The cast reaches the public QObject::event, while virtual dispatch still runs the editor's own
  // handler.
  EXPECT_ANY_THROW(static_cast<QObject*>(editor)->event(&focusOut));
  EXPECT_TRUE(grid.FocusWithin()) << "the grid kept the focus";
  Table.Cancel();
}

TEST_F(GridInput, ACustomEditControlCoversTheCurrentCellOfItsColumn) {
  MakeItems(5);
  TdcDBGrid& grid = MakeColumns(4);
  auto* edit = new QLineEdit(Window.get());
  edit->setObjectName("DescEdit");
  // Each entry names a field, a control kind and a widget; QTY names a widget that does not exist.
  grid.SetControlType({"DESCRIPT;CustomEdit;DescEdit", "QTY;LookupCombo;NoSuchControl"});
  ShowGrid();
  grid.setFocus();
  // The named edit is moved into the grid's viewport and stays hidden until the current cell is in
  // its column.
  EXPECT_EQ(edit->parentWidget(), grid.viewport());
  EXPECT_FALSE(edit->isVisible());
  Key(Qt::Key_Down);
  Key(Qt::Key_Right);
  Settle();
  ASSERT_TRUE(edit->isVisible());
  // The control takes the rectangle of the current cell and the text of the current field.
  EXPECT_EQ(edit->geometry(), grid.CellRect(grid.Col(), grid.Row()));
  EXPECT_EQ(edit->text(), "Item 2");
  EXPECT_EQ(grid.CurrentCustomControl(), edit);

  // A key typed into the grid is forwarded to the control together with the focus.
  QTest::keyClicks(&grid, "x");
  EXPECT_TRUE(edit->hasFocus()) << "typing into the grid goes to the control";
  EXPECT_EQ(edit->text(), "Item 2x");

  // A move of the record set hides it; the next paint of the current cell shows it again
  // over the new row.
  grid.setFocus();
  Key(Qt::Key_Down);
  EXPECT_FALSE(edit->isVisible());
  Settle();
  ASSERT_TRUE(edit->isVisible());
  EXPECT_EQ(edit->geometry(), grid.CellRect(grid.Col(), 3));
  EXPECT_EQ(edit->text(), "Item 3");

  // A data change in browse state hides it, unless the control itself is editing.
  Table.Edit();
  Table.FieldByName("QTY")->SetAsInteger(33);
  // While the control reports itself editing, a post does not hide it; after that, Refresh hides
  // it until the next paint.
  grid.SetCustomControlEditing(true);
  Table.Post();
  EXPECT_TRUE(edit->isVisible());
  grid.SetCustomControlEditing(false);
  Table.Refresh();
  EXPECT_FALSE(edit->isVisible());
  Settle();
  ASSERT_TRUE(edit->isVisible());

  Key(Qt::Key_Right);
  Settle();
  EXPECT_FALSE(edit->isVisible()) << "leaving the column hides it";
  QTest::keyClicks(&grid, "7");
  EXPECT_TRUE(grid.EditorVisible()) << "the unresolved entry left QTY an ordinary column";
  EXPECT_TRUE(Dialogs.shown.empty());
}

// Kinds CustomEdit, LookupCombo and Combo accept a line edit. "Inner" is found by name inside
// Panel, and "Panel.Inner" is found as a dotted path, but "Panel.DescEdit" does not resolve, a
// label is refused, CheckBox is refused, the field name must match its case, and
// ecoDisableCustomControls turns the entry off.
TEST_F(GridInput, ControlTypeNamesOnlyLineEditsOfTheWindow) {
  MakeItems(3);
  struct Case {
    const char* entry;
    bool custom;
    bool disable = false;
  } cases[] = {
      {"DESCRIPT;CustomEdit;DescEdit", true},
      {"DESCRIPT;LookupCombo;Panel.Inner", true},
      {"DESCRIPT;Combo;Inner", true},
      {"DESCRIPT;CustomEdit;Label", false},
      {"DESCRIPT;CustomEdit;Panel.DescEdit", false},
      {"DESCRIPT;CheckBox;DescEdit", false},
      {"descript;CustomEdit;DescEdit", false},
      {"DESCRIPT;CustomEdit;DescEdit", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    TdcDBGrid& grid = MakeColumns(4);
    auto* edit = new QLineEdit(Window.get());
    edit->setObjectName("DescEdit");
    auto* panel = new QWidget(Window.get());
    panel->setObjectName("Panel");
    panel->move(0, 300);
    (new QLineEdit(panel))->setObjectName("Inner");
    (new QLabel(Window.get()))->setObjectName("Label");
    if (c.disable)
      grid.SetEditControlOptions(
          TdcEditControlOptions{ecoSearchOwnerForm, ecoDisableCustomControls});
    grid.SetControlType({c.entry});
    ShowGrid();
    grid.setFocus();
    Key(Qt::Key_Right);
    Settle();
    // Only an accepted entry gives the current cell a custom control, and only an unaccepted one
    // leaves typing to the in-place editor.
    EXPECT_EQ(grid.CurrentCustomControl() != nullptr, c.custom);
    QTest::keyClicks(&grid, "q");
    EXPECT_EQ(grid.EditorVisible(), !c.custom) << "an ordinary column has the in-place editor";
  }
  EXPECT_TRUE(Dialogs.shown.empty());
}

TEST_F(GridInput, ADataAwareControlIsBoundToTheGridsSourceAndColumnField) {
  MakeItems(3);
  TdcDBGrid& grid = MakeColumns(4);
  auto* edit = new TdcDBEdit(Window.get());
  edit->setObjectName("DescEdit");
  grid.SetControlType({"DESCRIPT;CustomEdit;DescEdit"});
  ShowGrid();
  // Binding gives the data-aware edit the grid's source and the column's field, and drops its
  // frame and takes the grid's font.
  EXPECT_EQ(edit->DataSource(), &Source);
  EXPECT_EQ(edit->Field(), Table.FieldByName("DESCRIPT"));
  EXPECT_FALSE(edit->hasFrame());
  EXPECT_EQ(edit->font(), grid.font());
  grid.setFocus();
  Key(Qt::Key_Right);
  Settle();
  ASSERT_TRUE(edit->isVisible());
  EXPECT_EQ(edit->text(), "Item 1");
  QTest::keyClicks(&grid, "!");
  EXPECT_EQ(Table.State(), dsEdit) << "the control edits the record through its own link";
  // Taking the focus back writes the control's text into the field.
  grid.setFocus();
  EXPECT_EQ(Table.FieldByName("DESCRIPT")->AsString(), "Item 1!");
  Table.Cancel();

  // A cancel while the control holds typed text and the focus: the control hears of it before
  // the grid takes the focus back, so nothing is written into the browsed record.
  Settle();
  ASSERT_TRUE(edit->isVisible());
  QTest::keyClicks(&grid, "?");
  ASSERT_TRUE(edit->hasFocus());
  // The cancel runs while the control holds the typed "?", and neither it nor the following events
  // may raise an error.
  EXPECT_NO_THROW(Table.Cancel());
  EXPECT_NO_THROW(Settle());
  EXPECT_TRUE(grid.hasFocus()) << "taken back from the control";
  EXPECT_EQ(edit->text(), "Item 1");
  EXPECT_EQ(Table.FieldByName("DESCRIPT")->AsString(), "Item 1");
}

TEST_F(GridInput, DraggingTheTitleRowResizesAndMovesColumns) {
  MakeItems(3);
  TdcDBGrid& grid = MakeColumns(4);
  ShowGrid(600);
  const QRect item = grid.CellRect(1, 0);
  const int width = grid.ColWidth(1);
  // Pressing one pixel right of the ITEM title cell grabs its border, and dragging 20 pixels
  // widens the column by 20.
  QTest::mousePress(grid.viewport(), Qt::LeftButton, {},
                    QPoint(item.right() + 1, item.center().y()));
  QTest::mouseMove(grid.viewport(), QPoint(item.right() + 21, item.center().y()));
  QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {},
                      QPoint(item.right() + 21, item.center().y()));
  EXPECT_EQ(grid.ColWidth(1), width + 20);

  const QRect from = grid.CellRect(1, 0);
  const QRect to = grid.CellRect(3, 0);
  // Dragging the ITEM title onto the last column's title moves ITEM to the end, and its Selected
  // entry moves with it unchanged, trailing T included.
  QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, from.center());
  QTest::mouseMove(grid.viewport(), to.center());
  QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, to.center());
  ASSERT_EQ(grid.Columns().size(), 3u);
  EXPECT_EQ(grid.Columns()[2].FieldName(), "ITEM");
  EXPECT_EQ(grid.Selected()[2], "ITEM\t8\tItem\tT");
  EXPECT_EQ(Current(), "I001") << "the title row moves no record";

  TdcGridOptions fixed = grid.Options();
  // With dgColumnResize excluded, the same border drag of 30 pixels leaves the width as it was.
  grid.SetOptions(fixed.Exclude(dgColumnResize));
  const int before = grid.ColWidth(1);
  const QRect edge = grid.CellRect(1, 0);
  QTest::mousePress(grid.viewport(), Qt::LeftButton, {},
                    QPoint(edge.right() + 1, edge.center().y()));
  QTest::mouseMove(grid.viewport(), QPoint(edge.right() + 31, edge.center().y()));
  QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {},
                      QPoint(edge.right() + 31, edge.center().y()));
  EXPECT_EQ(grid.ColWidth(1), before) << "without dgColumnResize";
}

}  // namespace
