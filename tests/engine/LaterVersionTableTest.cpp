// Tables of the later versions (0x30, 0x31, 0x32): binary field types, null and length bits,
// 4-byte memo references and auto-increment fields, on tables another program wrote and on
// tables the engine creates, checked through the C entries and against the bytes on disk.
#include <cstring>

#include "EngineTestUtil.h"

namespace xbtest {
namespace {

uint32_t Le16(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
}
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return Le16(b, at) | Le16(b, at + 2) << 16;
}

// Bytes of record `recno` (deletion flag first) of the table file at `path`.
std::vector<uint8_t> RecordBytes(const std::string& path, uint32_t recno) {
  std::vector<uint8_t> b = ReadBytes(path);
  const size_t h = Le16(b, 8), r = Le16(b, 10);
  const size_t at = h + (recno - 1) * r;
  if (at + r > b.size()) return {};
  return std::vector<uint8_t>(b.begin() + long(at), b.begin() + long(at + r));
}

std::string Hex(const std::vector<uint8_t>& b, size_t at, size_t n) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = at; i < at + n && i < b.size(); ++i) {
    out += kDigits[b[i] >> 4];
    out += kDigits[b[i] & 15];
  }
  return out;
}

class LaterVersionTable : public EngineTest {
 protected:
  // Copies a fixture table and its memo file, without its index, into the test's directory.
  std::string CopyTable(const std::string& name, bool memo) {
    std::string path = CopyFixture("vfp/" + name + ".dbf", FDir.path());
    if (memo) CopyFixture("vfp/" + name + ".fpt", FDir.path());
    return path;
  }
  std::string Memo(const char* field) {
    char* m = xb_GetMemo(field, 0);
    std::string text = m ? m : "";
    xb_MemDealloc(m);
    return text;
  }
  // A table of every type, version 0x32 with its null flags field last.
  std::string AllTypes() {
    std::string path = FDir.File("ALL.DBF");
    EXPECT_NE(xb_CreateTable(path.c_str(),
                             "N_I,I;N_Y,Y;N_B,B,8,2;N_T,T;N_V,V,6;N_Q,Q,4;N_C,C,5,0,NULL;"
                             "N_N,N,6,2,NULL;N_IN,I,,,NULL;N_M,M"),
              0)
        << xb_ErrorText();
    return path;
  }
};

