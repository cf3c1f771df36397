#include "TLedger.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "AsciiText.h"
#include "CsvText.h"
#include "LocalTime.h"
#include "TIniFile.h"
#include "TTranslatedRows.h"
#include "TXbAccess.h"
#include "TXbEngine.h"

using xbcodec::EqualsNoCase;
using xbcodec::TrimControl;
using xbcodec::UpperAscii;
using xbcodec::UpperAsciiInPlace;

namespace {

const char* const kIniName = "A_Movrane.ini";
const char* const kTagName = "ITEM";
const char* const kHeadingLine = "Item_No,Description,# items,GST,Amount\r\n";
const char* const kTotalRowCode = "ZZ-TOTAL";
// Delimited text, comma separated: the engine's source type for the export file.
const int16_t kCommaDelimited = 21;
// The ledger's own files in its working directory, which the export never overwrites.
const char* const kOwnFiles[] = {"A_ItIn.dbf", "A_ITOUT.DBF", "A_DATIN.DBF",  "A_DATOUT.DBF",
                                 "A_ITIN.CDX", "A_ITOUT.CDX", "A_DATOUT.CDX", "A_Movrane.ini"};
// What a conversion to an integer that does not fit raises.
const char* const kInvalidFloat = "Invalid floating point operation";

std::string TrimLeadingControl(const std::string& text) {
  size_t begin = 0;
  while (begin < text.size() && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  return text.substr(begin);
}

// A code padded with blanks to the key's width: the engine compares a search text with the
// start of each key, so only a text as long as the key finds nothing but its equal.
std::string ExactKey(const std::string& code, int32_t keyWidth) {
  std::string key = code;
  if (static_cast<int32_t>(key.size()) < keyWidth)
    key.append(static_cast<size_t>(keyWidth) - key.size(), ' ');
  return key;
}

int32_t TruncToInt32(double value) {
  double t = std::trunc(value);
  if (!(t >= -2147483648.0 && t <= 2147483647.0)) throw std::range_error(kInvalidFloat);
  return static_cast<int32_t>(t);
}

// Halves to even: the default rounding mode of the floating-point environment.
int32_t RoundToInt32(double value) {
  double r = std::nearbyint(value);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) throw std::range_error(kInvalidFloat);
  return static_cast<int32_t>(r);
}

// Counts add up as 32-bit integers do, wrapping instead of overflowing.
int32_t Add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

std::string IoErrorText(int error) {
  return std::strerror(error);
}

// The export file: closed on every path, and its write and close failures raised with the
// platform's text.
class TOutputFile {
 public:
  explicit TOutputFile(std::FILE* file) : FFile(file) {}
  ~TOutputFile() {
    if (FFile) std::fclose(FFile);
  }
  void Write(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), FFile) != text.size())
      throw std::runtime_error(IoErrorText(errno));
  }
  void Close() {
    std::FILE* file = FFile;
    FFile = nullptr;
    int flushed = std::fflush(file);
    int flushError = errno;
    int closed = std::fclose(file);
    if (flushed != 0) throw std::runtime_error(IoErrorText(flushError));
    if (closed != 0) throw std::runtime_error(IoErrorText(errno));
  }

 private:
  std::FILE* FFile;
};

void SetUpString(TStringField& field, TXbTable& table, const char* name, const char* fieldName,
                 const char* label = "", int32_t width = 0) {
  field.Name = name;
  field.FieldName = fieldName;
  field.SetDisplayLabel(label);
  if (width > 0) field.SetDisplayWidth(width);
  field.SetDataSet(&table);
}

void SetUpFloat(TFloatField& field, TXbTable& table, const char* name, const char* fieldName,
                const char* label, int32_t width, bool money) {
  field.Name = name;
  field.FieldName = fieldName;
  field.SetDisplayLabel(label);
  field.SetDisplayWidth(width);
  field.Currency = money;
  field.SetDataSet(&table);
}

void SetUpTable(TXbTable& table, const char* name, const char* fileName) {
  table.Name = name;
  table.SetTableName(fileName);
  table.SetExclusive(true);
  table.SetOEMTranslate(false);
}

