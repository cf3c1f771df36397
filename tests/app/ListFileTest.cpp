// The item list and the translation table as CSV, over real tables through the real engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TLedger.h"
#include "TListFile.h"
#include "TestSupport.h"

namespace {

// Drops every message, so the ledger can be built and used without showing anything.
class TSilentReport : public TLedgerReport {
 public:
  void Beep() override {}
  void Show(const std::string&) override {}
  void ShowInformation(const std::string&) override {}
  void ShowError(const std::string&) override {}
};

// Each test gets fresh tables in its own temporary directory, so no test sees another's records.
class ListFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::string> made;
    std::string error;
    // An ASSERT that fails inside SetUp only leaves SetUp, so the tables would stay unopened and
    // the test body would fail on them.
    ASSERT_TRUE(TLedger::CreateMissingTables(Dir.path(), made, error)) << error;
    // Both tables are pointed at the temporary directory before Open, so reads and writes stay
    // there.
    for (TXbTable* t : {&L.TableIn(), &L.TableOut()}) {
      t->SetDatabaseName(Dir.path());
      t->Open();
    }
  }
  // Members are built in declaration order, so Dir and Report exist before L, which holds Report
  // by reference.
  xbtest::TempDir Dir;
  TSilentReport Report;
  TLedger L{Report};
};

