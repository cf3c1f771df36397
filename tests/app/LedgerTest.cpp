// The ledger over real tables in a temporary directory, through the real engine: start-up,
// import, the exact lookups of the translation, the rounding rules and the bytes of the export.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "RecordingReport.h"
#include "TLedger.h"
#include "TestSupport.h"

namespace {

// One row of the translation table: the incoming code In and the code Out it becomes.
struct TTranslation {
  const char* In;
  const char* Out;
};

// An export line: count as I_NUMBER, GST and amount as the totals; the other cells zero.
std::string Line(const std::string& item, const std::string& descript, const std::string& count,
                 const std::string& gst, const std::string& amount) {
  // Line("3", "Brief", "1", "0", "10") gives "\"3\",\"Brief\",1,0,0,0,0,0,0,10\r\n": two quoted
  // texts and eight numeric cells.
  return "\"" + item + "\",\"" + descript + "\"," + count + ",0,0,0,0,0," + gst + "," + amount +
         "\r\n";
}

// The ten column titles of the incoming file, ending in CRLF; the ledger's own export has a
// different heading.
const char* const kHeading =
    "\"Item_No\",\"Description\",\"# Inv.\",\"Inv GST\",\"Inv Amount\",\"# Claims\",\"Claim GST\","
    "\"Claim Amount\",\"Total GST\",\"Total Amount\"\r\n";

class Ledger : public ::testing::Test {
 protected:
  // Tables are created here but not opened: each test calls Start(), so a test can first change
  // the files.
  void SetUp() override {
    std::vector<std::string> made;
    std::string error;
    ASSERT_TRUE(TLedger::CreateMissingTables(Dir.path(), made, error)) << error;
    ASSERT_EQ(made.size(), 4u);
    L.SetRegional(platform::RegionalSettings{});  // $, patterns 0 and 1, "," and "."
    // Progress keeps every gauge value and EventRuns counts the event callbacks, both compared
    // after an export.
    L.SetOnProgress([this](int32_t p) { Progress.push_back(p); });
    L.SetOnProcessEvents([this] { ++EventRuns; });
    L.SetWorkDir(Dir.path());
  }

  void Start() { ASSERT_TRUE(L.OpenTables()) << Joined(); }

  // TEXT_OUT is "out " + Out, the description the expected rows show for a translated code.
  void AddTranslations(const std::vector<TTranslation>& rows) {
    for (const TTranslation& t : rows) {
      L.TableIn().AppendBlank();
      L.TableInTYPE().SetAsString("I");
      L.TableInITEM_IN().SetAsString(t.In);
      L.TableInTEXT_IN().SetAsString(std::string("in ") + t.In);
      L.TableInITEM_OUT().SetAsString(t.Out);
      L.TableInTEXT_OUT().SetAsString(std::string("out ") + t.Out);
      L.TableIn().Post();
    }
  }

  void Import(const std::string& text) {
    std::string file = Dir.File("export.csv");
    xbtest::WriteText(file, text);
    // The incoming table is emptied before every import, so each Import leaves only the new file's
    // lines.
    ASSERT_TRUE(L.ZapIncoming());
    ASSERT_TRUE(L.ImportFile(file)) << Joined();
  }

  void Translate(const std::string& text) {
    Import(text);
    ASSERT_TRUE(L.Translate()) << Joined();
  }

  // The translated table in its order: "ITEM|DESCRIPT|NUMBER|GST|AMOUNT".
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    L.TableDataOut().GoTop();
    while (!L.TableDataOut().Eof()) {
      char numbers[128];
      // The count with %g, GST and amount with four decimals, the form of every expected row
      // below.
      std::snprintf(numbers, sizeof numbers, "%g|%.4f|%.4f", L.TableDataOutNUMBER().AsFloat(),
                    L.TableDataOutGST().AsFloat(), L.TableDataOutAMOUNT().AsFloat());
      rows.push_back(L.TableDataOutITEM().AsString() + "|" + L.TableDataOutDESCRIPT().AsString() +
                     "|" + numbers);
      L.TableDataOut().Skip(1);
    }
    return rows;
  }

  std::string Export() {
    EXPECT_TRUE(L.WriteTranslatedFile(Dir.File("out.csv"))) << Joined();
    // The file is read back by ExportFileName(), not by the name passed, so these tests rely on
    // the two naming the same file.
    return xbtest::ReadText(L.ExportFileName());
  }

  // Closes the tables and empties the translation table, for the next case.
  void CloseAndEmptyTranslations() {
    // Only the translation table is opened again, to empty it; all tables are left closed.
    L.CloseTables();
    L.TableIn().Open();
    L.TableIn().Zap();
    L.TableIn().Close();
  }

  std::string Joined() const {
    std::string all;
    for (const std::string& e : Report.Events) all += e + "; ";
    return all;
  }

  // Report is declared before L, which is built from it.
  xbtest::TempDir Dir;
  TRecordingReport Report;
  TLedger L{Report};
  std::vector<int32_t> Progress;
  int EventRuns = 0;
};

TEST_F(Ledger, StartUpIndexesOrdersAndEmptiesTheWorkingTables) {
  {
    TLedger earlier(Report);
    earlier.SetWorkDir(Dir.path());
    ASSERT_TRUE(earlier.OpenTables()) << Joined();
    earlier.TableDataOut().AppendBlank();
    earlier.TableDataOutITEM().SetAsString("LEFT-OVER");
    earlier.TableDataOut().Post();
    earlier.TableOut().AppendBlank();
    earlier.TableOutITEM_OUT().SetAsString("4100");
    earlier.TableOut().Post();
    earlier.CloseTables();
  }
  Start();
  EXPECT_TRUE(Report.Events.empty()) << Joined();
  for (TXbTable* t : {&L.TableIn(), &L.TableOut(), &L.TableDataOut()}) {
    EXPECT_TRUE(t->Active());
    EXPECT_EQ(t->IndexName(), "ITEM");
  }
  EXPECT_TRUE(L.TableDataIn().Active());
  EXPECT_EQ(L.TableDataOut().RecCount(), 0) << "translated lines never survive a restart";
  EXPECT_EQ(L.TableOut().RecCount(), 1) << "the item list keeps its records";
  EXPECT_EQ(L.TableOutITEM_OUT().AsString(), "4100");
  // Extensions are compared in both cases; three index files are expected, one for each table that
  // has the ITEM order.
  int cdx = 0;
  for (const auto& e : std::filesystem::directory_iterator(Dir.path()))
    if (e.path().extension() == ".cdx" || e.path().extension() == ".CDX") ++cdx;
  EXPECT_EQ(cdx, 3);
}