// The four table files as init makes them: money with four decimals, counts with two.
struct TTableFile {
  const char* Name;
  const char* Fields;
};
const TTableFile kTableFiles[] = {
    {"A_ItIn.dbf", "TYPE,C,1,0;ITEM_IN,C,8,0;TEXT_IN,C,50,0;ITEM_OUT,C,20,0;TEXT_OUT,C,50,0"},
    {"A_ITOUT.DBF", "TYPE,C,1,0;ITEM_OUT,C,20,0;TEXT_OUT,C,50,0"},
    {"A_DATIN.DBF",
     "ITEM,C,8,0;DESCRIPT,C,50,0;I_NUMBER,N,13,2;I_GST,N,18,4;I_AMOUNT,N,18,4;C_NUMBER,N,13,2;"
     "C_GST,N,18,4;C_AMOUNT,N,18,4;T_GST,N,18,4;T_AMOUNT,N,18,4"},
    {"A_DATOUT.DBF", "ITEM,C,20,0;DESCRIPT,C,50,0;NUMBER,N,13,2;GST,N,18,4;AMOUNT,N,18,4"},
};

// `path` with its symbolic links followed as far as they lead (a link to a file not yet made
// included), made absolute and without "." and "..".
std::filesystem::path Resolved(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  for (int hops = 0; hops < 40 && fs::is_symlink(p, ec); ++hops) {
    fs::path target = fs::read_symlink(p, ec);
    if (ec) break;
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  fs::path canonical = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : canonical;
}

// A sum that does not fit, as the translation reports it.
std::string SumDoesNotFitText(const std::string& where, const TTranslatedRows::ESumDoesNotFit& e) {
  if (e.Count32)
    return where + ": the count " + std::to_string(e.Sum / 10000) +
           " does not fit the 32 bits a count has in the translated file";
  std::string sum = e.Sum % 10000 == 0 ? std::to_string(e.Sum / 10000) : TLedger::FixedText(e.Sum);
  return where + ": the sum of " + e.Field + ", " + sum + ", does not fit its field N(" +
         std::to_string(e.Width) + "," + std::to_string(e.Decimals) + ")";
}

}  // namespace

bool TLedger::CreateMissingTables(const std::string& dir, std::vector<std::string>& created,
                                  std::string& error) {
  EnsureEngine();
  if (!EngineReady()) {
    error = "The xBase engine library could not be loaded";
    return false;
  }
  for (const TTableFile& t : kTableFiles) {
    TXbTable table;
    table.SetDatabaseName(dir);
    table.SetTableName(t.Name);
    // The lookup that opening the table uses: a name that differs only in case is the table,
    // and two such names are an error.
    try {
      if (table.TableExists()) continue;
      table.CreateTable(t.Fields);
    } catch (const std::exception& e) {
      error = e.what();
      return false;
    }
    created.push_back(t.Name);
  }
  return true;
}

