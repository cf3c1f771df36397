// Compound indexes another program wrote (tests/fixtures/vfp): integer keys, nodes with more
// attribute bits, narrow leaf entries. Every tag walks as an independent reader walks it, seeks
// land on the right records, writes keep every tag in order, and a tag the engine cannot use
// leaves the table readable but unchangeable, with the files untouched.
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "EngineTestUtil.h"

namespace xbtest {
namespace {

const char* const kTables[] = {"VFPHotKeys",           "hotkeydefinitions", "hotkeys",
                               "menudefinitions",      "menutools",         "startuptools",
                               "toolhotkeyassignments"};

int32_t Open(const std::string& path, int32_t mode) {
  return xb_UseEx(path.c_str(), nullptr, mode, XB_DRIVER_CDX, XB_COMMIT_NORMAL);
}

// Copies the table with its index and memo files; returns the table's path.
std::string CopyTable(const std::string& table, const TempDir& dir) {
  for (const char* extension : {".dbf", ".cdx", ".fpt"}) {
    std::string name = "vfp/" + table + extension;
    if (std::ifstream(FixturesDir() + "/" + name)) CopyFixture(name, dir.path());
  }
  return dir.File(table + ".dbf");
}

// The independent reader's walk of every tag: name, then record numbers first to last.
std::vector<std::pair<std::string, std::vector<int>>> ExpectedTags(const std::string& table) {
  std::ifstream in(FixturesDir() + "/vfp/expected/" + table + ".tags.txt");
  std::vector<std::pair<std::string, std::vector<int>>> tags;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("TAG ", 0) == 0)
      tags.emplace_back(line.substr(4), std::vector<int>());
    else if (!line.empty() && !tags.empty())
      tags.back().second.push_back(std::stoi(line.substr(0, line.find('\t'))));
  }
  return tags;
}

// The record numbers of the controlling order, first to last or last to first.
std::vector<int> Walk(bool forward) {
  std::vector<int> recnos;
  forward ? xb_GoTop() : xb_GoBottom();
  while (!xb_Eof() && !xb_Bof() && recnos.size() < 100000) {
    recnos.push_back(xb_RecNo());
    if (!xb_Skip(forward ? 1 : -1)) break;
  }
  return recnos;
}

// The order a tag must give, worked out from the records alone: a bare integer field by its
// 4-byte value, UPPER(field) by the upper-cased bytes, then record number.
std::vector<int> OrderFromRecords(const std::string& expression) {
  std::string field = expression;
  bool upper = field.rfind("UPPER(", 0) == 0;
  if (upper) field = field.substr(6, field.size() - 7);
  int offset = xb_FieldOffset(field.c_str()) - 1;  // 1-based
  int width = xb_FieldWidth(field.c_str());
  std::string type = xb_FieldType(field.c_str());
  std::vector<std::pair<std::string, int>> keys;
  std::vector<char> record(size_t(xb_RecSize()) + 1);
  for (int r = 1; r <= xb_RecCount(); ++r) {
    xb_Go(r);
    xb_GetRecord(record.data());
    std::string bytes(record.data() + offset, size_t(width));
    if (type == "I") {
      int32_t v;
      std::memcpy(&v, bytes.data(), 4);
      uint32_t flipped = uint32_t(v) ^ 0x80000000u;
      bytes.clear();
      for (int i = 3; i >= 0; --i) bytes += char(flipped >> (8 * i));
    } else if (upper) {
      for (char& c : bytes)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    keys.emplace_back(bytes, r);
  }
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    int c = std::memcmp(a.first.data(), b.first.data(), a.first.size());
    return c != 0 ? c < 0 : a.second < b.second;
  });
  std::vector<int> recnos;
  for (const auto& k : keys) recnos.push_back(k.second);
  return recnos;
}