TEST_F(Ledger, AMissingTableFileStopsStartUpWithOneError) {
  // Removing the second table's file: TableIn, opened before it, must stay open with its order,
  // while TableOut and both data tables stay closed.
  std::filesystem::remove(Dir.File("A_ITOUT.DBF"));
  EXPECT_FALSE(L.OpenTables());
  ASSERT_EQ(Report.Events.size(), 1u) << Joined();
  EXPECT_EQ(Report.Events[0].rfind("error ", 0), 0u);
  EXPECT_NE(Report.Events[0].find("A_ITOUT"), std::string::npos) << Report.Events[0];
  EXPECT_TRUE(L.TableIn().Active());
  EXPECT_EQ(L.TableIn().IndexName(), "ITEM");
  EXPECT_FALSE(L.TableOut().Active());
  EXPECT_FALSE(L.TableDataIn().Active());
  EXPECT_FALSE(L.TableDataOut().Active());
}

TEST_F(Ledger, ImportKeepsTheFileLinesAndFailsOnAMissingFile) {
  Start();
  // A heading, one item and a totals line make three records; importing the same file twice must
  // still give three.
  Import(std::string(kHeading) + Line("3", "Brief", "1", "0", "10") +
         Line("TOTALS", "", "1", "0", "10"));
  Import(std::string(kHeading) + Line("3", "Brief", "1", "0", "10") +
         Line("TOTALS", "", "1", "0", "10"));
  EXPECT_EQ(L.TableDataIn().RecCount(), 3) << "a second import replaces the first";
  EXPECT_FALSE(L.ImportFile(Dir.File("no-such.csv")));
  EXPECT_EQ(Report.Events, (std::vector<std::string>{"beep", "show Import failed"}));
}

// What the import could not read is kept for the window and the batch tool: not the heading
// line's titles, a cut description only as a note; the table stays where the append left it.
TEST_F(Ledger, ImportKeepsWhatItCouldNotRead) {
  Start();
  // Line numbers count file lines: the heading is 1, the cut code and description are on 2, a
  // blank line is 3, and the line whose description holds a quoted line break is 4.
  Import(std::string(kHeading) + Line("OH-SPIRO-X", std::string(51, 'd'), "1", "0", "10") + "\r\n" +
         Line("A", "two\r\nlines", "abc", "0", "$10.00") + Line("TOTALS", "", "1", "0", "10.00 "));
  EXPECT_EQ(L.TableDataIn().RecCount(), 4);
  EXPECT_EQ(L.TableDataIn().RecNo(), 4);
  std::vector<std::string> texts;
  for (const TImportProblem& p : L.LastImportProblems())
    texts.push_back(TLedger::ImportProblemText(p));
  // The trailing blank of "10.00 " is accepted, while "$10.00" is not a number.
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "2: ITEM: cut to 8 characters: \"OH-SPIRO-X\"",
                       "2: note: DESCRIPT: cut to 50 characters: \"" + std::string(51, 'd') + "\"",
                       "4: I_NUMBER: not a number: \"abc\"",
                       "4: T_AMOUNT: not a number: \"$10.00\"",
                   }));
  // Four problems but three warnings: the cut description is only a note.
  EXPECT_EQ(L.ImportProblemCount(), 4);
  EXPECT_EQ(L.ImportWarningCount(), 3);
  EXPECT_TRUE(L.LastImportError().empty());
  EXPECT_TRUE(Report.Events.empty()) << Joined();

  // A clean import empties the problem list; a missing file then sets LastImportError to the
  // system's message.
  Import(std::string(kHeading) + Line("A", "a", "1", "0", "10"));
  EXPECT_TRUE(L.LastImportProblems().empty());
  EXPECT_EQ(L.ImportWarningCount(), 0);
  EXPECT_FALSE(L.ImportFile(Dir.File("no-such.csv")));
  EXPECT_EQ(L.LastImportError(),
            "cannot open " + Dir.File("no-such.csv") + ": No such file or directory");
}