// Each table another program wrote opens without its index and reads as its bytes say.
TEST_F(LaterVersionTable, FixturesReadAsTheirBytesSay) {
  struct Case {
    const char* table;
    bool memo;
    int fields;
    int records;
    int recno;
    const char* field;
    const char* text;
  };
  const Case cases[] = {
      {"VFPHotKeys", true, 4, 101, 1, "HOTKEY", "Ctrl-N              "},
      {"VFPHotKeys", true, 4, 101, 1, "NKEYCODE", "78"},
      {"VFPHotKeys", true, 4, 101, 1, "NSHIFTS", "2"},
      {"VFPHotKeys", true, 4, 101, 1, "DESCRIPT", "412"},  // the memo's block number
      {"hotkeydefinitions", false, 5, 113, 1, "NKEYCODE", "123"},
      {"hotkeys", false, 17, 74, 1, "BARECODE", "-1"},
      {"hotkeys", false, 17, 74, 1, "KEYCODE", "65"},
      {"menudefinitions", true, 9, 26, 1, "SORTORDER", "3"},
      {"menudefinitions", true, 9, 26, 1, "STATUSBAR", ""},
      {"menutools", true, 8, 129, 1, "SORTORDER", "10"},
      {"startuptools", false, 3, 2, 1, "STARTUP", "F"},
      {"toolhotkeyassignments", false, 3, 47, 1, "HOTKEYID", "59"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + "." + c.field);
    std::string path = CopyTable(c.table, c.memo);
    ASSERT_GT(xb_UseEx(path.c_str(), nullptr, XB_OPEN_READONLY, XB_DRIVER_CDX, 1), 0)
        << xb_ErrorText();
    EXPECT_EQ(xb_FieldCount(), c.fields);
    EXPECT_EQ(xb_RecCount(), c.records);
    ASSERT_NE(xb_Go(c.recno), 0);
    EXPECT_EQ(std::string(xb_GetString(c.field)), c.text);
    EXPECT_EQ(xb_IsNull(c.field), 0);
    CloseAllAreas();
    std::remove(path.c_str());
  }

  std::string path = CopyTable("VFPHotKeys", true);
  ASSERT_GT(xb_UseEx(path.c_str(), nullptr, XB_OPEN_READONLY, XB_DRIVER_CDX, 1), 0);
  ASSERT_NE(xb_Go(2), 0);
  EXPECT_EQ(Memo("DESCRIPT"), "File => Open");
  EXPECT_EQ(xb_GetInteger("NKEYCODE"), 79);
  EXPECT_EQ(xb_GetDouble("NSHIFTS"), 2.0);
  EXPECT_EQ(xb_EvalNumeric("NKEYCODE + NSHIFTS"), 81.0);
  EXPECT_EQ(xb_FieldFlags("NKEYCODE"), XB_FIELD_BINARY);
  EXPECT_EQ(xb_FieldFlags("HOTKEY"), 0);
  CloseAllAreas();

  path = CopyTable("hotkeydefinitions", false);
  ASSERT_GT(xb_UseEx(path.c_str(), nullptr, XB_OPEN_READONLY, XB_DRIVER_CDX, 1), 0);
  EXPECT_EQ(xb_FieldFlags("ID"), XB_FIELD_BINARY | XB_FIELD_AUTOINC);
  EXPECT_EQ(xb_FieldAutoNext("ID"), 114);
  EXPECT_EQ(xb_FieldAutoStep("ID"), 1);
  EXPECT_EQ(xb_FieldAutoNext("NKEYCODE"), 0);
  EXPECT_EQ(xb_FieldFlags("FKYVALUE"), XB_FIELD_BINARY);
}