// Sets the key expression of tag `tag` in the index file at `path` to `expression`.
void PatchExpression(const std::string& path, const std::string& tag,
                     const std::string& expression) {
  std::vector<uint8_t> b = ReadBytes(path);
  // The directory's root leaf holds the tags' header offsets; the name is found in its key
  // bytes and the offset is read from the header whose pool starts with a known text: simpler
  // to look for the header whose expression names the tag's field.
  for (size_t header = 0x600; header + 1024 <= b.size(); header += 512) {
    std::string pool(reinterpret_cast<const char*>(&b[header + 512]));
    std::string want = tag;
    for (char& c : want) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (pool != want || b[header + 15] != 1) continue;
    std::memset(&b[header + 512], 0, 512);
    std::memcpy(&b[header + 512], expression.data(), expression.size());
    uint16_t length = uint16_t(expression.size() + 1);
    b[header + 504] = b[header + 510] = uint8_t(length);
    b[header + 505] = b[header + 511] = uint8_t(length >> 8);
    WriteBytes(path, b);
    return;
  }
  FAIL() << "no tag " << tag << " with a bare field expression in " << path;
}

std::string RunTool(const TempDir& dir, const std::vector<std::string>& args, int& code) {
  std::string command = std::string(XB_BIN_DIR) + "/xbtool";
  for (const std::string& a : args) command += " '" + a + "'";
  command += " >'" + dir.File("tool.out") + "' 2>&1";
  int status = std::system(command.c_str());
  code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ReadText(dir.File("tool.out"));
}

// Writes a table of the later version (0x30): its fields and its records' bytes after the
// deletion flag. Returns its path.
struct LaterField {
  const char* name;
  char type;
  uint8_t width, flags;
};
std::string WriteLaterTable(const TempDir& dir, const std::string& name,
                            const std::vector<LaterField>& fields,
                            const std::vector<std::string>& records) {
  const uint16_t headerLength = uint16_t(32 + 32 * fields.size() + 1 + 263);
  uint16_t recordLength = 1;
  for (const LaterField& f : fields) recordLength = uint16_t(recordLength + f.width);
  std::vector<uint8_t> b(headerLength, 0);
  b[0] = 0x30;
  b[1] = 124, b[2] = 1, b[3] = 1;
  uint32_t count = uint32_t(records.size());
  std::memcpy(&b[4], &count, 4);
  std::memcpy(&b[8], &headerLength, 2);
  std::memcpy(&b[10], &recordLength, 2);
  uint32_t offset = 1;
  for (size_t i = 0; i < fields.size(); ++i) {
    uint8_t* d = &b[32 + 32 * i];
    std::memcpy(d, fields[i].name, std::strlen(fields[i].name));
    d[11] = uint8_t(fields[i].type);
    std::memcpy(d + 12, &offset, 4);
    d[16] = fields[i].width;
    d[18] = fields[i].flags;
    offset += fields[i].width;
  }
  b[32 + 32 * fields.size()] = 0x0D;
  for (const std::string& r : records) {
    EXPECT_EQ(r.size() + 1, recordLength);
    b.push_back(' ');
    b.insert(b.end(), r.begin(), r.end());
  }
  b.push_back(0x1A);
  WriteBytes(dir.File(name), b);
  return dir.File(name);
}

// Little-endian bytes of a 32-bit number.
std::string Le32(uint32_t v) {
  std::string b(4, '\0');
  for (int i = 0; i < 4; ++i) b[size_t(i)] = char(v >> (8 * i));
  return b;
}

// A table with a nullable integer ID and a nullable NAME C10 (null bits 0 and 1 of
// _NullFlags); each row gives ID and NAME, nullopt for null.
std::string WriteNullableTable(
    const TempDir& dir,
    const std::vector<std::pair<std::optional<int32_t>, std::optional<std::string>>>& rows) {
  std::vector<std::string> records;
  for (const auto& [id, name] : rows) {
    char flags = char((id ? 0 : 0x01) | (name ? 0 : 0x02));
    std::string n = name ? *name : "";
    n.resize(10, ' ');
    records.push_back(Le32(uint32_t(id.value_or(0))) + n + std::string(1, flags));
  }
  return WriteLaterTable(
      dir, "people.dbf",
      {{"ID", 'I', 4, 0x02}, {"NAME", 'C', 10, 0x02}, {"_NullFlags", '0', 1, 0x05}}, records);
}

