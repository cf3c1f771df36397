// libFuzzer target for the ledger's whole path: the input is an export file ("Summary of
// Sales" CSV), imported, translated and written out by TLedger, as ledger-batch translate does,
// in a fresh working directory that holds the sample's item list and translation table. The
// engine is the real libxbengine.so beside the executable. Run long with fuzz/run-ledger.sh,
// or by hand:
//   build/ci/bin/fuzz_ledger -max_total_time=600 -rss_limit_mb=2048 fuzz/corpus/ledger
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "TLedger.h"
#include "TLedgerReport.h"
#include "TListFile.h"

namespace {

namespace fs = std::filesystem;

class TQuietReport final : public TLedgerReport {
 public:
  void Beep() override {}
  void Show(const std::string&) override {}
  void ShowInformation(const std::string&) override {}
  void ShowError(const std::string&) override {}
};

fs::path gRoot;      // this process's directory, removed at exit
fs::path gTemplate;  // a working directory with both lists loaded

void RemoveRoot() {
  std::error_code ignored;
  fs::remove_all(gRoot, ignored);
}

void Die(const std::string& what) {
  std::fprintf(stderr, "fuzz_ledger: %s\n", what.c_str());
  std::exit(1);
}

// Imports the sample list `file` into the table the translation (`translations`) or item list.
void ImportList(const fs::path& dir, bool translations, const std::string& file) {
  TQuietReport report;
  TLedger ledger(report);
  ledger.SetWorkDir(dir.string());
  TXbTable& table = translations ? ledger.TableIn() : ledger.TableOut();
  ledger.OpenTable(table);
  TListFile list(table);
  list.CodeField = translations ? "ITEM_IN" : "ITEM_OUT";
  if (translations) {
    ledger.OpenTable(ledger.TableOut());
    list.ItemList = &ledger.TableOut();
  }
  TListFile::TImportResult result;
  if (!list.ImportFile(file, result)) Die("cannot import " + file);
  ledger.CloseTables();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (fs::temp_directory_path() / "fuzz-ledger-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) Die("cannot make a temporary directory");
  gRoot = pattern;
  std::atexit(RemoveRoot);
  gTemplate = gRoot / "template";
  fs::create_directory(gTemplate);
  std::vector<std::string> created;
  std::string error;
  if (!TLedger::CreateMissingTables(gTemplate.string(), created, error)) Die(error);
  const std::string sample = std::string(XB_SOURCE_DIR) + "/samples/clinic/";
  try {
    ImportList(gTemplate, false, sample + "items.csv");
    ImportList(gTemplate, true, sample + "translations.csv");
  } catch (const std::exception& e) {
    Die(std::string("cannot load the lists: ") + e.what());
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path work = gRoot / "work";
  std::error_code ignored;
  fs::remove_all(work, ignored);
  fs::copy(gTemplate, work, fs::copy_options::recursive);
  const fs::path input = work / "export.csv";
  {
    std::ofstream out(input, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  TQuietReport report;
  TLedger ledger(report);
  ledger.SetWorkDir(work.string());
  ledger.SetKeepFiles({input.string()});
  // Failures the ledger reports (to the user, or as the table component's errors) are its
  // business; a crash, a sanitizer report or a leak is the finding.
  try {
    if (ledger.OpenTables() && ledger.ZapIncoming() && ledger.ImportFile(input.string()) &&
        ledger.Translate())
      (void)ledger.WriteTranslatedFile((work / "Translated.csv").string());
  } catch (const std::exception&) {
  }
  ledger.CloseTables();
  return 0;
}
