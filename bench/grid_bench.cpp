// The data grid against Qt's own table view, in the same run, offscreen:
//   TdcDBGrid over TXbTable (tag order) and QTableView over QSqlTableModel (an indexed SQLite
//   table of the same rows, sorted by the same key), each about 30 data rows high, over
//   10,000 and 1,000,000 records of the incoming schema (ITEM C(8), DESCRIPT C(50), eight N
//   fields). Per operation, the time including its paint:
//     repaint   a full repaint of the rows;
//     down      Down on the last visible row (a scroll by one row and its paint);
//     pgdn      Page Down;
//     end/home  Ctrl+End and Ctrl+Home, alternately;
//   each the median of its runs (the machine is shared), and the resident memory grown from
//   the small table to the large one. Each line of wall times is followed by the process's CPU
//   times for the same operations (on a loaded machine the wall time says more about the other
//   processes).
//
//   bench_grid_bench [small [large [grid]]]   (default: 10000 1000000; "grid": the grid alone,
//   for profiling it)
//
// Goals for the grid: repaint < 2 ms, down < 0.5 ms, pgdn < 2 ms, end < 5 ms, the same time
// per operation at both sizes, memory growth < 16 MB. The table view is printed beside it for
// comparison only; its Ctrl+End reaches the last row the model has fetched so far (it fetches
// 256 rows at a time), which is printed too.
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "TDataSource.h"
#include "TXbEngine.h"
#include "TXbTable.h"
#include "TdcDBGrid.h"

namespace {

const char* const kSpec =
    "ITEM,C,8,0;DESCRIPT,C,50,0;I_NUMBER,N,13,2;I_GST,N,18,4;I_AMOUNT,N,18,4;C_NUMBER,N,13,2;"
    "C_GST,N,18,4;C_AMOUNT,N,18,4;T_GST,N,18,4;T_AMOUNT,N,18,4";
const int kRows = 30;

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "bench: %s\n", what.c_str());
  std::exit(1);
}

std::string Key(long i) {
  char text[32];
  std::snprintf(text, sizeof(text), "K%07ld", i);
  return text;
}

// The values of record i (keys in an order other than the records').
struct TRow {
  std::string item, text;
  double n[8];
};
TRow RowOf(long i, long n) {
  TRow r;
  r.item = Key((i * 7919) % n);
  r.text = "description of record " + std::to_string(i);
  for (int k = 0; k < 8; ++k) r.n[k] = static_cast<double>((i * (k + 3)) % 100000) / 4.0;
  return r;
}

void MakeDbf(const std::string& path, const std::string& dir, long n) {
  TXbEntryTable& e = XbEntries();
  if (!e.xb_CreateTable(path.c_str(), kSpec)) Die("create " + path);
  std::string csv = dir + "/rows.csv";
  {
    std::ofstream f(csv);
    char line[512];
    for (long i = 0; i < n; ++i) {
      TRow r = RowOf(i, n);
      std::snprintf(line, sizeof(line), "\"%s\",\"%s\",%.2f,%.4f,%.4f,%.2f,%.4f,%.4f,%.4f,%.4f\n",
                    r.item.c_str(), r.text.c_str(), r.n[0], r.n[1], r.n[2], r.n[3], r.n[4], r.n[5],
                    r.n[6], r.n[7]);
      f << line;
    }
  }
  int32_t area =
      e.xb_UseEx(path.c_str(), "BENCH", XB_OPEN_EXCLUSIVE, XB_DRIVER_CDX, XB_COMMIT_NORMAL);
  if (area < 1) Die("open " + path + ": " + e.xb_ErrorText());
  if (!e.xb_AppendFrom(csv.c_str(), XB_SOURCE_DELIMITED, "")) Die("append " + path);
  if (!e.xb_IndexTag(nullptr, "ITEM", "ITEM", 0, 0, nullptr)) Die("tag " + path);
  e.xb_Close();
  std::filesystem::remove(csv);
}

void MakeSqlite(const std::string& path, long n) {
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "make");
    db.setDatabaseName(QString::fromStdString(path));
    if (!db.open()) Die("sqlite " + path);
    QSqlQuery q(db);
    q.exec(
        "CREATE TABLE rows (ITEM TEXT, DESCRIPT TEXT, I_NUMBER REAL, I_GST REAL, I_AMOUNT REAL,"
        " C_NUMBER REAL, C_GST REAL, C_AMOUNT REAL, T_GST REAL, T_AMOUNT REAL)");
    db.transaction();
    q.prepare("INSERT INTO rows VALUES (?,?,?,?,?,?,?,?,?,?)");
    for (long i = 0; i < n; ++i) {
      TRow r = RowOf(i, n);
      q.bindValue(0, QString::fromStdString(r.item));
      q.bindValue(1, QString::fromStdString(r.text));
      for (int k = 0; k < 8; ++k) q.bindValue(2 + k, r.n[k]);
      if (!q.exec()) Die("insert: " + q.lastError().text().toStdString());
    }
    db.commit();
    q.exec("CREATE INDEX rows_item ON rows (ITEM)");
    db.close();
  }
  QSqlDatabase::removeDatabase("make");
}

