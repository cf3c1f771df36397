// xbtool check: the integrity check of a table, its memo and its production index. Exit 0 and
// "ok" for a sound table, 1 with one line per problem, 2 when a file cannot be read at all.
// Notes (what could not be checked, no damage) come after the problems, one line each.
#include <cstdio>
#include <string>
#include <vector>

#include "ToolCommand.h"
#include "xbengine.h"

namespace xbtool {
namespace {

constexpr int kExitUnreadable = 2;

int Check(const std::string& table, const std::vector<std::string>&) {
  int32_t problems = xb_CheckTable(table.c_str());
  if (problems < 0) {
    std::fprintf(stderr, "xbtool: cannot check %s: %s\n", table.c_str(), xb_ErrorText());
    return kExitUnreadable;
  }
  std::string out;
  for (int32_t i = 1, notes = xb_CheckNoteCount(); i <= problems + notes; ++i)
    out += std::string(xb_CheckProblem(i)) + "\n";
  if (problems == 0) out += "ok\n";
  Write(out);
  if (std::fflush(stdout) != 0) return kExitUnreadable;
  return problems == 0 ? kExitOk : kExitFailed;
}

// Opens nothing itself: the check reads the files without the engine's open, which would
// lock them and repair what it can.
ToolCommandRegistrar registrar({"check", "", 0, 0, TableAccess::kNone, Check});

}  // namespace
}  // namespace xbtool