// Text given for each type is stored in the type's layout and read back as text.
TEST_F(LaterVersionTable, ValuesRoundTripThroughTheirLayouts) {
  std::string path = AllTypes();
  auto header = ReadBytes(path);
  ASSERT_EQ(header[0], 0x32);
  EXPECT_EQ(header[28], 0x02);  // memo fields
  EXPECT_EQ(Le16(header, 8), 32 + 11 * 32 + 1 + 263u);
  EXPECT_EQ(std::string(header.begin() + 32 + 10 * 32, header.begin() + 32 + 10 * 32 + 10),
            "_NULLFLAGS");
  EXPECT_EQ(header[32 + 10 * 32 + 11], '0');
  EXPECT_EQ(header[32 + 10 * 32 + 18], 0x05);  // system and binary
  EXPECT_EQ(header[32 + 11 * 32], 0x0D);
  EXPECT_EQ(header[32 + 9 * 32 + 16], 4);  // M with a 4-byte block number

  struct Case {
    const char* field;
    const char* input;
    const char* text;   // xb_GetString afterwards
    const char* bytes;  // the field's bytes in the file, hexadecimal
  };
  const Case cases[] = {
      {"N_I", "42", "42", "2A000000"},
      {"N_I", "-2147483648", "-2147483648", "00000080"},
      {"N_I", " +7 ", "7", "07000000"},
      {"N_I", "1E3", "1000", "E8030000"},
      {"N_I", "", "0", "00000000"},
      {"N_Y", "12.34", "12.3400", "08 E2 01 00 00 00 00 00"},
      {"N_Y", "-0.00005", "-0.0001", "FF FF FF FF FF FF FF FF"},
      {"N_Y", "922337203685477.5807", "922337203685477.5807", "FF FF FF FF FF FF FF 7F"},
      {"N_B", "3.14159", "3.14", "6E861BF0F9210940"},
      {"N_B", "-0.5", "-0.50", "000000000000E0BF"},
      {"N_T", "20240305134510", "20240305134510", "D78A2500 7076F302"},
      {"N_T", "20240305 13:45:10", "20240305134510", "D78A2500 7076F302"},
      {"N_T", "17000101", "17000101000000", "55BC2300 00000000"},
      {"N_T", "", "", "00000000 00000000"},
      {"N_V", "abc", "abc", "616263202003"},
      {"N_V", "abcdef", "abcdef", "616263646566"},
      {"N_V", "abcdefgh", "abcdef", "616263646566"},
      {"N_V", "", "", "202020202000"},
      {"N_V", "a ", "a ", "612020202002"},
      {"N_Q", "00FF10", "00FF10", "00FF1003"},
      {"N_Q", "0a0B0c0D", "0A0B0C0D", "0A0B0C0D"},
      {"N_C", "hi", "hi   ", "6869202020"},
      {"N_N", "1.005", "  1.01", "2020312E3031"},
  };
  ASSERT_GT(xb_UseEx(path.c_str(), nullptr, XB_OPEN_EXCLUSIVE, XB_DRIVER_CDX, 1), 0);
  ASSERT_NE(xb_AppendBlank(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " <- \"" + c.input + "\"");
    ASSERT_NE(xb_Replace(c.field, 0, c.input), 0) << xb_ErrorText();
    EXPECT_EQ(std::string(xb_GetString(c.field)), c.text);
    ASSERT_NE(xb_Commit(), 0);
    std::string expected;
    for (const char* p = c.bytes; *p; ++p)
      if (*p != ' ') expected += *p;
    const int offset = xb_FieldOffset(c.field) - 1;
    EXPECT_EQ(Hex(RecordBytes(path, 1), size_t(offset), expected.size() / 2), expected);
  }
  // The numbers and the date of the binary types.
  ASSERT_NE(xb_Replace("N_I", 0, "-12"), 0);
  ASSERT_NE(xb_Replace("N_Y", 0, "2.5"), 0);
  ASSERT_NE(xb_Replace("N_T", 0, "19991231 23:59:59"), 0);
  EXPECT_EQ(xb_GetInteger("N_I"), -12);
  EXPECT_EQ(xb_GetDouble("N_Y"), 2.5);
  EXPECT_EQ(xb_GetDouble("N_B"), -0.5);
  EXPECT_STREQ(xb_GetTrimString("N_V"), "a");
  EXPECT_STREQ(xb_GetDateString("N_T"), "19991231");
  // A memo of the later versions: a 4-byte block number.
  ASSERT_NE(xb_Replace("N_M", XB_REPLACE_MEMO, "memo text"), 0);
  EXPECT_EQ(Memo("N_M"), "memo text");
  ASSERT_NE(xb_Close(), 0);
  auto record = RecordBytes(path, 1);
  const uint32_t block = Le32(record, 1 + 4 + 8 + 8 + 8 + 6 + 4 + 5 + 6 + 4);
  EXPECT_GE(block, 8u);
  ASSERT_GT(xb_UseEx(path.c_str(), nullptr, XB_OPEN_READONLY, XB_DRIVER_CDX, 1), 0);
  EXPECT_EQ(Memo("N_M"), "memo text");
  EXPECT_EQ(std::string(xb_GetString("N_M")), std::to_string(block));
}

