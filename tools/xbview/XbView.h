// xbview's start-up: its command line and its run, apart from main so that tests run it in
// the process (with a QApplication of theirs and the dialogs they install).
#pragma once

#include <string>
#include <vector>

struct TXbViewOptions {
  std::string TablePath;
  std::string Tag;
  bool Edit = false;
  bool Help = false;
  bool Version = false;
  std::string Error;  // a command line that cannot be used: what is wrong
};

// Reads "TABLE.DBF [--tag NAME] [--edit]", "--help" or "--version" (arguments without the program
// name).
TXbViewOptions ParseXbViewArguments(const std::vector<std::string>& args);

// The usage text --help prints.
const char* XbViewUsage();

// The line --version prints.
const char* XbViewVersion();

// Runs xbview for `args` in the running QApplication: the window until it is closed (0), or,
// when the table cannot be opened, the engine's message through platform::CurrentDialogs()
// and 1. A command line that cannot be used: its error and the usage on stderr, and 2.
int RunXbView(const std::vector<std::string>& args);
