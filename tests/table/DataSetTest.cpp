// The record set's buffer window and the notifications data-aware controls rely on, seen
// through recording data links on a real table.
#include <gtest/gtest.h>

#include <functional>

#include "TField.h"
#include "TXbTable.h"
#include "TableTestSupport.h"

using xbtest::TRecordingLink;

namespace {

// Thirty one-column rows, with Grid asking for a ten-record window and Edit for the default single
// record, both linked through Source.
class DataSetWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    xbtest::RequireEngine();
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= 30; ++i) rows.push_back({"r" + std::to_string(i)});
    Path = Dir.File("ROWS.DBF");
    xbtest::MakeTable(Path, "V,C,5,0", rows);
    Table.SetTableName(Path);
    Table.SetExclusive(true);
    // The scroll hooks write to Steps, so a test can see which half of a move ran.
    Table.BeforeScroll = [this](TDataSet&) { Steps.push_back("before scroll"); };
    Table.AfterScroll = [this](TDataSet&) { Steps.push_back("after scroll"); };
    Source.SetDataSet(&Table);
    // Set before linking, so the window already has ten records when the table opens.
    Grid.SetBufferCount(10);
    Grid.SetDataSource(&Source);
    Edit.SetDataSource(&Source);
  }
  std::string Value() { return Table.FieldByName("V")->AsString(); }
  // Clears only what the links and hooks recorded; the table's position stays as it was.
  void ClearAll() {
    Grid.Events.clear();
    Edit.Events.clear();
    Steps.clear();
  }

  xbtest::TempDir Dir;
  std::string Path;
  TXbTable Table;
  TDataSource Source;
  TRecordingLink Grid;
  TRecordingLink Edit;
  std::vector<std::string> Steps;
};

}  // namespace

TEST_F(DataSetWindow, TheLargestWantedBufferCountSizesTheWindow) {
  Table.Open();
  EXPECT_EQ(Table.BufferCount(), 10);
  EXPECT_EQ(Grid.RecordCount(), 10);
  EXPECT_EQ(Edit.RecordCount(), 1);
  // The window follows the largest count any link wants: Grid's 4 is still above Edit's 1, and 12
  // beats both.
  Grid.SetBufferCount(4);
  EXPECT_EQ(Table.BufferCount(), 4);
  Grid.SetBufferCount(12);
  EXPECT_EQ(Table.BufferCount(), 12);
  // Thirty rows fill all twelve buffers, so every one holds a record.
  EXPECT_EQ(Table.BufferedRecords(), 12);
  EXPECT_EQ(Value(), "r1") << "growing the window keeps the active record";
}

TEST_F(DataSetWindow, MovesScrollTheLinksWindows) {
  Table.Open();
  EXPECT_EQ(Grid.Events, (std::vector<std::string>{"active"}));
  ClearAll();
  for (int i = 0; i < 9; ++i) Table.Next();
  EXPECT_EQ(Value(), "r10");
  EXPECT_EQ(Grid.ActiveRecord(), 9);
  // Moving from r1 to r10 stays inside the ten-row window, so each move shifts the grid by 0 and
  // only its active row changes from 0 to 9.
  EXPECT_EQ(Grid.Events, std::vector<std::string>(9, "scrolled 0"));
  EXPECT_EQ(Grid.Checks, 9) << "every move checks the browse mode first";
  // Edit's one-record window can never hold the next record, so each move shifts it by one.
  EXPECT_EQ(Edit.Events, std::vector<std::string>(9, "scrolled 1")) << "a one-record link follows";
  ClearAll();
  Table.Next();  // past the window: the window shifts by one buffer
  EXPECT_EQ(Value(), "r11");
  EXPECT_EQ(Grid.Events, (std::vector<std::string>{"scrolled 1"}));
  EXPECT_EQ(Grid.ActiveRecord(), 9);
  EXPECT_EQ(Steps, (std::vector<std::string>{"before scroll", "after scroll"}));
  ClearAll();
  // From r11 only ten records lie above, so a request for -15 stops at r1, returns the distance
  // actually moved and sets Bof.
  EXPECT_EQ(Table.MoveBy(-15), -10);
  EXPECT_EQ(Value(), "r1");
  EXPECT_TRUE(Table.Bof());
  Table.Last();
  EXPECT_EQ(Value(), "r30");
  // Last fills the window from the end, with r30 in the bottom row.
  EXPECT_EQ(Grid.ActiveRecord(), 9);
  EXPECT_TRUE(Table.TDataSet::Eof());
}