class CdxForeignIndexes : public EngineTest {};

// Every tag of every fixture, opened read-only and writable, walks first to last and last to
// first as the independent reader walks it; a writable open leaves a matching file as it is,
// and the check finds nothing wrong.
TEST_F(CdxForeignIndexes, EveryTagWalksAsTheIndependentReaderWalksIt) {
  xb_SetDeleted(0);
  for (const char* table : kTables) {
    for (int32_t mode : {XB_OPEN_READONLY, XB_OPEN_EXCLUSIVE}) {
      SCOPED_TRACE(std::string(table) + (mode == XB_OPEN_READONLY ? " read-only" : " writable"));
      TempDir dir;
      std::string dbf = CopyTable(table, dir);
      std::vector<uint8_t> index = ReadBytes(dir.File(std::string(table) + ".cdx"));
      ASSERT_GT(Open(dbf, mode), 0) << xb_ErrorText();
      EXPECT_EQ(xb_UnusableTagCount(), 0)
          << xb_UnusableTagName(1) << ": " << xb_UnusableTagReason(1);
      auto expected = ExpectedTags(table);
      ASSERT_FALSE(expected.empty());
      EXPECT_EQ(xb_SysProp(XB_PROP_ORDER_COUNT, 0), int(expected.size()));
      for (const auto& [name, recnos] : expected) {
        SCOPED_TRACE(name);
        int order = xb_TagArea(name.c_str());
        ASSERT_GT(order, 0);
        ASSERT_NE(xb_SetOrder(order), 0);
        EXPECT_EQ(Walk(true), recnos);
        std::vector<int> backwards(recnos.rbegin(), recnos.rend());
        EXPECT_EQ(Walk(false), backwards);
      }
      xb_Close();
      EXPECT_EQ(ReadBytes(dir.File(std::string(table) + ".cdx")), index);
      // The check reads these nodes and keys as sound.
      EXPECT_EQ(xb_CheckTable(dbf.c_str()), 0) << xb_CheckProblem(1);
    }
  }
}

// Seeks of integer values (negative ones too) and of character keys.
TEST_F(CdxForeignIndexes, SeeksFindIntegerAndCharacterKeys) {
  struct Case {
    const char* table;
    const char* tag;
    const char* text;
    bool found;
    int recno;  // where the seek leaves the table; 0: at the end
    bool soft = false;
  } cases[] = {
      {"menutools", "ID", "2247", true, 7},
      {"toolhotkeyassignments", "HOTKEYID", "-1", true, 11},
      {"toolhotkeyassignments", "HOTKEYID", "0", true, 4},
      {"toolhotkeyassignments", "PRGNAME", "THOR_TOOL_GETPIXEL", true, 35},
      {"startuptools", "PRGNAME", "THOR_TOOL_SSS", true, 2},
      {"VFPHotKeys", "HOTKEY", "* CTRL-E", true, 54},
      {"menutools", "ID", "999999", false, 0},
      {"toolhotkeyassignments", "HOTKEYID", "-0.5", false, 0},
      {"toolhotkeyassignments", "HOTKEYID", "-0.5", false, 4, true},
      {"startuptools", "PRGNAME", "thor", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + c.tag + " " + c.text);
    TempDir dir;
    ASSERT_GT(Open(CopyTable(c.table, dir), XB_OPEN_READONLY), 0) << xb_ErrorText();
    ASSERT_NE(xb_SetOrder(xb_TagArea(c.tag)), 0);
    xb_SetSoftSeek(c.soft ? -1 : 0);
    EXPECT_EQ(xb_Seek(c.text) != 0, c.found);
    if (c.recno != 0) {
      EXPECT_EQ(xb_RecNo(), c.recno);
    } else {
      EXPECT_NE(xb_Eof(), 0);
    }
    xb_Close();
  }
}