TLedger::TLedger(TLedgerReport& report, TComponent* owner)
    : TDataModule(owner), FRegional(platform::CurrentRegionalSettings()), FReport(report) {
  Name = "Ledger";
  SetUpTable(FTableIn, "TableIn", "A_ItIn.dbf");
  SetUpTable(FTableOut, "TableOut", "A_ITOUT.DBF");
  SetUpTable(FTableDataIn, "TableDataIn", "A_DATIN.DBF");
  SetUpTable(FTableDataOut, "TableDataOut", "A_DATOUT.DBF");

  FDataSourceIn.Name = "DataSourceIn";
  FDataSourceIn.SetDataSet(&FTableIn);
  FDataSourceOut.Name = "DataSourceOut";
  FDataSourceOut.SetDataSet(&FTableOut);
  FDataSourceDataIn.Name = "DataSourceDataIn";
  FDataSourceDataIn.SetDataSet(&FTableDataIn);
  FDataSourceDataOut.Name = "DataSourceDataOut";
  FDataSourceDataOut.SetDataSet(&FTableDataOut);

  SetUpString(FTableInTYPE, FTableIn, "TableInTYPE", "TYPE");
  SetUpString(FTableInITEM_IN, FTableIn, "TableInITEM_IN", "ITEM_IN");
  SetUpString(FTableInTEXT_IN, FTableIn, "TableInTEXT_IN", "TEXT_IN");
  SetUpString(FTableInITEM_OUT, FTableIn, "TableInITEM_OUT", "ITEM_OUT");
  SetUpString(FTableInTEXT_OUT, FTableIn, "TableInTEXT_OUT", "TEXT_OUT");

  SetUpString(FTableOutTYPE, FTableOut, "TableOutTYPE", "TYPE");
  SetUpString(FTableOutITEM_OUT, FTableOut, "TableOutITEM_OUT", "ITEM_OUT");
  SetUpString(FTableOutTEXT_OUT, FTableOut, "TableOutTEXT_OUT", "TEXT_OUT");

  SetUpString(FTableDataInITEM, FTableDataIn, "TableDataInITEM", "ITEM", "Item", 8);
  SetUpString(FTableDataInDESCRIPT, FTableDataIn, "TableDataInDESCRIPT", "DESCRIPT", "Description",
              45);
  SetUpFloat(FTableDataInI_NUMBER, FTableDataIn, "TableDataInI_NUMBER", "I_NUMBER", "# Inv.", 5,
             false);
  SetUpFloat(FTableDataInI_GST, FTableDataIn, "TableDataInI_GST", "I_GST", "Inv GST", 8, true);
  SetUpFloat(FTableDataInI_AMOUNT, FTableDataIn, "TableDataInI_AMOUNT", "I_AMOUNT", "Inv Amount",
             10, true);
  SetUpFloat(FTableDataInC_NUMBER, FTableDataIn, "TableDataInC_NUMBER", "C_NUMBER", "# Claims", 7,
             false);
  SetUpFloat(FTableDataInC_GST, FTableDataIn, "TableDataInC_GST", "C_GST", "Claim GST", 8, true);
  SetUpFloat(FTableDataInC_AMOUNT, FTableDataIn, "TableDataInC_AMOUNT", "C_AMOUNT", "Claim Amount",
             11, true);
  SetUpFloat(FTableDataInT_GST, FTableDataIn, "TableDataInT_GST", "T_GST", "Total GST", 9, true);
  SetUpFloat(FTableDataInT_AMOUNT, FTableDataIn, "TableDataInT_AMOUNT", "T_AMOUNT", "Total Amount",
             13, true);

  SetUpString(FTableDataOutITEM, FTableDataOut, "TableDataOutITEM", "ITEM", "Item", 22);
  SetUpString(FTableDataOutDESCRIPT, FTableDataOut, "TableDataOutDESCRIPT", "DESCRIPT",
              "Description", 56);
  SetUpFloat(FTableDataOutNUMBER, FTableDataOut, "TableDataOutNUMBER", "NUMBER", "Number", 13,
             false);
  SetUpFloat(FTableDataOutGST, FTableDataOut, "TableDataOutGST", "GST", "GST", 13, true);
  SetUpFloat(FTableDataOutAMOUNT, FTableDataOut, "TableDataOutAMOUNT", "AMOUNT", "Amount", 17,
             true);
}

TLedger::~TLedger() {
  // The tables go before their field objects, which are destroyed first as later members.
  FTableIn.Close();
  FTableOut.Close();
  FTableDataIn.Close();
  FTableDataOut.Close();
}

template <typename Step>
bool TLedger::Guarded(Step step) {
  try {
    return step();
  } catch (const EAbort&) {
    return false;
  } catch (const std::exception& e) {
    FReport.ShowError(StandardErrorText(e.what()));
    return false;
  }
}

std::string TLedger::StandardErrorText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

std::string TLedger::FixedText(int64_t amount) {
  const uint64_t magnitude =
      amount < 0 ? 0 - static_cast<uint64_t>(amount) : static_cast<uint64_t>(amount);
  std::string decimals = std::to_string(magnitude % 10000);
  decimals.insert(0, 4 - decimals.size(), '0');
  return (amount < 0 ? "-" : "") + std::to_string(magnitude / 10000) + "." + decimals;
}

