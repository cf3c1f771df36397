// ledger-batch: the ledger's start-up, import, translation and export, and the upkeep of the
// two item lists, without a window. A translation writes exactly the bytes the window's
// "Save file" writes.
//
// Exit status: 0 done, 1 the work failed (the system's own message on stderr), 2 bad usage, 3
// done, with warnings (see kUsage; cells the import could not read as they stood are listed on
// stderr as FILE:LINE: FIELD: reason: "text").
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "ProjectVersion.h"
#include "RegionalSettings.h"
#include "TLedger.h"
#include "TLedgerReport.h"
#include "TListFile.h"
#include "TXbEngine.h"

namespace {

// Printed on stdout by --help and on stderr, after the problem, by Usage; the currency table shows
// where each of formats 0–3 and 0–15 puts the symbol S and the minus sign.
const char* const kUsage =
    // One form a line, each further one after "or:", as manual-page generators read a usage.
    "Usage: ledger-batch [--dir DIR] init\n"
    "  or:  ledger-batch [--dir DIR] translate EXPORT [--output FILE] [--currency-symbol S] "
    "[--currency-format 0-3] [--negative-currency-format 0-15] [--thousands-separator C] "
    "[--decimal-separator C]\n"
    "  or:  ledger-batch [--dir DIR] items list|import [--replace] FILE|export FILE\n"
    "  or:  ledger-batch [--dir DIR] translations list|import [--replace] FILE|export FILE\n"
    "  or:  ledger-batch --help | --version\n"
    "DIR defaults to the current directory; regional settings not given come from the locale.\n"
    "Currency formats, S the symbol and 1.1 the amount:\n"
    "  0 S1.1   1 1.1S   2 S 1.1   3 1.1 S\n"
    "Negative currency formats:\n"
    "  0 (S1.1)    1 -S1.1     2 S-1.1     3 S1.1-     4 (1.1S)    5 -1.1S\n"
    "  6 1.1-S     7 1.1S-     8 -1.1 S    9 -S 1.1   10 1.1 S-   11 S 1.1-\n"
    "  12 S -1.1  13 1.1- S   14 (S 1.1)  15 (1.1 S)\n"
    "The separators and the symbol may not hold digits, double quotes or control characters,\n"
    "the decimal separator may not be empty, and the two separators must differ.\n"
    "--output may not name the export or a file of the ledger (its tables, their CDX files,\n"
    "A_Movrane.ini).\n"
    "import appends; --replace empties the table first, and only when every line can be taken.\n"
    "Exit status: 0 done; 1 failed (the message on stderr); 2 bad usage; 3 done, with warnings:\n"
    "the item lines do not add up to the export's TOTALS line, cells of the export could not be\n"
    "read, codes were cut to their field, a damaged index file was set aside, or an import left\n"
    "lines out or warned about lines it took.\n";

// The exit statuses main returns; 0 is the plain success.
const int kFailed = 1;
const int kBadUsage = 2;
const int kWarnings = 3;

// No window: every message goes to stderr, the beep is silent.
class TBatchReport : public TLedgerReport {
 public:
  void Beep() override {}
  // All three kinds of message go to stderr, so stdout carries only the summaries and listings the
  // commands print.
  void Show(const std::string& text) override { std::cerr << text << "\n"; }
  void ShowInformation(const std::string& text) override { std::cerr << text << "\n"; }
  void ShowError(const std::string& text) override { std::cerr << text << "\n"; }
};

// An empty problem prints the usage alone, as main does when no command is given; it always
// returns kBadUsage so that callers can return its result directly.
int Usage(const std::string& problem) {
  if (!problem.empty()) std::cerr << "ledger-batch: " << problem << "\n";
  std::cerr << kUsage;
  return kBadUsage;
}

// When absolute() fails, the path is kept as given. Trailing slashes are stripped, but a lone "/"
// is kept, so "/tmp/./led/" becomes "/tmp/led". These normalised names are what KeptFile compares
// against.
std::string Absolute(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  std::string text = ec ? path : p.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Only one to three plain digits are read, so stoi can neither throw nor overflow, and "-1", "+2"
// or "" are refused. Leading zeros are allowed: "07" gives 7, while "016" gives 16 and fails the
// range 0–15.
bool ParseInt(const std::string& text, int low, int high, int& value) {
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  value = std::stoi(text);
  return value >= low && value <= high;
}

std::string Money(int64_t amount, const platform::RegionalSettings& regional) {
  return platform::FormatMoney(amount, regional);
}

// What a separator or the currency symbol must not hold: it is written inside quoted cells
// beside the digits and the minus sign.
std::string BadRegionalText(const std::string& text) {
  // Returns the reason for the first offending byte, or "" when there is none, so empty text
  // passes. Bytes of 128 and above, as in UTF-8 symbols, are let through.
  for (char c : text) {
    if (c >= '0' && c <= '9') return "may not hold digits";
    if (c == '"') return "may not hold a double quote";
    if (static_cast<unsigned char>(c) < 32 || c == 127) return "may not hold control characters";
  }
  return "";
}

// The tables that were created are listed even when a later one fails, and they come before the
// error. The "all four tables" line appears only when nothing had to be created.
int Init(const std::string& dir) {
  std::vector<std::string> created;
  std::string error;
  bool ok = TLedger::CreateMissingTables(dir, created, error);
  for (const std::string& name : created) std::cout << "created " << dir << "/" << name << "\n";
  if (!ok) {
    std::cerr << error << "\n";
    return kFailed;
  }
  if (created.empty()) std::cout << "all four tables are present in " << dir << "\n";
  return 0;
}

// ExportFile is taken as typed and made absolute in Translate. An empty Output means the proposed
// file name in the work directory. Regional starts from the locale, and options override it.
struct TTranslateOptions {
  std::string ExportFile;
  std::string Output;
  platform::RegionalSettings Regional;
};

// The three totals of one side of the TOTALS check, to the 1/10000 so that every difference shows.
std::string Totals(int32_t count, int64_t gst, int64_t amount) {
  return "count " + std::to_string(count) + ", GST " + TLedger::FixedText(gst) + ", amount " +
         TLedger::FixedText(amount);
}

// Prints the summary; false when the TOTALS check failed.
bool PrintSummary(const TLedger& ledger, int32_t imported, const std::string& written) {
  // The counts come from the ledger's last translation and export. Untranslated lines are computed
  // as ItemLines minus TranslatedLines, and the codes passed through are listed on the same line.
  const TTranslationSummary& t = ledger.LastTranslation();
  const TExportSummary& e = ledger.LastExport();
  const platform::RegionalSettings& r = ledger.Regional();
  for (const auto& a : ledger.LastStartUp().SetAside)
    std::cout << "WARNING: the index file " << a.From << " could not be read; it is kept as "
              << a.To << "\n";
  std::cout << "lines imported:       " << imported << "\n";
  std::cout << "heading lines:        " << t.HeadingLines << "\n";
  std::cout << "totals lines:         " << t.TotalsLines << "\n";
  if (t.EmptyLines > 0) std::cout << "empty lines skipped:  " << t.EmptyLines << "\n";
  std::cout << "item lines:           " << t.ItemLines << "\n";
  std::cout << "  translated:         " << t.TranslatedLines << "\n";
  std::cout << "  no translation:     " << t.ItemLines - t.TranslatedLines;
  if (!t.UntranslatedCodes.empty()) {
    std::cout << " (passed through:";
    for (const std::string& code : t.UntranslatedCodes) std::cout << " " << code;
    std::cout << ")";
  }
  std::cout << "\n";
  std::cout << "rows written:         " << e.RowsWritten << "\n";
  std::cout << "total count:          " << e.TotalCount << "\n";
  std::cout << "total GST:            " << Money(e.TotalGst, r) << "\n";
  std::cout << "total amount:         " << Money(e.TotalAmount, r) << "\n";
  bool addsUp = true;
  // The file's own totals line is computed from the rows it holds: it has to agree with the
  // item lines as well.
  const std::string items = Totals(ledger.TotalCount(), ledger.TotalGst(), ledger.TotalAmount());
  // Comparing the two formatted texts compares count, GST and amount in one test.
  const std::string file = Totals(e.TotalCount, e.TotalGst, e.TotalAmount);
  if (file != items) {
    addsUp = false;
    std::cout << "WARNING: the rows written do not add up to the item lines\n"
              << "  rows written: " << file << "\n"
              << "  item lines:   " << items << "\n";
  }
  // A missing TOTALS line is reported but is not a warning. A matching line is reported as such
  // only when the rows written also add up. A mismatch always clears addsUp.
  if (!t.HasTotalsLine) {
    std::cout << "totals line check:    the export has no TOTALS line\n";
  } else if (t.TotalsLineCount == ledger.TotalCount() && t.TotalsLineGst == ledger.TotalGst() &&
             t.TotalsLineAmount == ledger.TotalAmount()) {
    if (addsUp)
      std::cout << "totals line check:    the item lines add up to the export's TOTALS line\n";
  } else {
    addsUp = false;
    std::cout << "WARNING: the item lines do not add up to the export's TOTALS line\n"
              << "  TOTALS line: " << Totals(t.TotalsLineCount, t.TotalsLineGst, t.TotalsLineAmount)
              << "\n"
              << "  item lines:  " << items << "\n";
  }
  std::cout << "file written:         " << written << "\n";
  return addsUp;
}

// The regional settings and work directory are set before any table is opened. The export is
// registered as a kept file so the output can never overwrite it. Every failure after OpenTables
// goes through fail() so that the tables are closed.
int Translate(const std::string& dir, const TTranslateOptions& options) {
  TBatchReport report;
  TLedger ledger(report);
  ledger.SetRegional(options.Regional);
  ledger.SetWorkDir(dir);
  const std::string exportFile = Absolute(options.ExportFile);
  ledger.SetKeepFiles({exportFile});
  // Done, with warnings: the exit status is 3 when anything below sets this.
  bool warnings = false;
  auto fail = [&] {
    ledger.CloseTables();
    return kFailed;
  };
  const std::string outputFile = options.Output.empty()
                                     ? ledger.WorkDir() + "/" + TLedger::ProposedFileName()
                                     : Absolute(options.Output);
  // A name the export would refuse is refused before the tables are touched.
  if (ledger.KeptFile(outputFile)) {
    report.ShowInformation("Error creating " + outputFile);
    // Returned before OpenTables, so there is nothing to close yet.
    return kFailed;
  }
  if (!ledger.OpenTables()) {
    // The message names the step; the engine's reason (a full disk, say) follows it.
    std::string reason = XbEntries().xb_ErrorText();
    if (!reason.empty()) std::cerr << reason << "\n";
    return fail();
  }
  if (!ledger.LastStartUp().SetAside.empty()) warnings = true;
  // A failure here stops the run before the export is read.
  if (!ledger.ZapIncoming()) return fail();
  if (!ledger.ImportFile(exportFile)) {
    if (!ledger.LastImportError().empty()) std::cerr << ledger.LastImportError() << "\n";
    return fail();
  }
  // Each problem in the list is printed as FILE:detail. When the total count is larger than the
  // list, the rest are summed up: a count of 120 with 100 listed prints "and 20 more". Cell
  // problems alone do not set warnings; the next line's warning count does.
  for (const TImportProblem& p : ledger.LastImportProblems())
    std::cerr << exportFile << ":" << TLedger::ImportProblemText(p) << "\n";
  if (ledger.ImportProblemCount() > static_cast<int32_t>(ledger.LastImportProblems().size()))
    std::cerr << exportFile << ": and "
              << ledger.ImportProblemCount() - ledger.LastImportProblems().size()
              << " more cells not read as they stood\n";
  if (ledger.ImportWarningCount() > 0) warnings = true;
  int32_t imported = 0;
  // RecCount can throw; the standard error text is shown and the tables are closed.
  try {
    imported = ledger.TableDataIn().RecCount();
  } catch (const std::exception& e) {
    report.ShowError(TLedger::StandardErrorText(e.what()));
    return fail();
  }
  if (!ledger.Translate()) return fail();
  if (!ledger.WriteTranslatedFile(outputFile)) return fail();
  // A failed totals check still leaves the file written; it only turns the exit status into 3.
  if (!PrintSummary(ledger, imported, outputFile)) warnings = true;
  ledger.CloseTables();
  return warnings ? kWarnings : 0;
}

// Arguments may come in any order. A word not starting with "--" is the export, and each option
// takes the next word as its value even if that word starts with "--". A repeated option keeps its
// last value. The separators are compared only after all arguments are read, so locale values take
// part too.
int ParseTranslate(const std::string& dir, const std::vector<std::string>& args) {
  TTranslateOptions options;
  options.Regional = platform::ReadRegionalSettings();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("--", 0) != 0) {
      if (!options.ExportFile.empty()) return Usage("more than one export file given");
      options.ExportFile = a;
      continue;
    }
    if (i + 1 >= args.size()) return Usage(a + " needs a value");
    const std::string& v = args[++i];
    int n = 0;
    if (a == "--output") {
      options.Output = v;
    } else if (a == "--currency-format") {
      if (!ParseInt(v, 0, 3, n)) return Usage("--currency-format takes 0 to 3");
      options.Regional.currencyFormat = n;
    } else if (a == "--negative-currency-format") {
      if (!ParseInt(v, 0, 15, n)) return Usage("--negative-currency-format takes 0 to 15");
      options.Regional.negCurrFormat = n;
    } else if (a == "--thousands-separator" || a == "--decimal-separator" ||
               a == "--currency-symbol") {
      // The decimal separator is checked for emptiness only after it has passed the character
      // check.
      if (std::string bad = BadRegionalText(v); !bad.empty()) return Usage(a + " " + bad);
      if (a == "--thousands-separator") {
        options.Regional.thousandSeparator = v;
      } else if (a == "--decimal-separator") {
        if (v.empty()) return Usage("--decimal-separator cannot be empty");
        options.Regional.decimalSeparator = v;
      } else {
        options.Regional.currencyString = v;
      }
    } else {
      return Usage("unknown option " + a);
    }
  }
  if (options.ExportFile.empty()) return Usage("translate needs the export file");
  if (options.Regional.thousandSeparator == options.Regional.decimalSeparator)
    return Usage("the thousands and decimal separators must differ");
  // Sets the settings for the whole process before translating, so that formatting outside the
  // ledger matches them as well.
  platform::SetCurrentRegionalSettings(options.Regional);
  return Translate(dir, options);
}

