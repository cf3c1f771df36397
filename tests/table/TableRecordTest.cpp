// Record buffers and field values: the text forms read from and written to the table file,
// null against blank, and editing, posting, cancelling and deleting as they reach the file.
#include <gtest/gtest.h>

#include "TField.h"
#include "TXbFormatSettings.h"
#include "TXbTable.h"
#include "TableTestSupport.h"

using xbtest::MakeTable;
using xbtest::RawField;
using xbtest::RawRecCount;
using xbtest::TCallLog;

using xbtest::ErrorOf;

namespace {

// Each Make gives a new file, T1.DBF, T2.DBF and so on, so several tables in one test never share
// a file.
class TableRecords : public ::testing::Test {
 protected:
  void SetUp() override { xbtest::RequireEngine(); }
  std::string Make(const std::string& fields, const std::vector<std::vector<std::string>>& rows) {
    std::string path = Dir.File("T" + std::to_string(++FCount) + ".DBF");
    MakeTable(path, fields, rows);
    return path;
  }
  void OpenOn(TXbTable& t, const std::string& path) {
    t.SetTableName(path);
    t.SetExclusive(true);
    t.Open();
  }
  xbtest::TempDir Dir;

 private:
  int FCount = 0;
};

}  // namespace

// A blank C column reads as an empty string, but blank N, L and D columns read as null. "1,234.50"
// reads as 0. Only uppercase Y and T are true, which shows as AsFloat -1. 20240230 is not a date
// and reads as empty text without being null.
TEST_F(TableRecords, ColumnTextReadsAsTheFieldValue) {
  struct Case {
    const char* fields;
    const char* raw;
    bool null;
    std::string text;
    double number;
  } cases[] = {
      {"V,C,5,0", "     ", false, "", 0},
      {"V,C,5,0", "ab   ", false, "ab", 0},
      {"V,N,8,2", "        ", true, "", 0},
      {"V,N,8,2", "1,234.50", false, "0", 0},
      {"V,N,8,2", " 1234.50", false, "1234.5", 1234.5},
      {"V,N,4,0", "  42", false, "42", 42},
      {"V,L,1,0", "Y", false, "True", -1},
      {"V,L,1,0", "T", false, "True", -1},
      {"V,L,1,0", "t", false, "False", 0},
      {"V,L,1,0", "y", false, "False", 0},
      {"V,L,1,0", "F", false, "False", 0},
      {"V,L,1,0", " ", true, "", 0},
      {"V,D,8,0", "20240230", false, "", 0},
      {"V,D,8,0", "        ", true, "", 0},
      {"V,D,8,0", "20240229", false, "29/02/2024", 0},
  };
  for (const Case& c : cases) {
    std::string path = Make(c.fields, {{""}});
    // The raw text goes in as the file holds it, past every conversion.
    xbtest::PutRawField(path, 1, "V", c.raw);
    TXbTable t;
    OpenOn(t, path);
    TField* f = t.FieldByName("V");
    EXPECT_EQ(f->IsNull(), c.null) << c.fields << " [" << c.raw << "]";
    EXPECT_EQ(f->AsString(), c.text) << c.fields << " [" << c.raw << "]";
    // AsFloat is checked only for numeric and logical columns.
    if (f->DataType() != ftString && f->DataType() != ftDate) {
      EXPECT_DOUBLE_EQ(f->AsFloat(), c.number) << c.fields << " [" << c.raw << "]";
    }
    // For a non-null date, AsDate is zero exactly when the text is empty, as it is for 20240230.
    if (f->DataType() == ftDate && !c.null) {
      EXPECT_EQ(static_cast<TDateField*>(f)->AsDate() == 0, c.text.empty()) << c.raw;
    }
  }
}