int64_t TLedger::ToFixed(double value) {
  double r = std::nearbyint(value * 10000.0);
  // 2^63 itself is out of range; every double below it converts exactly.
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
    throw std::range_error(kInvalidFloat);
  return static_cast<int64_t>(r);
}

// --- Start-up and shut-down ---

void TLedger::SetWorkDir(const std::string& workDir) {
  FWorkDir = workDir;
  while (FWorkDir.size() > 1 && FWorkDir.back() == '/') FWorkDir.pop_back();
  FIniFileName = (FWorkDir == "/" ? std::string() : FWorkDir) + "/" + kIniName;
}

TWindowGeometry TLedger::LoadGeometry() const {
  TWindowGeometry g;
  TIniFile ini(FIniFileName);
  g.Top = ini.ReadInteger("Win Top", "Translate", 0);
  g.Left = ini.ReadInteger("Win Left", "Translate", 0);
  g.Height = ini.ReadInteger("Win Height", "Translate", 630);
  g.Width = ini.ReadInteger("Win Width", "Translate", 840);
  return g;
}

bool TLedger::SaveGeometry(const TWindowGeometry& geometry) const {
  TIniFile ini(FIniFileName);
  ini.WriteInteger("Win Top", "Translate", geometry.Top);
  ini.WriteInteger("Win Left", "Translate", geometry.Left);
  ini.WriteInteger("Win Height", "Translate", geometry.Height);
  ini.WriteInteger("Win Width", "Translate", geometry.Width);
  return ini.UpdateFile();
}

void TLedger::OpenTable(TXbTable& table) {
  table.SetDatabaseName(FWorkDir);
  try {
    table.Open();
    return;
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    // The compound index file the engine opens with the table: the table file's own name with
    // the extension ".CDX", found as the engine finds it, in any letter case.
    const std::string dbf = TXbAccess::FindLocalFile(FWorkDir + "/" + table.TableName());
    const size_t dot = dbf.find_last_of('.');
    const std::string index = dbf.empty() || dot == std::string::npos || dot < dbf.find_last_of('/')
                                  ? std::string()
                                  : TXbAccess::FindLocalFile(dbf.substr(0, dot) + ".CDX");
    if (index.empty()) std::rethrow_exception(failure);
    std::error_code ec;
    std::string aside = index + ".damaged";
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(aside, ec)); ++n)
      aside = index + ".damaged." + std::to_string(n);
    std::filesystem::rename(index, aside, ec);
    if (ec) std::rethrow_exception(failure);
    try {
      table.Open();
    } catch (...) {
      // Not the index file's fault: it goes back, and the first error is the one reported.
      std::filesystem::rename(aside, index, ec);
      std::rethrow_exception(failure);
    }
    const std::string from = std::filesystem::path(index).filename().string();
    const std::string to = std::filesystem::path(aside).filename().string();
    FStartUp.SetAside.push_back({from, to});
    FReport.Beep();
    FReport.Show("The index file " + from + " could not be read; it is kept as " + to +
                 " and the table was opened without it");
  }
}

bool TLedger::OpenIndexed(TXbTable& table, const char* key, const char* failure) {
  OpenTable(table);
  if (table.IndexTag("", kTagName, key, 0, false, "") == 0) {
    FReport.Beep();
    FReport.Show(failure);
    return false;
  }
  table.SetOrder(table.TagArea(kTagName));
  table.GoTop();
  return true;
}

bool TLedger::OpenTables() {
  if (FExporting) return false;
  FStartUp = {};
  FTotalRowRecNo = -1;
  return Guarded([&] {
    if (!OpenIndexed(FTableIn, "UPPER(ITEM_IN)", "Indexing In failed")) return false;
    if (!OpenIndexed(FTableOut, "UPPER(ITEM_OUT)", "Indexing Out failed")) return false;
    if (!OpenIndexed(FTableDataOut, "UPPER(ITEM)", "Indexing DataOut failed")) return false;
    FTableDataOut.Zap();
    OpenTable(FTableDataIn);
    FTableDataIn.Zap();
    FTableDataIn.GoTop();
    return true;
  });
}

