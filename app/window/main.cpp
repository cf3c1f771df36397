// ledger-translate: the window.
#include <QApplication>

#include "TFrmMain.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TFrmMain window;
  window.show();
  return app.exec();
}
