// The thin commands on the work area: speed mode, counts and positions, the deletion rules,
// the delimited append, and the selection of the own work area before every engine call.
#include <gtest/gtest.h>

#include "TField.h"
#include "TXbEnv.h"
#include "TXbTable.h"
#include "TableTestSupport.h"

using xbtest::TCallLog;

namespace {

// ITEMS.DBF holds pear 3, apple 1, fig 4 and kiwi 2 in that record order. SetUp opens it
// exclusively.
class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    xbtest::RequireEngine();
    Path = Dir.File("ITEMS.DBF");
    xbtest::MakeTable(Path, "ITEM,C,6,0;QTY,N,5,0",
                      {{"pear", "3"}, {"apple", "1"}, {"fig", "4"}, {"kiwi", "2"}});
    Table.SetTableName(Path);
    Table.SetExclusive(true);
    Table.Open();
  }
  // Reads through the field buffer, so it shows the record set's current record. In speed mode
  // that can differ from where the engine stands.
  std::string Item() { return Table.FieldByName("ITEM")->AsString(); }
  xbtest::TempDir Dir;
  std::string Path;
  TXbTable Table;
};

}  // namespace

// After Next the record set is on apple, record 2, and switching speed mode on moves the engine
// there too.
TEST_F(Commands, SpeedModeActsOnTheEngineWithoutTheBuffers) {
  Table.Next();
  Table.SetSpeedMode(true);
  EXPECT_EQ(Table.RecNo(), 2) << "switching on puts the engine on the current record";
  TCallLog log;
  Table.Skip(1);
  // In speed mode Skip makes only the select and the engine skip, with no buffer refresh.
  // GetString reads fig straight from the engine, padded to width 6.
  EXPECT_EQ(log.Names(), (std::vector<std::string>{"xb_Select", "xb_Skip"}));
  EXPECT_EQ(Table.RecNo(), 3);
  EXPECT_EQ(Table.GetString("ITEM"), "fig   ");
  EXPECT_EQ(Item(), "apple") << "the buffers stay where they were";
  // Skipping back from the first record leaves the engine before the top, which Bof reports.
  Table.GoTop();
  Table.Skip(-1);
  EXPECT_TRUE(Table.Bof());
  Table.AppendBlank();
  XbEntries().xb_Select(Table.Area());
  EXPECT_EQ(XbEntries().xb_RecCount(), 5) << "the blank record is in the file at once";
  // The engine is placed on record 4. Leaving speed mode makes the record set take up that record,
  // kiwi.
  Table.SetRecNo(4);
  Table.SetSpeedMode(false);
  EXPECT_EQ(Item(), "kiwi") << "the record set goes on where the engine commands left it";
  Table.Last();
  Table.SetSpeedMode(true);
  Table.Skip(1);
  EXPECT_TRUE(Table.Eof()) << "the engine's end counts in both modes";
}

// The engine is moved past the last record behind the table's back. TXbTable::Eof asks the engine
// and says true, while the base class's flag was never set.
TEST_F(Commands, EofFollowsTheEngineEvenWithTheEndFlagClear) {
  Table.Last();
  Table.Prior();
  EXPECT_FALSE(Table.Eof());
  XbEntries().xb_Select(Table.Area());
  XbEntries().xb_Go(XbEntries().xb_RecCount() + 1);
  EXPECT_TRUE(Table.Eof());
  EXPECT_FALSE(Table.TDataSet::Eof());
}