TEST_F(DataSetWindow, NextAtTheEndOnlyFiresBeforeScroll) {
  Table.Open();
  Table.Last();
  Table.Next();
  ClearAll();
  // Eof is already set, so the move goes nowhere and returns 0; BeforeScroll still fires, but
  // AfterScroll and the links hear nothing.
  EXPECT_EQ(Table.MoveBy(1), 0);
  EXPECT_EQ(Steps, (std::vector<std::string>{"before scroll"}));
  EXPECT_TRUE(Grid.Events.empty());
  EXPECT_TRUE(Edit.Events.empty());
}

TEST_F(DataSetWindow, DisabledControlsHearOneChangeWhenEnabledAgain) {
  Table.Open();
  ClearAll();
  // Disabling nests: the second EnableControls brings the count back to zero, and only then do the
  // links get a single "changed" for both moves.
  Table.DisableControls();
  Table.DisableControls();
  Table.Next();
  Table.Next();
  Table.EnableControls();
  EXPECT_TRUE(Grid.Events.empty());
  Table.EnableControls();
  EXPECT_EQ(Grid.Events, (std::vector<std::string>{"changed"}));
  EXPECT_EQ(Value(), "r3");
}

TEST_F(DataSetWindow, EditingIsAnnouncedToLinksAndSources) {
  int dataChanges = 0, stateChanges = 0;
  // A field change adds 100 and a record change adds 1, so a single counter tells the two kinds
  // apart.
  Source.OnDataChange = [&](TDataSource&, TField* f) { dataChanges += f ? 100 : 1; };
  Source.OnStateChange = [&](TDataSource&) { ++stateChanges; };
  Table.Open();
  ClearAll();
  stateChanges = dataChanges = 0;
  Table.Edit();
  // Entering edit state reaches the link as a state change followed by a record refresh, and the
  // source's OnStateChange fires once.
  EXPECT_EQ(Grid.Events, (std::vector<std::string>{"editing", "record"}));
  EXPECT_EQ(stateChanges, 1);
  ClearAll();
  Table.FieldByName("V")->SetAsString("x");
  EXPECT_EQ(Grid.Events, (std::vector<std::string>{"field"}));
  EXPECT_TRUE(Table.Modified());
  ClearAll();
  Table.Post();
  EXPECT_EQ(Grid.Events.front(), "update") << "controls write their pending edits first";
  EXPECT_NE(std::find(Grid.Events.begin(), Grid.Events.end(), "not editing"), Grid.Events.end());
  EXPECT_EQ(Grid.Events.back(), "changed");
  EXPECT_EQ(Value(), "x");
  Source.SetEnabled(false);
  ClearAll();
  Table.Next();
  // Through a disabled source the grid also stops being active.
  EXPECT_TRUE(Grid.Events.empty()) << "a disabled source passes nothing on";
  EXPECT_FALSE(Grid.Active());
}

TEST_F(DataSetWindow, ReadOnlyLinksDoNotStartEdits) {
  Table.Open();
  Grid.SetReadOnly(true);
  // A read-only link refuses to start an edit, and the record set stays in browse state.
  EXPECT_FALSE(Grid.Edit());
  EXPECT_EQ(Table.State(), dsBrowse);
  Source.AutoEdit = false;
  // When AutoEdit is off, a link may not switch the record set into edit state on its own.
  EXPECT_FALSE(Edit.Edit());
  Source.AutoEdit = true;
  EXPECT_TRUE(Edit.Edit());
  EXPECT_EQ(Table.State(), dsEdit);
  // The record set is now editing, yet the read-only Grid does not count itself as editing.
  EXPECT_FALSE(Grid.Editing());
}

TEST_F(DataSetWindow, EventsFireInTheirOrder) {
  std::vector<std::string> order;
  auto note = [&](const char* what) {
    // Each handler captures its label by value and the shared list by reference.
    return [&order, what](TDataSet&) { order.push_back(what); };
  };
  Table.BeforeOpen = note("BeforeOpen");
  Table.AfterOpen = note("AfterOpen");
  Table.BeforeInsert = note("BeforeInsert");
  Table.OnNewRecord = note("OnNewRecord");
  Table.AfterInsert = note("AfterInsert");
  Table.BeforePost = note("BeforePost");
  Table.AfterPost = note("AfterPost");
  Table.BeforeClose = note("BeforeClose");
  Table.AfterClose = note("AfterClose");
  // The fixture's scroll hooks are removed so that only the listed events take part.
  Table.BeforeScroll = nullptr;
  Table.AfterScroll = nullptr;
  Table.Open();
  Table.Append();
  Table.FieldByName("V")->SetAsString("new");
  Table.Post();
  Table.Close();
  EXPECT_EQ(order, (std::vector<std::string>{"BeforeOpen", "AfterOpen", "BeforeInsert",
                                             "OnNewRecord", "AfterInsert", "BeforePost",
                                             "AfterPost", "BeforeClose", "AfterClose"}));
  // The thirty rows plus the one appended: the post reached the file.
  EXPECT_EQ(xbtest::RawRecCount(Path), 31);
}

