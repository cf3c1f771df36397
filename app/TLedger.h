// TLedger: the four ledger tables and everything the application does with them, without a
// window. The main window owns one and calls it from its handlers; the batch tool drives it
// from the command line.
//
// Tables (all DBF with a compound CDX, opened exclusive, no OEM translation, in FWorkDir):
//   TableIn      "A_ItIn.dbf"   translation table  TYPE C1, ITEM_IN C8, TEXT_IN C50,
//                                                  ITEM_OUT C20, TEXT_OUT C50; tag ITEM on
//                                                  UPPER(ITEM_IN)
//   TableOut     "A_ITOUT.DBF"  item list          TYPE C1, ITEM_OUT C20, TEXT_OUT C50; tag
//                                                  ITEM on UPPER(ITEM_OUT)
//   TableDataIn  "A_DATIN.DBF"  incoming lines     ITEM C8, DESCRIPT C50, I_NUMBER, I_GST,
//                                                  I_AMOUNT, C_NUMBER, C_GST, C_AMOUNT,
//                                                  T_GST, T_AMOUNT (numeric); no index
//   TableDataOut "A_DATOUT.DBF" translated rows    ITEM C20, DESCRIPT C50, NUMBER, GST, AMOUNT
//                                                  (numeric); tag ITEM on UPPER(ITEM)
//
// Money travels between reading a line and writing its row as a fixed-point amount: a signed
// 64-bit count of 1/10000 of the currency unit, so that the totals are exact sums however the
// doubles in the tables round.
//
// Both lookups of a translation are exact: the code is sought padded with blanks to the key's
// width, so the engine's prefix matching has to compare the whole key. AB never takes the
// translation of ABC, a row SALES2 never swallows a line for SALES, and a blank code matches
// only a blank code. Letter case and trailing blanks still do not matter.
//
// While an export lets pending events run, the commands that would touch its table or its file
// (start-up, import, translation, another export) are held back: they return false at once and
// do nothing, so a button pressed then has no effect.
//
// The total row is the record the last translation appended, not every row with its code: an
// incoming item coded ZZ-TOTAL stays an item row in the file and in its totals.
//
// The export never overwrites a file of the ledger (the four tables, their index files, the
// settings file, in any letter case, through links or "..") nor one of KeepFiles: it reports
// "Error creating " and the name as for a file that cannot be created.
//
// A table whose compound index file cannot be read does not lock the user out: start-up sets
// that file aside under a new name, opens the table without it and makes the tag as always,
// and says so through the report and LastStartUp().
//
// Failures go to the report: the messages the window shows ("Indexing In failed", "Import
// failed", "Error creating ..."), and every error of the table component through the standard
// error report. The handlers return false after such a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "RegionalSettings.h"
#include "TComponent.h"
#include "TDataSource.h"
#include "TField.h"
#include "TLedgerReport.h"
#include "TXbTable.h"

// The window's place on screen as the settings file keeps it.
struct TWindowGeometry {
  int32_t Top = 0;
  int32_t Left = 0;
  int32_t Height = 630;
  int32_t Width = 840;
  bool operator==(const TWindowGeometry&) const = default;
};

// What a translation met, for the batch tool's summary. Not part of the window's state.
struct TTranslationSummary {
  int32_t HeadingLines = 0;
  int32_t TotalsLines = 0;
  int32_t EmptyLines = 0;                      // lines whose every cell is empty: skipped
  int32_t ItemLines = 0;                       // every other line but heading and totals lines
  int32_t TranslatedLines = 0;                 // item lines that found a translation
  std::vector<std::string> UntranslatedCodes;  // distinct, in order of first appearance
  // The export's own TOTALS line (the first one), read like an item line.
  bool HasTotalsLine = false;
  int32_t TotalsLineCount = 0;
  int64_t TotalsLineGst = 0;
  int64_t TotalsLineAmount = 0;
};

// What the last start-up met.
struct TStartUpSummary {
  struct TSetAside {
    std::string From;  // the damaged index file
    std::string To;    // the name it is kept under
  };
  std::vector<TSetAside> SetAside;
};