TEST_F(ListFile, SplitLine) {
  struct Case {
    const char* line;
    bool ok;
    std::vector<std::string> values;
  };
  // Doubled quotes inside a quoted value become one quote, a trailing comma gives an empty last
  // value, an empty line gives one empty value, and an unclosed quote fails.
  const Case cases[] = {
      {"a,b,c", true, {"a", "b", "c"}},
      {"\"a,1\",\"\",", true, {"a,1", "", ""}},
      {"\"say \"\"hi\"\"\",x", true, {"say \"hi\"", "x"}},
      {"", true, {""}},
      {"\"open,x", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> values;
    EXPECT_EQ(TListFile::SplitLine(c.line, values), c.ok) << c.line;
    // Values are compared only when the split succeeds; what a failed split leaves in values is
    // not checked.
    if (c.ok) {
      EXPECT_EQ(values, c.values) << c.line;
    }
  }
}

TEST_F(ListFile, ImportTakesGoodLinesAndNamesTheOthers) {
  TListFile list(L.TableIn());
  TListFile::TImportResult r = list.ImportText(
      "TYPE,ITEM_IN,TEXT_IN,ITEM_OUT,TEXT_OUT\r\n"
      "\"I\",\"3\",\"Brief\",\"4100\",\"Consults\"\r\n"
      "\r\n"
      "I,23,Standard,4100\n"
      "\"I\",\"TOOLONGCODE\",\"x\",\"4100\",\"y\"\n"
      "\"I\",\"44\",\"Long \"\"C\"\"\",\"4100\",\"Consults\"\n"
      "\"I\",\"45\",\"open\n");
  EXPECT_EQ(r.Taken, 2);
  ASSERT_EQ(r.Rejected.size(), 3u);
  EXPECT_EQ(r.Rejected[0].Line, 4);
  EXPECT_EQ(r.Rejected[0].Reason, "5 values expected, 4 found");
  EXPECT_EQ(r.Rejected[1].Line, 5);
  EXPECT_EQ(r.Rejected[1].Reason, "ITEM_IN is longer than 8 characters");
  EXPECT_EQ(r.Rejected[2].Line, 7);
  EXPECT_EQ(r.Rejected[2].Reason, "a quote is not closed");
  // Rows holds the taken values with their quoting undone.
  EXPECT_EQ(list.Rows(),
            (std::vector<std::vector<std::string>>{{"I", "3", "Brief", "4100", "Consults"},
                                                   {"I", "44", "Long \"C\"", "4100", "Consults"}}));
}

TEST_F(ListFile, ExportThenImportGivesTheSameRecords) {
  TListFile items(L.TableOut());
  // No header line: the first line is data.
  TListFile::TImportResult r = items.ImportText(
      "\"I\",\"4100-CONSULTS\",\"Consultation fees, all \"\"levels\"\"\"\n"
      "\"\",\"4190\",\"\"\n");
  ASSERT_EQ(r.Taken, 2);
  // The export writes a header from the table's fields and quotes every value, doubling any quote
  // inside it.
  std::string text = items.ExportText();
  EXPECT_EQ(text,
            "TYPE,ITEM_OUT,TEXT_OUT\n"
            "\"I\",\"4100-CONSULTS\",\"Consultation fees, all \"\"levels\"\"\"\n"
            "\"\",\"4190\",\"\"\n");
  ASSERT_TRUE(items.ExportFile(Dir.File("items.csv")));
  // The table is emptied so that the re-import lands on nothing and its export can be compared
  // with the first one.
  L.TableOut().Zap();
  TListFile::TImportResult again;
  ASSERT_TRUE(items.ImportFile(Dir.File("items.csv"), again));
  EXPECT_EQ(again.Taken, 2);
  EXPECT_TRUE(again.Rejected.empty());
  EXPECT_EQ(items.ExportText(), text);
  // A file that cannot be read makes ImportFile return false.
  EXPECT_FALSE(items.ImportFile(Dir.File("missing.csv"), again));
}

// What an import warns about: lines it takes that need a look. The codes compare as the
// translation compares them (letter case and trailing blanks do not matter).
TEST_F(ListFile, ImportWarnsAboutCodesThatNeedALook) {
  TListFile items(L.TableOut());
  // The item list holds 4100 and 4200, which the ITEM_OUT checks below compare against.
  ASSERT_EQ(items.ImportText("\"I\",\"4100\",\"Fees\"\n\"I\",\"4200\",\"Other\"\n").Taken, 2);
  struct Case {
    const char* name;
    bool translations;
    std::string text;
    int32_t taken;
    std::vector<std::string> warnings;  // "line: reason"
  };
  // The byte-order mark is dropped so the header is still recognised. "3 " matches "3", "t1"
  // matches the stored "T1", and "4100 " and a blank ITEM_OUT raise no warning.
  const Case cases[] = {
      {"a byte-order mark before the header",
       true,
       "\xEF\xBB\xBFTYPE,ITEM_IN,TEXT_IN,ITEM_OUT,TEXT_OUT\n\"I\",\"3\",\"x\",\"4100\",\"Fees\"\n",
       1,
       {}},
      {"a code twice in the file",
       true,
       "\"I\",\"3\",\"x\",\"4100\",\"\"\n\"I\",\"9\",\"x\",\"\",\"\"\n\"I\",\"3 "
       "\",\"y\",\"4200\",\"\"\n",
       3,
       {"3: ITEM_IN \"3 \" is on line 1 already"}},
      {"a code already in the table",
       true,
       "\"I\",\"t1\",\"x\",\"4100\",\"\"\n",
       1,
       {"1: ITEM_IN \"t1\" is in the table already"}},
      {"an ITEM_OUT the item list does not hold",
       true,
       "\"I\",\"5\",\"x\",\"4300\",\"\"\n\"I\",\"6\",\"x\",\"4100 "
       "\",\"\"\n\"I\",\"7\",\"x\",\"\",\"\"\n",
       3,
       {"1: ITEM_OUT \"4300\" is not in the item list"}},
      {"an item twice and one already listed",
       false,
       "TYPE,ITEM_OUT,TEXT_OUT\n\"I\",\"4300\",\"x\"\n\"I\",\"4300\",\"y\"\n\"I\",\"4200\",\"z\"\n",
       3,
       {"3: ITEM_OUT \"4300\" is on line 2 already",
        "4: ITEM_OUT \"4200\" is in the table already"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts with a translation table holding only T1.
    L.TableIn().Zap();
    L.TableIn().AppendBlank();
    L.TableInITEM_IN().SetAsString("T1");
    L.TableIn().Post();
    TListFile list(c.translations ? L.TableIn() : L.TableOut());
    list.CodeField = c.translations ? "ITEM_IN" : "ITEM_OUT";
    // ItemList is set only for translations, so only ITEM_OUT is looked up in the item table.
    if (c.translations) list.ItemList = &L.TableOut();
    const int32_t before = (c.translations ? L.TableIn() : L.TableOut()).RecCount();
    TListFile::TImportResult r = list.ImportText(c.text);
    EXPECT_EQ(r.Taken, c.taken);
    EXPECT_TRUE(r.Rejected.empty());
    std::vector<std::string> warnings;
    for (const auto& w : r.Warnings) warnings.push_back(std::to_string(w.Line) + ": " + w.Reason);
    EXPECT_EQ(warnings, c.warnings);
    // Warned lines are still taken, so the table grows by exactly the taken count.
    EXPECT_EQ((c.translations ? L.TableIn() : L.TableOut()).RecCount(), before + c.taken);
  }
}

// --replace: the table is emptied first, so the same file imported twice is there once; a file
// with a line that cannot be taken changes nothing.
TEST_F(ListFile, ReplaceEmptiesTheTableOnlyWhenEveryLineCanBeTaken) {
  TListFile list(L.TableIn());
  list.CodeField = "ITEM_IN";
  const std::string text = "\"I\",\"3\",\"x\",\"4100\",\"\"\n\"I\",\"23\",\"y\",\"4100\",\"\"\n";
  for (int i = 0; i < 2; ++i) {
    // The second argument asks for replace: the table is emptied before the lines go in.
    TListFile::TImportResult r = list.ImportText(text, true);
    EXPECT_TRUE(r.Replaced);
    EXPECT_EQ(r.Taken, 2);
    EXPECT_TRUE(r.Warnings.empty()) << "nothing is in the table already once it is emptied";
  }
  EXPECT_EQ(L.TableIn().RecCount(), 2);
  TListFile::TImportResult bad =
      list.ImportText(text + "\"I\",\"TOOLONGCODE\",\"\",\"\",\"\"\n", true);
  EXPECT_FALSE(bad.Replaced);
  EXPECT_EQ(bad.Taken, 0);
  ASSERT_EQ(bad.Rejected.size(), 1u);
  EXPECT_EQ(bad.Rejected[0].Line, 3);
  EXPECT_EQ(L.TableIn().RecCount(), 2);
  // Without replace, both codes are already in the table and warn, yet both are added, giving four
  // records.
  EXPECT_EQ(list.ImportText(text).Warnings.size(), 2u) << "without --replace: both there already";
  EXPECT_EQ(L.TableIn().RecCount(), 4);
}

}  // namespace
