// xbview: see XbView.h. Errors raised while the user works (a value a column cannot hold, a
// locked record) are shown in a message box and the window goes on.
#include <QApplication>
#include <exception>
#include <string>
#include <vector>

#include "Dialogs.h"
#include "QtDialogs.h"
#include "XbView.h"

namespace {

class TXbViewApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      platform::CurrentDialogs().Message(platform::MessageIcon::Error, "xbview", e.what(),
                                         platform::MessageButtons::Ok);
      return false;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& a : args)
    if (a == "--help" || a == "-h" || a == "--version")
      return RunXbView(args);  // no display needed
  TXbViewApplication app(argc, argv);
  platform::QtDialogs dialogs;
  platform::SetDialogs(&dialogs);
  platform::SetApplicationTitle("xbview");
  int status = RunXbView(args);
  platform::SetDialogs(nullptr);
  return status;
}