// Numbers are right-aligned with the column's decimals, and Clear blanks them. Text is cut or
// padded to 6. Date text is day/month/year. The two-digit years 45 and 85 give 2045 and 1985.
TEST_F(TableRecords, FieldValuesAreWrittenInTheColumnLayout) {
  struct Case {
    const char* fields;
    std::function<void(TField*)> set;
    std::string raw;
  } cases[] = {
      {"V,N,10,2", [](TField* f) { f->SetAsFloat(1234.5); }, "   1234.50"},
      {"V,N,10,2", [](TField* f) { f->Clear(); }, "          "},
      {"V,N,10,2", [](TField* f) { f->SetAsString("-0.5"); }, "     -0.50"},
      {"V,N,4,0", [](TField* f) { f->SetAsInteger(-12); }, " -12"},
      {"V,C,6,0", [](TField* f) { f->SetAsString("abcdefgh"); }, "abcdef"},
      {"V,C,6,0", [](TField* f) { f->SetAsString("ab"); }, "ab    "},
      {"V,L,1,0", [](TField* f) { f->SetAsBoolean(true); }, "T"},
      {"V,L,1,0", [](TField* f) { f->SetAsString("false"); }, "F"},
      {"V,L,1,0", [](TField* f) { f->Clear(); }, " "},
      {"V,D,8,0", [](TField* f) { f->SetAsString("5/03/2024"); }, "20240305"},
      {"V,D,8,0",
       [](TField* f) { static_cast<TDateField*>(f)->SetAsDate(TDateField::DayNumber(45, 6, 1)); },
       "20450601"},
      {"V,D,8,0",
       [](TField* f) { static_cast<TDateField*>(f)->SetAsDate(TDateField::DayNumber(85, 6, 1)); },
       "19850601"},
      {"V,D,8,0", [](TField* f) { f->SetAsString(""); }, "        "},
  };
  for (const Case& c : cases) {
    // The neighbouring K column shows that writing V leaves the rest of the record as it was. The
    // inner scope closes the table before the file is read.
    std::string path = Make(std::string(c.fields) + ";K,C,1,0", {{"", "k"}});
    {
      TXbTable t;
      OpenOn(t, path);
      t.Edit();
      c.set(t.FieldByName("V"));
      t.Post();
    }
    EXPECT_EQ(RawField(path, 1, "V"), c.raw) << c.fields;
    EXPECT_EQ(RawField(path, 1, "K"), "k") << "the other column keeps its text";
  }
}

// The user's comma decimal and dot thousands apply to display and input only. "1.234,5" is read as
// 1234.5, and the file still gets a dot.
TEST_F(TableRecords, DecimalSeparatorOfTheUserIsNotWritten) {
  std::string path = Make("V,N,10,2", {{"1"}});
  TXbFormatSettings saved = XbFormatSettings();
  XbFormatSettings().DecimalSeparator = ',';
  XbFormatSettings().ThousandSeparator = '.';
  {
    TXbTable t;
    OpenOn(t, path);
    EXPECT_EQ(t.FieldByName("V")->AsString(), "1");
    t.Edit();
    t.FieldByName("V")->SetAsString("1.234,5");
    t.Post();
    EXPECT_EQ(t.FieldByName("V")->AsString(), "1234,5");
  }
  // The settings are put back so later tests read and write with the separators they had before.
  XbFormatSettings() = saved;
  EXPECT_EQ(RawField(path, 1, "V"), "   1234.50");
}

// 123456 needs six characters in N(5,0), so Post throws and the record stays in edit. -1234 fills
// the five characters exactly.
TEST_F(TableRecords, IntegerWiderThanItsColumnIsRefused) {
  std::string path = Make("N,N,5,0;V,C,3,0", {{"1", "a"}});
  TXbTable t;
  TIntegerField n;  // a persistent field object: a 32-bit integer over N(5,0)
  n.FieldName = "N";
  n.SetDataSet(&t);
  OpenOn(t, path);
  ASSERT_EQ(t.Fields().size(), 1u) << "declared field objects replace the default ones";
  EXPECT_EQ(n.AsInteger(), 1);
  t.Edit();
  n.SetAsInteger(123456);
  EXPECT_EQ(ErrorOf([&] { t.Post(); }), "Translate error. Value out of bounds");
  EXPECT_EQ(t.State(), dsEdit);
  n.SetAsInteger(-1234);
  t.Post();
  t.Close();
  EXPECT_EQ(RawField(path, 1, "N"), "-1234");
  EXPECT_EQ(RawField(path, 1, "V"), "a  ") << "a column without a field object keeps its text";
}

