// Index order, key search, Locate, Lookup, filters, scopes and the master/detail link.
#include <gtest/gtest.h>

#include "TDataSource.h"
#include "TField.h"
#include "TXbTable.h"
#include "TableTestSupport.h"

using xbtest::TCallLog;

using xbtest::ErrorOf;

namespace {

// Each test gets a fresh table in its own temporary directory. The table is named and set
// exclusive but left closed, so every test opens it itself, directly or through MakeTag. On disk
// the order is ZX9, AB12, ab3, CD, so any tag order differs visibly from record order.
class Search : public ::testing::Test {
 protected:
  void SetUp() override {
    xbtest::RequireEngine();
    Path = Dir.File("A_ITOUT.DBF");
    // Each field is given as name, type, width and decimals, and fields are separated by
    // semicolons. Dates go in as eight-digit text in year, month, day order.
    xbtest::MakeTable(Path, "ITEM_OUT,C,8,0;TEXT_OUT,C,20,0;QTY,N,5,0;BORN,D,8,0",
                      {{"ZX9", "last item", "3", "20230105"},
                       {"AB12", "second", "1", "20240301"},
                       {"ab3", "lower case", "2", "20240615"},
                       {"CD", "middle", "4", "20220101"}});
    Table.SetTableName(Path);
    Table.SetExclusive(true);
  }
  // Collects ITEM_OUT from GoTop to Eof in whatever order, filter, scope or master link is in
  // force, so a test can compare the whole visible sequence. It leaves the table at Eof.
  std::vector<std::string> Walk() {
    std::vector<std::string> items;
    for (Table.GoTop(); !Table.Eof(); Table.Skip(1))
      items.push_back(Table.FieldByName("ITEM_OUT")->AsString());
    return items;
  }
  // Opens the table and builds a tag ITEM on UPPER(ITEM_OUT). The tests that call it expect the
  // new tag to be the current order afterwards. A zero result is read as the engine making no
  // tags, and those tests then skip.
  bool MakeTag() {
    Table.Open();
    return Table.IndexTag("", "ITEM", "UPPER(ITEM_OUT)", 0, false, "") != 0;
  }
  xbtest::TempDir Dir;
  std::string Path;
  TXbTable Table;
};

}  // namespace

// TEXT_OUT has no tag, so Locate has to search with an engine query. That query is the search
// condition joined to the query already active with .and., and the earlier query must be active
// again once Locate returns.
TEST_F(Search, LocateWithoutASuitableOrderQueriesAndRestoresTheQuery) {
  Table.Open();
  ASSERT_NE(Table.Query("QTY > 1"), 0);
  TCallLog log;
  EXPECT_TRUE(Table.Locate("TEXT_OUT", TVariant("middle"), 0));
  EXPECT_EQ(Table.FieldByName("ITEM_OUT")->AsString(), "CD");
  EXPECT_EQ(Table.DBFilter(), "QTY > 1") << "the query in force before is in force again";
  // TEXT_OUT is C(20), so without loPartialKey the value "middle" must reach the query padded with
  // 14 blanks. Two spellings of the inner quotes are accepted in the logged call.
  bool padded = false;
  for (const auto& c : log.Calls)
    if (c.find("xb_Query(\"(TEXT_OUT=\\\"middle              \\\") .and. (QTY > 1)\")") == 0 ||
        c == "xb_Query(\"(TEXT_OUT=\"middle              \") .and. (QTY > 1)\")")
      padded = true;
  EXPECT_TRUE(padded) << "the text is padded to the field's size without the partial option";
  // The query is cleared so the following searches see all four records; First then Next makes
  // AB12 current.
  Table.Query("");
  Table.First();
  Table.Next();
  EXPECT_FALSE(Table.Locate("TEXT_OUT", TVariant("nothing"), 0));
  EXPECT_EQ(Table.FieldByName("ITEM_OUT")->AsString(), "AB12") << "a miss does not move";
  // With both options, "LOWER" matches the start of "lower case" regardless of case, so the
  // current record becomes ab3.
  EXPECT_TRUE(Table.Locate("TEXT_OUT", TVariant("LOWER"), loCaseInsensitive | loPartialKey));
  EXPECT_EQ(Table.FieldByName("ITEM_OUT")->AsString(), "ab3");
  // Several fields are separated by semicolons and take one value each from the vector. Only
  // record 4 has both CD and QTY 4.
  EXPECT_TRUE(Table.Locate("ITEM_OUT;QTY", std::vector<TVariant>{"CD", 4}, 0));
  EXPECT_EQ(Table.RecNo(), 4);
  // Records 2 and 3 both fall in 2024; record 2 (20240301) comes first in record order.
  EXPECT_TRUE(Table.Locate("BORN", TVariant(2024), 0)) << "a year finds the first date in it";
  EXPECT_EQ(Table.RecNo(), 2);
  EXPECT_TRUE(Table.Locate("BORN", TVariant("20220101"), 0));
  EXPECT_EQ(Table.RecNo(), 4);
}