// The lookups find only a key equal to the code: nothing of the engine's prefix matching leaks.
TEST_F(Ledger, LookupsAreExact) {
  struct Case {
    const char* name;
    std::vector<TTranslation> translations;
    std::vector<std::string> lines;  // item codes, each line count 1, GST 0.1, amount 1
    std::vector<std::string> rows;   // ITEM|DESCRIPT of the item rows, in order
  };
  // Each case uses its own directory and ledger, so translations of one case never reach another.
  const std::vector<Case> cases = {
      {"AB beside ABC passes through", {{"ABC", "4100"}}, {"AB"}, {"AB|d AB"}},
      {"ABC beside AB passes through", {{"AB", "4100"}}, {"ABC"}, {"ABC|d ABC"}},
      {"AB and ABC each their own",
       {{"ABC", "4200"}, {"AB", "4100"}},
       {"ABC", "AB"},
       {"4100|out 4100", "4200|out 4200"}},
      {"SALES then SALES2 stay apart",
       {},
       {"SALES", "SALES2"},
       {"SALES|d SALES", "SALES2|d SALES2"}},
      {"SALES2 then SALES stay apart",
       {},
       {"SALES2", "SALES"},
       {"SALES|d SALES", "SALES2|d SALES2"}},
      {"translated SALES beside SALES2",
       {{"A", "SALES2"}, {"B", "SALES"}},
       {"A", "B"},
       {"SALES|out SALES", "SALES2|out SALES2"}},
      {"blank code does not take the first translation",
       {{"1", "4100"}},
       {"", "1"},
       {"|d", "4100|out 4100"}},
      {"blank codes combine, not into the first row", {}, {"X", "", " "}, {"|d", "X|d X"}},
      {"letter case and blanks do not matter",
       {{"ab", "4100"}},
       {"AB", " ab ", "Ab"},
       {"4100|out 4100"}},
      {"untranslated codes differing in case combine in capitals",
       {},
       {"oh-x", "OH-X "},
       {"OH-X|d oh-x"}},
      {"targets differing in case combine in capitals",
       {{"1", "sales"}, {"2", "SALES"}},
       {"1", "2"},
       {"SALES|out sales"}},
      {"a blank ITEM_OUT is no translation", {{"7", ""}}, {"7"}, {"7|d 7"}},
      {"an untranslated code equal to an accounting code joins its row",
       {{"1", "4100"}},
       {"1", "4100"},
       {"4100|out 4100"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    xbtest::TempDir dir;
    std::vector<std::string> made;
    std::string error;
    ASSERT_TRUE(TLedger::CreateMissingTables(dir.path(), made, error)) << error;
    TRecordingReport report;
    TLedger ledger(report);
    ledger.SetWorkDir(dir.path());
    ASSERT_TRUE(ledger.OpenTables());
    for (const TTranslation& t : c.translations) {
      ledger.TableIn().AppendBlank();
      ledger.TableInITEM_IN().SetAsString(t.In);
      ledger.TableInITEM_OUT().SetAsString(t.Out);
      ledger.TableInTEXT_OUT().SetAsString(std::string("out ") + t.Out);
      ledger.TableIn().Post();
    }
    std::string text;
    // Every line has count 1, so the counts summed below must equal the number of lines.
    for (const std::string& code : c.lines) text += Line(code, "d " + code, "1", "0.1", "1");
    xbtest::WriteText(dir.File("e.csv"), text);
    ASSERT_TRUE(ledger.ImportFile(dir.File("e.csv")));
    ASSERT_TRUE(ledger.Translate()) << report.Events.size();
    std::vector<std::string> rows;
    double number = 0;
    ledger.TableDataOut().GoTop();
    while (!ledger.TableDataOut().Eof()) {
      std::string item = ledger.TableDataOutITEM().AsString();
      // The total row the translation appends is left out of the compared rows.
      if (item != "ZZ-TOTAL") {
        rows.push_back(item + "|" + ledger.TableDataOutDESCRIPT().AsString());
        number += ledger.TableDataOutNUMBER().AsFloat();
      }
      ledger.TableDataOut().Skip(1);
    }
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(number, static_cast<double>(c.lines.size())) << "every line lands in one row";
    EXPECT_TRUE(report.Events.empty());
  }
}

TEST_F(Ledger, TranslationAddsUpLinesAndClosesWithTheTotalRow) {
  Start();
  // Codes 3 and 23 both become 4100, so their lines add up into one row.
  AddTranslations({{"3", "4100"}, {"23", "4100"}, {"OH-PRE", "4140"}});
  // Counts are truncated: 1.5 + 2 gives 3 for 4100, and the total row gets 1 + 2 + 4 + 1 + 1 = 9,
  // GST 1.0 and amount 20.5 + 40.25 + 1 + 9.99 + 2 = 73.74.
  Translate(std::string(kHeading) + Line("3", "Brief", "1.5", "0", "20.5") +
            Line("23", "Standard", "2", "0.1", "40.25") + Line("ECHK", "Check", "4", "0.2", "1") +
            Line("OH-PRE", "Pre", "1", "0.7", "9.99") +
            "\" totals \",\"\",8.5,0,0,0,0,0,1,71.74\r\n" +
            "\"item no\",\"not a heading\",1,0,0,0,0,0,0,2\r\n" +
            "\"item_no \",\"a heading again\",1,0,0,0,0,0,0,2\r\n");
  // " totals " is taken as the totals line and "item_no " as a heading, but "item no" is an item
  // coded ITEM NO.
  EXPECT_EQ(Rows(), (std::vector<std::string>{
                        "4100|out 4100|3|0.1000|60.7500", "4140|out 4140|1|0.7000|9.9900",
                        "ECHK|Check|4|0.2000|1.0000", "ITEM NO|not a heading|1|0.0000|2.0000",
                        "ZZ-TOTAL|TOTAL|9|1.0000|73.7400"}));
  // Totals are fixed-point with four decimals: 1.0 is 10000 and 73.74 is 737400.
  EXPECT_EQ(L.TotalGst(), 10000);
  EXPECT_EQ(L.TotalAmount(), 737400);
  const TTranslationSummary& s = L.LastTranslation();
  EXPECT_EQ(s.HeadingLines, 2);
  EXPECT_EQ(s.TotalsLines, 1);
  EXPECT_EQ(s.ItemLines, 5);
  EXPECT_EQ(s.TranslatedLines, 3);
  EXPECT_EQ(s.UntranslatedCodes, (std::vector<std::string>{"ECHK", "ITEM NO"}));
  EXPECT_TRUE(s.HasTotalsLine);
  // The file's own totals line gives 8 for 8.5 and 717400 for 71.74.
  EXPECT_EQ(s.TotalsLineCount, 8);
  EXPECT_EQ(s.TotalsLineAmount, 717400);

  // Translating again without a new import gives the same four rows and a single total row, not
  // one more.
  ASSERT_TRUE(L.Translate());
  EXPECT_EQ(Rows().size(), 5u) << "a second translation gives the same rows and one total row";
}

TEST_F(Ledger, EmptyAndHeadingOnlyImportsGiveOnlyTheTotalRow) {
  Start();
  // Nothing imported since start-up: the translation gives only a zero total row.
  ASSERT_TRUE(L.Translate());
  EXPECT_EQ(Rows(), (std::vector<std::string>{"ZZ-TOTAL|TOTAL|0|0.0000|0.0000"}));
  Translate(std::string(kHeading) + Line("TOTALS", "", "0", "0", "0"));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"ZZ-TOTAL|TOTAL|0|0.0000|0.0000"}));
  // A spreadsheet's blank rows are no item lines; a blank code with a number on its line is.
  Translate(std::string(kHeading) + ",,,,,,,,,\r\n" + "\"\",\"\",,,,,,,,\r\n" +
            Line("", "", "1", "0", "2") + Line("TOTALS", "", "1", "0", "2"));
  EXPECT_EQ(Rows(),
            (std::vector<std::string>{"||1|0.0000|2.0000", "ZZ-TOTAL|TOTAL|1|0.0000|2.0000"}));
  EXPECT_EQ(L.LastTranslation().EmptyLines, 2);
  EXPECT_EQ(L.LastTranslation().ItemLines, 1);
}