long RssKb() {
  std::ifstream f("/proc/self/status");
  std::string word;
  while (f >> word)
    if (word == "VmRSS:") {
      long kb = 0;
      f >> kb;
      return kb;
    }
  return 0;
}

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Wall and CPU milliseconds of one operation. The CPU time is the process's: on a loaded
// machine it says what the wall time cannot.
struct TMs {
  double wall = 0, cpu = 0;
};

// One `op` with the paint it caused.
TMs TimedMs(const std::function<void()>& op) {
  auto start = std::chrono::steady_clock::now();
  const double cpuStart = CpuMs();
  op();
  QApplication::processEvents();
  const double cpu = CpuMs() - cpuStart;
  return TMs{
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
      cpu};
}

// The medians of the wall and of the CPU times, as the machine is shared and single runs
// stall.
TMs Median(const std::vector<TMs>& runs) {
  std::vector<double> wall, cpu;
  for (const TMs& r : runs) {
    wall.push_back(r.wall);
    cpu.push_back(r.cpu);
  }
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  return TMs{median(wall), median(cpu)};
}

TMs MedianMs(int times, const std::function<void()>& op) {
  QApplication::processEvents();
  std::vector<TMs> runs;
  for (int i = 0; i < times; ++i) runs.push_back(TimedMs(op));
  return Median(runs);
}

void Key(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(w, &release);
}

struct TFigures {
  TMs repaint, down, pgdn, end, home;
  long rssKb = 0;
  long rssOpenKb = 0;  // the grid's side: after the table was opened, before the grid showed it
  std::string note;
};

// The same operations on any view: `viewport` is what paints the rows.
TFigures Measure(QWidget* view, QWidget* viewport, long n) {
  TFigures f;
  f.repaint = MedianMs(200, [&] { viewport->repaint(); });
  Key(view, Qt::Key_Home, Qt::ControlModifier);
  for (int i = 1; i < kRows; ++i) Key(view, Qt::Key_Down);  // the last visible row
  QApplication::processEvents();
  f.down = MedianMs(300, [&] { Key(view, Qt::Key_Down); });
  Key(view, Qt::Key_Home, Qt::ControlModifier);
  int pages = static_cast<int>(std::min<long>(100, n / kRows - 2));
  f.pgdn = MedianMs(pages, [&] { Key(view, Qt::Key_PageDown); });
  std::vector<TMs> end, home;
  for (int i = 0; i < 21; ++i) {
    end.push_back(TimedMs([&] { Key(view, Qt::Key_End, Qt::ControlModifier); }));
    home.push_back(TimedMs([&] { Key(view, Qt::Key_Home, Qt::ControlModifier); }));
  }
  f.end = Median(end);
  f.home = Median(home);
  f.rssKb = RssKb();
  return f;
}

TFigures RunGrid(const std::string& path, long n) {
  TXbTable table;
  table.SetTableName(path);
  table.SetReadOnly(true);
  TDataSource source;
  source.SetDataSet(&table);
  table.Open();
  table.SetIndexName("ITEM");
  table.First();
  long openKb = RssKb();
  TdcDBGrid grid;
  grid.SetDataSource(&source);
  grid.resize(1000, 200);
  grid.show();
  if (!QTest::qWaitForWindowExposed(&grid)) Die("grid not shown");
  for (int h = 200; grid.VisibleRows() < kRows && h < 2000; h += 2) {
    grid.resize(1000, h);
    QApplication::processEvents();
  }
  TFigures f = Measure(&grid, grid.viewport(), n);
  f.rssOpenKb = openKb;
  f.note = "visible rows " + std::to_string(grid.VisibleRows());
  return f;
}