void TLedger::CloseTables() {
  // A record still being edited is discarded by Close, never written.
  FTableIn.Close();
  FTableOut.Close();
  FTableDataIn.Close();
  FTableDataOut.Close();
}

// --- Import ---

bool TLedger::ZapIncoming() {
  if (FExporting) return false;
  return Guarded([&] {
    FTableDataIn.Zap();
    return true;
  });
}

bool TLedger::ImportFile(const std::string& fileName) {
  if (FExporting) return false;
  FImportProblems.clear();
  FImportProblemCount = 0;
  FImportError.clear();
  return Guarded([&] {
    const bool appended = FTableDataIn.AppendFrom(fileName, kCommaDelimited, "");
    FImportProblemCount = FTableDataIn.AppendProblemCount();
    // The heading line's cells are titles, not numbers: its record is no problem.
    std::unordered_map<int32_t, bool> heading;
    const int32_t position = FTableDataIn.RecNo();
    for (const TXbTable::TAppendProblem& p : FTableDataIn.AppendProblems()) {
      auto it = heading.find(p.RecNo);
      if (it == heading.end()) {
        FTableDataIn.SetRecNo(p.RecNo);
        it =
            heading
                .emplace(p.RecNo, EqualsNoCase(TrimControl(FTableDataInITEM.AsString()), "ITEM_NO"))
                .first;
      }
      if (it->second) {
        --FImportProblemCount;
        continue;
      }
      TImportProblem problem{p.Line, p.Field, p.Text, "", true};
      switch (p.Kind) {
        case XB_APPEND_NOT_A_VALUE:
          problem.Reason = "not a number";
          break;
        case XB_APPEND_TOO_WIDE:
          problem.Reason = "does not fit the field";
          break;
        case XB_APPEND_CUT:
          problem.Reason =
              "cut to " + std::to_string(FTableDataIn.FieldWidth(p.Field)) + " characters";
          // A description is only shown; a cut code can merge codes and take another's
          // translation.
          problem.Warning = p.Field != "DESCRIPT";
          break;
        default:
          problem.Reason = "more cells than the table has fields";
          break;
      }
      FImportProblems.push_back(std::move(problem));
    }
    if (!heading.empty()) FTableDataIn.SetRecNo(position);
    if (appended) return true;
    const std::string& reason = FTableDataIn.AppendError();
    FImportError = reason.find(fileName) != std::string::npos ? reason
                   : reason.empty()                           ? fileName
                                                              : fileName + ": " + reason;
    FReport.Beep();
    FReport.Show("Import failed");
    return false;
  });
}

int32_t TLedger::ImportWarningCount() const {
  int32_t warnings = FImportProblemCount - static_cast<int32_t>(FImportProblems.size());
  for (const TImportProblem& p : FImportProblems)
    if (p.Warning) ++warnings;
  return warnings;
}

std::string TLedger::ImportProblemText(const TImportProblem& problem) {
  std::string text;
  for (char c : problem.Text) {
    if (c == '\r')
      text += "\\r";
    else if (c == '\n')
      text += "\\n";
    else
      text += c;
  }
  std::string line = std::to_string(problem.Line) + ": ";
  if (!problem.Warning) line += "note: ";
  if (!problem.Field.empty()) line += problem.Field + ": ";
  return line + problem.Reason + ": \"" + text + "\"";
}

// --- Translation ---

void TLedger::ReadIncomingLine() {
  FItem = UpperAscii(std::string(TrimControl(FTableDataIn.GetString("ITEM"))));
  FDescript = FTableDataIn.GetString("DESCRIPT");
  ReadNumbers();
  FTableDataOut.GoTop();
}

