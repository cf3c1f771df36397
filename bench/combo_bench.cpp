// The lookup combo over a large item list, offscreen:
//   dropdown  the list dropped down over an item list of N items (tag order) with the combo's
//             value near the end of the list, until the list is painted (one Locate, the
//             record window, the paint);
//   search    one incremental-search step when its delay is over: the Locate by prefix for
//             the typed text and the list's repaint.
// Each is the mean over many runs, the lookup table sent back to its first record before every
// drop-down so the value must be searched for.
//
//   bench_combo_bench [N]   (default: 100000)
//
// Goals: dropdown < 5 ms, search < 1 ms.
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "TDataSource.h"
#include "TXbEngine.h"
#include "TXbTable.h"
#include "TdcDBLookupCombo.h"
#include "TdcPopupGrid.h"

namespace {

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "bench: %s\n", what.c_str());
  std::exit(1);
}

std::string Code(long i) {
  char text[32];
  std::snprintf(text, sizeof(text), "%07ld-ITEM", i);
  return text;
}

// The item list (stored in an order other than its tag's) and a one-record table pointing
// near its end.
void MakeTables(const std::string& dir, long n) {
  TXbEntryTable& e = XbEntries();
  const std::string items = dir + "/ITEMS.DBF";
  if (!e.xb_CreateTable(items.c_str(), "ITEM_OUT,C,20,0;TEXT_OUT,C,30,0")) Die("create items");
  const std::string csv = dir + "/items.csv";
  {
    std::ofstream f(csv);
    for (long i = 0; i < n; ++i) {
      const long k = (i * 7919) % n;
      f << '"' << Code(k) << "\",\"Item number " << k << "\"\n";
    }
  }
  int32_t area =
      e.xb_UseEx(items.c_str(), "ITEMS", XB_OPEN_EXCLUSIVE, XB_DRIVER_CDX, XB_COMMIT_NORMAL);
  if (area < 1) Die(std::string("open items: ") + e.xb_ErrorText());
  if (!e.xb_AppendFrom(csv.c_str(), XB_SOURCE_DELIMITED, "")) Die("append items");
  if (!e.xb_IndexTag(nullptr, "ITEM_OUT", "ITEM_OUT", 0, 0, nullptr)) Die("tag items");
  e.xb_Close();
  std::filesystem::remove(csv);
  const std::string trans = dir + "/TRANS.DBF";
  if (!e.xb_CreateTable(trans.c_str(), "ITEM_IN,C,8,0;ITEM_OUT,C,20,0")) Die("create trans");
  const std::string one = dir + "/trans.csv";
  {
    std::ofstream f(one);
    f << "\"1\",\"" << Code(n - 10) << "\"\n";
  }
  area = e.xb_UseEx(trans.c_str(), "TRANS", XB_OPEN_EXCLUSIVE, XB_DRIVER_CDX, XB_COMMIT_NORMAL);
  if (area < 1 || !e.xb_AppendFrom(one.c_str(), XB_SOURCE_DELIMITED, "")) Die("fill trans");
  e.xb_Close();
  std::filesystem::remove(one);
}

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

void Key(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
         const QString& text = QString()) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(w, &release);
}

}  // namespace

int main(int argc, char** argv) {
  const long n = argc > 1 ? std::atol(argv[1]) : 100000;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string dir =
      std::filesystem::temp_directory_path() / ("xbcombobench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  pid_t child = fork();
  if (child == 0) {
    EnsureEngine();
    if (!EngineReady()) Die(XbEngine().LoadFailure());
    MakeTables(dir, n);
    std::_Exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Die("making the tables failed");

  QApplication app(argc, argv);
  EnsureEngine();
  if (!EngineReady()) Die(XbEngine().LoadFailure());
  {
    TXbTable items, trans;
    items.SetTableName(dir + "/ITEMS.DBF");
    items.Open();
    items.SetIndexName("ITEM_OUT");
    items.First();
    trans.SetTableName(dir + "/TRANS.DBF");
    trans.Open();
    TDataSource itemsSource, transSource;
    itemsSource.SetDataSet(&items);
    transSource.SetDataSet(&trans);
    QWidget window;
    window.resize(400, 300);
    auto* combo = new TdcDBLookupCombo(&window);
    combo->setGeometry(10, 10, 146, 22);
    combo->SetDataSource(&transSource);
    combo->SetDataField("ITEM_OUT");
    combo->SetLookupSource(&itemsSource);
    combo->SetLookupField("ITEM_OUT");
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) Die("window not shown");
    combo->setFocus();
    QApplication::processEvents();

    const int runs = 200;
    double dropdown = 0;
    for (int i = 0; i < runs; ++i) {
      items.First();
      QApplication::processEvents();
      const auto start = std::chrono::steady_clock::now();
      combo->DropDown();
      combo->List()->viewport()->repaint();
      QApplication::processEvents();
      dropdown += Ms(start, std::chrono::steady_clock::now());
      if (!combo->ListVisible() || combo->LookupValue() != Code(n - 10)) Die("not located");
      combo->CloseUp(false);
      QApplication::processEvents();
    }
    dropdown /= runs;

    // Each step types one more character of a code near the end, then runs the search.
    combo->DropDown();
    QApplication::processEvents();
    double search = 0;
    int steps = 0;
    for (int i = 0; i < runs; ++i) {
      const std::string target = Code((n - 1 - i * 37 % n + n) % n);
      combo->selectAll();
      for (size_t c = 0; c + 1 < target.size() && c < 6; ++c)
        Key(combo, 0, Qt::NoModifier, QString(QChar(target[c])));
      combo->RunPendingSearch();
      QApplication::processEvents();
      Key(combo, 0, Qt::NoModifier, QString(QChar(target[6])));
      const auto start = std::chrono::steady_clock::now();
      combo->RunPendingSearch();
      combo->List()->viewport()->repaint();
      QApplication::processEvents();
      search += Ms(start, std::chrono::steady_clock::now());
      ++steps;
    }
    search /= steps;
    combo->CloseUp(false);
    std::printf("lookup combo over %ld items, offscreen; ms per operation, paint included\n", n);
    std::printf("dropdown %7.3f ms  (goal < 5: %s)\n", dropdown, dropdown < 5 ? "ok" : "OVER");
    std::printf("search   %7.3f ms  (goal < 1: %s)\n", search, search < 1 ? "ok" : "OVER");
  }
  std::filesystem::remove_all(dir);
  return 0;
}
