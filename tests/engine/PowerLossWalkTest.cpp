// Every changing file-system call of each operation on a table with memos and tags is made the
// point where the power fails; at each point several disk images a machine could be left with
// are written to a new directory and looked at there with the real file system. With the full
// commit level every image opens, passes the integrity check, and holds the state before the
// operation or after one of its commits, and no commit that returned ok is undone.
//
// With the normal commit level every image still opens, and the index agrees with the table
// after the open.
//
// Images per point: XB_POWER_LOSS_IMAGES (default 3; the long walk of the slow suite sets more).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "EngineTestUtil.h"
#include "FaultFileSystem.h"
#include "fs/FileSystem.h"

namespace xbtest {
namespace {

constexpr int kRecords = 120;

bool AllOk(std::initializer_list<int32_t> results) {
  bool ok = true;
  for (int32_t r : results) ok = ok && r != 0;
  return ok;
}

// One operation: its steps, each ending in a commit point; true when every call returned ok.
struct Operation {
  const char* name;
  std::vector<std::function<bool(const TempDir&)>> steps;
};

std::vector<Operation> Operations() {
  return {
      {"append through tags",
       {[](const TempDir&) {
          return AllOk({xb_AppendBlank(), xb_Replace("ITEM", 0, "aa"), xb_Replace("QTY", 0, "7"),
                        xb_Commit()});
        },
        [](const TempDir&) {
          return AllOk({xb_AppendBlank(), xb_Replace("ITEM", 0, "zz"),
                        xb_Replace("NOTE", XB_REPLACE_MEMO, "appended memo"), xb_Commit()});
        }}},
      {"replace", {[](const TempDir&) {
         // One write of the record: each xb_Replace of a record on file is a write of its own.
         std::vector<char> image(static_cast<size_t>(xb_RecSize()));
         bool ok = AllOk({xb_Go(2), xb_GetRecord(image.data())});
         std::memcpy(image.data() + 1, "CHANGED   9.0", 13);
         return AllOk({xb_PutRecord(image.data()), xb_Commit()}) && ok;
       }}},
      {"memo write", {[](const TempDir&) {
         return AllOk({xb_Go(1),
                       xb_Replace("NOTE", XB_REPLACE_MEMO,
                                  "a new memo text, longer "
                                  "than one block of the "
                                  "memo file it goes to"),
                       xb_Commit()});
       }}},
      {"delete", {[](const TempDir&) {
         return AllOk({xb_Go(3), xb_Delete(), xb_Commit()});
       }}},
      {"pack", {[](const TempDir&) { return AllOk({xb_Pack()}); }}},
      {"zap", {[](const TempDir&) { return AllOk({xb_Zap()}); }}},
      {"append from", {[](const TempDir& dir) {
         return AllOk(
             {xb_AppendFrom(dir.File("in.csv").c_str(), XB_SOURCE_DELIMITED, ""), xb_Commit()});
       }}},
      {"tag creation", {[](const TempDir&) {
         return AllOk({xb_IndexTag(nullptr, "QTYN", "QTY", 0, 0, nullptr) > 0, xb_Commit()});
       }}},
      {"tag replacement", {[](const TempDir&) {
         return AllOk({xb_IndexTag(nullptr, "ITEM", "ITEM", 0, -1, nullptr) > 0, xb_Commit()});
       }}},
      {"reindex", {[](const TempDir&) {
         return AllOk({xb_Reindex(), xb_Commit()});
       }}},
  };
}

int ImagesPerPoint() {
  const char* text = std::getenv("XB_POWER_LOSS_IMAGES");
  int n = text ? std::atoi(text) : 0;
  return n > 0 ? n : 3;
}

class PowerLossWalk : public EngineTest {
 protected:
  // A committed table of kRecords records with memos, one deleted, and two tags (ITEM on
  // UPPER(ITEM), with interior nodes; QTY numeric FOR QTY > 1).
  void MakeTable(const TempDir& dir) {
    ASSERT_NE(xb_CreateTable(dir.File("T.DBF").c_str(), "ITEM,C,8,0;QTY,N,6,1;NOTE,M,10,0"), 0);
    ASSERT_GT(Open(dir, XB_COMMIT_FULL), 0) << xb_ErrorText();
    ASSERT_GT(xb_IndexTag(nullptr, "ITEM", "UPPER(ITEM)", 0, 0, nullptr), 0) << xb_ErrorText();
    ASSERT_GT(xb_IndexTag(nullptr, "QTY", "QTY", 0, 0, "QTY > 1"), 0) << xb_ErrorText();
    for (int i = 1; i <= kRecords; ++i) {
      ASSERT_NE(xb_AppendBlank(), 0);
      ASSERT_NE(xb_Replace("ITEM", 0, ("it" + std::to_string(i * 7919 % 1000)).c_str()), 0);
      ASSERT_NE(xb_Replace("QTY", 0, std::to_string(i % 5).c_str()), 0);
      if (i <= 3) {
        ASSERT_NE(xb_Replace("NOTE", XB_REPLACE_MEMO, ("memo " + std::to_string(i)).c_str()), 0);
      }
    }
    ASSERT_NE(xb_Go(5), 0);
    ASSERT_NE(xb_Delete(), 0);
    ASSERT_NE(xb_Close(), 0) << xb_ErrorText();
    WriteText(dir.File("in.csv"), "\"CSV1\",2.5\r\n\"CSV2\",3\r\nCSV3,x\r\n");
  }
  int32_t Open(const TempDir& dir, int32_t level) {
    return xb_UseEx(dir.File("T.DBF").c_str(), nullptr, XB_OPEN_EXCLUSIVE, XB_DRIVER_CDX, level);
  }
  // The record count and every record, as a list of lines.
  std::vector<std::string> State(const TempDir& dir) {
    std::vector<std::string> dump;
    if (Open(dir, XB_COMMIT_FULL) <= 0) {
      ADD_FAILURE() << "the table does not open: " << xb_ErrorText();
      return dump;
    }
    dump = DumpNatural();
    dump.insert(dump.begin(), "count " + std::to_string(xb_RecCount()));
    EXPECT_NE(xb_Close(), 0) << xb_ErrorText();
    return dump;
  }
  // The states the table may be found in: before the operation, after each of its steps.
  std::vector<std::vector<std::string>> States(const Operation& op) {
    std::vector<std::vector<std::string>> states;
    for (size_t done = 0; done <= op.steps.size(); ++done) {
      TempDir dir;
      MakeTable(dir);
      EXPECT_GT(Open(dir, XB_COMMIT_FULL), 0);
      for (size_t i = 0; i < done; ++i) EXPECT_TRUE(op.steps[i](dir)) << xb_ErrorText();
      EXPECT_NE(xb_Close(), 0);
      states.push_back(State(dir));
    }
    return states;
  }
  // The integrity check's lines for the table in `dir`.
  static std::vector<std::string> CheckLines(const TempDir& dir) {
    int32_t n = xb_CheckTable(dir.File("T.DBF").c_str());
    if (n < 0) return {std::string("cannot check: ") + xb_ErrorText()};
    std::vector<std::string> lines;
    for (int32_t i = 1; i <= n; ++i) lines.push_back(xb_CheckProblem(i));
    return lines;
  }