// As ReadIncomingLine on an open table, through the field objects GetString would look up by
// name on every line.
void TLedger::ReadLine() {
  const std::string item = FTableDataInITEM.AsString();
  // Only a to z change case: the codes are 8-bit text of unknown code page.
  FItem.assign(TrimControl(item));
  UpperAsciiInPlace(FItem);
  FDescript = FTableDataInDESCRIPT.AsString();
  const size_t width = static_cast<size_t>(std::max(FTableDataInDESCRIPT.Size(), 0));
  if (FTableDataInDESCRIPT.DataType() == ftString && FDescript.size() < width)
    FDescript.append(width - FDescript.size(), ' ');
  ReadNumbers();
}

bool TLedger::BlankIncomingLine() {
  for (TField* f : FTableDataIn.Fields())
    if (!(f->DataType() == ftString ? f->AsString().empty() : f->IsNull())) return false;
  return true;
}

void TLedger::ReadNumbers() {
  FCount = TruncToInt32(FTableDataInI_NUMBER.AsFloat() + FTableDataInC_NUMBER.AsFloat());
  FGst = ToFixed(FTableDataInT_GST.AsFloat());
  FAmount = ToFixed(FTableDataInT_AMOUNT.AsFloat());
}

bool TLedger::Translate() {
  if (FExporting) return false;
  FTotalGst = 0;
  FTotalAmount = 0;
  FTotalCount = 0;
  FCount = 0;
  FSummary = {};
  return Guarded([&] {
    // Controls showing the tables hear of the walk once, when it has ended, instead of at
    // every line: a grid on the incoming table would otherwise follow a million moves.
    TDataSet* const shown[] = {&FTableDataIn, &FTableDataOut, &FTableIn};
    for (TDataSet* d : shown) d->DisableControls();
    try {
      TranslateLines();
    } catch (...) {
      for (TDataSet* d : shown) d->EnableControls();
      throw;
    }
    for (TDataSet* d : shown) d->EnableControls();
    return true;
  });
}

namespace {

// The translation table's answer for each incoming code met, so that a code repeated on many
// lines is sought once. The table is only read during a translation, so an answer stays right
// until the translation ends. At most `capacity` answers are held; a capacity of 0 seeks every
// line.
class TTranslationLookups {
 public:
  struct TTarget {
    bool Translated = false;
    std::string Code;
    std::string Descript;
  };

  TTranslationLookups(TXbTable& table, TStringField& itemOut, TStringField& textOut,
                      size_t capacity)
      : FTable(table), FItemOut(itemOut), FTextOut(textOut), FCapacity(capacity) {
    FKeyWidth = FTable.FieldWidth("ITEM_IN");
  }

  // The target of `item`: the translation found by an exact search, or none.
  const TTarget& Find(const std::string& item) {
    if (FCapacity > 0) {
      auto it = FTargets.find(item);
      if (it != FTargets.end()) {
        FUnsought = &it->first;
        return it->second;
      }
      if (FTargets.size() >= FCapacity) FTargets.clear();
    }
    FUnsought = nullptr;
    TTarget target;
    if (FTable.Seek(ExactKey(item, FKeyWidth))) {
      std::string itemOut = FItemOut.AsString();
      if (!itemOut.empty()) {
        target.Translated = true;
        target.Code = UpperAscii(itemOut);
        target.Descript = FTextOut.AsString();
      }
    }
    if (FCapacity == 0) {
      FScratch = std::move(target);
      return FScratch;
    }
    return FTargets.emplace(item, std::move(target)).first->second;
  }

  // Leaves the table where seeking every line would have left it: on the last code's record.
  void Settle() {
    if (FUnsought) FTable.Seek(ExactKey(*FUnsought, FKeyWidth));
    FUnsought = nullptr;
  }

 private:
  TXbTable& FTable;
  TStringField& FItemOut;
  TStringField& FTextOut;
  size_t FCapacity;
  int32_t FKeyWidth = 0;
  std::unordered_map<std::string, TTarget> FTargets;
  TTarget FScratch;
  const std::string* FUnsought = nullptr;  // the last code answered without a search
};

}  // namespace