TEST_F(Ledger, CountsTruncateAndMoneyRoundsHalfToEven) {
  struct Case {
    const char* inum;
    const char* cnum;
    int32_t count;
  };
  // I_NUMBER and C_NUMBER are added before truncating toward zero: 1.5 + 1.6 = 3.1 gives 3, where
  // truncating each would give 2; -1.5 gives -1.
  const Case counts[] = {
      {"1.5", "1.6", 3}, {"0.5", "0.4", 0}, {"2.9", "0", 2}, {"-1.5", "0", -1}, {"", "", 0}};
  for (const Case& c : counts) {
    SCOPED_TRACE(std::string(c.inum) + " + " + c.cnum);
    Start();
    // inum fills the # Inv. cell and cnum the # Claims cell.
    Import(std::string("\"X\",\"d\",") + c.inum + ",0,0," + c.cnum + ",0,0,0,0\r\n");
    L.TableDataIn().GoTop();
    L.ReadIncomingLine();
    EXPECT_EQ(L.Count(), c.count);
    L.CloseTables();
  }
  // Products that are exactly halfway, checked first so the case shows what it claims.
  struct Fixed {
    double value;
    double product;
    int64_t fixed;
  };
  // Each value times 10000 is rounded half to even: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2 and
  // 0.5 gives 0, while 12345678.9 rounds normally to 12345679.
  const Fixed fixed[] = {{2.5 / 10000, 2.5, 2},
                         {3.5 / 10000, 3.5, 4},
                         {-2.5 / 10000, -2.5, -2},
                         {0.5 / 10000, 0.5, 0},
                         {1234.56789, 12345678.9, 12345679},
                         {0, 0, 0}};
  for (const Fixed& f : fixed) {
    // Only halfway products are checked, to be sure the double multiplication really lands on the
    // tie the case is about.
    if (f.product == std::trunc(f.product) + 0.5 || f.product == std::trunc(f.product) - 0.5) {
      ASSERT_EQ(f.value * 10000.0, f.product);
    }
    EXPECT_EQ(TLedger::ToFixed(f.value), f.fixed) << f.value;
  }
  // A value whose fixed form cannot be held is expected to throw rather than wrap.
  EXPECT_THROW(TLedger::ToFixed(1e300), std::range_error);
}

TEST_F(Ledger, TheTotalRowIsTheExactSumOfTheLines) {
  Start();
  std::string text;
  // Ten lines of 0.1 and 0.2 into two rows: the row doubles drift, the totals do not.
  for (int i = 0; i < 10; ++i)
    text += Line("A", "a", "1", "0.1", "0.1") + Line("B", "b", "1", "0.2", "0.7");
  Translate(text);
  EXPECT_EQ(L.TotalGst(), 30000);
  EXPECT_EQ(L.TotalAmount(), 80000);
  L.TableDataOut().GoTop();
  double rows = 0;
  // Rows A and B sort before ZZ-TOTAL, so after two steps the table stands on the total row.
  for (int i = 0; i < 2; ++i, L.TableDataOut().Skip(1)) rows += L.TableDataOutGST().AsFloat();
  EXPECT_EQ(L.TableDataOutITEM().AsString(), "ZZ-TOTAL");
  EXPECT_EQ(TLedger::ToFixed(L.TableDataOutGST().AsFloat()), TLedger::ToFixed(rows));
  EXPECT_EQ(TLedger::ToFixed(L.TableDataOutGST().AsFloat()), 30000);
}

TEST_F(Ledger, TheFileHasTheExactBytes) {
  Start();
  AddTranslations({{"3", "4100"}});
  // " 9" is written as "9"; 0.125 becomes $0.13 and -0.125 becomes -$0.13; the TOTALS line has
  // count 2 + 1 - 7 = -4 and amount 1234.5 - 0.125 - 7 = 1227.375, written $1,227.38.
  Translate(std::string(kHeading) + Line("3", "Brief", "2", "0", "1234.5") +
            Line(" 9", "Leading blank", "1", "0.125", "-0.125") +
            Line("Z", "Neg", "-7", "0", "-7") + Line("TOTALS", "", "0", "0", "0"));
  EXPECT_EQ(Export(),
            "Item_No,Description,# items,GST,Amount\r\n"
            "\"4100\",\"out 4100\",\"2\",\"$0.00\",\"$1,234.50\"\r\n"
            "\"9\",\"Leading blank\",\"1\",\"$0.13\",\"-$0.13\"\r\n"
            "\"Z\",\"Neg\",\"-7\",\"$0.00\",\"-$7.00\"\r\n"
            "\"TOTALS\",\"TOTALS\",\"-4\",\"$0.13\",\"$1,227.38\"\r\n");
  const TExportSummary& e = L.LastExport();
  // RowsWritten counts the three data lines, not the TOTALS line.
  EXPECT_EQ(e.RowsWritten, 3);
  EXPECT_EQ(e.TotalCount, -4);
  EXPECT_EQ(L.TableDataOutITEM().AsString(), "4100")
      << "the export leaves the table on its first row";
}