TEST_F(TableRecords, WritingOutsideEditIsRefused) {
  std::string path = Make("V,C,5,0", {{"a"}});
  TXbTable t;
  OpenOn(t, path);
  EXPECT_EQ(ErrorOf([&] { t.FieldByName("V")->SetAsString("b"); }),
            "Data set must be in Edit or Insert mode to update");
  EXPECT_EQ(ErrorOf([&] { t.Post(); }), "Dataset not in edit or insert mode");
  EXPECT_EQ(t.FieldByName("V")->AsString(), "a");
}

// Edit selects the area, locks record 2, then re-reads it from the engine. Post reads the deletion
// flag just before writing the record, then commits and unlocks.
TEST_F(TableRecords, EditAndPostLockReReadAndWriteTheWholeRecord) {
  std::string path = Make("V,C,5,0;W,N,5,0", {{"a", "1"}, {"b", "2"}});
  TXbTable t;
  OpenOn(t, path);
  t.Next();
  TCallLog log;
  t.Edit();
  EXPECT_EQ(log.Names(), (std::vector<std::string>{"xb_Select", "xb_Rlock", "xb_Alias", "xb_Go",
                                                   "xb_GetRecord"}));
  EXPECT_EQ(log.Calls[1], "xb_Rlock(2)");
  log.Clear();
  t.FieldByName("V")->SetAsString("bee");
  // Field writes reach the engine only at Post; setting a value makes no engine call.
  EXPECT_TRUE(log.Calls.empty()) << "field writes stay in the buffer";
  t.Post();
  auto names = log.Names();
  auto put = std::find(names.begin(), names.end(), "xb_PutRecord");
  ASSERT_NE(put, names.end());
  EXPECT_EQ(*(put - 1), "xb_Deleted");
  EXPECT_EQ(*(put + 1), "xb_Commit");
  EXPECT_EQ(log.Calls[put - names.begin() + 2], "xb_Unlock(0)");
  EXPECT_FALSE(log.Contains("xb_AppendBlank"));
  EXPECT_EQ(t.State(), dsBrowse);
  EXPECT_EQ(t.RecNo(), 2);
  t.Close();
  EXPECT_EQ(RawField(path, 2, "V"), "bee  ");
}

// Cancel returns to the record that was current before, record 2. A move after a blank append with
// nothing written drops the new record.
TEST_F(TableRecords, AppendReachesTheFileOnlyWhenPosted) {
  std::string path = Make("V,C,5,0;W,N,5,0", {{"a", "1"}, {"b", "2"}});
  TXbTable t;
  OpenOn(t, path);
  t.Next();
  t.AppendBlank();
  EXPECT_EQ(t.State(), dsInsert);
  t.Cancel();
  EXPECT_EQ(t.State(), dsBrowse);
  EXPECT_EQ(t.RecNo(), 2) << "the record current before the append is current again";
  EXPECT_EQ(t.RecCount(), 2);

  t.AppendBlank();
  t.Skip(1);  // a move without a written field drops the new record
  EXPECT_EQ(t.RecCount(), 2);

  TCallLog log;
  t.AppendBlank();
  t.FieldByName("V")->SetAsString("c");
  t.FieldByName("W")->SetAsFloat(3);
  t.Post();
  auto names = log.Names();
  std::vector<std::string> writes;
  for (const auto& n : names)
    if (n == "xb_AppendBlank" || n == "xb_PutRecord" || n == "xb_Commit" || n == "xb_Unlock")
      writes.push_back(n);
  EXPECT_EQ(writes,
            (std::vector<std::string>{"xb_AppendBlank", "xb_PutRecord", "xb_Commit", "xb_Unlock"}));
  EXPECT_EQ(t.RecNo(), 3);
  EXPECT_EQ(t.RecCount(), 3);

  t.AppendBlank();
  t.FieldByName("V")->SetAsString("d");
  // A move after a field was written posts the new record, so the count reaches 4.
  t.First();  // a move with a written field posts it
  EXPECT_EQ(t.RecCount(), 4);

  t.Insert();  // an insert goes to the end as well
  t.FieldByName("V")->SetAsString("e");
  t.Post();
  EXPECT_EQ(t.RecNo(), 5);
  t.Append();
  t.FieldByName("V")->SetAsString("lost");
  // Closing the table drops the unposted "lost" record, which leaves 5 records in the file.
  t.Close();  // an insert in progress is dropped
  EXPECT_EQ(RawRecCount(path), 5);
  EXPECT_EQ(RawField(path, 4, "V"), "d    ");
  EXPECT_EQ(RawField(path, 5, "V"), "e    ");
}