// Writes to the fixtures keep every tag in the order the records give: a changed integer
// value, appended records, a deletion and a pack; the check finds nothing wrong, and a new
// open finds every entry matching its record.
TEST_F(CdxForeignIndexes, WritesKeepEveryTagInOrder) {
  xb_SetDeleted(0);
  const std::pair<const char*, const char*> tables[] = {
      {"menutools", "ID"},
      {"hotkeys", "KEYCODE"},
      {"toolhotkeyassignments", "HOTKEYID"},
      {"startuptools", "ID"}};  // leaves of 1-byte entries, which grow
  for (const auto& [table, field] : tables) {
    SCOPED_TRACE(table);
    TempDir dir;
    std::string dbf = CopyTable(table, dir);
    ASSERT_GT(Open(dbf, XB_OPEN_EXCLUSIVE), 0) << xb_ErrorText();
    auto expectOrders = [](const std::string& when) {
      SCOPED_TRACE(when);
      ASSERT_EQ(xb_UnusableTagCount(), 0) << xb_UnusableTagReason(1);
      for (int order = 1; order <= xb_SysProp(XB_PROP_ORDER_COUNT, 0); ++order) {
        xb_SetOrder(order);
        std::string expression = xb_IndexKey();
        for (char& c : expression) c = char(std::toupper(static_cast<unsigned char>(c)));
        SCOPED_TRACE(expression);
        std::vector<int> walked = Walk(true);
        xb_SetOrder(0);
        EXPECT_EQ(walked, OrderFromRecords(expression));
        xb_SetOrder(order);
        std::vector<int> back = Walk(false);
        std::reverse(back.begin(), back.end());
        EXPECT_EQ(back, walked);
      }
      xb_SetOrder(0);
    };
    // An integer field's 4 bytes set in the record image.
    ASSERT_STREQ(xb_FieldType(field), "I");
    int offset = xb_FieldOffset(field) - 1;  // 1-based
    auto putInteger = [&](int recno, int32_t value) {
      std::vector<char> record(size_t(xb_RecSize()) + 1);
      ASSERT_NE(xb_Go(recno), 0);
      xb_GetRecord(record.data());
      std::memcpy(record.data() + offset, &value, 4);
      ASSERT_NE(xb_PutRecord(record.data()), 0) << xb_ErrorText();
    };
    putInteger(1, -5);
    putInteger(2, 1000000);
    expectOrders("after changes");
    int count = xb_RecCount(), deleted = 0;
    for (int r = 1; r <= count; ++r) deleted += xb_Go(r) && xb_Deleted() ? 1 : 0;
    for (int i = 0; i < 40; ++i) {
      ASSERT_NE(xb_AppendBlank(), 0) << xb_ErrorText();
      putInteger(count + 1 + i, (i * 7919) % 101 - 50);
    }
    expectOrders("after appends");
    // The other program's file, changed in place, is sound.
    ASSERT_NE(xb_Commit(), 0);
    EXPECT_EQ(xb_CheckTable(dbf.c_str()), 0) << xb_CheckProblem(1);
    ASSERT_NE(xb_Go(2), 0);
    ASSERT_NE(xb_Delete(), 0);
    ASSERT_NE(xb_Go(count + 3), 0);
    ASSERT_NE(xb_Delete(), 0);
    ASSERT_NE(xb_Pack(), 0) << xb_ErrorText();
    EXPECT_EQ(xb_RecCount(), count + 38 - deleted);
    expectOrders("after the pack");
    ASSERT_NE(xb_Close(), 0);
    EXPECT_EQ(xb_CheckTable(dbf.c_str()), 0) << xb_CheckProblem(1);
    ASSERT_GT(Open(dbf, XB_OPEN_READONLY), 0) << xb_ErrorText();
    EXPECT_EQ(xb_UnusableTagCount(), 0) << xb_UnusableTagReason(1);
    xb_Close();
  }
}

