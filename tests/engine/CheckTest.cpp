// The integrity check on real tables in a temporary directory: a sound table with memos and a
// tag of several levels passes and is left byte for byte as it was; each damage done to the
// files is reported with the file and the byte it concerns; xbtool check exits 0, 1 or 2.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "EngineTestUtil.h"
#include "cdx/CdxFile.h"
#include "cdx/KeyCodec.h"
#include "cdx/Node.h"

namespace xbtest {
namespace {

constexpr int kRecords = 200;
// ITEM C(8) at 1, QTY N(6,1) at 9, NOTE M at 15; three descriptors.
constexpr uint64_t kHeader = 32 * 3 + 34;
// One deletion-flag byte plus ITEM 8, QTY 6 and NOTE 10: 1 + 8 + 6 + 10 = 25.
constexpr uint64_t kRecord = 25;

// Byte offset of 1-based record recno. With kHeader = 130, record 7 starts at 130 + 6 * 25 = 280.
// RecordAt(kRecords + 1) = 5130 is the byte just past record 200.
uint64_t RecordAt(int recno) {
  return kHeader + uint64_t(recno - 1) * kRecord;
}

// xb_CheckTable returns the number of problems, or a negative value on failure. Each problem is
// then fetched by its 1-based index. A negative count fails the expectation and yields no lines.
std::vector<std::string> CheckLines(const std::string& table) {
  int32_t n = xb_CheckTable(table.c_str());
  EXPECT_GE(n, 0) << xb_ErrorText();
  std::vector<std::string> lines;
  for (int32_t i = 1; i <= n; ++i) lines.push_back(xb_CheckProblem(i));
  return lines;
}

// The tag's header offset and the offset of its leftmost leaf.
struct TagPages {
  uint32_t header = 0;
  uint32_t leaf = 0;
  // Key length from the tag header. Node::Decode and Encode need it to read the page.
  int keyLength = 0;
};

// Opens the index only to find the tag. It then decodes pages straight from the raw bytes,
// following Child(0) from the root down to the first leaf. For a one-level tag, leaf equals root.
TagPages FindTag(const std::string& cdx, const std::string& name) {
  TagPages pages;
  auto file = xb::CdxFile::Open(cdx, false);
  EXPECT_TRUE(file.ok()) << file.status().message();
  // On a failed open, the zeroed offsets are returned so the caller's checks fail without a
  // dereference.
  if (!file) return pages;
  int i = (*file)->Find(name);
  EXPECT_GE(i, 0);
  const xb::CdxTag& tag = (*file)->Tags()[size_t(i)];
  pages.header = tag.headerOffset;
  pages.keyLength = tag.header.keyLength;
  std::vector<uint8_t> bytes = ReadBytes(cdx);
  uint32_t at = tag.header.root;
  for (;;) {
    auto node = xb::Node::Decode(bytes.data() + at, pages.keyLength, ' ');
    EXPECT_TRUE(node.ok());
    // A page that fails to decode also stops the descent, and its offset is taken as the leaf.
    if (!node || node->IsLeaf()) break;
    at = node->Child(0);
  }
  pages.leaf = at;
  return pages;
}

// Rewrites the node at `offset` of `cdx` after `change` had it.
void EditNode(const std::string& cdx, uint32_t offset, int keyLength,
              const std::function<void(xb::Node&)>& change) {
  // Reads the whole file, decodes one node, applies change, encodes the node back at the same
  // offset and writes the file. If decode or encode fails, the ASSERT returns early and the file
  // stays as it was.
  std::vector<uint8_t> bytes = ReadBytes(cdx);
  auto node = xb::Node::Decode(bytes.data() + offset, keyLength, ' ');
  ASSERT_TRUE(node.ok());
  change(*node);
  ASSERT_TRUE(node->Encode(bytes.data() + offset));
  WriteBytes(cdx, bytes);
}

// Overwrites bytes in place. The ASSERT_LE keeps the text inside the file, so Patch never grows
// it.
void Patch(const std::string& path, uint64_t at, const std::string& text) {
  std::vector<uint8_t> bytes = ReadBytes(path);
  ASSERT_LE(at + text.size(), bytes.size());
  std::memcpy(bytes.data() + at, text.data(), text.size());
  WriteBytes(path, bytes);
}

// File content plus modification time. Equality shows that nothing was written, even a rewrite of
// the same bytes.
struct Stamp {
  std::vector<uint8_t> bytes;
  int64_t mtimeNs;
  bool operator==(const Stamp& o) const { return bytes == o.bytes && mtimeNs == o.mtimeNs; }
};

// Modification time in nanoseconds: tv_sec * 1000000000 + tv_nsec from POSIX stat.
Stamp StampOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return Stamp{ReadBytes(path), int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

class Check : public EngineTest {
 protected:
  // A committed table of kRecords records: every record with an ITEM of its own (so the ITEM
  // tag has interior nodes), the first three with memos, the fifth deleted; tags ITEM on
  // UPPER(ITEM) and QTY, numeric, FOR QTY > 1.
  std::string MakeTable(const TempDir& dir) {
    std::string path = dir.File("T.DBF");
    EXPECT_NE(xb_CreateTable(path.c_str(), "ITEM,C,8,0;QTY,N,6,1;NOTE,M,10,0"), 0);
    EXPECT_GT(xb_UseEx(path.c_str(), nullptr, XB_OPEN_EXCLUSIVE, XB_DRIVER_CDX, XB_COMMIT_FULL), 0)
        << xb_ErrorText();
    EXPECT_GT(xb_IndexTag(nullptr, "ITEM", "UPPER(ITEM)", 0, 0, nullptr), 0) << xb_ErrorText();
    EXPECT_GT(xb_IndexTag(nullptr, "QTY", "QTY", 0, 0, "QTY > 1"), 0) << xb_ErrorText();
    for (int i = 1; i <= kRecords; ++i) {
      EXPECT_NE(xb_AppendBlank(), 0);
      // The ITEM text is "it" plus i * 7919 mod 100000, for example "it7919" for record 1 and
      // "it2947" for record 13. Because 7919 is coprime with 100000, records 1 to 200 all get
      // distinct keys of at most 7 characters.
      EXPECT_NE(xb_Replace("ITEM", 0, ("it" + std::to_string(i * 7919 % 100000)).c_str()), 0);
      // QTY runs 0, 1, 2, 3 in turn. Only records with 2 or 3 pass the QTY > 1 filter of the QTY
      // tag.
      EXPECT_NE(xb_Replace("QTY", 0, std::to_string(i % 4).c_str()), 0);
      // Records 1 to 3 hold the memos. The memo damages below target record 2's NOTE field.
      if (i <= 3) {
        EXPECT_NE(xb_Replace("NOTE", XB_REPLACE_MEMO, ("memo " + std::to_string(i)).c_str()), 0);
      }
      if (i == 5) {
        EXPECT_NE(xb_Delete(), 0);
      }
    }
    EXPECT_NE(xb_Close(), 0) << xb_ErrorText();
    return path;
  }
};

TEST_F(Check, SoundTableWithMemosAndTagsIsOkAndLeftUntouched) {
  std::string table = MakeTable(FDir);
  std::vector<std::string> files = {table, FDir.File("T.FPT"), FDir.File("T.CDX")};
  // FindTag opens the index anew on each call.
  ASSERT_GT(FindTag(files[2], "ITEM").leaf, FindTag(files[2], "ITEM").header)
      << "the tag has a root above its leaves";
  std::vector<Stamp> before;
  for (const std::string& f : files) before.push_back(StampOf(f));
  ::usleep(20000);  // a write now would show in the modification times
  // A sound table yields no problem lines at all.
  EXPECT_EQ(CheckLines(table), std::vector<std::string>{});
  // Found without regard to case, as every table the engine opens.
  EXPECT_EQ(CheckLines(FDir.File("t.dbf")), std::vector<std::string>{});
  // Byte-for-byte and mtime equality shows the check only read the three files.
  for (size_t i = 0; i < files.size(); ++i) EXPECT_TRUE(StampOf(files[i]) == before[i]) << files[i];
}

TEST_F(Check, EachDamageIsReportedWithItsFileAndOffset) {
  struct Damage {
    const char* name;
    // Damages the files of the table in `dir`; returns the file (name) and the byte the
    // report must name.
    std::function<std::pair<std::string, uint64_t>(const TempDir&)> apply;
    const char* words;  // part of the report's text
  };
  // Each entry returns the file and offset the report must name, and gives text the same line must
  // contain.
  const Damage damages[] = {
      {"cut file",
       [](const TempDir& d) {
         std::vector<uint8_t> bytes = ReadBytes(d.File("T.DBF"));
         // RecordAt(199) + 7 = 5087, which cuts 7 bytes into record 199. The report names byte 4,
         // where the expected texts show the header's record count is kept.
         bytes.resize(RecordAt(kRecords - 1) + 7);
         WriteBytes(d.File("T.DBF"), bytes);
         return std::pair<std::string, uint64_t>("T.DBF", 4);
       },
       "complete ones"},
      {"wrong count",
       [](const TempDir& d) {
         // Little-endian 255 at byte 4, matching the expected "255 records".
         Patch(d.File("T.DBF"), 4, std::string("\xFF\x00\x00\x00", 4));
         return std::pair<std::string, uint64_t>("T.DBF", 4);
       },
       "the header counts 255 records"},
      {"bad end marker",
       [](const TempDir& d) {
         // Byte 5130 lies just past record 200. "X" is the 0x58 named in the report.
         Patch(d.File("T.DBF"), RecordAt(kRecords + 1), "X");
         return std::pair<std::string, uint64_t>("T.DBF", RecordAt(kRecords + 1));
       },
       "end marker is 0x58"},
      {"bad deletion flag",
       [](const TempDir& d) {
         // The deletion flag is the record's first byte. '?' is 0x3F.
         Patch(d.File("T.DBF"), RecordAt(7), "?");
         return std::pair<std::string, uint64_t>("T.DBF", RecordAt(7));
       },
       "record 7: deletion flag 0x3F"},
      {"memo pointer past the end",
       [](const TempDir& d) {
         // Record 2's NOTE starts at 130 + 25 + 15 = 170. Its 10 characters are right-aligned
         // block number text.
         Patch(d.File("T.DBF"), RecordAt(2) + 15, "     99999");
         return std::pair<std::string, uint64_t>("T.DBF", RecordAt(2) + 15);
       },
       "record 2, field NOTE: memo block 99999 lies past the end"},
      {"memo past the next free block",
       [](const TempDir& d) {
         // Sets the memo file's next-free-block value to 9. The report must point at record 2's
         // memo field.
         Patch(d.File("T.FPT"), 0, std::string("\x00\x00\x00\x09", 4));
         return std::pair<std::string, uint64_t>("T.DBF", RecordAt(2) + 15);
       },
       "next free block 9"},
      {"swapped keys in a leaf",
       [](const TempDir& d) {
         TagPages tag = FindTag(d.File("T.CDX"), "ITEM");
         // Exchanges the first two entries of the leftmost ITEM leaf, so the keys inside that one
         // node are out of order.
         EditNode(d.File("T.CDX"), tag.leaf, tag.keyLength, [](xb::Node& n) {
           std::string k0(n.Key(0)), k1(n.Key(1));
           uint32_t r0 = n.Recno(0), r1 = n.Recno(1);
           n.Set(0, k1, r1);
           n.Set(1, k0, r0);
         });
         return std::pair<std::string, uint64_t>("T.CDX", tag.leaf);
       },
       "tag ITEM: keys out of order inside the node"},
      {"key that does not match its record",
       [](const TempDir& d) {
         TagPages tag = FindTag(d.File("T.CDX"), "ITEM");
         std::vector<uint8_t> cdx = ReadBytes(d.File("T.CDX"));
         auto leaf = xb::Node::Decode(cdx.data() + tag.leaf, tag.keyLength, ' ');
         int recno = int(leaf->Recno(0));
         // Overwrites the start of ITEM in the record whose key comes first in the leaf.
         // UPPER(ITEM) then no longer gives that key, and the report names the leaf.
         Patch(d.File("T.DBF"), RecordAt(recno) + 1, "zz");
         return std::pair<std::string, uint64_t>("T.CDX", tag.leaf);
       },
       "does not match its record"},
      {"missing key",
       [](const TempDir& d) {
         TagPages tag = FindTag(d.File("T.CDX"), "ITEM");
         // Removes one leaf entry. Since no page holds the missing key, the report names the tag
         // header instead.
         EditNode(d.File("T.CDX"), tag.leaf, tag.keyLength, [](xb::Node& n) { n.Erase(1); });
         return std::pair<std::string, uint64_t>("T.CDX", tag.header);
       },
       "tag ITEM: no entry for record"},
      {"free page used by a tag",
       [](const TempDir& d) {
         TagPages tag = FindTag(d.File("T.CDX"), "ITEM");
         std::string head(4, '\0');
         // Builds the leaf offset little-endian, byte i = leaf >> 8i. This makes the free-list
         // head at byte 4 name a page still in use.
         for (int i = 0; i < 4; ++i) head[size_t(i)] = char(tag.leaf >> (8 * i));
         Patch(d.File("T.CDX"), 4, head);
         return std::pair<std::string, uint64_t>("T.CDX", tag.leaf);
       },
       "the free list"},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    TempDir dir;
    std::string table = MakeTable(dir);
    auto [file, offset] = damage.apply(dir);
    // Report lines must start with "<path>: byte <offset>: ". rfind(where, 0) == 0 tests that
    // prefix.
    std::string where = dir.File(file) + ": byte " + std::to_string(offset) + ": ";
    std::vector<std::string> lines = CheckLines(table);
    bool found = false;
    for (const std::string& line : lines)
      found = found || (line.rfind(where, 0) == 0 && line.find(damage.words) != std::string::npos);
    EXPECT_TRUE(found) << "no line \"" << where << "..." << damage.words << "...\" in:\n"
                       << ::testing::PrintToString(lines);
  }
}

TEST_F(Check, LeftoversOfAnUncommittedAppendAreNoDamage) {
  std::string table = MakeTable(FDir);
  std::vector<uint8_t> bytes = ReadBytes(table);
  // After two blank 25-byte records and a new 0x1A, the file holds two records more than the
  // header's count of 200. The check must accept this.
  bytes.pop_back();  // the end marker
  for (int i = 0; i < 2; ++i) bytes.insert(bytes.end(), kRecord, uint8_t(' '));
  bytes.push_back(0x1A);
  WriteBytes(table, bytes);
  EXPECT_EQ(CheckLines(table), std::vector<std::string>{});
}

struct ToolRun {
  int code;
  std::string out, err;
};

ToolRun RunCheck(const TempDir& dir, const std::string& table) {
  std::string command = std::string("'") + XB_BIN_DIR + "/xbtool' check '" + table + "' >'" +
                        dir.File("out") + "' 2>'" + dir.File("err") + "'";
  // Runs xbtool through the shell, with stdout and stderr sent to files in dir. A run that ended
  // by a signal yields code -1.
  int status = std::system(command.c_str());
  return ToolRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(dir.File("out")),
                 ReadText(dir.File("err"))};
}

TEST_F(Check, ToolExitsZeroForSoundOneForProblemsTwoForUnreadable) {
  std::string table = MakeTable(FDir);
  std::vector<std::string> files = {table, FDir.File("T.FPT"), FDir.File("T.CDX")};
  std::vector<Stamp> before;
  for (const std::string& f : files) before.push_back(StampOf(f));
  ::usleep(20000);
  ToolRun sound = RunCheck(FDir, table);
  EXPECT_EQ(sound.code, 0) << sound.err;
  EXPECT_EQ(sound.out, "ok\n");
  for (size_t i = 0; i < files.size(); ++i) EXPECT_TRUE(StampOf(files[i]) == before[i]) << files[i];

  // Two damaged flags must be reported in record order, one line each, with exit code 1.
  Patch(table, RecordAt(7), "?");
  Patch(table, RecordAt(9), "!");
  ToolRun damaged = RunCheck(FDir, table);
  EXPECT_EQ(damaged.code, 1) << damaged.err;
  EXPECT_EQ(damaged.out, table + ": byte " + std::to_string(RecordAt(7)) +
                             ": record 7: deletion flag 0x3F is neither ' ' nor '*'\n" + table +
                             ": byte " + std::to_string(RecordAt(9)) +
                             ": record 9: deletion flag 0x21 is neither ' ' nor '*'\n");

  // A table that cannot be opened gives exit code 2 and nothing on stdout.
  ToolRun missing = RunCheck(FDir, FDir.File("NONE.DBF"));
  EXPECT_EQ(missing.code, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("cannot check"), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("file not found"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace xbtest