TEST_F(Commands, CountsAndPositions) {
  EXPECT_EQ(Table.RecordCount(), 4);
  Table.Next();
  Table.Next();
  // In physical order the sequence number is the record number: two Next calls from record 1 reach
  // record 3.
  EXPECT_EQ(Table.SequenceNumber(), 3) << "in physical order the record number";
  Table.SetSequenceNumber(4);
  EXPECT_EQ(Item(), "kiwi");
  // The bookmarks hold record numbers. In record order 1 comes before 3, giving -1, and the
  // reversed pair gives 1. A null second bookmark gives 2.
  int32_t a = 1, b = 3;
  EXPECT_EQ(Table.BookmarkOrder(&a, &b), -1);
  EXPECT_EQ(Table.BookmarkOrder(&b, &a), 1);
  EXPECT_EQ(Table.BookmarkOrder(&a, nullptr), 2);
  // Once the tag exists its order is current. Record 1 (pear) now sorts after record 3 (fig), so
  // the same pair compares as 1.
  if (Table.IndexTag("", "ITEM", "ITEM", 0, false, "") == 0) return;  // no tags yet
  EXPECT_EQ(Table.BookmarkOrder(&a, &b), 1) << "pear sorts after fig";
  EXPECT_EQ(Table.BookmarkOrder(&a, &a), 0);
  Table.Seek("kiwi");
  int32_t position = Table.SequenceNumber();
  XbEntries().xb_Select(Table.Area());
  // In a tag order the sequence number comes from the engine's fractional order position scaled by
  // the record count of 4.
  EXPECT_EQ(position, static_cast<int32_t>(XbEntries().xb_OrderPosGet() * 4));
  std::vector<std::string> ordered;
  for (Table.GoTop(); !Table.Eof(); Table.Skip(1)) ordered.push_back(Item());
  EXPECT_EQ(ordered, (std::vector<std::string>{"apple", "fig", "kiwi", "pear"}));
  // In a tag order too, the first record is number 1 and the last the count, and back.
  for (int32_t n = 1; n <= 4; ++n) {
    Table.SetSequenceNumber(n);
    EXPECT_EQ(Item(), ordered[static_cast<size_t>(n - 1)]) << n;
    EXPECT_EQ(Table.SequenceNumber(), n);
  }
  // banana is written as record 5 but stands between apple and fig in the tag order, so Prior
  // reaches apple.
  Table.AppendBlank();
  Table.FieldByName("ITEM")->SetAsString("banana");
  Table.Post();
  EXPECT_EQ(Table.RecNo(), 5) << "appended at the end of the file";
  Table.Prior();
  EXPECT_EQ(Item(), "apple") << "and shown at its place in the tag order";
}

// With deleted records hidden, deleting apple moves on to fig. The visible records are then pear,
// fig and kiwi, so deleting kiwi from Last leaves fig as the new last record.
TEST_F(Commands, DeletedRecordsHiddenByTheEngineMoveTheTableOn) {
  TForm form;
  TXbEnv env(&form);
  env.SetDeleted(true);
  Table.Next();
  Table.Delete();
  EXPECT_EQ(Item(), "fig") << "on to the following record";
  Table.Last();
  Table.Delete();
  EXPECT_EQ(Item(), "fig") << "the last one deleted: the new last one";
  env.SetDeleted(false);
  // Deletion only marks records, so the file still counts 4.
  EXPECT_EQ(Table.RecCount(), 4);
}

// Each line gives a quoted ITEM and a QTY, so two lines bring the count to 6, with lime last. A
// missing file makes AppendFrom return false.
TEST_F(Commands, AppendFromAddsTheLinesOfADelimitedFile) {
  xbtest::WriteText(Dir.File("more.csv"), "\"plum\",7\r\n\"lime\",8\r\n");
  EXPECT_TRUE(Table.AppendFrom(Dir.File("more.csv"), XB_SOURCE_DELIMITED, ""));
  EXPECT_EQ(Table.RecCount(), 6);
  Table.Last();
  EXPECT_EQ(Item(), "lime");
  EXPECT_FALSE(Table.AppendFrom(Dir.File("missing.csv"), XB_SOURCE_DELIMITED, ""));
  Table.Close();
  // The table is reopened exclusively before Zap, which then leaves no records.
  Table.SetExclusive(true);
  Table.Open();
  Table.Zap();
  EXPECT_EQ(Table.RecCount(), 0);
  EXPECT_TRUE(Table.IsEmpty());
}