// Tags on nullable fields: each key begins with a byte that puts the null values first; the
// tags this engine builds walk and seek by it, keep it through changes, and agree with the
// records when the table is opened again and checked.
TEST_F(CdxForeignIndexes, KeysOfNullableFieldsPutNullsFirst) {
  std::string dbf = WriteNullableTable(FDir, {{3, "carol"},
                                              {std::nullopt, "alice"},
                                              {-2, std::nullopt},
                                              {3, "bob"},
                                              {std::nullopt, std::nullopt}});
  ASSERT_GT(Open(dbf, XB_OPEN_EXCLUSIVE), 0) << xb_ErrorText();
  ASSERT_GT(xb_IndexTag(nullptr, "ID", "id", 0, 0, nullptr), 0) << xb_ErrorText();
  ASSERT_GT(xb_IndexTag(nullptr, "NAME", "UPPER(name)", 0, 0, nullptr), 0) << xb_ErrorText();
  struct Seek {
    const char* tag;
    const char* text;
    int recno;  // 0: not found
  } seeks[] = {{"ID", "3", 1},    {"ID", "-2", 3},      {"ID", "0", 0},
               {"NAME", "BO", 4}, {"NAME", "CAROL", 1}, {"NAME", "DAVE", 0}};
  auto expectTags = [&](const std::vector<int>& id, const std::vector<int>& name) {
    ASSERT_NE(xb_SetOrder(xb_TagArea("ID")), 0);
    EXPECT_EQ(Walk(true), id);
    EXPECT_EQ(Walk(false), std::vector<int>(id.rbegin(), id.rend()));
    ASSERT_NE(xb_SetOrder(xb_TagArea("NAME")), 0);
    EXPECT_EQ(Walk(true), name);
  };
  expectTags({2, 5, 3, 1, 4}, {3, 5, 2, 4, 1});
  for (const Seek& k : seeks) {
    SCOPED_TRACE(std::string(k.tag) + " " + k.text);
    xb_SetOrder(xb_TagArea(k.tag));
    EXPECT_EQ(xb_Seek(k.text) != 0, k.recno != 0);
    if (k.recno != 0) {
      EXPECT_EQ(xb_RecNo(), k.recno);
    }
  }
  // Record 2 gets ID 1 (no longer null), record 1 loses its NAME.
  std::vector<char> record(size_t(xb_RecSize()) + 1);
  ASSERT_NE(xb_Go(2), 0);
  xb_GetRecord(record.data());
  int32_t one = 1;
  std::memcpy(record.data() + 1, &one, 4);
  record[15] = char(record[15] & ~0x01);
  ASSERT_NE(xb_PutRecord(record.data()), 0) << xb_ErrorText();
  ASSERT_NE(xb_Go(1), 0);
  xb_GetRecord(record.data());
  record[15] = char(record[15] | 0x02);
  ASSERT_NE(xb_PutRecord(record.data()), 0) << xb_ErrorText();
  expectTags({5, 3, 2, 1, 4}, {1, 3, 5, 2, 4});
  ASSERT_NE(xb_Close(), 0);
  // The index side of the check (the table side is not this test's).
  int problems = xb_CheckTable(dbf.c_str());
  ASSERT_GE(problems, 0) << xb_ErrorText();
  for (int i = 1; i <= problems; ++i)
    EXPECT_EQ(std::string(xb_CheckProblem(i)).find(".CDX"), std::string::npos)
        << xb_CheckProblem(i);
  ASSERT_GT(Open(dbf, XB_OPEN_READONLY), 0) << xb_ErrorText();
  EXPECT_EQ(xb_UnusableTagCount(), 0) << xb_UnusableTagReason(1);
  expectTags({5, 3, 2, 1, 4}, {1, 3, 5, 2, 4});
  xb_Close();
}

// A tag on a date-time field orders by day, then time of day; an empty value comes first.
TEST_F(CdxForeignIndexes, DateTimeKeysOrderByDayThenTime) {
  auto stamp = [](uint32_t day, uint32_t ms) { return Le32(day) + Le32(ms); };
  std::string dbf =
      WriteLaterTable(FDir, "stamps.dbf", {{"STAMP", 'T', 8, 0}},
                      {stamp(2451546, 0), stamp(2451545, 86399999), std::string(8, ' '),
                       stamp(2451545, 1000), stamp(2400000, 50000000)});
  ASSERT_GT(Open(dbf, XB_OPEN_EXCLUSIVE), 0) << xb_ErrorText();
  ASSERT_GT(xb_IndexTag(nullptr, "STAMP", "stamp", 0, 0, nullptr), 0) << xb_ErrorText();
  EXPECT_EQ(Walk(true), (std::vector<int>{3, 5, 4, 2, 1}));
  ASSERT_NE(xb_Close(), 0);
  ASSERT_GT(Open(dbf, XB_OPEN_READONLY), 0) << xb_ErrorText();
  EXPECT_EQ(xb_UnusableTagCount(), 0) << xb_UnusableTagReason(1);
  xb_SetOrder(1);
  EXPECT_EQ(Walk(true), (std::vector<int>{3, 5, 4, 2, 1}));
  xb_Close();
}

