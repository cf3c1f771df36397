// ledger-translate: the window over the ledger tables in the current directory.
#include "QtDialogs.h"
#include "TFrmMain.h"
#include "TLedgerApplication.h"

int main(int argc, char** argv) {
  TLedgerApplication app(argc, argv);
  platform::QtDialogs dialogs;
  platform::SetDialogs(&dialogs);
  TFrmMain window;
  window.show();
  int status = app.exec();
  platform::SetDialogs(nullptr);
  return status;
}