// A cell of the export file that the import did not store as it stood (the field is then left
// blank, cut, or the cell not stored at all).
struct TImportProblem {
  int32_t Line = 0;    // the line of the file its record starts on, from 1
  std::string Field;   // empty for cells past the last field
  std::string Text;    // the cell as read
  std::string Reason;  // "not a number", "does not fit the field", "cut to 8 characters", ...
  // Whether it can change what a translation adds up or where a line lands: every problem but
  // a cut description.
  bool Warning = true;
};

// What the last export wrote.
struct TExportSummary {
  int32_t RowsWritten = 0;  // data lines, heading and totals lines not counted
  int32_t TotalCount = 0;
  int64_t TotalGst = 0;
  int64_t TotalAmount = 0;
};

class TLedger : public TDataModule {
 public:
  explicit TLedger(TLedgerReport& report, TComponent* owner = nullptr);
  ~TLedger() override;

  // --- Start-up and shut-down ---
  // The working directory (captured once) and the settings file's name, FWorkDir +
  // "/A_Movrane.ini".
  void SetWorkDir(const std::string& workDir);
  // The geometry kept in the settings file, with the defaults for missing or non-integer values.
  TWindowGeometry LoadGeometry() const;
  // Rewrites the settings file with `geometry`; false when the file cannot be written.
  bool SaveGeometry(const TWindowGeometry& geometry) const;
  // Opens the four tables, makes and orders the three tags and empties the two working tables.
  // Stops at the first failure, leaving the tables opened so far open.
  bool OpenTables();
  void CloseTables();
  // Opens `table` in FWorkDir. When it cannot be opened because of its compound index file,
  // that file is renamed to its name + ".damaged" (".damaged.2", ... when taken), reported, and
  // the table opened without it; any other failure raises the table component's error and
  // changes nothing.
  void OpenTable(TXbTable& table);

  // --- Import ---
  // Empties the incoming table (done before the file dialog runs).
  bool ZapIncoming();
  // Appends the lines of the export file `fileName` to the incoming table. Keeps what the
  // engine could not read (LastImportProblems) and, after a failure, why (LastImportError).
  bool ImportFile(const std::string& fileName);
  // The last import's problems in file order: at most XB_APPEND_PROBLEMS_KEPT of
  // ImportProblemCount().
  const std::vector<TImportProblem>& LastImportProblems() const { return FImportProblems; }
  int32_t ImportProblemCount() const { return FImportProblemCount; }
  // How many of them are warnings (problems past those kept count as warnings).
  int32_t ImportWarningCount() const;
  // The file's name and the engine's reason after a failed import, else empty.
  const std::string& LastImportError() const { return FImportError; }
  // A problem as one line: LINE: FIELD: reason: "text", with "note: " after LINE when it is not a
  // warning (line ends in the text as \r and \n).
  static std::string ImportProblemText(const TImportProblem& problem);

  // --- Translation ---
  bool BtnTranslateClick();
  // Reads the current incoming record into FItem, FDescript, FCount, FGst and FAmount and
  // moves the translated table to its first record.
  void ReadIncomingLine();

  // --- Export ---
  // Writes FExportFileName from the translated table.
  bool WriteTranslatedFile();
  static std::string BlankQuotes(const std::string& text);
  // Whether writing `fileName` would overwrite a file of the ledger or one of KeepFiles.
  bool KeptFile(const std::string& fileName) const;
  // Today's local date as day-month-year without leading zeros ("7-3-2017").
  static std::string TodayText();
  static std::string TodayText(int year, int month, int day);
  // The name the save dialog proposes: "Translated-" + TodayText() + ".csv".
  static std::string ProposedFileName() { return "Translated-" + TodayText() + ".csv"; }

  // --- Table files ---
  // Creates, in `dir`, every ledger table file that is missing (a file whose name differs only
  // in letter case counts as present); existing files are never touched. `created` receives
  // the names made. False, with the engine's text in `error`, when one cannot be made.
  static bool CreateMissingTables(const std::string& dir, std::vector<std::string>& created,
                                  std::string& error);

  // --- Shared rules ---
  // The standard error report's text: a "." appended when the last character sorts above ".".
  static std::string StandardErrorText(const std::string& message);
  // A double as a fixed-point amount: times 10000, rounded to the nearest integer, halves to
  // even. Throws std::range_error when it does not fit.
  static int64_t ToFixed(double value);
  // A fixed-point amount in C notation with its four decimals ("-12.3400").
  static std::string FixedText(int64_t amount);

