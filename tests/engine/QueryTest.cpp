// Expressions on the current record, queries that limit moves, and the delimited append.
#include <algorithm>
#include <filesystem>

#include "EngineTestUtil.h"

namespace xbtest {
namespace {

class Query : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::string path = FDir.File("Q.DBF");
    ASSERT_NE(xb_CreateTable(path.c_str(), "ITEM,C,8,0;QTY,N,8,2;WHEN,D,8,0;OK,L,1,0"), 0);
    ASSERT_GT(xb_UseEx(path.c_str(), nullptr, XB_OPEN_EXCLUSIVE, XB_DRIVER_CDX, XB_COMMIT_NORMAL),
              0);
    struct Row {
      const char* item;
      const char* qty;
      const char* when;
      const char* ok;
    };
    for (Row r : {Row{"ABC", "1.5", "20240229", "T"}, Row{"ABD", "-2", "20231231", "F"},
                  Row{"XYZ", "10", "", "T"}, Row{"AB", "0", "19991231", "F"}}) {
      ASSERT_NE(xb_AppendBlank(), 0);
      xb_Replace("ITEM", 0, r.item);
      xb_Replace("QTY", 0, r.qty);
      xb_Replace("WHEN", 0, r.when);
      xb_Replace("OK", 0, r.ok);
    }
    ASSERT_NE(xb_Commit(), 0);
  }
  std::vector<int> Walk() {
    std::vector<int> recnos;
    for (xb_GoTop(); !xb_Eof(); xb_Skip(1)) recnos.push_back(xb_RecNo());
    return recnos;
  }
};

TEST_F(Query, EvaluationOnTheCurrentRecord) {
  xb_Go(1);
  EXPECT_EQ(xb_EvalTest("ITEM"), XB_EXPR_CHARACTER);
  EXPECT_EQ(xb_EvalTest("QTY * 2"), XB_EXPR_NUMERIC);
  EXPECT_EQ(xb_EvalTest("ITEM = \"AB\" .AND. OK"), XB_EXPR_LOGICAL);
  EXPECT_EQ(xb_EvalTest("WHEN"), XB_EXPR_DATE);
  EXPECT_EQ(xb_EvalTest("NOSUCH + 1"), XB_EXPR_INVALID);
  EXPECT_EQ(xb_EvalTest("ITEM +"), XB_EXPR_INVALID);
  EXPECT_EQ(xb_EvalTest(nullptr), XB_EXPR_INVALID);
  EXPECT_STREQ(xb_EvalString("TRIM(ITEM) + \"!\""), "ABC!");
  EXPECT_STREQ(xb_EvalString("DTOS(WHEN)"), "20240229");
  EXPECT_DOUBLE_EQ(xb_EvalNumeric("QTY * 2"), 3.0);
  EXPECT_DOUBLE_EQ(xb_EvalNumeric("RECNO()"), 1.0);
  // Exact off: "=" compares as many characters as the right side has.
  EXPECT_NE(xb_EvalLogical("ITEM = \"AB\""), 0);
  EXPECT_EQ(xb_EvalLogical("ITEM == \"AB\""), 0);
  xb_SysProp(XB_PROP_EXACT_SET, 1);
  EXPECT_EQ(xb_EvalLogical("ITEM = \"AB\""), 0);
  xb_SysProp(XB_PROP_EXACT_SET, 0);
  EXPECT_EQ(xb_EvalLogical("Q->QTY > 100"), 0);
  EXPECT_NE(xb_EvalLogical("q->qty < 100"), 0);
}