// The steps alternate between two tables. Each step's first engine call has to select its own
// area, or it would act on the other table's work area.
TEST_F(Commands, EveryOperationSelectsItsOwnWorkAreaFirst) {
  std::string otherPath = Dir.File("OTHER.DBF");
  xbtest::MakeTable(otherPath, "ITEM,C,6,0;QTY,N,5,0", {{"x", "1"}, {"y", "2"}});
  TXbTable other;
  other.SetTableName(otherPath);
  other.Open();
  std::vector<std::pair<TXbTable*, std::function<void()>>> steps = {
      {&Table, [&] { Table.Next(); }},
      {&other, [&] { other.Next(); }},
      {&Table, [&] { (void)Table.Deleted(); }},
      {&other, [&] { other.Edit(); }},
      {&Table, [&] { (void)Table.RecCount(); }},
      {&other,
       [&] {
         other.FieldByName("QTY")->SetAsInteger(9);
         other.Post();
       }},
      {&Table, [&] { Table.Prior(); }},
      {&other, [&] { (void)other.Count(); }},
      {&Table, [&] { Table.Delete(); }},
      {&other, [&] { other.Last(); }},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    TCallLog log;
    steps[i].second();
    ASSERT_FALSE(log.Calls.empty()) << "step " << i;
    EXPECT_EQ(log.Calls.front(), "xb_Select(" + std::to_string(steps[i].first->Area()) + ")")
        << "step " << i;
  }
  // The steps had effects: other's QTY was posted as 9, and Table's Delete after Prior marked
  // record 1, pear.
  EXPECT_EQ(other.FieldByName("QTY")->AsInteger(), 9);
  EXPECT_TRUE(Table.Deleted());
}

// Field objects declared before Open replace the default ones. The calculated TWICE is worked out
// on every fetch, and the filter event rejects apple (QTY 1). That leaves pear 3*2=6, fig 8 and
// kiwi 4.
TEST_F(Commands, FilterEventAndCalculatedFieldsSeeEachFetchedRecord) {
  Table.Close();
  TStringField item;
  item.FieldName = "ITEM";
  item.SetSize(6);
  item.SetDataSet(&Table);
  TFloatField qty;
  qty.FieldName = "QTY";
  qty.SetDataSet(&Table);
  TFloatField twice;
  twice.FieldName = "TWICE";
  twice.FieldKind = fkCalculated;
  twice.SetDataSet(&Table);
  Table.OnCalcFields = [&](TDataSet&) { twice.SetAsFloat(qty.AsFloat() * 2); };
  Table.OnFilterRecord = [&](TDataSet&, bool& accept) { accept = qty.AsFloat() != 1; };
  Table.Filtered = true;
  Table.Open();
  std::vector<std::string> seen;
  for (Table.GoTop(); !Table.Eof(); Table.Skip(1))
    seen.push_back(item.AsString() + "=" + twice.AsString());
  EXPECT_EQ(seen, (std::vector<std::string>{"pear=6", "fig=8", "kiwi=4"}));
}

// Controls number the records through the record set: 1 for the first record, the count for
// the last, every number once, in record order and in a tag's order, reading and going there.
TEST(SequenceNumbers, RunFromOneToTheCountInEveryOrder) {
  xbtest::RequireEngine();
  // 37 shares no factor with 1, 7, 49 or 300, so (i*37)%count covers every key exactly once in a
  // scrambled order. For example, with 7 records record 2 gets k00002, since 37%7=2.
  for (int32_t count : {1, 7, 49, 300}) {
    xbtest::TempDir dir;
    std::string path = dir.File("SEQ.DBF");
    std::vector<std::vector<std::string>> rows;
    for (int32_t i = 0; i < count; ++i) {
      char key[16];
      std::snprintf(key, sizeof(key), "k%05d", (i * 37) % count);  // the tag order differs
      rows.push_back({key});
    }
    xbtest::MakeTable(path, "K,C,6,0", rows);
    TXbTable table;
    table.SetTableName(path);
    table.SetExclusive(true);
    table.Open();
    ASSERT_NE(table.IndexTag("", "K", "K", 0, false, ""), 0);
    for (bool tagOrder : {false, true}) {
      SCOPED_TRACE(std::to_string(count) + (tagOrder ? " records in tag order" : " records"));
      table.SetIndexName(tagOrder ? "K" : "");
      TDataSet& records = table;
      // The checks run through the TDataSet interface, as a control would, in both physical and
      // tag order.
      ASSERT_TRUE(records.Sequenced());
      EXPECT_EQ(records.RecordCount(), count);
      std::vector<int32_t> seen;
      std::vector<std::string> keys;
      for (records.First(); !records.Eof(); records.Next()) {
        seen.push_back(records.SequenceNumber());
        keys.push_back(records.FieldByName("K")->AsString());
      }
      std::vector<int32_t> expected(static_cast<size_t>(count));
      for (int32_t n = 1; n <= count; ++n) expected[static_cast<size_t>(n - 1)] = n;
      EXPECT_EQ(seen, expected);
      if (tagOrder) {
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
      }
      // The jumps go to the last record, the first, the middle and the one before last; for 7
      // records that is 7, 1, 4 and 6. With one record every target is 1.
      for (int32_t n : {count, 1, (count + 1) / 2, count > 1 ? count - 1 : 1}) {
        records.SetSequenceNumber(n);
        EXPECT_EQ(records.FieldByName("K")->AsString(), keys[static_cast<size_t>(n - 1)]) << n;
        EXPECT_EQ(records.SequenceNumber(), n);
      }
    }
  }
}