// Tags the engine cannot use: the table opens (read-only or not) with the other tags as its
// orders, numbered without the unusable one; every write is refused naming the tag, and no
// file changes; xb_Reindex fails for a definition it cannot use and rebuilds entries that do
// not match; xbtool lists the tag and its check does not count it as damage.
TEST_F(CdxForeignIndexes, UnusableTagsLeaveTheTableReadableAndUnchanged) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> damage;
    const char* reason;  // a part of the reason
    bool rebuildable;
  } cases[] = {
      {"a function the engine does not know",
       [](const TempDir& d) {
         PatchExpression(d.File("menutools.cdx"), "SORTORDER", "NOSUCH(id)");
       },
       "NOSUCH", false},
      {"a field the table does not have",
       [](const TempDir& d) { PatchExpression(d.File("menutools.cdx"), "SORTORDER", "nofield"); },
       "nofield", false},
      {"a key of no fixed length",
       [](const TempDir& d) {
         PatchExpression(d.File("menutools.cdx"), "SORTORDER", "TRIM(prgname)");
       },
       "fixed length", false},
      {"a key length the expression does not give",
       [](const TempDir& d) {
         PatchExpression(d.File("menutools.cdx"), "SORTORDER", "menuid+sortorder");
       },
       "key length", true},
      {"entries that do not match the records",
       [](const TempDir& d) {
         // Another program changed SORTORDER of record 1 without its index.
         std::vector<uint8_t> b = ReadBytes(d.File("menutools.dbf"));
         uint16_t header = uint16_t(b[8] | b[9] << 8);
         int32_t value = 777;
         // SORTORDER: after the deletion flag, ID, MENUID, PRGNAME, SUBMENUID, SEPARATOR.
         std::memcpy(&b[header + 1 + 4 + 4 + 60 + 4 + 1], &value, 4);
         WriteBytes(d.File("menutools.dbf"), b);
       },
       "xbtool reindex rebuilds it", true},
  };
  const std::vector<std::string> others = {"SUBMENUID", "MENUID", "ID"};
  xb_SetDeleted(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string dbf = CopyTable("menutools", dir);
    c.damage(dir);
    std::vector<std::vector<uint8_t>> files;
    for (const char* ext : {".dbf", ".cdx", ".fpt"})
      files.push_back(ReadBytes(dir.File(std::string("menutools") + ext)));
    auto unchanged = [&] {
      size_t i = 0;
      for (const char* ext : {".dbf", ".cdx", ".fpt"})
        EXPECT_EQ(ReadBytes(dir.File(std::string("menutools") + ext)), files[i++]) << ext;
    };
    auto expected = ExpectedTags("menutools");
    for (int32_t mode : {XB_OPEN_READONLY, XB_OPEN_EXCLUSIVE}) {
      ASSERT_GT(Open(dbf, mode), 0) << xb_ErrorText();
      ASSERT_EQ(xb_UnusableTagCount(), 1);
      EXPECT_STREQ(xb_UnusableTagName(1), "SORTORDER");
      EXPECT_NE(std::string(xb_UnusableTagReason(1)).find(c.reason), std::string::npos)
          << xb_UnusableTagReason(1);
      EXPECT_STREQ(xb_UnusableTagName(2), "");
      ASSERT_EQ(xb_SysProp(XB_PROP_ORDER_COUNT, 0), 3);
      EXPECT_EQ(xb_TagArea("SORTORDER"), 0);
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(xb_TagName(i + 1), others[size_t(i)]);
        for (const auto& [name, recnos] : expected)
          if (name == others[size_t(i)]) {
            xb_SetOrder(i + 1);
            EXPECT_EQ(Walk(true), recnos) << name;
          }
      }
      xb_SetOrder(0);
      EXPECT_EQ(Walk(true).size(), size_t(xb_RecCount()));
      xb_Close();
    }
    unchanged();

    ASSERT_GT(Open(dbf, XB_OPEN_EXCLUSIVE), 0) << xb_ErrorText();
    std::vector<char> record(size_t(xb_RecSize()) + 1);
    xb_Go(1);
    xb_GetRecord(record.data());
    std::string csv = dir.File("more.csv");
    WriteBytes(csv, {'1', ',', '2', '\n'});
    std::vector<std::pair<const char*, std::function<int32_t()>>> writes = {
        {"replace", [] { return xb_Replace("PRGNAME", 0, "X.PRG"); }},
        {"put record", [&] { return xb_PutRecord(record.data()); }},
        {"append", [] { return xb_AppendBlank(); }},
        {"delete", [] { return xb_Delete(); }},
        {"memo", [] { return xb_Replace("STATUSBAR", XB_REPLACE_MEMO, "note"); }},
        {"pack", [] { return xb_Pack(); }},
        {"zap", [] { return xb_Zap(); }},
        {"append from", [&] { return xb_AppendFrom(csv.c_str(), XB_SOURCE_DELIMITED, nullptr); }},
        {"index", [] { return xb_IndexTag(nullptr, "NEW", "prgname", 0, 0, nullptr); }},
    };
    for (const auto& [what, write] : writes) {
      SCOPED_TRACE(what);
      xb_Go(1);
      EXPECT_EQ(write(), 0);
      std::string error = xb_ErrorText();
      EXPECT_NE(error.find("menutools.dbf cannot be changed"), std::string::npos) << error;
      EXPECT_NE(error.find("menutools.cdx has tag SORTORDER"), std::string::npos) << error;
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    EXPECT_NE(xb_Commit(), 0);
    ASSERT_NE(xb_Close(), 0);
    unchanged();

    int code;
    std::string out = RunTool(dir, {"tags", dbf}, code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("\nSORTORDER  unusable: "), std::string::npos) << out;
    out = RunTool(dir, {"check", dbf}, code);
    if (!c.rebuildable) {
      // Nothing to be found wrong: the tag is named as not checked.
      EXPECT_EQ(code, 0) << out;
      EXPECT_NE(out.find("tag SORTORDER: not checked against the records"), std::string::npos)
          << out;
      EXPECT_EQ(out.substr(out.size() - 3), "ok\n") << out;
    } else {
      EXPECT_EQ(code, 1) << out;
    }

    ASSERT_GT(Open(dbf, XB_OPEN_EXCLUSIVE), 0) << xb_ErrorText();
    EXPECT_EQ(xb_Reindex() != 0, c.rebuildable) << xb_ErrorText();
    if (!c.rebuildable) {
      EXPECT_NE(std::string(xb_ErrorText()).find("tag SORTORDER"), std::string::npos)
          << xb_ErrorText();
      xb_Close();
      unchanged();
      continue;
    }
    EXPECT_EQ(xb_UnusableTagCount(), 0);
    EXPECT_EQ(xb_SysProp(XB_PROP_ORDER_COUNT, 0), 4);
    EXPECT_NE(xb_Replace("PRGNAME", 0, "X.PRG"), 0) << xb_ErrorText();
    ASSERT_NE(xb_Close(), 0);
    EXPECT_EQ(xb_CheckTable(dbf.c_str()), 0) << xb_CheckProblem(1);
    // The rebuilt file is this engine's: marked as such in its directory header.
    std::vector<uint8_t> rebuilt = ReadBytes(dir.File("menutools.cdx"));
    EXPECT_EQ(std::string(rebuilt.begin() + 20, rebuilt.begin() + 24), "LTXB");
  }
}

}  // namespace
}  // namespace xbtest
