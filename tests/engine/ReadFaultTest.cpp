// A read that fails (an I/O error from the disk) is reported by the call that needed it: never
// taken as the end of the table, a blank record, an empty memo or the end of an input file.
// Each case runs again and again with a different read failing, from the open on.
#include <functional>
#include <string>
#include <vector>

#include "EngineTestUtil.h"
#include "FaultFileSystem.h"

namespace xbtest {
namespace {

constexpr int kRecords = 3000;

// True when the last call recorded the injected failure.
bool Reported() {
  return std::string(xb_ErrorText()).find("Input/output error") != std::string::npos;
}

class ReadFault : public EngineTest {
 protected:
  // kRecords records over more than one read-ahead block of the table, a memo on every tenth
  // record, a tag on ITEM.
  void MakeTable() {
    std::string path = FDir.File("T.DBF");
    ASSERT_NE(xb_CreateTable(path.c_str(), "ITEM,C,60,0;QTY,N,6,0;NOTE,M,10,0"), 0);
    ASSERT_GT(Open(), 0) << xb_ErrorText();
    ASSERT_GT(xb_IndexTag(nullptr, "ITEM", "ITEM", 0, 0, nullptr), 0) << xb_ErrorText();
    for (int i = 1; i <= kRecords; ++i) {
      ASSERT_NE(xb_AppendBlank(), 0);
      ASSERT_NE(xb_Replace("ITEM", 0, ("it" + std::to_string(i * 7919 % 10007)).c_str()), 0);
      ASSERT_NE(xb_Replace("QTY", 0, std::to_string(i).c_str()), 0);
      if (i % 10 == 0) {
        ASSERT_NE(xb_Replace("NOTE", XB_REPLACE_MEMO, ("memo " + std::to_string(i)).c_str()), 0);
      }
    }
    ASSERT_NE(xb_Close(), 0);
    std::string csv;
    for (int i = 0; i < 20000; ++i)
      csv += "\"csv" + std::to_string(i) + "\"," + std::to_string(i) + "\r\n";
    WriteText(FDir.File("in.csv"), csv);
  }
  int32_t Open() {
    return xb_UseEx(FDir.File("T.DBF").c_str(), nullptr, XB_OPEN_EXCLUSIVE, XB_DRIVER_CDX,
                    XB_COMMIT_NORMAL);
  }
};

// Steps through every record in the current order, reading a field (and the memo) of each;
// false as soon as a call reports the failure. Records seen go to `seen`.
bool WalkAll(int& seen) {
  if (!xb_GoTop() && Reported()) return false;
  while (!xb_Eof()) {
    xb::SetLastError("");
    std::string item = xb_GetString("ITEM");
    if (Reported()) return false;
    if (item.find_first_not_of(' ') == std::string::npos) {
      ADD_FAILURE() << "record " << xb_RecNo() << " read as blank without a failure";
      return false;
    }
    char* memo = xb_GetMemo("NOTE", 0);
    xb_MemDealloc(memo);
    if (Reported()) return false;
    ++seen;
    if (!xb_Skip(1)) return !Reported();
  }
  return true;
}

TEST_F(ReadFault, EveryFailedReadIsReportedByTheCallThatNeededIt) {
  MakeTable();
  struct Case {
    const char* name;
    // Runs on the table with reads failing; false when a call reported the failure.
    std::function<bool()> run;
  };
  const Case cases[] = {
      {"open and walk in record order",
       [this] {
         if (Open() <= 0) return !Reported();
         int seen = 0;
         bool ok = WalkAll(seen);
         if (ok) {
           EXPECT_EQ(seen, kRecords) << "the walk ended early without a failure";
         }
         return ok;
       }},
      {"open and walk in tag order",
       [this] {
         if (Open() <= 0) return !Reported();
         if (!xb_SetOrder(1)) return !Reported();
         int seen = 0;
         bool ok = WalkAll(seen);
         if (ok) {
           EXPECT_EQ(seen, kRecords) << "the walk ended early without a failure";
         }
         return ok;
       }},
      {"append from a file",
       [this] {
         if (Open() <= 0) return !Reported();
         if (!xb_AppendFrom(FDir.File("in.csv").c_str(), XB_SOURCE_DELIMITED, ""))
           return !Reported();
         EXPECT_EQ(xb_RecCount(), kRecords + 20000) << "the input ended early without a failure";
         return true;
       }},
      {"integrity check",
       [this] {
         int32_t problems = xb_CheckTable(FDir.File("T.DBF").c_str());
         if (problems < 0) return !Reported();
         for (int32_t i = 1; i <= problems; ++i)
           if (std::string(xb_CheckProblem(i)).find("Input/output error") != std::string::npos)
             return false;
         EXPECT_EQ(problems, 0) << xb_CheckProblem(1);
         return true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int failures = 0;
    // The reads from the first on, then ever further apart.
    for (uint64_t n = 1, step = 1;; n += step, step += step / 2 + 1) {
      SCOPED_TRACE("read " + std::to_string(n) + " fails");
      xb::FaultFileSystem faults(xb::PosixFileSystem());
      xb::SetFileSystem(&faults);
      xb::SetLastError("");
      faults.FailRead(n);
      bool quiet = c.run();
      CloseAllAreas();
      xb::SetFileSystem(nullptr);
      if (!faults.ReadFailed()) break;
      ++failures;
      EXPECT_FALSE(quiet) << "the failed read went unreported";
      // Nothing was appended by a run that failed.
      ASSERT_GT(Open(), 0) << xb_ErrorText();
      EXPECT_TRUE(xb_RecCount() == kRecords || !quiet);
      ASSERT_NE(xb_Close(), 0);
      ASSERT_LT(n, 1000000u);
    }
    EXPECT_GT(failures, 3);
  }
}

}  // namespace
}  // namespace xbtest
