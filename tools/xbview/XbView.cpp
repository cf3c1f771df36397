/*
 * Turns xbview's command line into options and runs it. Help and version print to stdout and
 * return 0, and an unusable command line prints its error and the usage to stderr and returns 2.
 * Otherwise the table is opened in a window: a failure is shown through the current dialogs and
 * returns 1, and a success runs the Qt event loop. Parsing stops at the first error, so only one
 * is reported.
 */
#include "XbView.h"

#include <QApplication>
#include <cstdio>
#include <exception>

#include "Dialogs.h"
#include "ProjectVersion.h"
#include "TXbViewWindow.h"

TXbViewOptions ParseXbViewArguments(const std::vector<std::string>& args) {
  TXbViewOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      options.Help = true;
    } else if (a == "--version") {
      options.Version = true;
    } else if (a == "--edit") {
      options.Edit = true;
    } else if (a == "--tag") {
      // A missing value, or an empty one such as in "--tag ''", is an error instead of an empty
      // tag.
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        options.Error = "--tag needs a tag name";
        return options;
      }
      options.Tag = args[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      options.Error = "unknown option " + a;
      return options;
    } else if (options.TablePath.empty()) {
      options.TablePath = a;
    } else {
      options.Error = "one table only";
      return options;
    }
  }
  // Help or version alone needs no table, so "xbview --version" is not an error.
  if (!options.Help && !options.Version && options.TablePath.empty())
    options.Error = "no table named";
  return options;
}

const char* XbViewUsage() {
  return "Usage: xbview TABLE.DBF [--tag NAME] [--edit]\n"
         "  or:  xbview --help | --version\n"
         "Shows a DBF table in a grid, in record order or in the order of a tag of its\n"
         "production index (--tag). Read-only unless --edit: then Insert adds a record,\n"
         "Ctrl+Delete marks the current one deleted, and cells can be edited.\n"
         "Records marked deleted are shown in red; the caption shows the record number\n"
         "and the record count.\n";
}

const char* XbViewVersion() {
  // The macro is joined to the surrounding literals at compile time, so it must expand to a string
  // literal.
  return "xbview " LEDGERTRANSLATE_VERSION "\n";
}

int RunXbView(const std::vector<std::string>& args) {
  TXbViewOptions options = ParseXbViewArguments(args);
  // Help is checked before Error: "--help --bogus" sets Help, then stops at "--bogus", and still
  // prints the usage and returns 0.
  if (options.Help) {
    std::fputs(XbViewUsage(), stdout);
    return 0;
  }
  if (options.Version) {
    std::fputs(XbViewVersion(), stdout);
    return 0;
  }
  if (!options.Error.empty()) {
    std::fprintf(stderr, "xbview: %s\n%s", options.Error.c_str(), XbViewUsage());
    return 2;
  }
  // The window lives in this frame, so it stays alive while exec runs.
  TXbViewWindow window;
  try {
    window.Open(options.TablePath, options.Tag, options.Edit);
  } catch (const std::exception& e) {
    platform::CurrentDialogs().Message(platform::MessageIcon::Error, "xbview", e.what(),
                                       platform::MessageButtons::Ok);
    return 1;
  }
  window.resize(900, 600);
  window.show();
  return QApplication::exec();
}