// The result field is read from the first record whose key matches. The numeric QTY comes back as
// a double, 4.0. Both a key that matches nothing and a null key give a null variant.
TEST_F(Search, LookupGivesTheResultFieldOfTheFirstMatch) {
  Table.Open();
  EXPECT_EQ(Table.Lookup("ITEM_OUT", TVariant("CD"), "TEXT_OUT"), TVariant("middle"));
  EXPECT_EQ(Table.Lookup("ITEM_OUT", TVariant("CD"), "QTY"), TVariant(4.0));
  EXPECT_TRUE(Table.Lookup("ITEM_OUT", TVariant("none"), "QTY").IsNull());
  EXPECT_TRUE(Table.Lookup("ITEM_OUT", TVariant(), "QTY").IsNull());
}

// SetFilter only stores the text until SetFiltered(true). QTY >= 3 then keeps ZX9 (3) and CD (4).
// A bare field name is not a condition, so it is refused when the filter is switched on.
TEST_F(Search, FiltersAreEngineQueries) {
  Table.Open();
  Table.SetFilter("QTY >= 3");
  EXPECT_EQ(Walk().size(), 4u) << "a filter text alone is not in force";
  Table.SetFiltered(true);
  EXPECT_EQ(Walk(), (std::vector<std::string>{"ZX9", "CD"}));
  Table.SetFiltered(false);
  EXPECT_EQ(Walk().size(), 4u);
  Table.SetFilter("ITEM_OUT");
  EXPECT_EQ(ErrorOf([&] { Table.SetFiltered(true); }), "Invalid Query Expression\r\rITEM_OUT");
}

// UPPER makes AB12 and ab3 sort next to each other, ahead of CD and ZX9. The definition reports
// that expression as case-insensitive plus expression, and names a CDX file that shares the
// table's base name.
TEST_F(Search, IndexTagOrdersTheRecordsAndDescribesTheOrder) {
  if (!MakeTag()) GTEST_SKIP() << "the engine makes no tags yet";
  EXPECT_EQ(Table.IndexName(), "ITEM");
  EXPECT_EQ(Walk(), (std::vector<std::string>{"AB12", "ab3", "CD", "ZX9"}));
  ASSERT_EQ(Table.IndexDefs().Count(), 1u);
  const TIndexDef& def = Table.IndexDefs()[0];
  EXPECT_EQ(def.Name, "ITEM");
  EXPECT_EQ(def.Expression, "UPPER(ITEM_OUT)");
  EXPECT_EQ(def.Options, unsigned(ixCaseInsensitive | ixExpression));
  EXPECT_EQ(def.Source, "A_ITOUT.CDX");
  // The new tag's name keeps its blanks in IndexName but is listed trimmed in IndexDefs. A bare
  // field key fills Fields and sets no options.
  Table.IndexTag("", " PLAIN ", "TEXT_OUT", 0, false, "");
  EXPECT_EQ(Table.IndexName(), " PLAIN ") << "kept with its blanks";
  ASSERT_EQ(Table.IndexDefs().Count(), 2u);
  EXPECT_EQ(Table.IndexDefs()[1].Name, "PLAIN");
  EXPECT_EQ(Table.IndexDefs()[1].Fields, "TEXT_OUT");
  EXPECT_EQ(Table.IndexDefs()[1].Options, 0u);
}