TEST_F(Ledger, ExportRoundsEachRowAndSumsWhatItWrites) {
  Start();
  // Rows put straight into the translated table, as a translation never makes them: the total
  // row is left out whatever it holds, and a leading blank of a code is dropped.
  struct Row {
    const char* item;
    double number, gst, amount;
  };
  // " C" sorts first because of its blank; ZZ-TOTAL is not written but "zz-total" is; counts round
  // half to even, so 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
  const Row rows[] = {{"A", 2.5, 0.125, 0.125},
                      {"B", 3.5, 0.1251, -0.125},
                      {" C", -2.5, 0, 0},
                      {"ZZ-TOTAL", 99, 99, 99},
                      {"zz-total", 1, 0, 0}};
  for (const Row& r : rows) {
    L.TableDataOut().AppendBlank();
    L.TableDataOutITEM().SetAsString(r.item);
    L.TableDataOutDESCRIPT().SetAsString(r.item[0] == 'A' ? "Say \"hi\"" : "d");
    L.TableDataOutNUMBER().SetAsFloat(r.number);
    L.TableDataOutGST().SetAsFloat(r.gst);
    L.TableDataOutAMOUNT().SetAsFloat(r.amount);
    L.TableDataOut().Post();
  }
  // The count total 5 is the sum of the written counts -2, 2, 4 and 1, while the GST total $0.25
  // comes from 0.125 + 0.1251 = 0.2501, not from the two written $0.13.
  EXPECT_EQ(Export(),
            "Item_No,Description,# items,GST,Amount\r\n"
            "\"C\",\"d\",\"-2\",\"$0.00\",\"$0.00\"\r\n"
            "\"A\",\"Say  hi \",\"2\",\"$0.13\",\"$0.13\"\r\n"
            "\"B\",\"d\",\"4\",\"$0.13\",\"-$0.13\"\r\n"
            "\"zz-total\",\"d\",\"1\",\"$0.00\",\"$0.00\"\r\n"
            "\"TOTALS\",\"TOTALS\",\"5\",\"$0.25\",\"$0.00\"\r\n");
}

// With an empty translated table the file is still created, the gauge shows only 0 and no events
// run.
TEST_F(Ledger, NothingTranslatedGivesAnEmptyFile) {
  Start();
  EXPECT_EQ(Export(), "");
  EXPECT_TRUE(std::filesystem::exists(L.ExportFileName()));
  EXPECT_EQ(Progress, (std::vector<int32_t>{0}));
  EXPECT_EQ(EventRuns, 0);
}

TEST_F(Ledger, NoItemLinesGiveTheHeadingAndAZeroTotalsLine) {
  Start();
  Translate(std::string(kHeading) + Line("TOTALS", "", "0", "0", "0"));
  EXPECT_EQ(Export(),
            "Item_No,Description,# items,GST,Amount\r\n"
            "\"TOTALS\",\"TOTALS\",\"0\",\"$0.00\",\"$0.00\"\r\n");
}

TEST_F(Ledger, TheGaugeMovesEveryTenRows) {
  struct Case {
    int rows;  // rows of the translated table, the total row included
    std::vector<int32_t> progress;
    int eventRuns;
  };
  // Between the leading 0, 0 and the final 100, each value is (10k - 1) × 100 / rows, truncated:
  // 25 rows give 36 and 76, 11 rows give 81; each of these runs the events once, and there is one
  // run more.
  const Case cases[] = {
      {25, {0, 0, 36, 76, 100}, 3},
      {10, {0, 0, 100}, 1},
      {2, {0, 0, 100}, 1},
      {11, {0, 0, 81, 100}, 2},
      {201,
       {0, 0, 4, 9, 14, 19, 24, 29, 34, 39, 44, 49, 54, 59, 64, 69, 74, 79, 84, 89, 94, 99, 100},
       21}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    Start();
    std::string text;
    // The loop starts at 1, so rows - 1 distinct item codes plus the total row give exactly rows
    // records.
    for (int i = 1; i < c.rows; ++i)
      text += Line(std::string("I") += std::to_string(i), "d", "1", "0", "1");
    Translate(text);
    ASSERT_EQ(L.TableDataOut().RecCount(), c.rows);
    Progress.clear();
    EventRuns = 0;
    Export();
    EXPECT_EQ(Progress, c.progress);
    EXPECT_EQ(EventRuns, c.eventRuns);
    L.CloseTables();
  }
}

TEST_F(Ledger, CommandsDuringAnExportAreHeldBack) {
  Start();
  std::string text;
  for (int i = 0; i < 30; ++i)
    text += Line(std::string("I") += std::to_string(i), "d", "1", "0", "1");
  Translate(text);
  // A first export with no callback re-entering gives the bytes the held-back export must match.
  std::string quiet = Export();
  std::vector<bool> results;
  // Thirty item lines and the total row make 31 rows, so by the gauge rule the callback runs four
  // times, each trying all five commands while the export runs.
  L.SetOnProcessEvents([&] {
    EXPECT_TRUE(L.Exporting());
    results.push_back(L.Translate());
    results.push_back(L.ZapIncoming());
    results.push_back(L.ImportFile(Dir.File("export.csv")));
    results.push_back(L.WriteTranslatedFile(Dir.File("again.csv")));
    results.push_back(L.OpenTables());
  });
  EXPECT_EQ(Export(), quiet);
  EXPECT_FALSE(L.Exporting());
  EXPECT_EQ(results, std::vector<bool>(20, false)) << "four event runs, five commands each";
  EXPECT_EQ(L.TableDataIn().RecCount(), 30) << "the incoming table was not emptied";
  EXPECT_TRUE(Report.Events.empty()) << Joined();
}

TEST_F(Ledger, MoneyFollowsTheRegionalSettings) {
  struct Case {
    platform::RegionalSettings settings;
    const char* line;
  };
  // The expected lines show the effect: the currency after the number with a blank, "." for
  // thousands and "," for decimals; brackets put negatives in parentheses with no thousands
  // separator.
  platform::RegionalSettings euro;
  euro.currencyString = "EUR";
  euro.currencyFormat = 3;
  euro.negCurrFormat = 8;
  euro.thousandSeparator = ".";
  euro.decimalSeparator = ",";
  platform::RegionalSettings brackets;
  brackets.negCurrFormat = 0;
  brackets.thousandSeparator = "";
  const Case cases[] = {
      {platform::RegionalSettings{}, "\"X\",\"d\",\"1\",\"-$1,234.57\",\"$1,234,567.89\"\r\n"},
      {euro, "\"X\",\"d\",\"1\",\"-1.234,57 EUR\",\"1.234.567,89 EUR\"\r\n"},
      {brackets, "\"X\",\"d\",\"1\",\"($1234.57)\",\"$1234567.89\"\r\n"},
  };
  Start();
  Translate(Line("X", "d", "1", "-1234.5678", "1234567.891"));
  for (const Case& c : cases) {
    L.SetRegional(c.settings);
    std::string file = Export();
    // The first data line after the heading, with its CRLF.
    size_t first = file.find("\r\n") + 2;
    EXPECT_EQ(file.substr(first, file.find("\r\n", first) + 2 - first), c.line);
  }
}

