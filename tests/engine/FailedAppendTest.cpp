// An append that fails part way (a write refused, as on a full disk) leaves the table file as
// it was, byte for byte: the records it had written past the committed ones are taken back.
#include <string>
#include <vector>

#include "EngineTestUtil.h"
#include "FaultFileSystem.h"

namespace xbtest {
namespace {

class FailedAppend : public EngineTest {};

TEST_F(FailedAppend, LeavesTheTableFileAsItWas) {
  const std::string table = FDir.File("T.DBF");
  ASSERT_NE(xb_CreateTable(table.c_str(), "ITEM,C,40,0;QTY,N,8,0"), 0);
  ASSERT_GT(xb_UseEx(table.c_str(), nullptr, XB_OPEN_EXCLUSIVE, XB_DRIVER_CDX, XB_COMMIT_NORMAL),
            0);
  ASSERT_GT(xb_IndexTag(nullptr, "ITEM", "ITEM", 0, 0, nullptr), 0) << xb_ErrorText();
  for (int i = 0; i < 50; ++i) {
    ASSERT_NE(xb_AppendBlank(), 0);
    ASSERT_NE(xb_Replace("ITEM", 0, ("old" + std::to_string(i)).c_str()), 0);
  }
  ASSERT_NE(xb_Close(), 0);
  // More than one block of appended records, so that a block reaches the file before the end.
  std::string csv;
  for (int i = 0; i < 40000; ++i) csv += "new" + std::to_string(i) + "," + std::to_string(i) + "\n";
  WriteText(FDir.File("in.csv"), csv);
  const std::vector<uint8_t> before = ReadBytes(table);

  int failed = 0;
  for (uint64_t n = 1;; ++n) {
    SCOPED_TRACE("write " + std::to_string(n) + " fails");
    xb::FaultFileSystem faults(xb::PosixFileSystem());
    xb::SetFileSystem(&faults);
    ASSERT_GT(xb_UseEx(table.c_str(), nullptr, XB_OPEN_EXCLUSIVE, XB_DRIVER_CDX, XB_COMMIT_NORMAL),
              0);
    faults.Arm(n, xb::FaultFileSystem::Mode::kFail);
    int32_t appended = xb_AppendFrom(FDir.File("in.csv").c_str(), XB_SOURCE_DELIMITED, "");
    faults.Arm(0, xb::FaultFileSystem::Mode::kFail);
    // Only the failed append itself: the writes it made before the failure are what is looked
    // at, so the table is taken as it stands before anything else writes.
    std::vector<uint8_t> after = ReadBytes(table);
    CloseAllAreas();
    xb::SetFileSystem(nullptr);
    if (appended != 0) break;  // the armed write lay past the append's last one
    ++failed;
    EXPECT_TRUE(after == before) << "the table file changed: " << before.size() << " bytes before, "
                                 << after.size() << " after";
    ASSERT_LT(n, 100u);
  }
  EXPECT_GT(failed, 2);
}

}  // namespace
}  // namespace xbtest