void TLedger::TranslateLines() {
  FTotalRowRecNo = 0;
  FTableDataOut.Zap();
  FTableDataIn.GoTop();
  TTranslationLookups lookups(FTableIn, FTableInITEM_OUT, FTableInTEXT_OUT, FTranslationCacheRows);
  TTranslatedRows rows(FTableDataOut, FTableDataOutITEM, FTableDataOutDESCRIPT, FTableDataOutNUMBER,
                       FTableDataOutGST, FTableDataOutAMOUNT, FTranslationCacheRows);
  std::unordered_set<std::string> untranslated;
  try {
    while (!FTableDataIn.Eof()) {
      ReadLine();
      if (FItem == "TOTALS" || FItem == "ITEM_NO") {
        if (FItem == "ITEM_NO") {
          ++FSummary.HeadingLines;
        } else if (FSummary.TotalsLines++ == 0) {
          FSummary.HasTotalsLine = true;
          FSummary.TotalsLineCount = FCount;
          FSummary.TotalsLineGst = FGst;
          FSummary.TotalsLineAmount = FAmount;
        }
        FTableDataIn.Skip(1);
        continue;
      }
      // A row of empty cells (what a spreadsheet writes for a blank row) is no item line.
      if (FItem.empty() && BlankIncomingLine()) {
        ++FSummary.EmptyLines;
        FTableDataIn.Skip(1);
        continue;
      }
      ++FSummary.ItemLines;

      const TTranslationLookups::TTarget& target = lookups.Find(FItem);
      const std::string& code = target.Translated ? target.Code : FItem;
      try {
        rows.Add(code, target.Translated ? target.Descript : FDescript, FCount, FGst, FAmount);
      } catch (const TTranslatedRows::ESumDoesNotFit& e) {
        throw std::range_error(SumDoesNotFitText(
            "Incoming line " + std::to_string(FTableDataIn.RecNo()) + ", item " + code, e));
      }
      if (target.Translated) {
        ++FSummary.TranslatedLines;
      } else if (untranslated.insert(FItem).second) {
        FSummary.UntranslatedCodes.push_back(FItem);
      }
      FTotalGst += FGst;
      FTotalAmount += FAmount;
      FTotalCount = Add32(FTotalCount, FCount);
      FTableDataIn.Skip(1);
    }
    rows.Flush();
    lookups.Settle();
  } catch (...) {
    // The rows added so far stay in the table, as adding line by line leaves them; the first
    // failure is the one reported.
    try {
      rows.Flush();
      lookups.Settle();
    } catch (...) {
    }
    throw;
  }
  try {
    rows.CheckFits(int64_t{FTotalCount} * 10000, FTotalGst, FTotalAmount);
  } catch (const TTranslatedRows::ESumDoesNotFit& e) {
    throw std::range_error(SumDoesNotFitText(std::string("The total row ") + kTotalRowCode, e));
  }
  FTableDataOut.AppendBlank();
  FTableDataOutITEM.SetAsString(kTotalRowCode);
  FTableDataOutDESCRIPT.SetAsString("TOTAL");
  FTableDataOutNUMBER.SetAsFloat(FTotalCount);
  FTableDataOutGST.SetAsFloat(FTotalGst / 10000.0);
  FTableDataOutAMOUNT.SetAsFloat(FTotalAmount / 10000.0);
  FTableDataOut.Post();
  FTotalRowRecNo = FTableDataOut.RecNo();
}

// --- Export ---

std::string TLedger::BlankQuotes(const std::string& text) {
  std::string result = text;
  for (char& c : result)
    if (c == '"') c = ' ';
  return result;
}

std::string TLedger::TodayText(int year, int month, int day) {
  return std::to_string(day) + "-" + std::to_string(month) + "-" + std::to_string(year);
}

std::string TLedger::TodayText() {
  const platform::TLocalDate today = platform::Today();
  return TodayText(today.Year, today.Month, today.Day);
}