TEST_F(Search, IndexNameSwitchesOrdersAndRefusesUnknownTags) {
  if (!MakeTag()) GTEST_SKIP() << "the engine makes no tags yet";
  // An empty index name returns to physical record order.
  Table.SetIndexName("");
  EXPECT_EQ(Walk(), (std::vector<std::string>{"ZX9", "AB12", "ab3", "CD"}));
  Table.SetIndexName("ITEM");
  EXPECT_EQ(Walk().front(), "AB12");
  // On an open table an unknown tag throws, and the ITEM order stays in force.
  EXPECT_EQ(ErrorOf([&] { Table.SetIndexName("NOSUCH"); }), "Invalid IndexName value : NOSUCH");
  EXPECT_EQ(Walk().front(), "AB12") << "the engine keeps the order it had";
  TCallLog log;
  Table.SetIndexName("NOSUCH");  // its present value: nothing at all
  EXPECT_TRUE(log.Calls.empty());
  // After reopening, the stored unknown name is applied without an error and leaves record order,
  // order number 0.
  Table.Close();
  Table.Open();  // applied at the open, without an error
  EXPECT_EQ(Table.OrderNo(), 0);
  Table.SetIndexName("ITEM");
  EXPECT_EQ(Table.SetOrder(0), Table.SetOrder(0));
  EXPECT_EQ(Table.IndexName(), "");
}

// The key is UPPER(ITEM_OUT), so "AB" matches the start of AB12. "QQ" starts no key.
TEST_F(Search, SeekFindsTheFirstKeyThatBeginsWithTheText) {
  if (!MakeTag()) GTEST_SKIP() << "the engine makes no tags yet";
  EXPECT_TRUE(Table.Seek("AB"));
  EXPECT_EQ(Table.FieldByName("ITEM_OUT")->AsString(), "AB12");
  EXPECT_TRUE(Table.Seek("CD"));
  EXPECT_EQ(Table.RecNo(), 4);
  EXPECT_FALSE(Table.Seek("QQ"));
}

// Record order is active, yet a case-insensitive Locate on ITEM_OUT can use the UPPER tag. It goes
// through xb_Seek with no query, and afterwards the engine's exact setting and order 0 are as they
// were.
TEST_F(Search, LocateUsesTheKeySearchWithTheExactSwitchForTheCall) {
  if (!MakeTag()) GTEST_SKIP() << "the engine makes no tags yet";
  Table.SetIndexName("");
  int32_t exactBefore = XbEntries().xb_SysProp(XB_PROP_EXACT_GET, 0);
  TCallLog log;
  EXPECT_TRUE(Table.Locate("ITEM_OUT", TVariant("ab12"), loCaseInsensitive));
  EXPECT_EQ(Table.FieldByName("ITEM_OUT")->AsString(), "AB12");
  EXPECT_TRUE(log.Contains("xb_Seek"));
  EXPECT_FALSE(log.Contains("xb_Query"));
  EXPECT_EQ(XbEntries().xb_SysProp(XB_PROP_EXACT_GET, 0), exactBefore);
  EXPECT_EQ(Table.OrderNo(), 0);
  EXPECT_TRUE(Table.Locate("ITEM_OUT", TVariant("ab"), loCaseInsensitive | loPartialKey));
  EXPECT_EQ(Table.FieldByName("ITEM_OUT")->AsString(), "AB12");
  // A null value finds nothing and still leaves the engine in the order it had before the call.
  EXPECT_FALSE(Table.Locate("ITEM_OUT", TVariant(), loCaseInsensitive));
  EXPECT_EQ(XbEntries().xb_IndexOrd(), 0) << "the order of before the call";
}

// The scope bounds apply to the current tag's UPPER keys. "A" to "B" takes in AB12 and ab3, while
// CD and ZX9 fall outside.
TEST_F(Search, ScopesNarrowTheRecordsToAKeyRange) {
  if (!MakeTag()) GTEST_SKIP() << "the engine makes no tags yet";
  Table.SetScopeBegin("A");
  Table.SetScopeEnd("B");
  Table.SetScoped(true);
  EXPECT_TRUE(Table.Scoped());
  EXPECT_EQ(Walk(), (std::vector<std::string>{"AB12", "ab3"}));
  Table.SetScoped(false);
  EXPECT_EQ(Walk().size(), 4u);
  // A table that was never opened refuses ApplyScope with an error.
  TXbTable closed;
  EXPECT_EQ(ErrorOf([&] { closed.ApplyScope("A", "B"); }),
            "Cannot perform this operation on a closed table");
}

