// TLedgerApplication: the application object of the window. Its one catch turns every error
// that a handler, a grid key or a control lets escape into the standard error report, after
// which the event loop goes on: no error ends the program.
#pragma once

#include <QApplication>

class TLedgerApplication : public QApplication {
 public:
  TLedgerApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;

  // The standard error report for `message` (a "." added when the text needs one).
  static void ShowStandardError(const std::string& message);
};