bool TLedger::KeptFile(const std::string& fileName) const {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path target = Resolved(fileName);
  if (fs::equivalent(target.parent_path(), FWorkDir, ec))
    for (const char* own : kOwnFiles)
      if (strcasecmp(target.filename().c_str(), own) == 0) return true;
  std::vector<fs::path> kept;
  for (const std::string& k : FKeepFiles) kept.push_back(Resolved(k));
  // Another name of the same file (a hard link, a directory reached another way).
  for (const fs::directory_entry& e : fs::directory_iterator(FWorkDir, ec))
    for (const char* own : kOwnFiles)
      if (strcasecmp(e.path().filename().c_str(), own) == 0) kept.push_back(e.path());
  for (const fs::path& k : kept)
    if (k == target || fs::equivalent(k, target, ec)) return true;
  return false;
}

bool TLedger::WriteTranslatedFile(const std::string& fileName) {
  if (FExporting) return false;
  FExportFileName = fileName;
  FExport = {};
  std::FILE* file = KeptFile(FExportFileName) ? nullptr : std::fopen(FExportFileName.c_str(), "wb");
  if (!file) {
    FReport.Beep();
    FReport.ShowInformation("Error creating " + FExportFileName);
    return false;
  }
  FExporting = true;
  bool written = Guarded([&] {
    WriteRows(file);
    return true;
  });
  FExporting = false;
  return written;
}

void TLedger::WriteRows(std::FILE* handle) {
  TOutputFile file(handle);
  auto progress = [&](int64_t value) {
    if (FOnProgress) FOnProgress(static_cast<int32_t>(value < 0 ? 0 : value > 100 ? 100 : value));
  };
  progress(0);
  const int32_t rows = FTableDataOut.RecCount();
  if (rows == 0) {
    file.Close();
    return;
  }
  FTableDataOut.GoTop();
  file.Write(kHeadingLine);
  const std::string sep = "\",\"";
  std::string line;
  int32_t done = 0;
  TExportSummary sums;
  while (!FTableDataOut.Eof()) {
    if (done % 10 == 0) {
      progress((static_cast<int64_t>(done) - 1) * 100 / rows);
      if (FOnProcessEvents) FOnProcessEvents();
    }
    std::string item = FTableDataOutITEM.IsNull()
                           ? std::string()
                           : TrimLeadingControl(FTableDataOutITEM.AsString());
    const bool totalRow =
        item == kTotalRowCode && (FTotalRowRecNo < 0 || FTableDataOut.RecNo() == FTotalRowRecNo);
    std::string descript = FTableDataOutDESCRIPT.IsNull()
                               ? std::string()
                               : BlankQuotes(FTableDataOutDESCRIPT.AsString());
    int32_t count = FTableDataOutNUMBER.IsNull() ? 0 : RoundToInt32(FTableDataOutNUMBER.AsFloat());
    int64_t gst = FTableDataOutGST.IsNull() ? 0 : ToFixed(FTableDataOutGST.AsFloat());
    int64_t amount = FTableDataOutAMOUNT.IsNull() ? 0 : ToFixed(FTableDataOutAMOUNT.AsFloat());
    if (!totalRow) {
      // A quote in a code is doubled, so the cell stays one quoted cell.
      line.clear();
      xbcodec::AppendCsvCell(line, item);
      line += ",\"";
      line += descript;
      line += sep;
      line += std::to_string(count);
      line += sep;
      line += platform::FormatMoney(gst, FRegional);
      line += sep;
      line += platform::FormatMoney(amount, FRegional);
      line += "\"\r\n";
      file.Write(line);
      ++sums.RowsWritten;
      sums.TotalCount = Add32(sums.TotalCount, count);
      sums.TotalGst += gst;
      sums.TotalAmount += amount;
    }
    ++done;
    FTableDataOut.Skip(1);
  }
  file.Write("\"TOTALS" + sep + "TOTALS" + sep + std::to_string(sums.TotalCount) + sep +
             platform::FormatMoney(sums.TotalGst, FRegional) + sep +
             platform::FormatMoney(sums.TotalAmount, FRegional) + "\"\r\n");
  file.Close();
  FExport = sums;
  FTableDataOut.GoTop();
  progress(100);
}
