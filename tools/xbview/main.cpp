// xbview: see XbView.h. Errors raised while the user works (a value a column cannot hold, a
// locked record) are shown in a message box and the window goes on.
#include <exception>
#include <string>
#include <vector>

#include "CatchingApplication.h"
#include "Dialogs.h"
#include "QtDialogs.h"
#include "XbView.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& a : args)
    if (a == "--help" || a == "-h" || a == "--version")
      return RunXbView(args);  // no display needed
  platform::CatchingApplication app(argc, argv, [](const std::exception& error) {
    platform::CurrentDialogs().Message(platform::MessageIcon::Error, "xbview", error.what(),
                                       platform::MessageButtons::Ok);
    return true;
  });
  platform::QtDialogs dialogs;
  platform::SetDialogs(&dialogs);
  platform::SetApplicationTitle("xbview");
  int status = RunXbView(args);
  platform::SetDialogs(nullptr);
  return status;
}