TFigures RunView(const std::string& path, long n) {
  TFigures f;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "view");
    db.setDatabaseName(QString::fromStdString(path));
    if (!db.open()) Die("sqlite " + path);
    QSqlTableModel model(nullptr, db);
    model.setTable("rows");
    model.setSort(0, Qt::AscendingOrder);
    model.setEditStrategy(QSqlTableModel::OnRowChange);
    model.select();
    QTableView view;
    view.setModel(&model);
    view.verticalHeader()->setDefaultSectionSize(view.fontMetrics().height() + 3);
    view.resize(1000, 200);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) Die("view not shown");
    view.setCurrentIndex(model.index(0, 0));
    auto visible = [&] {
      return view.viewport()->height() / view.verticalHeader()->defaultSectionSize();
    };
    for (int h = 200; visible() < kRows && h < 2000; h += 2) {
      view.resize(1000, h);
      QApplication::processEvents();
    }
    f = Measure(&view, view.viewport(), n);
    Key(&view, Qt::Key_End, Qt::ControlModifier);
    f.note = "Ctrl+End reached row " + std::to_string(view.currentIndex().row() + 1) + " of " +
             std::to_string(n);
  }
  QSqlDatabase::removeDatabase("view");
  return f;
}

void Print(const char* what, long n, const TFigures& f) {
  std::printf(
      "%-10s %8ld  repaint %7.3f  down %7.3f  pgdn %7.3f  end %7.3f  home %7.3f ms  rss %6.1f MB  "
      "%s\n",
      what, n, f.repaint.wall, f.down.wall, f.pgdn.wall, f.end.wall, f.home.wall, f.rssKb / 1024.0,
      f.note.c_str());
  std::printf("%-10s %8s  repaint %7.3f  down %7.3f  pgdn %7.3f  end %7.3f  home %7.3f ms CPU\n",
              "", "", f.repaint.cpu, f.down.cpu, f.pgdn.cpu, f.end.cpu, f.home.cpu);
}

const char* Mark(bool ok) {
  return ok ? "ok" : "OVER";
}

}  // namespace

int main(int argc, char** argv) {
  long small = argc > 1 ? std::atol(argv[1]) : 10000;
  long large = argc > 2 ? std::atol(argv[2]) : 1000000;
  const bool gridOnly = argc > 3 && std::string(argv[3]) == "grid";
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::string dir =
      std::filesystem::temp_directory_path() / ("xbgridbench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto dbf = [&](long n) { return dir + "/ROWS" + std::to_string(n) + ".DBF"; };
  auto sqlite = [&](long n) { return dir + "/rows" + std::to_string(n) + ".sqlite"; };

  // The files are made by a child, so that what making them costs stays out of the memory
  // measured here.
  pid_t child = fork();
  if (child == 0) {
    EnsureEngine();
    if (!EngineReady()) Die(XbEngine().LoadFailure());
    QCoreApplication core(argc, argv);
    for (long n : {small, large}) {
      MakeDbf(dbf(n), dir, n);
      if (!gridOnly) MakeSqlite(sqlite(n), n);
    }
    std::_Exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Die("making the tables failed");

  QApplication app(argc, argv);
  EnsureEngine();
  if (!EngineReady()) Die(XbEngine().LoadFailure());
  std::printf("grid of %d rows, offscreen; times in ms per operation, paint included\n", kRows);
  TFigures gridSmall = RunGrid(dbf(small), small);
  Print("TdcDBGrid", small, gridSmall);
  TFigures gridLarge = RunGrid(dbf(large), large);
  Print("TdcDBGrid", large, gridLarge);
  if (!gridOnly) {
    TFigures viewSmall = RunView(sqlite(small), small);
    Print("QTableView", small, viewSmall);
    TFigures viewLarge = RunView(sqlite(large), large);
    Print("QTableView", large, viewLarge);
  }

  double growth = (gridLarge.rssKb - gridSmall.rssKb) / 1024.0;
  std::printf(
      "TdcDBGrid rss growth %ld -> %ld records: %.1f MB, of which %.1f MB before the grid "
      "showed the table (opened in tag order)\n",
      small, large, growth, (gridLarge.rssOpenKb - gridSmall.rssOpenKb) / 1024.0);
  std::printf(
      "\nTdcDBGrid goals at %ld records: repaint %s, down %s, pgdn %s, end %s; "
      "rss growth %.1f MB %s\n",
      large, Mark(gridLarge.repaint.wall < 2), Mark(gridLarge.down.wall < 0.5),
      Mark(gridLarge.pgdn.wall < 2), Mark(gridLarge.end.wall < 5), growth, Mark(growth < 16));
  std::printf("per-operation ratio large/small: repaint %.2f down %.2f pgdn %.2f end %.2f\n",
              gridLarge.repaint.wall / gridSmall.repaint.wall,
              gridLarge.down.wall / gridSmall.down.wall, gridLarge.pgdn.wall / gridSmall.pgdn.wall,
              gridLarge.end.wall / gridSmall.end.wall);
  std::filesystem::remove_all(dir);
  return 0;
}