// Expressions, and so keys, see the values of the binary and variable-length types, not their
// bytes: a V value ends at its length (blanks after it), a T value is its day, I and Y are
// numbers.
TEST_F(LaterVersionTable, ExpressionsAndTagsSeeValuesNotBytes) {
  std::string path = AllTypes();
  ASSERT_GT(xb_UseEx(path.c_str(), nullptr, XB_OPEN_EXCLUSIVE, XB_DRIVER_CDX, 1), 0);
  struct Row {
    const char* v;
    const char* i;
    const char* t;
  };
  const Row rows[] = {{"b", "3", "20240305 10:00:00"},
                      {"abc", "-7", "20231231 23:00:00"},
                      {"ab", "100000", ""},
                      {"", "0", "20240101"}};
  for (const Row& r : rows) {
    ASSERT_NE(xb_AppendBlank(), 0);
    ASSERT_NE(xb_Replace("N_V", 0, r.v), 0) << xb_ErrorText();
    ASSERT_NE(xb_Replace("N_I", 0, r.i), 0) << xb_ErrorText();
    ASSERT_NE(xb_Replace("N_T", 0, r.t), 0) << xb_ErrorText();
    ASSERT_NE(xb_Replace("N_Y", 0, r.i), 0) << xb_ErrorText();
  }
  ASSERT_NE(xb_Go(2), 0);
  EXPECT_STREQ(xb_EvalString("N_V + '|'"), "abc   |");
  EXPECT_STREQ(xb_EvalString("DTOS(N_T)"), "20231231");
  EXPECT_EQ(xb_EvalNumeric("N_I * 2 + N_Y"), -21.0);
  EXPECT_NE(xb_EvalLogical("N_V = 'abc' .AND. N_I < 0"), 0);

  struct Tag {
    const char* name;
    const char* expression;
    std::vector<int> order;
  };
  const Tag tags[] = {{"V", "N_V", {4, 3, 2, 1}},
                      {"VU", "UPPER(N_V)", {4, 3, 2, 1}},
                      {"I", "N_I", {2, 4, 1, 3}},
                      {"T", "N_T", {3, 2, 4, 1}},
                      {"TD", "DTOS(N_T)", {3, 2, 4, 1}}};
  for (const Tag& t : tags) {
    SCOPED_TRACE(t.expression);
    ASSERT_GT(xb_IndexTag(nullptr, t.name, t.expression, 0, 0, nullptr), 0) << xb_ErrorText();
    std::vector<int> walked;
    for (xb_GoTop(); !xb_Eof(); xb_Skip(1)) walked.push_back(xb_RecNo());
    EXPECT_EQ(walked, t.order);
  }
  ASSERT_NE(xb_Close(), 0);
  EXPECT_EQ(xb_CheckTable(path.c_str()), 0) << xb_CheckProblem(1);
}

TEST_F(LaterVersionTable, RefusedValuesSayWhyAndLeaveTheRecord) {
  std::string path = AllTypes();
  struct Case {
    const char* field;
    const char* input;
    const char* message;
  };
  const Case cases[] = {
      {"N_I", "1.5", "Value \"1.5\" is not a whole number for field N_I I(4)"},
      {"N_I", "abc", "Value \"abc\" is not a whole number for field N_I I(4)"},
      {"N_I", "2147483648", "Value 2147483648 does not fit field N_I I(4)"},
      {"N_I", "-1e12", "Value -1e12 does not fit field N_I I(4)"},
      {"N_Y", "12,5", "Value \"12,5\" is not a number for field N_Y Y(8)"},
      {"N_Y", "922337203685478", "Value 922337203685478 does not fit field N_Y Y(8)"},
      {"N_B", "nan", "Value \"nan\" is not a number for field N_B B(8)"},
      {"N_T", "20240230",
       "Value \"20240230\" is not a datetime (YYYYMMDDhhmmss) for field N_T T(8)"},
      {"N_T", "20240305 24:00:00",
       "Value \"20240305 24:00:00\" is not a datetime (YYYYMMDDhhmmss) for field N_T T(8)"},
      {"N_Q", "0G", "Value \"0G\" is not hexadecimal for field N_Q Q(4)"},
      {"N_Q", "ABC", "Value \"ABC\" is not hexadecimal for field N_Q Q(4)"},
      {"N_Q", "0102030405", "Value 0102030405 does not fit field N_Q Q(4)"},
      {"N_M", "text", "field N_M is a memo field: its text is stored as a memo"},
  };
  ASSERT_GT(xb_UseEx(path.c_str(), nullptr, XB_OPEN_EXCLUSIVE, XB_DRIVER_CDX, 1), 0);
  ASSERT_NE(xb_AppendBlank(), 0);
  ASSERT_NE(xb_Commit(), 0);
  const auto before = RecordBytes(path, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " <- \"" + c.input + "\"");
    EXPECT_EQ(xb_Replace(c.field, 0, c.input), 0);
    EXPECT_STREQ(xb_ErrorText(), c.message);
  }
  EXPECT_EQ(xb_Replace("N_I", XB_REPLACE_NULL, nullptr), 0);
  EXPECT_STREQ(xb_ErrorText(), "field N_I cannot hold the null value");
  ASSERT_NE(xb_Commit(), 0);
  EXPECT_EQ(RecordBytes(path, 1), before);
}

