// The window's speed: from process start to the first painted window over a working
// directory, and "Open file" and "Translate" of a large export until the grid shows its first
// page, with the process's peak memory. Offscreen; the file dialog answered in code.
//
// Usage: bench_window_bench [LINES]   (default 1000000)
//        bench_window_bench --first-paint DIR   (the child the start-up is timed on)
#include <sys/resource.h>
#include <time.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Dialogs.h"
#include "TFrmMain.h"
#include "TLedger.h"
#include "TListFile.h"
#include "TdcDBGrid.h"

namespace {

// Answers the open dialog with one file; every box with its default button.
class TAnswer : public platform::Dialogs {
 public:
  std::string File;
  void Beep() override {}
  platform::MessageAnswer Message(platform::MessageIcon, const std::string&,
                                  const std::string& text, platform::MessageButtons) override {
    std::fprintf(stderr, "message: %s\n", text.c_str());
    return platform::MessageAnswer::Ok;
  }
  std::optional<std::string> OpenFile(const platform::FileDialogRequest&) override { return File; }
  std::optional<std::string> SaveFile(const platform::FileDialogRequest&) override {
    return std::nullopt;
  }
};

// Waits for the next paint of `widget`'s window.
class TPaintWatch : public QObject {
 public:
  bool Painted = false;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) Painted = true;
    return false;
  }
};

void WaitForPaint(QWidget* widget) {
  TPaintWatch watch;
  widget->installEventFilter(&watch);
  widget->update();
  while (!watch.Painted) QApplication::processEvents(QEventLoop::AllEvents, 5);
  widget->removeEventFilter(&watch);
}

// CPU seconds of this process so far: on a busy machine the wall clock also counts the waits
// for a core.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

long PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

std::string MakeWorkDir(const std::string& dir, const std::string& sample) {
  std::filesystem::create_directories(dir);
  std::vector<std::string> made;
  std::string error;
  if (!TLedger::CreateMissingTables(dir, made, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  return sample;
}

// An export of `lines` item lines over 500 codes of which the translation table knows 400.
void WriteExport(const std::string& path, long lines) {
  std::ofstream out(path, std::ios::binary);
  out << "\"Item_No\",\"Description\",\"# Inv.\",\"Inv GST\",\"Inv Amount\",\"# Claims\","
         "\"Claim GST\",\"Claim Amount\",\"Total GST\",\"Total Amount\"\r\n";
  for (long i = 0; i < lines; ++i)
    out << "\"C" << (i % 500) << "\",\"Item " << (i % 500) << "\",1,0.10,10.00,2,0.20,20.00,"
        << "0.30,30.00\r\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (argc == 3 && std::string(argv[1]) == "--first-paint") {
    QApplication app(argc, argv);
    TFrmMain window(argv[2]);
    window.show();
    WaitForPaint(&window);
    return 0;
  }
  const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
  const std::string dir = (std::filesystem::temp_directory_path() / "xb-window-bench").string();
  std::filesystem::remove_all(dir);
  MakeWorkDir(dir, "");

  // Start-up: a child process from exec to its first painted window, best of five.
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    QElapsedTimer clock;
    clock.start();
    QProcess child;
    child.start(QString::fromLocal8Bit(argv[0]), {"--first-paint", QString::fromStdString(dir)});
    child.waitForFinished(60000);
    best = std::min(best, clock.nsecsElapsed() / 1e6);
  }
  std::printf("start-up to the first painted window: %.1f ms (best of 5)\n", best);

  QApplication app(argc, argv);
  TAnswer dialogs;
  platform::SetDialogs(&dialogs);
  {
    TFrmMain window(dir);
    window.show();
    WaitForPaint(&window);
    TXbTable& translations = window.Ledger().TableIn();
    for (int code = 0; code < 400; ++code) {
      translations.AppendBlank();
      window.Ledger().TableInITEM_IN().SetAsString("C" + std::to_string(code));
      window.Ledger().TableInITEM_OUT().SetAsString("OUT" + std::to_string(code % 40));
      translations.Post();
    }
    dialogs.File = dir + "/export.csv";
    WriteExport(dialogs.File, lines);

    QElapsedTimer clock;
    clock.start();
    double cpu = CpuSeconds();
    QTest::mouseClick(window.BtnOpen, Qt::LeftButton);
    WaitForPaint(window.GridIn->viewport());
    std::printf("Open file of %ld lines until GridIn shows them: %.3f s (CPU %.3f s)\n", lines,
                clock.nsecsElapsed() / 1e9, CpuSeconds() - cpu);
    clock.restart();
    cpu = CpuSeconds();
    QTest::mouseClick(window.BtnTranslate, Qt::LeftButton);
    WaitForPaint(window.GridOut->viewport());
    std::printf("Translate until GridOut shows the rows: %.3f s (CPU %.3f s, %d rows)\n",
                clock.nsecsElapsed() / 1e9, CpuSeconds() - cpu,
                window.Ledger().TableDataOut().RecCount());
    std::printf("peak memory of the process: %ld MB\n", PeakRssMb());
  }
  platform::SetDialogs(nullptr);
  std::filesystem::remove_all(dir);
  return 0;
}