TEST_F(DataSetWindow, RequiredFieldsMustHaveAValue) {
  Table.Open();
  Table.FieldByName("V")->Required = true;
  Table.Append();
  try {
    Table.Post();
    FAIL() << "posted without a value";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field 'V' must have a value");
  }
  // A refused post leaves the record in insert state so the value can still be supplied.
  EXPECT_EQ(Table.State(), dsInsert);
}

// The window is read lazily after a repositioning; whatever the steps before, a grid that
// looks at it must find the rows the record set's window rules give, around the active one.
TEST_F(DataSetWindow, AGridFindsTheWindowAroundTheRecordItWasMovedTo) {
  struct Case {
    const char* what;
    std::function<void()> steps;
    std::string firstRow, lastRow;
    int32_t active;
  };
  std::vector<Case> cases = {
      {"the old index is kept", [&] { Table.SetRecNo(20); }, "r16", "r25", 4},
      {"a window replaced before anyone looked",
       [&] {
         Table.SetRecNo(20);
         Table.SetRecNo(12);
         Table.SetRecNo(15);
       },
       "r11", "r20", 4},
      {"near the top fewer rows come before", [&] { Table.SetRecNo(2); }, "r1", "r10", 1},
      {"near the end the rows before fill the room", [&] { Table.SetRecNo(29); }, "r21", "r30", 8},
      {"a move goes on within the read window",
       [&] {
         Table.SetRecNo(20);
         Table.Next();
       },
       "r16", "r25", 5},
      {"an appended record, posted, is last with the rows before it",
       [&] {
         Table.Append();
         Table.FieldByName("V")->SetAsString("new");
         Table.Post();
       },
       "r22", "new", 9},
  };
  // Each case reopens the table and steps to r5, which is row 4 of the grid, before running its
  // own steps; for example SetRecNo(20) keeps index 4, giving rows r16..r25.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Table.Close();
    Table.Open();
    for (int i = 0; i < 4; ++i) Table.Next();  // r5, the fifth row of the grid
    c.steps();
    std::string active = Value();
    ASSERT_EQ(Grid.RecordCount(), 10);
    EXPECT_EQ(Grid.ActiveRecord(), c.active);
    std::vector<std::string> rows;
    for (int32_t i = 0; i < Grid.RecordCount(); ++i) {
      // SetActiveRecord returns the index it replaced, and that index is put back so reading the
      // window does not move the cursor.
      int32_t old = Table.SetActiveRecord(Grid.FirstRecord() + i);
      rows.push_back(Value());
      Table.SetActiveRecord(old);
    }
    EXPECT_EQ(rows.front(), c.firstRow);
    EXPECT_EQ(rows.back(), c.lastRow);
    EXPECT_EQ(rows[static_cast<size_t>(c.active)], active);
    EXPECT_EQ(Value(), active) << "looking at the window leaves the active record";
    Table.Next();
    // When the active row is the window's last, there is no following row in it to compare
    // against.
    if (c.lastRow != rows[static_cast<size_t>(c.active)]) {
      EXPECT_EQ(Value(), rows[static_cast<size_t>(c.active) + 1]) << "the cursor followed";
    }
  }
}

namespace {

// A link that is part of a record set, as a detail's link to its master is.
struct TPartLink : TDataLink {
  // Setting the owner makes the link count as part of Table, the way a detail's link to its master
  // is part of the detail.
  explicit TPartLink(TDataSet* owner) { SetOwnerDataSet(owner); }
};

}  // namespace

TEST_F(DataSetWindow, DataSourcesMayNotLinkInACircle) {
  std::string detailPath = Dir.File("DETAIL.DBF");
  xbtest::MakeTable(detailPath, "V,C,5,0", {{"d1"}});
  TXbTable detail;
  detail.SetTableName(detailPath);
  // The detail follows Table through Table's own Source, so linking Table to the detail's source
  // would close a loop.
  detail.SetMasterSource(&Source);  // detail follows Table
  TDataSource detailSource;
  detailSource.SetDataSet(&detail);
  TDataSource other;
  TXbTable unrelated;
  other.SetDataSet(&unrelated);
  struct Case {
    const char* what;
    TDataSource* source;
    bool circular;
  };
  for (const Case& c : {Case{"to its own record set", &Source, true},
                        Case{"back through the detail's master link", &detailSource, true},
                        Case{"to a record set it does not lead back from", &other, false}}) {
    SCOPED_TRACE(c.what);
    TPartLink link(&Table);
    EXPECT_EQ(xbtest::ErrorOf([&] { link.SetDataSource(c.source); }),
              c.circular ? "Circular datalinks are not allowed" : "(no error)");
    // A refused link is left unconnected rather than pointing at the source that was refused.
    EXPECT_EQ(link.DataSource(), c.circular ? nullptr : c.source);
  }
}