// The letters the older versions use for other things (B: a 10-wide binary memo reference)
// keep their text layout: no 8-byte double is written into them, nor read out of them.
TEST_F(LaterVersionTable, TypeLettersOfOtherWidthsStayText) {
  std::string path = FDir.File("OLD.DBF");
  ASSERT_NE(xb_CreateTable(path.c_str(), "REF,C,10,0;K,C,1,0"), 0);
  auto bytes = ReadBytes(path);
  bytes[32 + 11] = 'B';
  WriteBytes(path, bytes);
  ASSERT_GT(xb_UseEx(path.c_str(), nullptr, XB_OPEN_EXCLUSIVE, XB_DRIVER_CDX, 1), 0);
  ASSERT_NE(xb_AppendBlank(), 0);
  EXPECT_STREQ(xb_GetString("REF"), "          ");
  ASSERT_NE(xb_Replace("REF", 0, "        12"), 0) << xb_ErrorText();
  ASSERT_NE(xb_Replace("K", 0, "k"), 0);
  EXPECT_STREQ(xb_GetString("REF"), "        12");
  ASSERT_NE(xb_Close(), 0);
  EXPECT_EQ(Hex(RecordBytes(path, 1), 0, 12), "20202020202020202031326B");
}

// Null is a bit apart from the field's bytes: set, read, cleared by a value, and never on in
// a blank record; the blank record holds zero bytes where the layout is binary.
TEST_F(LaterVersionTable, NullBitsAndBlankRecords) {
  std::string path = AllTypes();
  ASSERT_GT(xb_UseEx(path.c_str(), nullptr, XB_OPEN_EXCLUSIVE, XB_DRIVER_CDX, 1), 0);
  ASSERT_NE(xb_AppendBlank(), 0);
  ASSERT_NE(xb_Commit(), 0);
  auto blank = RecordBytes(path, 1);
  ASSERT_EQ(blank.size(), 1u + 4 + 8 + 8 + 8 + 6 + 4 + 5 + 6 + 4 + 4 + 1);
  EXPECT_EQ(Hex(blank, 0, 1 + 4 + 8 + 8 + 8), "20" + std::string(56, '0'));  // I Y B T
  EXPECT_EQ(Hex(blank, 29, 6), "202020202000");                              // V empty
  EXPECT_EQ(Hex(blank, 35, 4), "00000000");                                  // Q empty
  EXPECT_EQ(Hex(blank, 39, 11), "2020202020202020202020");                   // C, N
  EXPECT_EQ(Hex(blank, 50, 8), "0000000000000000");                          // I, M
  // Bits from bit 0: N_V length 0, N_Q length 1, N_C null 2, N_N null 3, N_IN null 4.
  EXPECT_EQ(blank[58], 0x03);
  for (const char* f : {"N_C", "N_N", "N_IN"}) EXPECT_EQ(xb_IsNull(f), 0) << f;
  EXPECT_STREQ(xb_GetString("N_IN"), "0");

  struct Case {
    const char* field;
    uint8_t bit;
    const char* value;
  };
  const Case cases[] = {{"N_C", 0x04, "abc"}, {"N_N", 0x08, "1.5"}, {"N_IN", 0x10, "9"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    ASSERT_NE(xb_Replace(c.field, 0, c.value), 0);
    ASSERT_NE(xb_Replace(c.field, XB_REPLACE_NULL, nullptr), 0) << xb_ErrorText();
    EXPECT_NE(xb_IsNull(c.field), 0);
    EXPECT_STREQ(xb_GetString(c.field), "");
    EXPECT_EQ(xb_GetDouble(c.field), 0.0);
    ASSERT_NE(xb_Commit(), 0);
    auto record = RecordBytes(path, 1);
    EXPECT_EQ(record[58], 0x03 | c.bit);
    // The bytes of a null field are its blank value.
    const int offset = xb_FieldOffset(c.field) - 1;
    const int width = xb_FieldWidth(c.field);
    EXPECT_EQ(Hex(record, size_t(offset), size_t(width)),
              Hex(blank, size_t(offset), size_t(width)));
    ASSERT_NE(xb_Replace(c.field, 0, c.value), 0);
    EXPECT_EQ(xb_IsNull(c.field), 0);
    ASSERT_NE(xb_Commit(), 0);
    EXPECT_EQ(RecordBytes(path, 1)[58], 0x03);
  }
  // Past the last record the blank record reads as values, never as stray blanks.
  ASSERT_NE(xb_Skip(1), 0);
  ASSERT_NE(xb_Eof(), 0);
  EXPECT_STREQ(xb_GetString("N_I"), "0");
  EXPECT_EQ(xb_IsNull("N_C"), 0);
}

// Appended records take the counter's values; the next value reaches the header with the
// count, survives a reopen, a pack and a zap, and goes back with appends that are dropped.
TEST_F(LaterVersionTable, AutoIncrementAcrossAppendsCommitsAndPack) {
  std::string path = CopyTable("hotkeydefinitions", false);
  const size_t nextAt = 32 + 19;  // descriptor of ID, the first field
  ASSERT_GT(xb_UseEx(path.c_str(), nullptr, XB_OPEN_EXCLUSIVE, XB_DRIVER_CDX, 1), 0);
  for (int id : {114, 115, 116}) {
    ASSERT_NE(xb_AppendBlank(), 0);
    EXPECT_EQ(xb_GetInteger("ID"), id);
  }
  EXPECT_EQ(xb_FieldAutoNext("ID"), 117);
  EXPECT_EQ(Le32(ReadBytes(path), nextAt), 114u);  // not yet committed
  ASSERT_NE(xb_Commit(), 0);
  auto header = ReadBytes(path);
  EXPECT_EQ(Le32(header, 4), 116u);
  EXPECT_EQ(Le32(header, nextAt), 117u);
  EXPECT_EQ(Le32(RecordBytes(path, 116), 1), 116u);
  ASSERT_NE(xb_Close(), 0);

  // A delimited append ignores the value given for the field.
  std::string csv = FDir.File("in.csv");
  WriteText(csv, "5,200,1,one,x\n5,201,1,two,y\n");
  ASSERT_GT(xb_UseEx(path.c_str(), nullptr, XB_OPEN_EXCLUSIVE, XB_DRIVER_CDX, 1), 0);
  ASSERT_NE(xb_AppendFrom(csv.c_str(), XB_SOURCE_DELIMITED, ""), 0) << xb_ErrorText();
  EXPECT_EQ(xb_AppendProblemCount(), 0);
  ASSERT_NE(xb_Go(118), 0);
  EXPECT_EQ(xb_GetInteger("ID"), 118);
  EXPECT_EQ(xb_GetInteger("NKEYCODE"), 201);
  EXPECT_EQ(Le32(ReadBytes(path), nextAt), 119u);

  // Dropped appends give their numbers back: the file never held them.
  WriteText(csv, "0,300,1,three,z\n\"unterminated\n");
  EXPECT_EQ(xb_AppendFrom(csv.c_str(), XB_SOURCE_DELIMITED, ""), 0);
  EXPECT_EQ(xb_RecCount(), 118);
  EXPECT_EQ(xb_FieldAutoNext("ID"), 119);

  ASSERT_NE(xb_Go(1), 0);
  ASSERT_NE(xb_Delete(), 0);
  ASSERT_NE(xb_Pack(), 0);
  EXPECT_EQ(xb_RecCount(), 117);
  EXPECT_EQ(Le32(ReadBytes(path), nextAt), 119u);
  ASSERT_NE(xb_Zap(), 0);
  EXPECT_EQ(Le32(ReadBytes(path), nextAt), 119u);
  ASSERT_NE(xb_Close(), 0);

  ASSERT_GT(xb_UseEx(path.c_str(), nullptr, XB_OPEN_EXCLUSIVE, XB_DRIVER_CDX, 1), 0);
  ASSERT_NE(xb_AppendBlank(), 0);
  EXPECT_EQ(xb_GetInteger("ID"), 119);
}

// Appends to another program's table write its binary fields as binary: a blank I field is
// zero (not four blanks), a 4-byte memo reference says "no memo" (not block 0x20202020).
TEST_F(LaterVersionTable, AppendsToFixtureTablesWriteBinaryBlanks) {
  std::string path = CopyTable("menutools", true);
  ASSERT_GT(xb_UseEx(path.c_str(), nullptr, XB_OPEN_EXCLUSIVE, XB_DRIVER_CDX, 1), 0);
  ASSERT_NE(xb_AppendBlank(), 0);
  ASSERT_NE(xb_Replace("PRGNAME", 0, "Added.PRG"), 0);
  ASSERT_NE(xb_Replace("STATUSBAR", XB_REPLACE_MEMO, ""), 0);
  ASSERT_NE(xb_Close(), 0);
  auto record = RecordBytes(path, 130);
  ASSERT_EQ(record.size(), 142u);
  EXPECT_EQ(Le32(record, 1), 2806u);  // ID from the counter
  EXPECT_EQ(Hex(record, 5, 4), "00000000");
  EXPECT_EQ(Hex(record, 69, 4), "00000000");
  EXPECT_EQ(Hex(record, 74, 4), "00000000");
  EXPECT_EQ(Hex(record, 138, 4), "00000000");
  EXPECT_EQ(Le32(ReadBytes(path), 32 + 19), 2807u);
  ASSERT_GT(xb_UseEx(path.c_str(), nullptr, XB_OPEN_READONLY, XB_DRIVER_CDX, 1), 0);
  ASSERT_NE(xb_Go(130), 0);
  EXPECT_EQ(Memo("STATUSBAR"), "");
  EXPECT_STREQ(xb_GetTrimString("PRGNAME"), "Added.PRG");
}

// Tables of only the older types stay in the older layout; nullable fields alone make a table
// of the later versions.
TEST_F(LaterVersionTable, CreatedVersions) {
  struct Case {
    const char* fields;
    uint8_t version;
    uint8_t flags;
    uint32_t headerLength;
    uint32_t recordLength;
  };
  const Case cases[] = {
      {"A,C,4,0;B,N,5,1", 0x03, 0x00, 32 * 3 + 2, 10},
      {"A,C,4,0;M,M", 0xF5, 0x00, 32 * 3 + 2, 15},
      {"A,C,4,0;B,I", 0x30, 0x00, 32 * 3 + 264, 9},
      {"A,C,4,0,NULL;M,M", 0x30, 0x02, 32 * 4 + 264, 10},
      {"A,V,4;B,T", 0x32, 0x00, 32 * 4 + 264, 14},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    std::string path = FDir.File("C" + std::to_string(++k) + ".DBF");
    ASSERT_NE(xb_CreateTable(path.c_str(), c.fields), 0) << xb_ErrorText();
    auto b = ReadBytes(path);
    EXPECT_EQ(b[0], c.version);
    EXPECT_EQ(b[28], c.flags);
    EXPECT_EQ(Le16(b, 8), c.headerLength);
    EXPECT_EQ(Le16(b, 10), c.recordLength);
    EXPECT_EQ(b.size(), c.headerLength + 1);
    for (size_t i = c.headerLength - 263; c.version >= 0x30 && i < c.headerLength; ++i)
      ASSERT_EQ(b[i], 0) << "back link byte " << i;
  }
  for (const char* bad : {"A,I,8", "A,Y,8,2", "A,V,255", "A,Q,0", "A,C,4,0,NUL", "A,B,8,19"}) {
    std::string path = FDir.File("BAD.DBF");
    EXPECT_EQ(xb_CreateTable(path.c_str(), bad), 0) << bad;
  }
}

// The check: another program's tables are sound (their index left out, so the table no longer
// claims one); a bad length byte, a 4-byte memo pointer past the memo file and a null flags
// field too narrow for its bits are problems.
TEST_F(LaterVersionTable, CheckKnowsTheLaterLayouts) {
  auto problems = [](const std::string& path) {
    std::vector<std::string> lines;
    const int32_t n = xb_CheckTable(path.c_str());
    EXPECT_GE(n, 0) << xb_ErrorText();
    for (int32_t i = 1; i <= n; ++i) lines.push_back(xb_CheckProblem(i));
    return lines;
  };
  const std::pair<const char*, bool> fixtures[] = {{"VFPHotKeys", true},
                                                   {"hotkeydefinitions", false},
                                                   {"hotkeys", false},
                                                   {"menudefinitions", true},
                                                   {"menutools", true},
                                                   {"startuptools", false},
                                                   {"toolhotkeyassignments", false}};
  for (const auto& [name, memo] : fixtures) {
    std::string path = CopyTable(name, memo);
    auto bytes = ReadBytes(path);
    bytes[28] &= 0xFE;  // the production index is not here
    WriteBytes(path, bytes);
    EXPECT_EQ(problems(path), std::vector<std::string>()) << name;
  }

  std::string path = AllTypes();
  ASSERT_GT(xb_UseEx(path.c_str(), nullptr, XB_OPEN_EXCLUSIVE, XB_DRIVER_CDX, 1), 0);
  ASSERT_NE(xb_AppendBlank(), 0);
  ASSERT_NE(xb_Replace("N_V", 0, "ab"), 0);
  ASSERT_NE(xb_Replace("N_M", XB_REPLACE_MEMO, "memo"), 0);
  ASSERT_NE(xb_Close(), 0);
  EXPECT_EQ(problems(path), std::vector<std::string>());
  auto bytes = ReadBytes(path);
  const size_t record = Le16(bytes, 8);
  bytes[record + 34] = 6;     // N_V: length 6 with the length bit set
  bytes[record + 54] = 0x40;  // N_M: block 64, past the memo file's end
  WriteBytes(path, bytes);
  auto lines = problems(path);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], path + ": byte " + std::to_string(record + 34) +
                          ": record 1, field N_V: length byte 6 does not fit the field's 6 bytes");
  EXPECT_NE(lines[1].find("record 1, field N_M: memo block 64 lies past the end of"),
            std::string::npos)
      << lines[1];

  // Eight nullable fields fill the null flags byte; a ninth claims a bit it does not have.
  path = FDir.File("NARROW.DBF");
  ASSERT_NE(xb_CreateTable(path.c_str(),
                           "A,C,1,0,NULL;B,C,1,0,NULL;C,C,1,0,NULL;D,C,1,0,NULL;E,C,1,0,NULL;"
                           "F,C,1,0,NULL;G,C,1,0,NULL;H,C,1,0,NULL;Z,C,1"),
            0);
  bytes = ReadBytes(path);
  ASSERT_EQ(bytes[32 + 9 * 32 + 16], 1);  // _NULLFLAGS is one byte wide
  bytes[32 + 8 * 32 + 18] = 0x02;         // Z nullable
  WriteBytes(path, bytes);
  lines = problems(path);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("no room for their null flags"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace xbtest
