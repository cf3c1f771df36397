// One number, three writers: xb_Replace and xb_AppendFrom through the C interface, and the
// table component's Post, must leave the same bytes in a numeric column, or refuse the value
// with the same words and leave the file as it was.
#include <gtest/gtest.h>

#include <cstdlib>

#include "TField.h"
#include "TXbTable.h"
#include "TableTestSupport.h"

using xbtest::ErrorOf;
using xbtest::RawField;
using xbtest::RawRecCount;

namespace {

struct Case {
  const char* fields;    // the AMT column, then a character column K
  const char* text;      // the value as a user types it (and as its double is posted)
  const char* expected;  // the column's bytes; nullptr: refused
  const char* message;   // when refused
};

const Case kCases[] = {
    // Half away from zero on the shortest digits, not on the binary value below them.
    {"AMT,N,10,2", "0.015", "      0.02", nullptr},
    {"AMT,N,10,2", "0.045", "      0.05", nullptr},
    {"AMT,N,10,2", "0.125", "      0.13", nullptr},
    {"AMT,N,10,2", "1.005", "      1.01", nullptr},
    {"AMT,N,10,2", "2.675", "      2.68", nullptr},
    {"AMT,N,10,2", "-2.675", "     -2.68", nullptr},
    {"AMT,N,10,2", "-0.004", "      0.00", nullptr},  // no negative zero
    {"AMT,N,10,2", "0.1", "      0.10", nullptr},
    {"AMT,N,10,2", "1234.5", "   1234.50", nullptr},
    {"AMT,N,10,2", "9999999.99", "9999999.99", nullptr},
    {"AMT,N,10,2", "1.5e2", "    150.00", nullptr},
    {"AMT,N,6,0", "2.5", "     3", nullptr},
    {"AMT,N,6,0", "-2.5", "    -3", nullptr},
    {"AMT,N,12,4", "0.00005", "      0.0001", nullptr},
    // Too wide: refused on every path, never blank-with-success or asterisks.
    {"AMT,N,10,2", "12345678.9", nullptr, "Value 12345678.9 does not fit field AMT N(10,2)"},
    {"AMT,N,10,2", "9999999.995", nullptr, "Value 9999999.995 does not fit field AMT N(10,2)"},
    {"AMT,N,6,0", "-99999.5", nullptr, "Value -99999.5 does not fit field AMT N(6,0)"},
};

class FieldCodecPaths : public ::testing::Test {
 protected:
  void SetUp() override { xbtest::RequireEngine(); }

  // xb_Replace of the text into a new record; "" when it succeeded, else the engine's reason.
  std::string ByReplace(const std::string& path, const char* text) {
    TXbEntryTable& e = XbEntries();
    int32_t area =
        e.xb_UseEx(path.c_str(), "BYREPL", XB_OPEN_EXCLUSIVE, XB_DRIVER_CDX, XB_COMMIT_NORMAL);
    EXPECT_GT(area, 0) << e.xb_ErrorText();
    EXPECT_NE(e.xb_AppendBlank(), 0);
    std::string reason;
    if (e.xb_Replace("AMT", 0, text) == 0) reason = e.xb_ErrorText();
    EXPECT_NE(e.xb_Replace("K", 0, "r"), 0);
    e.xb_Commit();
    e.xb_Close();
    return reason;
  }

  void ByAppend(const std::string& path, const char* text) {
    std::string csv = Dir.File("in.csv");
    xbtest::WriteText(csv, std::string(text) + ",a\r\n");
    TXbEntryTable& e = XbEntries();
    int32_t area =
        e.xb_UseEx(path.c_str(), "BYAPP", XB_OPEN_EXCLUSIVE, XB_DRIVER_CDX, XB_COMMIT_NORMAL);
    EXPECT_GT(area, 0) << e.xb_ErrorText();
    e.xb_AppendFrom(csv.c_str(), XB_SOURCE_DELIMITED, "");
    e.xb_Commit();
    e.xb_Close();
  }