TEST_F(Query, QueryLimitsMovesAndCounts) {
  EXPECT_NE(xb_Query("ITEM = \"AB\""), 0);
  EXPECT_EQ(xb_RecNo(), 1);  // on the first that satisfies it
  EXPECT_STREQ(xb_DBFilter(), "ITEM = \"AB\"");
  EXPECT_EQ(Walk(), (std::vector<int>{1, 2, 4}));
  xb_GoBottom();
  EXPECT_EQ(xb_RecNo(), 4);
  xb_Skip(-1);
  EXPECT_EQ(xb_RecNo(), 2);
  EXPECT_GT(xb_QueryTest("ITEM = \"AB\""), 0);
  EXPECT_EQ(xb_QueryRecCount(), 3);
  EXPECT_EQ(xb_Count(), 3);
  EXPECT_EQ(xb_RecCount(), 4);
  // A query nobody satisfies: not found, at the end.
  EXPECT_EQ(xb_Query("QTY > 1000"), 0);
  EXPECT_NE(xb_Eof(), 0);
  EXPECT_EQ(Walk(), (std::vector<int>{}));
  // Invalid or non-logical conditions are refused and change nothing.
  EXPECT_EQ(xb_Query("QTY +"), 0);
  EXPECT_EQ(xb_Query("QTY"), 0);
  EXPECT_EQ(xb_QueryTest("QTY"), 0);
  EXPECT_STREQ(xb_DBFilter(), "QTY > 1000");
  // Deleted records hidden and a query together.
  EXPECT_NE(xb_Query("OK"), 0);
  xb_Go(1);
  xb_Delete();
  xb_SetDeleted(-1);
  EXPECT_EQ(Walk(), (std::vector<int>{3}));
  EXPECT_EQ(xb_QueryRecCount(), 1);
  xb_SetDeleted(0);
  // An empty condition removes the query.
  EXPECT_NE(xb_Query(""), 0);
  EXPECT_STREQ(xb_DBFilter(), "");
  EXPECT_EQ(Walk(), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(Query, AppendFromDelimitedText) {
  // Cells fill the fields in order; quotes are not stored; over-long text is cut; numbers in C
  // notation; dates YYYYMMDD; logicals T/Y/F/N; bad values leave the field blank.
  WriteText(FDir.File("in.csv"),
            "\xEF\xBB\xBF\"ITEM_NO\",\"Qty\",\"When\",\"Ok\"\r\n"
            "\"LONGCODE123\",1.25,20240101,Y\r\n"
            "\"A,B\",-3e1,2024-01-01,n\n"
            "plain,12345678901,20240230,x\r"
            ",,,\r\n"
            "\"q\"\"q\",.5\r\n");
  ASSERT_NE(xb_Zap(), 0);
  ASSERT_NE(xb_AppendFrom(FDir.File("in.csv").c_str(), XB_SOURCE_DELIMITED, ""), 0)
      << xb_ErrorText();
  EXPECT_EQ(xb_RecCount(), 6);
  EXPECT_EQ(DumpNatural(), (std::vector<std::string>{
                               "1\t-\tITEM_NO |0.00|        |F",
                               "2\t-\tLONGCODE|1.25|20240101|T",
                               "3\t-\tA,B     |-30.00|        |F",
                               "4\t-\tplain   |0.00|        |F",
                               "5\t-\t        |0.00|        |F",
                               "6\t-\tq\"q     |0.50|        |F",
                           }));
  xb_Go(3);
  EXPECT_STREQ(xb_GetString("OK"), "F");
  EXPECT_STREQ(xb_GetString("QTY"), "  -30.00");
  xb_Go(4);
  EXPECT_STREQ(xb_GetString("QTY"), "        ");  // too wide: blank, never asterisks
  EXPECT_STREQ(xb_GetString("OK"), " ");

  // With a condition only the passing lines are appended.
  ASSERT_NE(xb_AppendFrom(FDir.File("in.csv").c_str(), XB_SOURCE_DELIMITED, "QTY > 1"), 0);
  EXPECT_EQ(xb_RecCount(), 7);
  // The committed count is in the file.
  EXPECT_EQ(ReadBytes(FDir.File("Q.DBF"))[4], 7);
  // A file that cannot be read appends nothing.
  EXPECT_EQ(xb_AppendFrom(FDir.File("missing.csv").c_str(), XB_SOURCE_DELIMITED, ""), 0);
  EXPECT_EQ(xb_AppendFrom(FDir.path().c_str(), XB_SOURCE_DELIMITED, ""), 0);
  EXPECT_EQ(xb_AppendFrom(FDir.File("in.csv").c_str(), 7, ""), 0);
  EXPECT_EQ(xb_AppendFrom(FDir.File("in.csv").c_str(), XB_SOURCE_DELIMITED, "QTY +"), 0);
  EXPECT_EQ(xb_RecCount(), 7);
}

// Every cell the append did not store as it stood, with the line its record starts on.
std::vector<std::string> AppendProblems() {
  std::vector<std::string> out;
  for (int32_t i = 1; i <= std::min(xb_AppendProblemCount(), XB_APPEND_PROBLEMS_KEPT); ++i) {
    std::string field = xb_AppendProblemField(i);
    std::string text = xb_AppendProblemText(i);
    out.push_back(std::to_string(xb_AppendProblemLine(i)) + " " +
                  std::to_string(xb_AppendProblemRecNo(i)) + " " +
                  std::to_string(xb_AppendProblemKind(i)) + " " + field + " " + text);
  }
  return out;
}

TEST_F(Query, AppendFromKeepsEveryCellItCouldNotStore) {
  WriteText(FDir.File("in.csv"),
            "\"LONGCODE123\",1.25,20240101,Y\r\n"
            "\r\n"
            "\"two\r\nlines\",abc,2024-01-01,x\r\n"
            "ok,12abc,20240230,T,extra,more\r\n"
            "ok,(5.00),20240228,T,  \r\n"
            "ok,1 000\r\n"
            "ok,\"1,234.50\"\r\n"
            "ok,$10.00\r\n"
            "ok,\"10,50\"\r\n"
            "ok,123456.78\r\n"
            "ok,99999.99\r\n"
            "\"CODE    \",1\r\n");
  ASSERT_NE(xb_Zap(), 0);
  ASSERT_NE(xb_AppendFrom(FDir.File("in.csv").c_str(), XB_SOURCE_DELIMITED, ""), 0)
      << xb_ErrorText();
  EXPECT_EQ(xb_RecCount(), 11) << "the empty line is no record";
  EXPECT_EQ(xb_AppendProblemCount(), 14);
  EXPECT_EQ(AppendProblems(), (std::vector<std::string>{
                                  "1 1 3 ITEM LONGCODE123",
                                  "3 2 3 ITEM two\r\nlines",
                                  "3 2 1 QTY abc",
                                  "3 2 1 WHEN 2024-01-01",
                                  "3 2 1 OK x",
                                  "5 3 1 QTY 12abc",
                                  "5 3 1 WHEN 20240230",
                                  "5 3 4  extra",
                                  "6 4 1 QTY (5.00)",
                                  "7 5 1 QTY 1 000",
                                  "8 6 1 QTY 1,234.50",
                                  "9 7 1 QTY $10.00",
                                  "10 8 1 QTY 10,50",
                                  "11 9 2 QTY 123456.78",
                              }));
  // What is stored does not change: a cell it cannot read leaves the field blank.
  xb_Go(2);
  EXPECT_STREQ(xb_GetString("ITEM"), "two\r\nlin");
  EXPECT_STREQ(xb_GetString("QTY"), "        ");
  xb_Go(9);
  EXPECT_STREQ(xb_GetString("QTY"), "        ");
  xb_Go(10);
  EXPECT_STREQ(xb_GetString("QTY"), "99999.99");

  // A record the condition leaves out brings no problems; a failed append has none.
  ASSERT_NE(xb_AppendFrom(FDir.File("in.csv").c_str(), XB_SOURCE_DELIMITED, "ITEM = 'LONG'"), 0);
  EXPECT_EQ(AppendProblems(), (std::vector<std::string>{"1 12 3 ITEM LONGCODE123"}));
  EXPECT_EQ(xb_AppendFrom(FDir.File("missing.csv").c_str(), XB_SOURCE_DELIMITED, ""), 0);
  EXPECT_EQ(xb_AppendProblemCount(), 0);
  EXPECT_EQ(xb_AppendProblemLine(1), 0);
  EXPECT_STREQ(xb_AppendProblemText(0), "");
}

TEST_F(Query, AppendFromKeepsTheFirstProblemsAndCountsAll) {
  std::string text;
  for (int i = 0; i < XB_APPEND_PROBLEMS_KEPT + 5; ++i) text += "x,bad\n";
  WriteText(FDir.File("in.csv"), text);
  ASSERT_NE(xb_AppendFrom(FDir.File("in.csv").c_str(), XB_SOURCE_DELIMITED, ""), 0);
  EXPECT_EQ(xb_AppendProblemCount(), XB_APPEND_PROBLEMS_KEPT + 5);
  EXPECT_EQ(xb_AppendProblemLine(XB_APPEND_PROBLEMS_KEPT), XB_APPEND_PROBLEMS_KEPT);
  EXPECT_EQ(xb_AppendProblemLine(XB_APPEND_PROBLEMS_KEPT + 1), 0);
}

// One lookup for every file: exact, else the one name that differs only in case; two such
// names are an error wherever a file is opened, created or looked up.
TEST(FileLookup, OneNameInAnotherCaseIsTheFileAndTwoAreAnError) {
  TempDir dir;
  char found[4096];
  std::string lower = dir.File("t.dbf");
  ASSERT_NE(xb_CreateTable(lower.c_str(), "ITEM,C,8,0"), 0) << xb_ErrorText();
  EXPECT_EQ(xb_FindFile(lower.c_str(), found, sizeof found), 1);
  EXPECT_EQ(std::string(found), lower);
  EXPECT_EQ(xb_FindFile(dir.File("T.DBF").c_str(), found, sizeof found), 1);
  EXPECT_EQ(std::string(found), lower);
  EXPECT_EQ(xb_FindFile(dir.File("u.dbf").c_str(), found, sizeof found), 0);
  EXPECT_EQ(xb_FindFile(dir.File("T.DBF").c_str(), found, 3), 0) << "too small a buffer";
  EXPECT_EQ(xb_FindFile(nullptr, found, sizeof found), 0);
  EXPECT_EQ(xb_CreateTable(dir.File("T.DBF").c_str(), "ITEM,C,8,0"), 0) << "the same file";

  WriteBytes(dir.File("T.Dbf"), ReadBytes(lower));
  const std::string both = "two files differ only in case: " + dir.File("T.Dbf") + " and " + lower;
  EXPECT_EQ(xb_FindFile(dir.File("T.DBF").c_str(), found, sizeof found), 2);
  EXPECT_EQ(xb_ErrorText(), both);
  EXPECT_EQ(xb_UseEx(dir.File("T.DBF").c_str(), nullptr, XB_OPEN_EXCLUSIVE, XB_DRIVER_CDX,
                     XB_COMMIT_NORMAL),
            0);
  EXPECT_NE(std::string(xb_ErrorText()).find(both), std::string::npos) << xb_ErrorText();
  EXPECT_EQ(xb_CreateTable(dir.File("T.DBF").c_str(), "ITEM,C,8,0"), 0);
  EXPECT_EQ(xb_ErrorText(), both);
  EXPECT_EQ(xb_FindFile(lower.c_str(), found, sizeof found), 1) << "the exact name wins";

  // The production index of an opened table is looked up the same way.
  std::remove(dir.File("T.Dbf").c_str());
  ASSERT_GT(xb_UseEx(lower.c_str(), nullptr, XB_OPEN_EXCLUSIVE, XB_DRIVER_CDX, XB_COMMIT_NORMAL),
            0);
  ASSERT_GT(xb_IndexTag(nullptr, "ITEM", "ITEM", 0, 0, nullptr), 0) << xb_ErrorText();
  ASSERT_NE(xb_Close(), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.File("T.CDX"))) << "a new index is named in capitals";
  std::rename(dir.File("T.CDX").c_str(), dir.File("t.cdx").c_str());
  ASSERT_GT(xb_UseEx(lower.c_str(), nullptr, XB_OPEN_EXCLUSIVE, XB_DRIVER_CDX, XB_COMMIT_NORMAL),
            0);
  EXPECT_EQ(xb_TagArea("ITEM"), 1) << "the index in another case is found";
  ASSERT_NE(xb_Close(), 0);
  WriteBytes(dir.File("T.cdx"), ReadBytes(dir.File("t.cdx")));
  EXPECT_EQ(xb_UseEx(lower.c_str(), nullptr, XB_OPEN_EXCLUSIVE, XB_DRIVER_CDX, XB_COMMIT_NORMAL),
            0);
  EXPECT_NE(std::string(xb_ErrorText()).find("two files differ only in case"), std::string::npos)
      << xb_ErrorText();
}

}  // namespace
}  // namespace xbtest
