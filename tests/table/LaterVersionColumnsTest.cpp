// Columns of the later table versions in the table component: binary integers, doubles and
// currency read and posted in their layouts, the engine's auto-increment value kept on insert,
// and the bytes no column covers (null flags, empty memo references) never taken from another
// record or written as blanks.
#include <gtest/gtest.h>

#include "TField.h"
#include "TXbTable.h"
#include "TableTestSupport.h"

namespace {

uint32_t Le16(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
}

// Record `recno` of the table file (deletion flag first).
std::vector<uint8_t> RecordBytes(const std::string& path, uint32_t recno) {
  std::vector<uint8_t> b = xbtest::ReadBytes(path);
  const size_t h = Le16(b, 8), r = Le16(b, 10);
  const size_t at = h + (recno - 1) * r;
  if (at + r > b.size()) return {};
  return std::vector<uint8_t>(b.begin() + long(at), b.begin() + long(at + r));
}

int32_t LeInt32(const std::vector<uint8_t>& b, size_t at) {
  return int32_t(Le16(b, at) | Le16(b, at + 2) << 16);
}

class LaterVersionColumns : public ::testing::Test {
 protected:
  void SetUp() override { xbtest::RequireEngine(); }
  void OpenOn(TXbTable& t, const std::string& path) {
    t.SetTableName(path);
    t.SetExclusive(true);
    t.Open();
  }
  xbtest::TempDir Dir;
};

TEST_F(LaterVersionColumns, IntegerColumnsOfAnotherProgramsTable) {
  // The fixture without its index: the table alone.
  std::string path = xbtest::CopyFixture("vfp/hotkeydefinitions.dbf", Dir.path());
  {
    TXbTable t;
    OpenOn(t, path);
    TField* id = t.FieldByName("ID");
    TField* code = t.FieldByName("NKEYCODE");
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->DataType(), ftInteger);
    EXPECT_EQ(id->AsInteger(), 1);
    EXPECT_EQ(code->AsInteger(), 123);
    t.Edit();
    code->SetAsInteger(-124);
    t.Post();
    t.Append();
    t.FieldByName("NKEYCODE")->SetAsInteger(77);
    t.FieldByName("DESCRIPT")->SetAsString("new");
    t.Post();
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 114);
  }
  auto first = RecordBytes(path, 1);
  EXPECT_EQ(LeInt32(first, 1), 1);
  EXPECT_EQ(LeInt32(first, 5), -124);
  auto added = RecordBytes(path, 114);
  ASSERT_EQ(added.size(), 52u);
  EXPECT_EQ(LeInt32(added, 1), 114) << "the counter's value, not the empty column's";
  EXPECT_EQ(LeInt32(added, 5), 77);
  EXPECT_EQ(xbtest::RawField(path, 114, "DESCRIPT"), "new" + std::string(37, ' '));
}

TEST_F(LaterVersionColumns, DoublesCurrencyMemosAndNullFlags) {
  std::string path = Dir.File("LATER.DBF");
  xbtest::MakeTable(path, "AMT,Y;RATE,B,8,2;NOTE,C,4,0,NULL;TEXT,M", {{"1.25", "2.5", "ab"}});
  // Record 1's NOTE is null (bit 0 of the null flags byte, the record's last).
  auto bytes = xbtest::ReadBytes(path);
  const size_t h = Le16(bytes, 8);
  ASSERT_EQ(Le16(bytes, 10), 26u);
  bytes[h + 25] = 0x01;
  xbtest::WriteBytes(path, bytes);
  {
    TXbTable t;
    OpenOn(t, path);
    EXPECT_DOUBLE_EQ(t.FieldByName("AMT")->AsFloat(), 1.25);
    EXPECT_DOUBLE_EQ(t.FieldByName("RATE")->AsFloat(), 2.5);
    t.Edit();
    t.FieldByName("AMT")->SetAsFloat(-3.00005);
    t.FieldByName("RATE")->SetAsFloat(0.1);
    t.Post();
    t.Append();
    t.FieldByName("AMT")->SetAsFloat(7);
    t.FieldByName("NOTE")->SetAsString("x");
    t.Post();
  }
  EXPECT_EQ(xbtest::RawField(path, 1, "AMT"), "-3.0001");
  EXPECT_EQ(xbtest::RawField(path, 1, "RATE"), "0.10");
  auto added = RecordBytes(path, 2);
  ASSERT_EQ(added.size(), 26u);
  EXPECT_EQ(xbtest::RawField(path, 2, "AMT"), "7.0000");
  EXPECT_EQ(xbtest::RawField(path, 2, "NOTE"), "x   ");
  EXPECT_EQ(LeInt32(added, 21), 0) << "no memo: block 0, not four blanks";
  EXPECT_EQ(added[25], 0x00) << "the new record's null flags are its own";
}

// A null field reads as no value; posting a value clears its null bit, and a record edited in
// another column keeps the null it had.
TEST_F(LaterVersionColumns, NullFieldsReadAsNoValueAndTakeAValue) {
  std::string path = Dir.File("NULLS.DBF");
  xbtest::MakeTable(path, "CODE,C,2,0;NOTE,C,4,0,NULL;QTY,I,,,NULL;MORE,N,4,0,NULL",
                    {{"a", "ab", "5", "1"}, {"b", "cd", "6", "2"}});
  auto bytes = xbtest::ReadBytes(path);
  const size_t h = Le16(bytes, 8), r = Le16(bytes, 10);
  ASSERT_EQ(r, 1u + 2 + 4 + 4 + 4 + 1);
  bytes[h + 15] = 0x07;      // record 1: NOTE, QTY and MORE null (bits 0, 1, 2)
  bytes[h + r + 15] = 0x02;  // record 2: QTY null
  xbtest::WriteBytes(path, bytes);
  {
    TXbTable t;
    OpenOn(t, path);
    for (const char* name : {"NOTE", "QTY", "MORE"})
      EXPECT_TRUE(t.FieldByName(name)->IsNull()) << name;
    EXPECT_FALSE(t.FieldByName("CODE")->IsNull());
    t.Edit();
    t.FieldByName("NOTE")->SetAsString("new");
    t.FieldByName("QTY")->SetAsInteger(9);
    t.Post();
    t.Next();
    EXPECT_EQ(t.FieldByName("NOTE")->AsString(), "cd");
    EXPECT_TRUE(t.FieldByName("QTY")->IsNull());
    t.Edit();
    t.FieldByName("CODE")->SetAsString("z");
    t.Post();
  }
  auto first = RecordBytes(path, 1);
  EXPECT_EQ(first[15], 0x04) << "MORE stays null; NOTE and QTY have values";
  EXPECT_EQ(xbtest::RawField(path, 1, "NOTE"), "new ");
  EXPECT_EQ(LeInt32(first, 7), 9);
  auto second = RecordBytes(path, 2);
  EXPECT_EQ(second[15], 0x02) << "QTY keeps its null";
  EXPECT_EQ(xbtest::RawField(path, 2, "CODE"), "z ");
}

}  // namespace