TEST_F(Ledger, AFileThatCannotBeCreatedIsReported) {
  Start();
  // The directory does not exist, so the file cannot be created: a beep, then the message, and the
  // gauge stays untouched.
  EXPECT_FALSE(L.WriteTranslatedFile(Dir.File("missing-dir/out.csv")));
  EXPECT_EQ(Report.Events, (std::vector<std::string>{
                               "beep", "info Error creating " + Dir.File("missing-dir/out.csv")}));
  EXPECT_TRUE(Progress.empty()) << "the gauge is not touched";
}

TEST_F(Ledger, AWriteFailureGoesToTheStandardErrorReport) {
  // /dev/full opens but fails every write with "No space left on device"; where it is absent the
  // test is skipped.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  Start();
  Translate(Line("X", "d", "1", "0", "1"));
  // Opens, then every write fails: a full disk.
  EXPECT_FALSE(L.WriteTranslatedFile("/dev/full"));
  EXPECT_EQ(Report.Events, (std::vector<std::string>{"error No space left on device."}));
  EXPECT_EQ(Progress, (std::vector<int32_t>{0, 0})) << "the export ends at the failure";
}

TEST_F(Ledger, ATableErrorGoesToTheStandardErrorReport) {
  // Start-up never ran: the translated table is closed.
  EXPECT_FALSE(L.Translate());
  ASSERT_EQ(Report.Events.size(), 1u) << Joined();
  EXPECT_EQ(Report.Events[0].rfind("error ", 0), 0u) << Report.Events[0];
}