// Edit on an empty table starts an insert. Through a TDataSet reference Delete fails with the base
// class's message, and TXbTable's own Delete and Recall use a message of their own.
TEST_F(TableRecords, EditOnAnEmptyTableStartsAnInsert) {
  std::string path = Make("V,C,5,0", {});
  TXbTable t;
  OpenOn(t, path);
  EXPECT_TRUE(t.IsEmpty());
  EXPECT_TRUE(t.Eof());
  t.Edit();
  EXPECT_EQ(t.State(), dsInsert);
  t.FieldByName("V")->SetAsString("x");
  t.Post();
  EXPECT_EQ(t.RecCount(), 1);
  EXPECT_EQ(ErrorOf([&] {
              TXbTable e;
              OpenOn(e, Make("V,C,5,0", {}));
              static_cast<TDataSet&>(e).Delete();
            }),
            "Cannot perform this operation on an empty dataset");
  TXbTable e2;
  OpenOn(e2, Make("V,C,5,0", {}));
  EXPECT_EQ(ErrorOf([&] { e2.Delete(); }), "Cannot perform this operation on an empty table");
  EXPECT_EQ(ErrorOf([&] { e2.Recall(); }), "Cannot perform this operation on an empty table");
}

// The deleted record stays current. The edit keeps its mark, so Pack removes record 2 and c
// becomes record 2.
TEST_F(TableRecords, DeleteMarksTheRecordAndRecallClearsIt) {
  std::string path = Make("V,C,5,0", {{"a"}, {"b"}, {"c"}});
  TXbTable t;
  OpenOn(t, path);
  t.Next();
  t.Delete();
  EXPECT_EQ(t.RecNo(), 2) << "deleted records stay visible and current";
  EXPECT_TRUE(t.Deleted());
  EXPECT_EQ(t.FieldByName("V")->AsString(), "b");
  t.Recall();
  EXPECT_FALSE(t.Deleted());
  t.Delete();
  t.Edit();  // an edit keeps the deletion mark of the record
  t.FieldByName("V")->SetAsString("bb");
  t.Post();
  EXPECT_TRUE(t.Deleted());
  t.Pack();
  EXPECT_EQ(t.RecCount(), 2);
  t.Close();
  EXPECT_EQ(RawField(path, 2, "V"), "c    ");
}

// An empty memo reads as null. A 3000-character memo and one set on a freshly appended record are
// both read back after reopening.
TEST_F(TableRecords, MemoContentIsReadAndWrittenThroughBlobStreams) {
  std::string path = Make("V,C,5,0;NOTE,M,10,0", {{"a", "first memo"}, {"b", ""}});
  {
    TXbTable t;
    OpenOn(t, path);
    TField* note = t.FieldByName("NOTE");
    EXPECT_FALSE(note->IsNull());
    EXPECT_EQ(note->AsString(), "first memo");
    t.Next();
    EXPECT_TRUE(note->IsNull());
    EXPECT_EQ(note->AsString(), "");
    t.Edit();
    note->SetAsString(std::string(3000, 'z'));
    EXPECT_FALSE(note->IsNull());
    t.Post();
    t.AppendBlank();
    t.FieldByName("V")->SetAsString("c");
    note->SetAsString("third");
    t.Post();
  }
  TXbTable t;
  OpenOn(t, path);
  t.Next();
  EXPECT_EQ(t.FieldByName("NOTE")->AsString(), std::string(3000, 'z'));
  t.Next();
  EXPECT_EQ(t.FieldByName("NOTE")->AsString(), "third");
  t.First();
  EXPECT_EQ(t.FieldByName("NOTE")->AsString(), "first memo");
}