  // Appends a record through the table component; "" when posted, else the error's text.
  std::string ByPost(const std::string& path, const char* text) {
    TXbTable t;
    t.SetTableName(path);
    t.SetExclusive(true);
    t.Open();
    t.Append();
    t.FieldByName("AMT")->SetAsFloat(std::strtod(text, nullptr));
    t.FieldByName("K")->SetAsString("p");
    std::string error = ErrorOf([&] { t.Post(); });
    if (error == "(no error)") return "";
    t.Cancel();
    return error;
  }

  xbtest::TempDir Dir;
};

}  // namespace

TEST_F(FieldCodecPaths, EveryWriterStoresTheSameBytesOrRefusesInTheSameWords) {
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.fields) + " " + c.text);
    std::string path = Dir.File("T" + std::to_string(++n) + ".DBF");
    xbtest::MakeTable(path, std::string(c.fields) + ";K,C,1,0");

    std::string replaced = ByReplace(path, c.text);
    ByAppend(path, c.text);
    std::string posted = ByPost(path, c.text);
    if (c.expected) {
      EXPECT_EQ(replaced, "");
      EXPECT_EQ(posted, "");
      ASSERT_EQ(RawRecCount(path), 3);
      EXPECT_EQ(RawField(path, 1, "AMT"), c.expected) << "xb_Replace";
      EXPECT_EQ(RawField(path, 2, "AMT"), c.expected) << "xb_AppendFrom";
      EXPECT_EQ(RawField(path, 3, "AMT"), c.expected) << "TXbTable::Post";
    } else {
      EXPECT_EQ(replaced, c.message);
      EXPECT_EQ(posted, c.message);
      // The refused post appended nothing; the append left its cell blank (its own report
      // tells the user), and the refused replace left the blank record's column blank.
      ASSERT_EQ(RawRecCount(path), 2);
      std::string blank(RawField(path, 1, "AMT").size(), ' ');
      EXPECT_EQ(RawField(path, 1, "AMT"), blank) << "xb_Replace";
      EXPECT_EQ(RawField(path, 2, "AMT"), blank) << "xb_AppendFrom";
    }
  }
}

// An edit whose value does not fit is refused before anything reaches the file: the record
// keeps its old text and the record set stays in edit state for the user to mend the value.
TEST_F(FieldCodecPaths, RefusedEditLeavesTheRecordAsItWas) {
  std::string path = Dir.File("E.DBF");
  xbtest::MakeTable(path, "AMT,N,10,2;K,C,1,0", {{"1.5", "k"}});
  TXbTable t;
  t.SetTableName(path);
  t.SetExclusive(true);
  t.Open();
  t.Edit();
  t.FieldByName("K")->SetAsString("z");
  t.FieldByName("AMT")->SetAsFloat(1e12);
  EXPECT_EQ(ErrorOf([&] { t.Post(); }), "Value 1000000000000 does not fit field AMT N(10,2)");
  EXPECT_EQ(t.State(), dsEdit);
  t.Cancel();
  t.Close();
  EXPECT_EQ(RawField(path, 1, "AMT"), "      1.50");
  EXPECT_EQ(RawField(path, 1, "K"), "k");
}

// Fields that another program filled with asterisks (its overflow mark) still read, as 0.
TEST_F(FieldCodecPaths, AsterisksOfOtherProgramsReadAsZero) {
  std::string path = Dir.File("S.DBF");
  xbtest::MakeTable(path, "AMT,N,10,2;K,C,1,0", {{"", "k"}});
  xbtest::PutRawField(path, 1, "AMT", "**********");
  TXbTable t;
  t.SetTableName(path);
  t.Open();
  EXPECT_EQ(t.FieldByName("AMT")->AsFloat(), 0.0);
  XbEntries().xb_Select(t.Area());
  EXPECT_EQ(XbEntries().xb_GetDouble("AMT"), 0.0);
}