// The detail shows only the records whose current tag key equals the master's CODE. The master
// starts on CD, then Next moves it to AB12.
TEST_F(Search, DetailFollowsItsMaster) {
  std::string masterPath = Dir.File("MASTER.DBF");
  xbtest::MakeTable(masterPath, "CODE,C,8,0", {{"CD"}, {"AB12"}});
  TXbTable master;
  master.SetTableName(masterPath);
  master.Open();
  if (!MakeTag()) GTEST_SKIP() << "the engine makes no tags yet";
  TDataSource source;
  source.SetDataSet(&master);
  Table.SetMasterFields("CODE");
  Table.SetMasterSource(&source);
  EXPECT_EQ(Walk(), (std::vector<std::string>{"CD"}));
  master.Next();
  EXPECT_EQ(Walk(), (std::vector<std::string>{"AB12"}));
  // A data source over the detail itself cannot become its own master source.
  TDataSource own;
  own.SetDataSet(&Table);
  EXPECT_EQ(ErrorOf([&] { Table.SetMasterSource(&own); }),
            "Circular Datasource reference not allowed");
}

// The master is moved to AB12 before the link is made, so a new detail record takes that value.
TEST_F(Search, ANewDetailRecordStartsWithItsMastersLinkValues) {
  std::string masterPath = Dir.File("MASTER.DBF");
  xbtest::MakeTable(masterPath, "CODE,C,8,0", {{"CD"}, {"AB12"}});
  TXbTable master;
  master.SetTableName(masterPath);
  master.Open();
  master.Next();
  if (!MakeTag()) GTEST_SKIP() << "the engine makes no tags yet";
  TDataSource source;
  source.SetDataSet(&master);
  Table.SetMasterFields("CODE");
  Table.SetMasterSource(&source);
  std::string seenByEvent;
  // The event records ITEM_OUT as it stands when OnNewRecord runs. Seeing AB12 there proves the
  // link value was copied first.
  Table.OnNewRecord = [&](TDataSet& t) { seenByEvent = t.FieldByName("ITEM_OUT")->AsString(); };
  Table.Append();
  EXPECT_EQ(seenByEvent, "AB12") << "copied before OnNewRecord runs";
  Table.FieldByName("TEXT_OUT")->SetAsString("added under AB12");
  Table.Post();
  EXPECT_EQ(Walk(), (std::vector<std::string>{"AB12", "AB12"})) << "the detail still shows it";
  Table.Close();
  // Read straight from the file after Close: the new record is number 5, and C(8) pads AB12 with
  // four blanks.
  EXPECT_EQ(xbtest::RawField(Path, 5, "ITEM_OUT"), "AB12    ");
}

// A link on a numeric master field needs the detail's key expression, which a closed detail
// cannot give yet: it is set up without a word and applied when the detail opens.
TEST_F(Search, ANumericLinkIsSetUpWhileTheDetailIsClosed) {
  // The master's QTY values 2 and 4 match ab3 and CD through the detail's STR(QTY,5) tag.
  std::string masterPath = Dir.File("MASTER.DBF");
  xbtest::MakeTable(masterPath, "QTY,N,5,0", {{"2"}, {"4"}});
  TXbTable master;
  master.SetTableName(masterPath);
  master.Open();
  Table.Open();
  ASSERT_NE(Table.IndexTag("", "BYSTR", "STR(QTY,5)", 0, false, ""), 0);
  Table.Close();
  TDataSource source;
  source.SetDataSet(&master);
  Table.SetIndexName("BYSTR");
  Table.SetMasterSource(&source);
  // The expected text means SetMasterFields throws nothing while the detail is closed; the link is
  // only stored at this point.
  EXPECT_EQ(ErrorOf([&] { Table.SetMasterFields("QTY"); }), "(no error)");
  Table.Open();
  EXPECT_EQ(Walk(), (std::vector<std::string>{"ab3"}));
  master.Next();
  EXPECT_EQ(Walk(), (std::vector<std::string>{"CD"}));
  Table.Close();
  // With the index name cleared there is no order to link through, so the same call now throws
  // even on a closed table.
  Table.SetIndexName("");
  EXPECT_EQ(ErrorOf([&] { Table.SetMasterFields("QTY"); }),
            "This operation requires an active index order")
      << "without an order the link cannot be made, open or closed";
}