// An incoming item coded ZZ-TOTAL is an item like any other: its row is written and counted;
// only the row the translation appends is the total row.
TEST_F(Ledger, AnItemCodedLikeTheTotalRowStaysAnItemRow) {
  struct Case {
    const char* code;
    std::vector<TTranslation> translations;
    const char* row;  // its data line in the file
  };
  // The code is written in capitals whatever its case, also when it comes from a translation to
  // "zz-total".
  const Case cases[] = {
      {"ZZ-TOTAL", {}, "\"ZZ-TOTAL\",\"d\",\"2\",\"$0.20\",\"$5.00\"\r\n"},
      {"zz-total", {}, "\"ZZ-TOTAL\",\"d\",\"2\",\"$0.20\",\"$5.00\"\r\n"},
      {"Zz-Total", {}, "\"ZZ-TOTAL\",\"d\",\"2\",\"$0.20\",\"$5.00\"\r\n"},
      {"7", {{"7", "zz-total"}}, "\"ZZ-TOTAL\",\"out zz-total\",\"2\",\"$0.20\",\"$5.00\"\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Start();
    AddTranslations(c.translations);
    for (int run = 0; run < 2; ++run) {  // a second translation the same
      Translate(Line("A", "a", "1", "0", "1") + Line(c.code, "d", "2", "0.2", "5") +
                Line("TOTALS", "", "3", "0.2", "6"));
      EXPECT_EQ(Export(), std::string("Item_No,Description,# items,GST,Amount\r\n"
                                      "\"A\",\"a\",\"1\",\"$0.00\",\"$1.00\"\r\n") +
                              c.row + "\"TOTALS\",\"TOTALS\",\"3\",\"$0.20\",\"$6.00\"\r\n");
      // Both the A row and the ZZ-TOTAL-coded row count as written rows.
      EXPECT_EQ(L.LastExport().RowsWritten, 2);
    }
    // The next case starts with no translations.
    CloseAndEmptyTranslations();
  }
}

TEST_F(Ledger, AQuoteInAnItemCodeIsDoubledAndOneInADescriptionBlanked) {
  Start();
  AddTranslations({{"T1", "4\"100"}});
  // In the file "Q""X" is the code Q"X; it stays an item, and "4"100" sorts before it because '4'
  // sorts before 'Q'.
  Translate("\"Q\"\"X\",\"Say \"\"hi\"\"\",1,0,0,0,0,0,0,1\r\n" + Line("T1", "t", "1", "0", "2"));
  EXPECT_EQ(Export(),
            "Item_No,Description,# items,GST,Amount\r\n"
            "\"4\"\"100\",\"out 4 100\",\"1\",\"$0.00\",\"$2.00\"\r\n"
            "\"Q\"\"X\",\"Say  hi \",\"1\",\"$0.00\",\"$1.00\"\r\n"
            "\"TOTALS\",\"TOTALS\",\"2\",\"$0.00\",\"$3.00\"\r\n");
}

// Sums that no longer fit their field, although every line's values do: the translation ends
// with an error naming the line, the item and the field, and nothing of that line is written.
TEST_F(Ledger, ASumThatDoesNotFitItsFieldIsAnError) {
  struct Case {
    const char* name;
    std::string text;
    const char* error;
  };
  // N(18,4) leaves 13 characters before the point: 10000000000000 needs 14, -1000000000000.5 needs
  // 14 with its sign, while 9000000000000 and 6000000000000 fit; a count of 4000000000 is above
  // 2147483647.
  const Case cases[] = {
      {"amount",
       Line("A", "a", "1", "0", "9000000000000") + Line("A", "a", "1", "0", "1000000000000"),
       "error Incoming line 2, item A: the sum of AMOUNT, 10000000000000, does not fit its field "
       "N(18,4)"},
      {"negative amount",
       Line("A", "a", "1", "0", "-900000000000") + Line("A", "a", "1", "0", "-100000000000.5"),
       "error Incoming line 2, item A: the sum of AMOUNT, -1000000000000.5000, does not fit its "
       "field N(18,4)"},
      {"GST of a translated item",
       Line("Z", "z", "1", "0", "0") + Line("7", "a", "1", "9999999999999", "0") +
           Line("8", "a", "1", "1", "0"),
       "error Incoming line 3, item 4100: the sum of GST, 10000000000000, does not fit its field "
       "N(18,4)"},
      {"count beyond 32 bits",
       Line("A", "a", "2000000000", "0", "0") + Line("A", "a", "2000000000", "0", "0"),
       "error Incoming line 2, item A: the count 4000000000 does not fit the 32 bits a count has "
       "in the translated file."},
      {"the total row",
       Line("A", "a", "1", "0", "6000000000000") + Line("B", "b", "1", "0", "6000000000000"),
       "error The total row ZZ-TOTAL: the sum of AMOUNT, 12000000000000, does not fit its field "
       "N(18,4)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    AddTranslations({{"7", "4100"}, {"8", "4100"}});
    // Events of earlier cases are cleared, so only this case's one error is compared.
    Report.Events.clear();
    Import(c.text);
    EXPECT_FALSE(L.Translate());
    EXPECT_EQ(Report.Events, (std::vector<std::string>{c.error}));
    // After a failure the translated table must not end with a total row.
    for (const std::string& row : Rows())
      EXPECT_EQ(row.find("ZZ-TOTAL"), std::string::npos) << "no total row after a failure";
    CloseAndEmptyTranslations();
  }
}

// The export never overwrites a file of the ledger, by whatever name it is reached, nor a file
// the caller keeps (the batch tool's export): it reports it as a file it cannot create.
TEST_F(Ledger, TheExportRefusesTheLedgersOwnFilesAndTheKeptOnes) {
  Start();
  Translate(Line("A", "a", "1", "0", "1"));
  // SaveGeometry writes the settings file, so it is on disk when the refusals are checked.
  L.SaveGeometry({});
  xbtest::TempDir other;
  std::filesystem::create_directory(Dir.File("sub"));
  // The names reach ledger files by letter case, "..", a link to a file, a link to the directory,
  // a hard link and a dangling link to an index name that does not exist.
  std::filesystem::create_symlink(Dir.File("A_ITOUT.DBF"), other.File("items-link.csv"));
  std::filesystem::create_symlink(Dir.path(), other.File("dir-link"));
  std::filesystem::create_hard_link(Dir.File("A_DATIN.DBF"), other.File("hard.csv"));
  std::filesystem::create_symlink(Dir.File("a_itout.cdx"), other.File("dangling.csv"));
  xbtest::WriteText(other.File("export.csv"), "kept");
  L.SetKeepFiles({other.File("export.csv")});
  const std::vector<std::string> names = {
      Dir.File("A_ITOUT.DBF"),
      Dir.File("a_itout.dbf"),
      Dir.File("A_ItIn.dbf"),
      Dir.File("A_ITIN.CDX"),
      Dir.File("a_datout.cdx"),
      Dir.File("A_Movrane.ini"),
      Dir.File("sub/../A_DATOUT.DBF"),
      other.File("items-link.csv"),
      other.File("dir-link/A_DATIN.DBF"),
      other.File("hard.csv"),
      other.File("dangling.csv"),
      other.File("export.csv"),
      other.File("../" + std::filesystem::path(other.path()).filename().string() + "/export.csv")};
  std::vector<std::vector<uint8_t>> before;
  std::vector<std::string> files;
  // Every regular file of the ledger directory is saved byte by byte, so any write through a
  // refused name would show.
  for (const auto& e : std::filesystem::directory_iterator(Dir.path()))
    if (e.is_regular_file()) {
      files.push_back(e.path().string());
      before.push_back(xbtest::ReadBytes(e.path().string()));
    }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    Report.Events.clear();
    Progress.clear();
    EXPECT_FALSE(L.WriteTranslatedFile(name));
    EXPECT_EQ(Report.Events, (std::vector<std::string>{"beep", "info Error creating " + name}));
    EXPECT_TRUE(Progress.empty());
  }
  for (size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(xbtest::ReadBytes(files[i]), before[i]) << files[i];
  EXPECT_EQ(xbtest::ReadText(other.File("export.csv")), "kept");
  // The dangling link was not followed to create its target.
  EXPECT_FALSE(std::filesystem::exists(Dir.File("a_itout.cdx")));
  // Names beside them are fine.
  for (const std::string& name : {Dir.File("A_ITOUT.csv"), other.File("A_ITOUT.DBF")}) {
    EXPECT_TRUE(L.WriteTranslatedFile(name)) << name << Joined();
  }
}

// A compound index file the engine cannot read does not lock the user out: start-up sets it
// aside under a new name, opens the table without it and makes the tag as always.
TEST_F(Ledger, ADamagedIndexFileIsSetAsideAtStartUp) {
  Start();
  AddTranslations({{"3", "4100"}});
  L.CloseTables();
  const std::string cdx = Dir.File("A_ITIN.CDX");
  ASSERT_TRUE(std::filesystem::exists(cdx));
  // The sound A_ITIN.CDX, restored before each case on that file, so its damage always starts from
  // the same bytes.
  const std::vector<uint8_t> good = xbtest::ReadBytes(cdx);
  struct Case {
    const char* name;
    std::string table;  // the index file's name
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  const Case cases[] = {
      {"empty", "A_ITIN.CDX", [](auto& b) { b.clear(); }},
      {"cut inside the directory", "A_ITOUT.CDX", [](auto& b) { b.resize(700); }},
      {"directory entry into the void", "A_DATOUT.CDX",
       [](auto& b) { b[0x400 + 24] = 0xF0, b[0x400 + 25] = 0xFF; }},
      {"garbage, with a file of the first new name", "A_ITIN.CDX",
       [](auto& b) { std::fill(b.begin(), b.end(), 0xA5); }},
  };
  // With this file present, A_ITIN.CDX is set aside first as .damaged.2 and, in the fourth case,
  // as .damaged.3.
  xbtest::WriteText(Dir.File("A_ITIN.CDX.damaged"), "an earlier one");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = xbtest::ReadBytes(Dir.File(c.table));
    if (c.table == "A_ITIN.CDX") bytes = good;
    c.damage(bytes);
    xbtest::WriteBytes(Dir.File(c.table), bytes);
    std::string aside = c.table + ".damaged";
    // The expected name is the first free one of .damaged, .damaged.2 and .damaged.3.
    if (std::filesystem::exists(Dir.File(aside))) aside += ".2";
    if (std::filesystem::exists(Dir.File(aside))) aside = c.table + ".damaged.3";
    Report.Events.clear();
    Start();
    EXPECT_EQ(Report.Events,
              (std::vector<std::string>{"beep", "show The index file " + c.table +
                                                    " could not be read; it is kept as " + aside +
                                                    " and the table was opened without it"}));
    ASSERT_EQ(L.LastStartUp().SetAside.size(), 1u);
    EXPECT_EQ(L.LastStartUp().SetAside[0].From, c.table);
    EXPECT_EQ(L.LastStartUp().SetAside[0].To, aside);
    EXPECT_EQ(xbtest::ReadBytes(Dir.File(aside)), bytes) << "kept as it was";
    for (TXbTable* t : {&L.TableIn(), &L.TableOut(), &L.TableDataOut()})
      EXPECT_EQ(t->IndexName(), "ITEM");
    Translate(Line("3", "Brief", "1", "0", "1"));
    EXPECT_EQ(Rows()[0], "4100|out 4100|1|0.0000|1.0000") << "the translation finds its record";
    L.CloseTables();
    Report.Events.clear();
    // After the rebuilt index, a second start-up must report nothing.
    Start();
    EXPECT_TRUE(Report.Events.empty()) << "the new index file is sound: " << Joined();
    L.CloseTables();
  }
  EXPECT_EQ(xbtest::ReadText(Dir.File("A_ITIN.CDX.damaged")), "an earlier one");
}

// A table that cannot be opened for another reason keeps its index file where it is.
TEST_F(Ledger, AnIndexFileIsNotSetAsideForAnotherFault) {
  Start();
  L.CloseTables();
  const std::vector<uint8_t> cdx = xbtest::ReadBytes(Dir.File("A_ITOUT.CDX"));
  // The table file, not its index, is spoiled: the error names A_ITOUT and its index file stays as
  // it was.
  xbtest::WriteText(Dir.File("A_ITOUT.DBF"), "not a table");
  EXPECT_FALSE(L.OpenTables());
  ASSERT_EQ(Report.Events.size(), 1u) << Joined();
  EXPECT_NE(Report.Events[0].find("A_ITOUT"), std::string::npos) << Report.Events[0];
  EXPECT_EQ(xbtest::ReadBytes(Dir.File("A_ITOUT.CDX")), cdx);
  EXPECT_FALSE(std::filesystem::exists(Dir.File("A_ITOUT.CDX.damaged")));
  EXPECT_TRUE(L.LastStartUp().SetAside.empty());
}

TEST(LedgerRules, SmallTexts) {
  // Day-month-year with no leading zeros.
  EXPECT_EQ(TLedger::TodayText(2020, 1, 1), "1-1-2020");
  EXPECT_EQ(TLedger::TodayText(2017, 3, 7), "7-3-2017");
  EXPECT_EQ(TLedger::TodayText(2026, 12, 31), "31-12-2026");
  // Each quote becomes one blank, so the text keeps its length of eight characters.
  EXPECT_EQ(TLedger::BlankQuotes("a \"b\" \"\""), "a  b    ");
  // A "." is added to "Import failed", but "Done.", "Done!", "(x)" and the empty text are left as
  // they are.
  EXPECT_EQ(TLedger::StandardErrorText("Import failed"), "Import failed.");
  EXPECT_EQ(TLedger::StandardErrorText("Done."), "Done.");
  EXPECT_EQ(TLedger::StandardErrorText("Done!"), "Done!") << "'!' sorts below '.'";
  EXPECT_EQ(TLedger::StandardErrorText("(x)"), "(x)");
  EXPECT_EQ(TLedger::StandardErrorText(""), "");
}

TEST_F(Ledger, GeometryComesFromTheSettingsFile) {
  // The fields are top, left, height and width, as the saved file shows; with no settings file
  // they are 0, 0, 630 and 840.
  EXPECT_EQ(L.LoadGeometry(), (TWindowGeometry{0, 0, 630, 840}));
  // "Win Top" as a key of [Translate] is not read, so top stays 0; "[win width]" with
  // "TRANSLATE=0x1F4" is read as width 500 whatever the letter case.
  xbtest::WriteText(L.IniFileName(),
                    "[Translate]\r\nWin Top=5\r\n\r\n[win width]\r\nTRANSLATE=0x1F4\r\n");
  EXPECT_EQ(L.LoadGeometry(), (TWindowGeometry{0, 0, 630, 500}));
  // The width is rewritten in its existing section and letter case, and the three other sections
  // are appended.
  ASSERT_TRUE(L.SaveGeometry({1, 2, 700, 900}));
  EXPECT_EQ(xbtest::ReadText(L.IniFileName()),
            "[Translate]\r\nWin Top=5\r\n\r\n[win width]\r\nTRANSLATE=900\r\n\r\n"
            "[Win Top]\r\nTranslate=1\r\n\r\n[Win Left]\r\nTranslate=2\r\n\r\n"
            "[Win Height]\r\nTranslate=700\r\n\r\n");
}

TEST(LedgerFiles, InitMakesOnlyWhatIsMissing) {
  xbtest::TempDir dir;
  // A lower-case "a_itin.DBF" counts as the first table: it is left untouched and only the other
  // three are made, named in capitals.
  xbtest::WriteText(dir.File("a_itin.DBF"), "not a table");
  std::vector<std::string> made;
  std::string error;
  ASSERT_TRUE(TLedger::CreateMissingTables(dir.path(), made, error)) << error;
  EXPECT_EQ(made, (std::vector<std::string>{"A_ITOUT.DBF", "A_DATIN.DBF", "A_DATOUT.DBF"}));
  EXPECT_EQ(xbtest::ReadText(dir.File("a_itin.DBF")), "not a table");
  made.clear();
  ASSERT_TRUE(TLedger::CreateMissingTables(dir.path(), made, error));
  EXPECT_TRUE(made.empty());
}

}  // namespace
