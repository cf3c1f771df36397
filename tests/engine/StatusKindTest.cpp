// The kind a failed Status carries, set where the failure is found, so that callers tell
// failures apart without reading their text: the real file system and real tables in a
// temporary directory.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EngineTestUtil.h"
#include "StatusKindPrinter.h"
#include "WorkArea.h"
#include "dbf/DbfTable.h"
#include "fs/FileSystem.h"

namespace xbtest {
namespace {

// Unwraps a Result to its Status, so that each case lambda below can return one type whether its
// call yields a Result or a bare Status.
template <typename T>
xb::Status StatusOf(const xb::Result<T>& result) {
  return result.status();
}

// SetUp makes an empty table PEOPLE.DBF with one character field; Table keeps its path for the
// cases that need a table that already exists.
class StatusKinds : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Table = FDir.File("PEOPLE.DBF");
    ASSERT_TRUE(xb::DbfTable::Create(Table, {{"NAME", 'C', 10, 0, 0}}, 64).ok());
  }
  std::string Table;
};

TEST_F(StatusKinds, EachFailureSaysWhatKindItIs) {
  xb::FileSystem& fs = xb::PosixFileSystem();
  WriteText(FDir.File("JUNK.DBF"), "not a table");
  // Each case holds its failing call in a lambda, so the failure happens only when the loop below
  // runs it, in the order the cases are listed.
  struct Case {
    const char* what;
    std::function<xb::Status()> run;
    xb::StatusKind kind;
  } cases[] = {
      {"a missing file", [&] { return StatusOf(fs.Open(FDir.File("NONE"), xb::OpenMode::kRead)); },
       xb::StatusKind::kNotFound},
      {"a missing table",
       [&] { return StatusOf(xb::DbfTable::Open(FDir.File("NONE.DBF"), xb::AccessMode::kShared)); },
       xb::StatusKind::kNotFound},
      {"a directory opened as a file",
       [&] { return StatusOf(fs.Open(FDir.path(), xb::OpenMode::kRead)); },
       xb::StatusKind::kInvalidArgument},
      {"a file that is no table",
       [&] { return StatusOf(xb::DbfTable::Open(FDir.File("JUNK.DBF"), xb::AccessMode::kShared)); },
       xb::StatusKind::kCorrupt},
      {"a table that would replace a file",
       [&] {
         // Table already exists from SetUp, so creating it again must be refused as a bad argument
         // rather than replacing the file.
         return xb::DbfTable::Create(Table, {{"X", 'C', 1, 0, 0}}, 64);
       },
       xb::StatusKind::kInvalidArgument},
      {"a field name a table cannot hold",
       [&] {
         // The space in "A B" makes the name one a table cannot store.
         return xb::DbfTable::Create(FDir.File("NEW.DBF"), {{"A B", 'C', 1, 0, 0}}, 64);
       },
       xb::StatusKind::kInvalidArgument},
      {"a write to a file opened for reading",
       [&] {
         // The file is opened only for reading, so the write that follows fails at the file level
         // and is expected as an I/O kind.
         auto file = fs.Open(Table, xb::OpenMode::kRead);
         if (!file) return file.status();
         return (*file)->WriteAt(0, "x", 1);
       },
       xb::StatusKind::kIo},
      {"a table another open holds exclusively",
       [&] {
         // first stays in scope until the lambda returns, so its exclusive hold lasts through the
         // second, shared open, which must then report busy.
         auto first = xb::DbfTable::Open(Table, xb::AccessMode::kExclusive);
         if (!first) return first.status();
         return StatusOf(xb::DbfTable::Open(Table, xb::AccessMode::kShared));
       },
       xb::StatusKind::kBusy},
      {"a record the table does not have",
       [&] {
         // The table made in SetUp has no records, so Go(5) asks for a record that does not exist.
         auto area =
             xb::WorkArea::Open(Table, "", xb::AccessMode::kShared, xb::CommitLevel::kNormal);
         if (!area) return area.status();
         return (*area)->Go(5);
       },
       xb::StatusKind::kNotFound},
  };
  for (const Case& c : cases) {
    xb::Status s = c.run();
    EXPECT_FALSE(s.ok()) << c.what;
    // The message is streamed with the kind, so a mismatch shows the failure's own text beside the
    // kind PrintTo renders.
    EXPECT_EQ(s.kind(), c.kind) << c.what << ": " << s.message();
    EXPECT_FALSE(s.message().empty()) << c.what;
  }
}

TEST_F(StatusKinds, ContextAddedToAFailureKeepsItsKind) {
  xb::Status cause = xb::Status::Corrupt("index leaf: keys overlap the entries");
  // WithMessage replaces only the text; the kind must still be corrupt.
  xb::Status told = cause.WithMessage("tag ITEM: " + cause.message());
  EXPECT_EQ(told.kind(), xb::StatusKind::kCorrupt);
  EXPECT_EQ(told.message(), "tag ITEM: index leaf: keys overlap the entries");
  EXPECT_TRUE(xb::Status::Ok().ok());
  EXPECT_EQ(xb::Status::Ok().kind(), xb::StatusKind::kOk);
  EXPECT_TRUE(xb::Status::Ok().message().empty());
}

}  // namespace
}  // namespace xbtest