  // The gauge: each percentage it is set to (already kept within 0..100).
  std::function<void(int32_t)> OnProgress;
  // Lets pending window events run (every ten rows of an export).
  std::function<void()> OnProcessEvents;
  // The money format of the export.
  platform::RegionalSettings Regional;
  // Files the export refuses to overwrite besides the ledger's own (the export just imported).
  std::vector<std::string> KeepFiles;
  // How many incoming codes and translated rows a translation holds in memory (each at most);
  // 0 sends every line through the tables. The tables end the same either way.
  size_t TranslationCacheRows = 4096;

  // True while WriteTranslatedFile runs (see OnProcessEvents).
  bool Exporting() const { return FExporting; }
  const TTranslationSummary& LastTranslation() const { return FSummary; }
  const TExportSummary& LastExport() const { return FExport; }
  const TStartUpSummary& LastStartUp() const { return FStartUp; }

  // --- Tables, data sources and field objects ---
  TXbTable TableIn{this};
  TXbTable TableOut{this};
  TXbTable TableDataIn{this};
  TXbTable TableDataOut{this};
  TDataSource DataSourceIn{this};
  TDataSource DataSourceOut{this};
  TDataSource DataSourceDataIn{this};
  TDataSource DataSourceDataOut{this};

  TStringField TableInTYPE{this, 1};
  TStringField TableInITEM_IN{this, 8};
  TStringField TableInTEXT_IN{this, 50};
  TStringField TableInITEM_OUT{this, 20};
  TStringField TableInTEXT_OUT{this, 50};

  TStringField TableOutTYPE{this, 1};
  TStringField TableOutITEM_OUT{this, 20};
  TStringField TableOutTEXT_OUT{this, 50};

  TStringField TableDataInITEM{this, 8};
  TStringField TableDataInDESCRIPT{this, 50};
  TFloatField TableDataInI_NUMBER{this};
  TFloatField TableDataInI_GST{this};
  TFloatField TableDataInI_AMOUNT{this};
  TFloatField TableDataInC_NUMBER{this};
  TFloatField TableDataInC_GST{this};
  TFloatField TableDataInC_AMOUNT{this};
  TFloatField TableDataInT_GST{this};
  TFloatField TableDataInT_AMOUNT{this};

  TStringField TableDataOutITEM{this, 20};
  TStringField TableDataOutDESCRIPT{this, 50};
  TFloatField TableDataOutNUMBER{this};
  TFloatField TableDataOutGST{this};
  TFloatField TableDataOutAMOUNT{this};

  // --- Working state ---
  std::string FWorkDir;
  std::string FVersion = "17-11-2016";
  std::string FItem;
  std::string FDescript;
  std::string FExportFileName;
  std::string FIniFileName;
  int32_t FCount = 0;
  int32_t FTotalCount = 0;
  int64_t FGst = 0;
  int64_t FAmount = 0;
  int64_t FTotalGst = 0;
  int64_t FTotalAmount = 0;

 private:
  void Translate();
  // ReadIncomingLine without moving the translated table, which the translation positions
  // itself.
  void ReadLine();
  void ReadNumbers();
  // Whether every field of the current incoming record is blank.
  bool BlankIncomingLine();
  void WriteRows(std::FILE* file);
  bool OpenIndexed(TXbTable& table, const char* key, const char* failure);
  // Runs `step`, sending an error to the standard error report; false when it failed.
  template <typename Step>
  bool Guarded(Step step);

  TLedgerReport& FReport;
  TTranslationSummary FSummary;
  std::vector<TImportProblem> FImportProblems;
  int32_t FImportProblemCount = 0;
  std::string FImportError;
  TExportSummary FExport;
  TStartUpSummary FStartUp;
  // The translated table's total row: its record number; 0 while a translation runs or after
  // one that failed (no total row); -1 when no translation made the table's rows, whose rows
  // coded "ZZ-TOTAL" are then all taken for total rows.
  int32_t FTotalRowRecNo = -1;
  bool FExporting = false;
};