// An insert opens a place in the window; it leaves the begin and end flags as they were.
TEST_F(DataSetWindow, InsertKeepsTheBeginAndEndFlags) {
  Table.Open();
  ASSERT_TRUE(Table.TDataSet::Bof());
  Table.Insert();
  EXPECT_TRUE(Table.TDataSet::Bof());
  EXPECT_FALSE(Table.TDataSet::Eof());
  Table.Cancel();
  Table.Last();
  ASSERT_TRUE(Table.TDataSet::Eof());
  Table.Insert();
  EXPECT_TRUE(Table.TDataSet::Eof());
  EXPECT_FALSE(Table.TDataSet::Bof());
  Table.Cancel();
  // From r30 this lands on r25, away from both ends.
  Table.MoveBy(-5);
  ASSERT_FALSE(Table.TDataSet::Bof() || Table.TDataSet::Eof());
  Table.Insert();
  EXPECT_FALSE(Table.TDataSet::Bof() || Table.TDataSet::Eof());
}

// The new record of an append stands past the last one: the end flag stays set (the begin
// flag is cleared) until the append ends, and the appended row is the last of the window.
TEST_F(DataSetWindow, AppendLeavesTheEndFlagSet) {
  Table.Open();
  for (bool blank : {false, true}) {
    SCOPED_TRACE(blank ? "AppendBlank" : "Append");
    Table.First();
    ASSERT_TRUE(Table.TDataSet::Bof());
    if (blank)
      Table.AppendBlank();
    else
      Table.Append();
    EXPECT_TRUE(Table.TDataSet::Eof());
    EXPECT_FALSE(Table.TDataSet::Bof());
    // The appended row takes the bottom of the window and the rows above it hold the table's last
    // records, whichever record the append started from.
    EXPECT_EQ(Grid.ActiveRecord(), 9);
    EXPECT_EQ(Grid.RecordCount(), 10);
    Table.SetActiveRecord(8);
    EXPECT_EQ(Value(), "r30") << "the window above it holds the last records";
    Table.SetActiveRecord(9);
    Table.Cancel();
    EXPECT_EQ(Value(), "r1") << "a cancelled append returns to the record it left";
    EXPECT_FALSE(Table.TDataSet::Eof());
  }
  Table.Last();
  Table.Append();
  Table.FieldByName("V")->SetAsString("r31");
  // The record has a value, so the move posts it as r31 before stepping up to r30.
  EXPECT_EQ(Table.MoveBy(-1), -1) << "moving up from a written append posts it and moves";
  EXPECT_EQ(Value(), "r30");
  EXPECT_EQ(Table.RecCount(), 31);
}

// A control connected while the record set stands on its last record grows the window with
// the records above it, and shows them: the active record is its last row.
TEST_F(DataSetWindow, ALinkConnectedAtTheEndShowsTheRecordsAboveIt) {
  // Without the grid only Edit's single record is wanted, so the window is one record when the
  // table reaches its end.
  Grid.SetDataSource(nullptr);
  Table.Open();
  Table.Last();
  ASSERT_EQ(Table.BufferCount(), 1);
  Grid.SetDataSource(&Source);
  EXPECT_EQ(Table.BufferCount(), 10);
  EXPECT_EQ(Grid.RecordCount(), 10);
  EXPECT_EQ(Grid.ActiveRecord(), 9);
  Grid.SetActiveRecord(0);
  EXPECT_EQ(Value(), "r21");
  Grid.SetActiveRecord(9);
  EXPECT_EQ(Value(), "r30");
}

TEST_F(DataSetWindow, ALinkGrownAtTheEndShowsTheRecordsAboveIt) {
  // A grid on a page not shown yet wants one row; it grows when the page shows, while the
  // table stands on its last record.
  Grid.SetBufferCount(1);
  Table.Open();
  Table.Last();
  ASSERT_EQ(Table.BufferCount(), 1);
  // Growing at the end fills the new rows from above, r21..r29, so the active r30 stays on the
  // bottom row.
  Grid.SetBufferCount(10);
  EXPECT_EQ(Grid.RecordCount(), 10);
  EXPECT_EQ(Grid.ActiveRecord(), 9);
  Grid.SetActiveRecord(0);
  EXPECT_EQ(Value(), "r21");
  // A link that did not grow keeps the record it showed.
  EXPECT_EQ(Edit.RecordCount(), 1);
}