// Each column is as wide as its widest cell or heading, with two spaces between columns, and the
// last cell is not padded. For example, heading "ITEM_IN" (7) with cell "C1" gets 7 − 2 + 2 = 7
// spaces after "C1".
void PrintRows(TListFile& list) {
  std::vector<std::string> header = list.Header();
  std::vector<std::vector<std::string>> rows = list.Rows();
  std::vector<size_t> widths;
  for (const std::string& h : header) widths.push_back(h.size());
  for (const auto& row : rows)
    for (size_t i = 0; i < row.size() && i < widths.size(); ++i)
      widths[i] = std::max(widths[i], row[i].size());
  auto print = [&](const std::vector<std::string>& cells) {
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
      line += cells[i];
      if (i + 1 < cells.size()) line.append(widths[i] - cells[i].size() + 2, ' ');
    }
    std::cout << line << "\n";
  };
  print(header);
  for (const auto& row : rows) print(row);
  std::cout << rows.size() << (rows.size() == 1 ? " record\n" : " records\n");
}

// items and translations: one table of the ledger, opened on its own (and the item list beside
// the translation table, for the import's check of ITEM_OUT).
int ListCommand(const std::string& dir, bool translations, std::vector<std::string> args) {
  const char* what = translations ? "translations" : "items";
  bool replace = false;
  // --replace is accepted only between import and the file. "import FILE --replace" leaves three
  // arguments with no match, so it ends in the usage message.
  if (args.size() == 3 && args[0] == "import" && args[1] == "--replace") {
    replace = true;
    args.erase(args.begin() + 1);
  }
  const std::string verb = args.empty() ? std::string() : args[0];
  // list takes nothing more, while import and export take exactly one file. A missing or unknown
  // verb falls to the usage message.
  if (verb == "list" ? args.size() != 1
                     : (verb != "import" && verb != "export") || args.size() != 2)
    return Usage(std::string(what) + " needs list, import [--replace] FILE or export FILE");
  TBatchReport report;
  TLedger ledger(report);
  ledger.SetWorkDir(dir);
  // translations works on TableIn, items on TableOut.
  TXbTable& table = translations ? ledger.TableIn() : ledger.TableOut();
  int status = 0;
  try {
    // OpenTable and the list operations may throw, and the catch below turns any exception into
    // exit status 1. A set-aside index file makes the result 3 even when the command succeeds.
    ledger.OpenTable(table);
    if (!ledger.LastStartUp().SetAside.empty()) status = kWarnings;
    TListFile list(table);
    if (verb == "list") {
      PrintRows(list);
    } else if (verb == "export") {
      std::string file = Absolute(args[1]);
      // A name of the ledger's own files is refused with the same message as a failed write.
      if (ledger.KeptFile(file) || !list.ExportFile(file)) {
        std::cerr << "Error creating " << file << "\n";
        return kFailed;
      }
      std::cout << "exported " << table.RecCount() << " records to " << file << "\n";
    } else {
      list.CodeField = translations ? "ITEM_IN" : "ITEM_OUT";
      if (translations) {
        // The item list is opened too, so that the import can check each ITEM_OUT against it.
        ledger.OpenTable(ledger.TableOut());
        list.ItemList = &ledger.TableOut();
      }
      TListFile::TImportResult result;
      std::string file = Absolute(args[1]);
      if (!list.ImportFile(file, result, replace)) {
        std::cerr << "Import failed: " << file << " cannot be read\n";
        return kFailed;
      }
      for (const auto& r : result.Rejected)
        std::cerr << file << ":" << r.Line << ": not taken: " << r.Reason << "\n";
      for (const auto& w : result.Warnings)
        std::cerr << file << ":" << w.Line << ": warning: " << w.Reason << "\n";
      // When a replace cannot take every line, the rejected lines have already been listed. The
      // table stays as it was and the run fails with status 1.
      if (replace && !result.Replaced) {
        std::cerr << "Import failed: " << file << " has lines that cannot be taken; the table is "
                  << "left as it was\n";
        return kFailed;
      }
      std::cout << "imported " << result.Taken << " records, " << result.Rejected.size()
                << " lines not taken";
      if (!result.Warnings.empty()) std::cout << ", " << result.Warnings.size() << " warnings";
      std::cout << (result.Replaced ? " (the table was emptied first)\n" : "\n");
      // Lines not taken or warned about make the status 3, even though the import finished.
      if (!result.Rejected.empty() || !result.Warnings.empty()) status = kWarnings;
    }
    ledger.CloseTables();
  } catch (const std::exception& e) {
    std::cerr << TLedger::StandardErrorText(e.what()) << "\n";
    return kFailed;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string dir = ".";
  // --dir is recognised only as the first two words. "ledger-batch --dir" alone keeps "--dir" as
  // the command and so ends in "unknown command".
  if (args.size() >= 2 && args[0] == "--dir") {
    dir = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return Usage("");
  // --help and --version answer before the directory is checked, so they work from anywhere.
  if (args[0] == "--help" || args[0] == "-h") {
    std::cout << kUsage;
    return 0;
  }
  if (args[0] == "--version") {
    std::cout << "ledger-batch " LEDGERTRANSLATE_VERSION "\n";
    return 0;
  }
  dir = Absolute(dir);
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    std::cerr << "ledger-batch: " << dir << " is not a directory\n";
    return kFailed;
  }
  std::string command = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  // init accepts no further words; anything after it is bad usage.
  if (command == "init") return rest.empty() ? Init(dir) : Usage("init takes no arguments");
  if (command == "translate") return ParseTranslate(dir, rest);
  if (command == "items") return ListCommand(dir, false, rest);
  if (command == "translations") return ListCommand(dir, true, rest);
  return Usage("unknown command " + command);
}