  // Walks every power-loss point of `op` on a table opened at `level`; `look` judges each
  // image (in its own directory) given the commits that returned ok before the power failed.
  void Walk(const Operation& op, int32_t level,
            const std::function<void(const TempDir&, const std::vector<bool>&)>& look) {
    const int images = ImagesPerPoint();
    int points = 0;
    for (uint64_t n = 1;; ++n) {
      SCOPED_TRACE("power lost at call " + std::to_string(n));
      TempDir dir;
      xb::FaultFileSystem faults(xb::PosixFileSystem());
      xb::SetFileSystem(&faults);
      MakeTable(dir);
      ASSERT_GT(Open(dir, level), 0) << xb_ErrorText();
      faults.Arm(n, xb::FaultFileSystem::Mode::kPowerLoss);
      std::vector<bool> commits;
      for (const auto& step : op.steps) commits.push_back(step(dir));
      CloseAllAreas();
      xb::SetFileSystem(nullptr);
      if (HasFatalFailure()) return;
      // The run that no longer reaches the armed call is the last point: the power fails
      // after the operation is done.
      const bool last = !faults.Triggered();
      ++points;
      for (int v = 0; v < images; ++v) {
        uint64_t variant = v < 2 ? uint64_t(v) : n * 1000 + uint64_t(v);
        SCOPED_TRACE("image " + std::to_string(variant));
        TempDir disk;
        for (const auto& [path, bytes] : faults.DiskImage(variant)) {
          if (path.rfind(dir.path() + "/", 0) != 0) continue;
          WriteText(disk.File(path.substr(dir.path().size() + 1)), bytes);
        }
        look(disk, commits);
        if (HasFatalFailure()) return;
      }
      if (last) break;
      ASSERT_LT(n, 2000u) << "the walk does not end";
    }
    EXPECT_GT(points, 1);
    std::printf("[ walk     ] %s: %d points, %d images each\n", op.name, points, images);
  }
};

TEST_F(PowerLossWalk, FullCommitLevelKeepsEveryCommitAndASoundTable) {
  for (const Operation& op : Operations()) {
    SCOPED_TRACE(op.name);
    std::vector<std::vector<std::string>> states = States(op);
    if (HasFatalFailure()) return;
    Walk(op, XB_COMMIT_FULL, [&](const TempDir& disk, const std::vector<bool>& commits) {
      // The table and its memo file are sound as the power left them; the index may need the
      // repair every open makes (a tag that does not match the table is rebuilt).
      std::vector<std::string> raw;
      for (const std::string& line : CheckLines(disk))
        if (line.find("T.CDX: ") == std::string::npos) raw.push_back(line);
      EXPECT_EQ(raw, std::vector<std::string>{});
      std::vector<std::string> found = State(disk);
      EXPECT_EQ(CheckLines(disk), std::vector<std::string>{}) << "after the first open";
      // The latest state it matches (an operation on the index leaves the table as it was).
      auto at = std::find(states.rbegin(), states.rend(), found);
      ASSERT_NE(at, states.rend()) << "a state that is neither before nor after a commit:\n"
                                   << ::testing::PrintToString(found);
      size_t reached = size_t(states.rend() - at) - 1;
      for (size_t i = 0; i < commits.size(); ++i)
        if (commits[i]) {
          EXPECT_GE(reached, i + 1) << "commit " << i + 1 << " returned ok";
        }
    });
  }
}

TEST_F(PowerLossWalk, NormalCommitLevelLeavesATableThatOpens) {
  for (const Operation& op : Operations()) {
    SCOPED_TRACE(op.name);
    Walk(op, XB_COMMIT_NORMAL, [&](const TempDir& disk, const std::vector<bool>&) {
      ASSERT_GT(Open(disk, XB_COMMIT_NORMAL), 0) << "the table opens: " << xb_ErrorText();
      EXPECT_NE(xb_Close(), 0) << xb_ErrorText();
      for (const std::string& line : CheckLines(disk))
        EXPECT_EQ(line.find("T.CDX: "), std::string::npos) << line;
    });
  }
}

// Appends to a table of the later versions whose ID field counts up by itself: whatever image
// the power leaves, the counter in the header is past every ID the records hold, so that no
// program hands a number out twice, and no commit that returned ok is undone.
TEST_F(PowerLossWalk, AutoIncrementCounterNeverFallsBehindTheRecords) {
  constexpr int kAppends = 3;
  int points = 0;
  for (uint64_t n = 1;; ++n) {
    SCOPED_TRACE("power lost at call " + std::to_string(n));
    TempDir dir;
    const std::string path = CopyFixture("vfp/hotkeydefinitions.dbf", dir.path());
    CopyFixture("vfp/hotkeydefinitions.cdx", dir.path());
    xb::FaultFileSystem faults(xb::PosixFileSystem());
    xb::SetFileSystem(&faults);
    ASSERT_GT(xb_UseEx(path.c_str(), nullptr, XB_OPEN_EXCLUSIVE, XB_DRIVER_CDX, XB_COMMIT_FULL), 0)
        << xb_ErrorText();
    const int32_t before = xb_RecCount();
    faults.Arm(n, xb::FaultFileSystem::Mode::kPowerLoss);
    int committed = 0;
    for (int i = 0; i < kAppends; ++i)
      if (AllOk({xb_AppendBlank(), xb_Commit()})) committed = i + 1;
    CloseAllAreas();
    xb::SetFileSystem(nullptr);
    const bool last = !faults.Triggered();
    ++points;
    for (uint64_t variant : {uint64_t(0), uint64_t(1), n * 1000 + 2}) {
      SCOPED_TRACE("image " + std::to_string(variant));
      TempDir disk;
      for (const auto& [file, bytes] : faults.DiskImage(variant))
        if (file.rfind(dir.path() + "/", 0) == 0)
          WriteText(disk.File(file.substr(dir.path().size() + 1)), bytes);
      const std::string image = disk.File("hotkeydefinitions.dbf");
      // The table is sound; its index (another program's, so never rebuilt by an open) may
      // be left mid-change.
      for (int32_t i = 1, problems = xb_CheckTable(image.c_str()); i <= problems; ++i)
        EXPECT_NE(std::string(xb_CheckProblem(i)).find(".cdx: "), std::string::npos)
            << xb_CheckProblem(i);
      ASSERT_GT(xb_UseEx(image.c_str(), nullptr, XB_OPEN_READONLY, XB_DRIVER_CDX, 0), 0)
          << xb_ErrorText();
      EXPECT_GE(xb_RecCount(), before + committed);
      int32_t highest = 0;
      for (int32_t r = 1; r <= xb_RecCount(); ++r) {
        ASSERT_NE(xb_Go(r), 0);
        highest = std::max(highest, xb_GetInteger("ID"));
      }
      EXPECT_GT(xb_FieldAutoNext("ID"), highest);
      EXPECT_NE(xb_Close(), 0);
    }
    if (last) break;
    ASSERT_LT(n, 500u) << "the walk does not end";
  }
  EXPECT_GT(points, kAppends);
}

}  // namespace
}  // namespace xbtest