// While a record is appended the window above it is read around it; those records keep
// their memos (only the new record starts without one).
TEST_F(TableRecords, MemosAboveAnAppendedRecordStayReadable) {
  // The grid's four rows are a, b, c and the new record. The three records above must keep their
  // memos while the new one starts null.
  std::string path = Make("V,C,5,0;NOTE,M,10,0", {{"a", "memo a"}, {"b", "memo b"}, {"c", ""}});
  TXbTable t;
  TDataSource source;
  source.SetDataSet(&t);
  xbtest::TRecordingLink grid;
  grid.SetBufferCount(5);
  grid.SetDataSource(&source);
  OpenOn(t, path);
  t.Append();
  ASSERT_EQ(grid.RecordCount(), 4);
  std::vector<std::string> notes;
  for (int32_t row = 0; row < grid.RecordCount(); ++row) {
    grid.SetActiveRecord(row);
    notes.push_back(t.FieldByName("V")->AsString() + ":" + t.FieldByName("NOTE")->AsString());
  }
  EXPECT_EQ(notes, (std::vector<std::string>{"a:memo a", "b:memo b", "c:", ":"}));
  EXPECT_TRUE(t.FieldByName("NOTE")->IsNull()) << "the new record has no memo";
  t.FieldByName("NOTE")->SetAsString("memo d");
  t.Post();
  t.Close();
  t.Open();
  t.Last();
  EXPECT_EQ(t.FieldByName("NOTE")->AsString(), "memo d");
}

// After a missed xb_Seek the table reads the engine's record number, then goes to the bottom. That
// makes c, the last in key order, current.
TEST_F(TableRecords, SeekThatMissesGoesToTheBottomAndReReads) {
  std::string path = Make("V,C,5,0", {{"a"}, {"b"}, {"c"}});
  TXbTable t;
  OpenOn(t, path);
  if (t.IndexTag("", "V", "V", 0, false, "") == 0) GTEST_SKIP() << "the engine makes no tags yet";
  TCallLog log;
  EXPECT_FALSE(t.Seek("zz"));
  auto names = log.Names();
  auto seek = std::find(names.begin(), names.end(), "xb_Seek");
  ASSERT_NE(seek, names.end());
  ASSERT_LT(seek + 2, names.end());
  EXPECT_EQ(*(seek + 1), "xb_RecNo");
  EXPECT_EQ(*(seek + 2), "xb_GoBottom");
  EXPECT_EQ(t.FieldByName("V")->AsString(), "c") << "with eaMoveLast the last record is current";
}

TEST_F(TableRecords, ProcessLocaleDoesNotReachTheFile) {
  // The window runs under the user's locale; with a decimal comma there, a float must still be
  // written, read and searched in the table's own notation.
  std::string path = Make("V,N,10,2;NAME,C,4,0", {{"2.25", "A"}});
  xbtest::TempDir localeDir;
  // The locale stays active only within this test's scope; where it cannot be set up, the test is
  // skipped.
  xbtest::ScopedProcessLocale german(localeDir.path(), "de_DE");
  if (!german.Active()) GTEST_SKIP() << "no de_DE locale can be compiled here";
  {
    TXbTable t;
    OpenOn(t, path);
    EXPECT_DOUBLE_EQ(t.FieldByName("V")->AsFloat(), 2.25);
    EXPECT_EQ(t.FieldByName("V")->AsString(), "2.25");
    t.Append();
    t.FieldByName("V")->SetAsFloat(1234.5);
    t.FieldByName("NAME")->SetAsString("B");
    t.Post();
    t.First();
    // The float Locate has to find the record whose value was written while the comma locale was
    // active.
    EXPECT_TRUE(t.Locate("V", TVariant(1234.5), 0));
    EXPECT_EQ(t.FieldByName("NAME")->AsString(), "B");
  }
  // Even under that locale the file holds the number with a dot and two decimals.
  EXPECT_EQ(RawField(path, 2, "V"), "   1234.50");
}
