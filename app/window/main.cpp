// ledger-translate: the window over the ledger tables in the current directory; given a file
// (from the desktop's launcher or a file manager), it imports it after the start-up.
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "ProjectVersion.h"
#include "QtDialogs.h"
#include "TFrmMain.h"
#include "TLedgerApplication.h"

namespace {

const char* const kUsage =
    "Usage: ledger-translate [FILE]\n"
    "  or:  ledger-translate --help | --version\n"
    "Opens the window over the four ledger tables of the current directory (ledger-batch init\n"
    "makes them). Given FILE, a \"Summary of Sales\" export, the window imports it after the\n"
    "start-up as \"Open file\" would.\n"
    "The options of the Qt toolkit (-platform, -style, ...) are taken as well.\n";

}  // namespace

int main(int argc, char** argv) {
  // Answered before the toolkit starts, so that they need no display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::fputs("ledger-translate " LEDGERTRANSLATE_VERSION "\n", stdout);
      return 0;
    }
  }
  TLedgerApplication app(argc, argv);
  // The toolkit has taken its own options out of the arguments.
  QStringList args = QApplication::arguments();
  if (args.size() > 2) {
    std::fprintf(stderr, "ledger-translate: one file only\n%s", kUsage);
    return 2;
  }
  platform::QtDialogs dialogs;
  platform::SetDialogs(&dialogs);
  TFrmMain window;
  window.show();
  if (args.size() == 2) {
    // Named from where the program was started, before anything could change the directory.
    std::string file = QFileInfo(args[1]).absoluteFilePath().toStdString();
    QTimer::singleShot(0, &window, [&window, file] { window.OpenFile(file); });
  }
  int status = app.exec();
  platform::SetDialogs(nullptr);
  return status;
}
