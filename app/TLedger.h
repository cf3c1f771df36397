// TLedger: the four ledger tables and everything the application does with them, without a
// window. The main window owns one and calls it from its handlers; the batch tool drives it
// from the command line.
//
// Tables (all DBF with a compound CDX, opened exclusive, no OEM translation, in WorkDir()):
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
#include <utility>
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
  // The working directory (captured once) and the settings file's name, WorkDir() +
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
  // Opens `table` in WorkDir(). When it cannot be opened because of its compound index file,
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
  // Translates the incoming table into the translated table (emptied first): each item line's
  // code through the translation table, one row per target code with the lines' sums, and a
  // total row. Resets the totals first; false, after reporting, when it failed.
  bool Translate();
  // Reads the current incoming record into Item(), Descript(), Count(), Gst() and Amount() and
  // moves the translated table to its first record.
  void ReadIncomingLine();

  // --- Export ---
  // Writes the translated table to `fileName` (which ExportFileName() then returns).
  bool WriteTranslatedFile(const std::string& fileName);
  static std::string BlankQuotes(const std::string& text);
  // Whether writing `fileName` would overwrite a file of the ledger or one of KeepFiles().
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

  // --- Settings ---
  // The gauge: each percentage it is set to (already kept within 0..100).
  void SetOnProgress(std::function<void(int32_t)> handler) { FOnProgress = std::move(handler); }
  // Lets pending window events run (every ten rows of an export).
  void SetOnProcessEvents(std::function<void()> handler) { FOnProcessEvents = std::move(handler); }
  // The money format of the export.
  const platform::RegionalSettings& Regional() const { return FRegional; }
  void SetRegional(const platform::RegionalSettings& value) { FRegional = value; }
  // Files the export refuses to overwrite besides the ledger's own (the export just imported).
  const std::vector<std::string>& KeepFiles() const { return FKeepFiles; }
  void SetKeepFiles(const std::vector<std::string>& files) { FKeepFiles = files; }
  // How many incoming codes and translated rows a translation holds in memory (each at most);
  // 0 sends every line through the tables. The tables end the same either way.
  size_t TranslationCacheRows() const { return FTranslationCacheRows; }
  void SetTranslationCacheRows(size_t rows) { FTranslationCacheRows = rows; }

  // --- State ---
  // True while WriteTranslatedFile runs (see SetOnProcessEvents).
  bool Exporting() const { return FExporting; }
  const TTranslationSummary& LastTranslation() const { return FSummary; }
  const TExportSummary& LastExport() const { return FExport; }
  const TStartUpSummary& LastStartUp() const { return FStartUp; }
  const std::string& WorkDir() const { return FWorkDir; }
  const std::string& IniFileName() const { return FIniFileName; }
  const std::string& Version() const { return FVersion; }
  // The file the last WriteTranslatedFile wrote or tried to write.
  const std::string& ExportFileName() const { return FExportFileName; }
  // The incoming line last read: its code (trimmed, in capitals), description, count, GST and
  // amount (fixed-point).
  const std::string& Item() const { return FItem; }
  const std::string& Descript() const { return FDescript; }
  int32_t Count() const { return FCount; }
  int64_t Gst() const { return FGst; }
  int64_t Amount() const { return FAmount; }
  // The sums of the last translation's item lines (fixed-point money).
  int32_t TotalCount() const { return FTotalCount; }
  int64_t TotalGst() const { return FTotalGst; }
  int64_t TotalAmount() const { return FTotalAmount; }

  // --- Tables, data sources and field objects (owned by the ledger) ---
  TXbTable& TableIn() { return FTableIn; }
  TXbTable& TableOut() { return FTableOut; }
  TXbTable& TableDataIn() { return FTableDataIn; }
  TXbTable& TableDataOut() { return FTableDataOut; }
  TDataSource& DataSourceIn() { return FDataSourceIn; }
  TDataSource& DataSourceOut() { return FDataSourceOut; }
  TDataSource& DataSourceDataIn() { return FDataSourceDataIn; }
  TDataSource& DataSourceDataOut() { return FDataSourceDataOut; }

  TStringField& TableInTYPE() { return FTableInTYPE; }
  TStringField& TableInITEM_IN() { return FTableInITEM_IN; }
  TStringField& TableInTEXT_IN() { return FTableInTEXT_IN; }
  TStringField& TableInITEM_OUT() { return FTableInITEM_OUT; }
  TStringField& TableInTEXT_OUT() { return FTableInTEXT_OUT; }

  TStringField& TableOutTYPE() { return FTableOutTYPE; }
  TStringField& TableOutITEM_OUT() { return FTableOutITEM_OUT; }
  TStringField& TableOutTEXT_OUT() { return FTableOutTEXT_OUT; }

  TStringField& TableDataInITEM() { return FTableDataInITEM; }
  TStringField& TableDataInDESCRIPT() { return FTableDataInDESCRIPT; }
  TFloatField& TableDataInI_NUMBER() { return FTableDataInI_NUMBER; }
  TFloatField& TableDataInI_GST() { return FTableDataInI_GST; }
  TFloatField& TableDataInI_AMOUNT() { return FTableDataInI_AMOUNT; }
  TFloatField& TableDataInC_NUMBER() { return FTableDataInC_NUMBER; }
  TFloatField& TableDataInC_GST() { return FTableDataInC_GST; }
  TFloatField& TableDataInC_AMOUNT() { return FTableDataInC_AMOUNT; }
  TFloatField& TableDataInT_GST() { return FTableDataInT_GST; }
  TFloatField& TableDataInT_AMOUNT() { return FTableDataInT_AMOUNT; }

  TStringField& TableDataOutITEM() { return FTableDataOutITEM; }
  TStringField& TableDataOutDESCRIPT() { return FTableDataOutDESCRIPT; }
  TFloatField& TableDataOutNUMBER() { return FTableDataOutNUMBER; }
  TFloatField& TableDataOutGST() { return FTableDataOutGST; }
  TFloatField& TableDataOutAMOUNT() { return FTableDataOutAMOUNT; }

 private:
  // The translation proper (see Translate).
  void TranslateLines();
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

  // The field objects are later members, destroyed before the tables: ~TLedger closes the
  // tables first.
  TXbTable FTableIn{this};
  TXbTable FTableOut{this};
  TXbTable FTableDataIn{this};
  TXbTable FTableDataOut{this};
  TDataSource FDataSourceIn{this};
  TDataSource FDataSourceOut{this};
  TDataSource FDataSourceDataIn{this};
  TDataSource FDataSourceDataOut{this};

  TStringField FTableInTYPE{this, 1};
  TStringField FTableInITEM_IN{this, 8};
  TStringField FTableInTEXT_IN{this, 50};
  TStringField FTableInITEM_OUT{this, 20};
  TStringField FTableInTEXT_OUT{this, 50};

  TStringField FTableOutTYPE{this, 1};
  TStringField FTableOutITEM_OUT{this, 20};
  TStringField FTableOutTEXT_OUT{this, 50};

  TStringField FTableDataInITEM{this, 8};
  TStringField FTableDataInDESCRIPT{this, 50};
  TFloatField FTableDataInI_NUMBER{this};
  TFloatField FTableDataInI_GST{this};
  TFloatField FTableDataInI_AMOUNT{this};
  TFloatField FTableDataInC_NUMBER{this};
  TFloatField FTableDataInC_GST{this};
  TFloatField FTableDataInC_AMOUNT{this};
  TFloatField FTableDataInT_GST{this};
  TFloatField FTableDataInT_AMOUNT{this};

  TStringField FTableDataOutITEM{this, 20};
  TStringField FTableDataOutDESCRIPT{this, 50};
  TFloatField FTableDataOutNUMBER{this};
  TFloatField FTableDataOutGST{this};
  TFloatField FTableDataOutAMOUNT{this};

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

  std::function<void(int32_t)> FOnProgress;
  std::function<void()> FOnProcessEvents;
  platform::RegionalSettings FRegional;
  std::vector<std::string> FKeepFiles;
  size_t FTranslationCacheRows = 4096;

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
