// TLedgerApplication: the application object of the window. Its one catch turns every error
// that a handler, a grid key or a control lets escape into the standard error report, after
// which the event loop goes on: no error ends the program.
#pragma once

#include <string>

#include "CatchingApplication.h"

class TLedgerApplication : public platform::CatchingApplication {
 public:
  TLedgerApplication(int& argc, char** argv);

  // The standard error report for `message` (a "." added when the text needs one).
  static void ShowStandardError(const std::string& message);
};