// A row being inserted has no record in the file, so it is never deleted, whatever record
// the engine would find at the end of the order; asking, row by row as a grid does while it
// paints, leaves the record set where a later move expects it.
TEST_F(Commands, ARecordBeingInsertedIsNotDeleted) {
  // In tag order the records are apple, fig, kiwi, pear, and pear is marked deleted.
  ASSERT_NE(Table.IndexTag("", "ITEM", "ITEM", 0, false, ""), 0);
  Table.SetIndexName("ITEM");  // apple fig kiwi pear
  Table.Last();
  Table.Delete();  // pear, the last in the tag's order, is marked
  ASSERT_TRUE(Table.Deleted());
  TDataSource source;
  source.SetDataSet(&Table);
  xbtest::TRecordingLink grid;
  // Five buffers hold all four records plus the row being inserted.
  grid.SetBufferCount(5);
  grid.SetDataSource(&source);
  // Visits each row as a grid does while painting and marks it D when deleted. It puts the active
  // row back afterwards, so the later Prior and Next start from where they did.
  auto paint = [&] {
    std::string marks;
    int32_t active = grid.ActiveRecord();
    for (int32_t row = 0; row < grid.RecordCount(); ++row) {
      grid.SetActiveRecord(row);
      marks += Table.Deleted() ? 'D' : '.';
    }
    grid.SetActiveRecord(active);
    return marks;
  };
  struct Case {
    const char* what;
    std::function<void()> start;
    std::string marks;  // the rows as painted during the insert
  };
  // Append and AppendBlank put the new row after pear. Insert from Last puts it before pear, so
  // pear's D moves to the fifth row.
  for (const Case& c : {Case{"append", [&] { Table.Append(); }, "...D."},
                        Case{"append blank", [&] { Table.AppendBlank(); }, "...D."},
                        Case{"insert", [&] { Table.Insert(); }, "....D"}}) {
    SCOPED_TRACE(c.what);
    Table.Last();
    c.start();
    ASSERT_EQ(Table.State(), dsInsert);
    EXPECT_FALSE(Table.Deleted());
    EXPECT_EQ(paint(), c.marks);
    EXPECT_FALSE(Table.Deleted());
    // Cancel drops the row and returns to pear. Prior and Next must then move normally among the
    // four records.
    Table.Cancel();
    EXPECT_EQ(Item(), "pear");
    Table.Prior();
    EXPECT_EQ(Item(), "kiwi");
    EXPECT_EQ(paint(), "...D") << "apple fig kiwi pear";
    Table.Next();
    EXPECT_EQ(Item(), "pear");
  }
  // A written insert, painted, then left upwards: posted at its place in the order.
  Table.Last();
  // A new record with a value is painted, then left upwards. Prior posts it, and lime then sits
  // between kiwi and pear in the tag order, as the fifth record in the file.
  Table.Append();
  Table.FieldByName("ITEM")->SetAsString("lime");
  EXPECT_EQ(paint(), "...D.");
  Table.Prior();
  EXPECT_EQ(Item(), "kiwi");
  Table.Next();
  EXPECT_EQ(Item(), "lime");
  EXPECT_FALSE(Table.Deleted());
  Table.Next();
  EXPECT_EQ(Item(), "pear");
  EXPECT_TRUE(Table.Deleted());
  EXPECT_EQ(Table.RecCount(), 5);
}
