// The integrity check of a table.
#include <vector>

#include "Check.h"
#include "capi/Capi.h"

using namespace xb;
using namespace xb::capi;

namespace {

// The lines of this thread's last xb_CheckTable, read back from 1 by xb_CheckProblem. The storage
// is thread_local, so each calling thread keeps its own result.
std::vector<std::string>& LastProblems() {
  thread_local std::vector<std::string> lines;
  return lines;
}

// The notes of the last check: after the problems in LastProblems.
size_t& LastNoteCount() {
  thread_local size_t notes = 0;
  return notes;
}

}  // namespace

extern "C" {

XB_API int32_t xb_CheckTable(const char* path) {
  return Guard<int32_t>(-1, [&]() -> int32_t {
    // Both are cleared before any check. A call that fails on its input therefore leaves no lines
    // from an earlier check for xb_CheckProblem to return.
    LastProblems().clear();
    LastNoteCount() = 0;
    if (!path || !*path) {
      SetLastError("no table file given");
      return -1;
    }
    auto problems = CheckTable(path);
    if (!problems) {
      SetLastError(problems.status().message());
      return -1;
    }
    std::vector<std::string> notes;
    // Problems go straight into LastProblems and notes into a side list, which is appended after
    // them. With 3 problems and 2 notes, indexes 1-3 are problems, 4-5 are notes, and 3 is
    // returned.
    for (const CheckProblem& p : *problems) (p.note ? notes : LastProblems()).push_back(p.Line());
    int32_t count = int32_t(LastProblems().size());
    LastNoteCount() = notes.size();
    LastProblems().insert(LastProblems().end(), notes.begin(), notes.end());
    return count;
  });
}

XB_API int32_t xb_CheckNoteCount(void) {
  return Guard<int32_t>(0, [&]() -> int32_t { return int32_t(LastNoteCount()); });
}

XB_API const char* xb_CheckProblem(int32_t index) {
  return Guard<const char*>("", [&]() -> const char* {
    const auto& lines = LastProblems();
    if (index < 1 || size_t(index) > lines.size()) {
      SetLastError("no such problem: " + std::to_string(index));
      return "";
    }
    return ReturnText(lines[size_t(index) - 1]);
  });
}

}  // extern "C"
