// The walk every crash test makes over the changing calls of an operation.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "EngineTestUtil.h"
#include "FaultFileSystem.h"
#include "fs/FileSystem.h"

namespace xbtest {

// True when every result of the entries an operation called is non-zero (the arguments have all
// been evaluated, so every call has run whatever the earlier ones gave).
inline bool AllOk(std::initializer_list<int32_t> results) {
  bool ok = true;
  for (int32_t r : results) ok = ok && r != 0;
  return ok;
}

// What one run of a walk left, for the walk's check.
struct FaultRun {
  const TempDir& dir;
  uint64_t call;              // the changing call the fault was armed at
  bool triggered;             // whether the operation reached it
  std::vector<bool> commits;  // what the operation's commits returned
};

// For each mode (fail that one call; "crash" there) and each n = 1, 2, ...: `prepare` makes a
// fresh table in a new directory and opens it, the fault is armed at the n-th changing call
// from then on, `run` does the operation, every area is closed and the real file system put
// back, and `check` looks at what reached the files. A mode's walk ends with the first run that
// no longer reaches the armed call; it must have met at least one fault before.
inline void WalkFaultPoints(const std::function<void(const TempDir&)>& prepare,
                            const std::function<std::vector<bool>(const TempDir&)>& run,
                            const std::function<void(const FaultRun&)>& check, uint64_t limit) {
  using Mode = xb::FaultFileSystem::Mode;
  for (Mode mode : {Mode::kFail, Mode::kCrash}) {
    SCOPED_TRACE(mode == Mode::kFail ? "fail" : "crash");
    int points = 0;
    for (uint64_t n = 1;; ++n) {
      SCOPED_TRACE("call " + std::to_string(n));
      TempDir dir;
      xb::FaultFileSystem faults(xb::PosixFileSystem());
      xb::SetFileSystem(&faults);
      prepare(dir);
      faults.Arm(n, mode);
      std::vector<bool> commits =
          ::testing::Test::HasFatalFailure() ? std::vector<bool>{} : run(dir);
      CloseAllAreas();
      xb::SetFileSystem(nullptr);
      if (::testing::Test::HasFatalFailure()) return;
      bool triggered = faults.Triggered();
      check(FaultRun{dir, n, triggered, commits});
      if (::testing::Test::HasFatalFailure() || !triggered) break;
      ++points;
      ASSERT_LT(n, limit) << "the walk does not end";
    }
    EXPECT_GT(points, 0);
  }
}

}  // namespace xbtest
