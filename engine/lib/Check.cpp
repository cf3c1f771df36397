/*
 * Checks a table file, its memo file and its compound index without changing them, and collects
 * each kind of damage it finds as a problem with a file and a byte offset. Run drives the passes
 * in a fixed order. CheckDbf sets the header, the complete record count and the open table file
 * that every later Scan reads. CheckMemos opens the memo reader that key expressions may call
 * during CheckIndex. CheckIndex claims every index page in FPageOwner and compares each tag's leaf
 * entries with the keys a KeyMaker computes from the records, using Checker as both schema and
 * table. A failure to open or read a file ends the check with an error status; damage only adds
 * problems.
 */
#include "Check.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

#include "EngineSettings.h"
#include "Order.h"
#include "SettingsContext.h"
#include "cdx/Bytes.h"
#include "cdx/IndexHeader.h"
#include "cdx/KeyCodec.h"
#include "cdx/KeyMaker.h"
#include "cdx/Node.h"
#include "dbf/DbfHeader.h"
#include "dbf/DbfTable.h"
#include "expr/Expression.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "memo/FptFile.h"

namespace xb {
namespace {

// Past this many problems of one kind (one tag's entries, one file's deletion flags) the rest
// are counted in one line: a file of garbage should not bury the first, telling ones.
constexpr size_t kListedPerKind = 20;
// Index pages are 512 bytes: claimed offsets must be multiples of it, and file sizes are judged in
// whole pages.
constexpr uint32_t kPage = 512;
// A bound on the levels of one tree; a deeper tree is reported and its walk stops.
constexpr size_t kMaxDepth = 32;
// Scan reads records in blocks of about this many bytes (1 MiB), never less than one record per
// block.
constexpr size_t kScanBytes = size_t{1} << 20;

// Formats the low byte as two uppercase hex digits with a 0x prefix, e.g. 26 gives "0x1A"; the
// 8-byte buffer holds the 4 characters and the terminator.
std::string Hex(unsigned value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", value & 0xFFu);
  return buf;
}

// A key as a reader can take it in: quoted text when it is printable, else hex bytes.
std::string ShowKey(std::string_view key) {
  // Printable means every byte lies in 0x20..0x7E.
  bool text = std::all_of(key.begin(), key.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  if (text) {
    // Trailing blanks are dropped, so the key "AB  " shows as "AB" in quotes, and an all-blank key
    // as two quotes.
    size_t end = key.find_last_not_of(' ');
    return "\"" + std::string(key.substr(0, end == std::string_view::npos ? 0 : end + 1)) + "\"";
  }
  // Otherwise each byte becomes two hex digits with no separator, e.g. the bytes 0x41 0x00 give
  // "4100".
  std::string out;
  for (char c : key) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", unsigned(uint8_t(c)));
    out += buf;
  }
  return out;
}

// The block number a memo field of a record holds: 0 for none (blank); -1 when it is no number.
int64_t MemoBlock(std::string_view ref) {
  // Blanks or NULs are accepted only before the first digit: "        12" gives 12, while "12  "
  // and "1 2" give -1.
  uint64_t block = 0;
  bool digits = false;
  for (char c : ref) {
    if (c == ' ' || c == '\0') {
      if (digits) return -1;  // a blank inside the number
      continue;
    }
    if (c < '0' || c > '9') return -1;
    digits = true;
    block = block * 10 + uint64_t(c - '0');
    // Stopping past 32 bits keeps the later uint32_t casts from wrapping: "4294967296" gives -1.
    if (block > 0xFFFFFFFFull) return -1;
  }
  return int64_t(block);
}

// One leaf entry in tree order. In the tag directory, key holds a tag name and recno the offset of
// that tag's header.
struct Entry {
  std::string key;
  uint32_t recno;
  uint32_t leaf;  // the page the entry lies in
};

// The order of entries in a tree: key bytes first (compared as unsigned), then record number on
// equal keys; e.g. ("A",7) comes before ("A",9) and ("B",1).
bool Before(std::string_view aKey, uint32_t aRecno, std::string_view bKey, uint32_t bRecno) {
  int c = aKey.compare(bKey);
  return c < 0 || (c == 0 && aRecno < bRecno);
}

class Checker;

// The record context key and FOR expressions are evaluated in.
class CheckContext final : public SettingsContext {
 public:
  // The record is a view into Scan's current block, so a context is valid only during the visit
  // that made it.
  CheckContext(const Checker& checker, uint32_t recno, std::string_view record)
      : FChecker(checker), FRecNo(recno), FRecord(record) {}
  std::string_view Record() const override { return FRecord; }
  uint32_t RecNo() const override { return FRecNo; }
  uint32_t RecCount() const override;
  std::string Memo(int field) const override;

 private:
  const Checker& FChecker;
  uint32_t FRecNo;
  std::string_view FRecord;
};

// Serves as the expression schema (the fields of the parsed header) and as the table a KeyMaker
// scans, so key and FOR expressions are evaluated on the file's own records.
class Checker final : public ExprSchema, public IndexedTable {
 public:
  explicit Checker(std::string path) : FPath(std::move(path)) {}

  Status Run();
  // Returned by mutable reference so CheckTable can move the list out.
  std::vector<CheckProblem>& Problems() { return FProblems; }

  // ExprSchema
  int FindField(std::string_view name) const override { return FindFieldIn(FHeader.fields, name); }
  const FieldInfo& Field(int index) const override { return FHeader.fields[size_t(index)]; }
  std::string_view Alias() const override { return FAlias; }
  // IndexedTable
  const ExprSchema& Schema() const override { return *this; }
  uint32_t RecordCount() const override { return FCount; }
  Status Scan(const std::function<Status(uint32_t, std::string_view)>& visit) override;
  std::unique_ptr<ExprContext> ContextFor(uint32_t recno, std::string_view record) const override {
    return std::make_unique<CheckContext>(*this, recno, record);
  }

  // Null when the table has no memo file or the engine's reader could not open it; expressions
  // then read every memo as empty.
  FptFile* Memo() const { return FMemo.get(); }
  // A memo an expression read could not be read: the keys made since are not to be trusted.
  void NoteMemoFailure(const Status& s) const {
    if (FMemoFailure.ok()) FMemoFailure = s;
  }

 private:
  void Report(const std::string& file, uint64_t offset, std::string text) {
    FProblems.push_back(CheckProblem{file, offset, std::move(text)});
  }
  // Records are numbered from 1: with a 296-byte header and 50-byte records, record 3 starts at
  // 296 + 2*50 = 396.
  uint64_t RecordOffset(uint32_t recno) const {
    return FHeader.headerLength + uint64_t(recno - 1) * FHeader.recordLength;
  }
  Status CheckDbf();
  Status CheckLengthBytes();
  Status CheckMemos();
  Status CheckIndex();
  // Marks `pages` pages from `offset` as used by `what`; false (reported) when they lie
  // outside the file, off a page boundary, or were used already.
  bool Claim(uint32_t offset, uint32_t pages, const std::string& what, uint64_t reportAt);
  // Walks the B+tree under `root`; the entries of its leaves in tree order. Structural
  // problems are reported; `sound` is false when the walk had to stop.
  std::vector<Entry> WalkTree(const std::string& what, uint32_t root, int keyLength, int fill,
                              bool& sound);
  void CheckEntries(const std::string& tag, uint32_t headerOffset, const IndexHeader& header,
                    const KeyMaker& keys, const std::vector<Entry>& entries);

  std::string FPath;
  std::string FDbfPath;
  std::string FMemoPath;
  std::string FCdxPath;
  std::string FAlias;
  std::unique_ptr<File> FDbf;
  uint64_t FDbfSize = 0;
  DbfHeader FHeader;
  uint32_t FCount = 0;  // the complete records the table has
  std::unique_ptr<FptFile> FMemo;
  std::string FCdx;  // the whole index file
  std::unordered_map<uint32_t, std::string> FPageOwner;
  std::vector<CheckProblem> FProblems;
  mutable Status FMemoFailure;
};

uint32_t CheckContext::RecCount() const {
  return FChecker.RecordCount();
}

// Returns "" when there is no memo reader, a negative field, a record too short for the field, or
// a blank or non-numeric pointer; a failed read is noted and also yields "", so evaluation goes
// on.
std::string CheckContext::Memo(int field) const {
  FptFile* memo = FChecker.Memo();
  if (!memo || field < 0) return "";
  const FieldInfo& f = FChecker.Field(field);
  if (size_t(f.offset + f.width) > FRecord.size()) return "";
  int64_t block = MemoBlock(FRecord.substr(size_t(f.offset), size_t(f.width)));
  if (block <= 0) return "";
  auto text = memo->Read(uint32_t(block));
  if (!text) {
    FChecker.NoteMemoFailure(text.status());
    return std::string();
  }
  return *text;
}

Status Checker::Scan(const std::function<Status(uint32_t, std::string_view)>& visit) {
  const uint32_t r = FHeader.recordLength;
  // Records per read: a 100-byte record gives 1048576 / 100 = 10485, and a record over 1 MiB still
  // gives 1.
  const uint32_t per = uint32_t(std::max<size_t>(1, kScanBytes / r));
  std::string block;
  for (uint32_t first = 1; first <= FCount; first += per) {
    // The last block is shorter: 25000 records with 10485 per block are read as 10485, 10485 and
    // 4030.
    uint32_t count = std::min(per, FCount - first + 1);
    block.resize(size_t(count) * r);
    auto got = FDbf->ReadAt(RecordOffset(first), block.data(), block.size());
    if (!got) return got.status();
    // A short read ends the scan with an error status rather than a problem.
    if (*got < block.size())
      return Status::IoError("cannot read record " + std::to_string(first) + " of " + FDbfPath);
    // An error status from the visitor stops the scan at once and is returned.
    for (uint32_t i = 0; i < count; ++i)
      if (Status s = visit(first + i, std::string_view(block).substr(size_t(i) * r, r)); !s)
        return s;
  }
  return Status::Ok();
}

// CheckDbf must come first, since it sets FHeader, FCount and FDbf; CheckMemos must precede
// CheckIndex, since it opens the memo reader key expressions use.
Status Checker::Run() {
  if (Status s = CheckDbf(); !s) return s;
  // The fields stay empty when CheckDbf found the structure unusable and returned before storing a
  // parsed header.
  if (FHeader.fields.empty()) return Status::Ok();  // the structure is unusable: nothing more
  if (Status s = CheckMemos(); !s) return s;
  return CheckIndex();
}

Status Checker::CheckDbf() {
  auto resolved = ResolvePath(FPath);
  if (!resolved) return resolved.status();
  FDbfPath = *resolved;
  // The upper-case base name serves as the alias expressions see.
  FAlias = BaseNameUpper(FDbfPath);
  const std::string& f = FDbfPath;
  auto file = CurrentFileSystem().Open(f, OpenMode::kRead);
  if (!file) return file.status();
  FDbf = std::move(*file);
  auto size = FDbf->Size();
  if (!size) return size.status();
  FDbfSize = *size;
  // The header length is a 16-bit value, so the first 64 KiB always holds the whole header the
  // file claims.
  std::string head(size_t(std::min<uint64_t>(FDbfSize, 65536)), '\0');
  auto got = FDbf->ReadAt(0, head.data(), head.size());
  if (!got) return got.status();
  head.resize(*got);
  // Fewer than 32 bytes cannot hold the fixed header, so nothing further is read.
  if (head.size() < 32) {
    Report(f, 0, "the file is too short to be a table (" + std::to_string(FDbfSize) + " bytes)");
    return Status::Ok();
  }
  const auto* b = reinterpret_cast<const uint8_t*>(head.data());
  // Both lengths are 16-bit little-endian values: the header length at byte 8, the record length
  // at byte 10.
  uint32_t headerLength = GetLe16(b + 8);
  uint32_t recordLength = GetLe16(b + 10);
  bool usable = true;
  if (!IsKnownVersion(b[0])) {
    Report(f, 0, "unknown version byte " + Hex(b[0]));
    usable = false;
  }
  // 65 is the least a header can be: 32 fixed bytes, one 32-byte field descriptor and the 0x0D
  // terminator.
  if (headerLength < 32 + 32 + 1) {
    Report(f, 8, "header length " + std::to_string(headerLength) + " is too short");
    usable = false;
  } else if (headerLength > FDbfSize) {
    Report(f, 8,
           "header length " + std::to_string(headerLength) + " runs past the end of the file (" +
               std::to_string(FDbfSize) + " bytes)");
    usable = false;
  }
  // A record needs at least its deletion flag and one data byte.
  if (recordLength < 2) {
    Report(f, 10, "record length " + std::to_string(recordLength) + " is invalid");
    usable = false;
  }
  // Each of these checks reports on its own before this return, so every header problem is listed,
  // not only the first.
  if (!usable) return Status::Ok();

  // The descriptors, one by one, so that each problem gets its own offset.
  uint32_t running = 1;
  size_t fields = 0;
  // Reads stay inside head: headerLength is at most 65535 and at most the file size, so at + 32 <=
  // headerLength lies within the bytes read. The 0x0D terminator ends the list early.
  for (size_t at = 32; at + 32 <= headerLength && b[at] != 0x0D; at += 32, ++fields) {
    const uint8_t* d = b + at;
    std::string name;
    // A name is at most 11 bytes and ends at the first NUL.
    for (size_t i = 0; i < 11 && d[i] != 0; ++i) name.push_back(char(d[i]));
    char type = xbcodec::UpperAscii(char(d[11]));
    uint32_t width = d[16];
    // C fields take byte 17 as the high byte of the width: byte 16 = 44 and byte 17 = 1 give 300.
    if (type == 'C') width += uint32_t(d[17]) * 256;
    // type == 0 is tested on its own because strchr finds the string's terminator for a NUL and
    // would return non-null.
    if (!std::strchr("CNFDLMIBYT@GPVQW0", type) || type == 0) {
      Report(f, at + 11, "field " + name + " has an unknown type " + Hex(uint8_t(type)));
      usable = false;
    }
    if (width == 0) {
      Report(f, at + 16, "field " + name + " has no width");
      usable = false;
    }
    // FoxPro tables keep the field's place in the record here (zero from some writers); in
    // dBASE III tables the bytes are a memory address and mean nothing.
    uint32_t stored = GetLe32(d + 12);
    // Only these version bytes get the stored-offset check.
    bool foxPro = b[0] == 0xF5 || b[0] == 0x30 || b[0] == 0x31 || b[0] == 0x32;
    // A mismatch is reported but leaves the structure usable, and a stored 0 is accepted.
    if (foxPro && stored != 0 && stored != running)
      Report(f, at + 12,
             "field " + name + " says it starts at byte " + std::to_string(stored) +
                 " of the record, the widths before it put it at " + std::to_string(running));
    // E.g. widths 10 and 8 start at bytes 1 and 11, and running ends at 19.
    running += width;
    if (running > recordLength) {
      Report(f, at + 16,
             "field " + name + " ends at byte " + std::to_string(running) +
                 ", past the record length " + std::to_string(recordLength));
      usable = false;
    }
  }
  if (fields == 0) {
    Report(f, 32, "the table has no fields");
    usable = false;
  }
  // Only for a usable structure: an overrun is already reported, so this catches fields that take
  // fewer bytes than the record length.
  if (usable && running != recordLength)
    Report(f, 10,
           "record length " + std::to_string(recordLength) + ", the fields take " +
               std::to_string(running));
  if (!usable) return Status::Ok();
  // The parsed header supplies the field list every later pass uses; its own failure becomes a
  // problem at offset 0.
  auto header = ParseDbfHeader(head, FDbfSize);
  if (!header) {
    Report(f, 0, header.status().message());
    return Status::Ok();
  }
  FHeader = std::move(*header);

  // Size against count; the end marker.
  const uint64_t h = FHeader.headerLength, r = FHeader.recordLength;
  // A 1000-byte file with a 296-byte header and 50-byte records holds (1000 - 296) / 50 = 14
  // complete records.
  uint64_t whole = (FDbfSize - h) / r;
  FCount = FHeader.recordCount;
  if (FCount > whole) {
    Report(f, 4,
           "the header counts " + std::to_string(FCount) + " records, the file (" +
               std::to_string(FDbfSize) + " bytes) holds " + std::to_string(whole) +
               " complete ones");
    // Capping the count keeps every later Scan inside the file.
    FCount = uint32_t(whole);
  } else {
    // The byte just past the last counted record.
    uint64_t end = h + uint64_t(FCount) * r;
    // Some writers end the file without the marker: no damage to any reader.
    if (end < FDbfSize) {
      char marker = 0;
      auto read = FDbf->ReadAt(end, &marker, 1);
      if (!read) return read.status();
      // A record there is the start of an append that never committed: not part of the table.
      if (marker != char(kDbfEndOfFile) && marker != ' ' && marker != '*')
        Report(f, end, "the end marker is " + Hex(uint8_t(marker)) + ", not 0x1A");
    }
  }

  // Deletion flags.
  size_t bad = 0;
  Status s = Scan([&](uint32_t recno, std::string_view record) {
    // The short-circuit increments bad only for a bad flag; problems past the first kListedPerKind
    // are counted, not listed.
    if (record[0] != ' ' && record[0] != '*' && ++bad <= kListedPerKind)
      Report(f, RecordOffset(recno),
             "record " + std::to_string(recno) + ": deletion flag " + Hex(uint8_t(record[0])) +
                 " is neither ' ' nor '*'");
    return Status::Ok();
  });
  if (!s) return s;
  if (bad > kListedPerKind)
    Report(f, h, "... and " + std::to_string(bad - kListedPerKind) + " more bad deletion flags");
  return CheckLengthBytes();
}

// A V or Q field whose length bit is set holds fewer bytes than its width, their number in its
// last byte: a larger number would make readers take bytes of the next field.
Status Checker::CheckLengthBytes() {
  // A lengthBit of 0 or more marks a field whose length bit sits in the null-flags bytes.
  std::vector<const FieldInfo*> variable;
  for (const FieldInfo& fi : FHeader.fields)
    if (fi.lengthBit >= 0) variable.push_back(&fi);
  if (variable.empty()) return Status::Ok();
  size_t bad = 0;
  Status s = Scan([&](uint32_t recno, std::string_view record) {
    for (const FieldInfo* fi : variable) {
      // The bit's byte and position: lengthBit 10 means byte nullFlagsOffset + 1, bit 2.
      const size_t flags = size_t(fi->nullFlagsOffset + fi->lengthBit / 8);
      if (!((uint8_t(record[flags]) >> (fi->lengthBit % 8)) & 1)) continue;
      const size_t last = size_t(fi->offset + fi->width - 1);
      const int length = uint8_t(record[last]);
      // The length byte must be less than the width: a 10-byte field allows 0..9.
      if (length >= fi->width && ++bad <= kListedPerKind)
        Report(FDbfPath, RecordOffset(recno) + last,
               "record " + std::to_string(recno) + ", field " + fi->name + ": length byte " +
                   std::to_string(length) + " does not fit the field's " +
                   std::to_string(fi->width) + " bytes");
    }
    return Status::Ok();
  });
  if (!s) return s;
  if (bad > kListedPerKind)
    Report(FDbfPath, FHeader.headerLength,
           "... and " + std::to_string(bad - kListedPerKind) + " more bad length bytes");
  return Status::Ok();
}

Status Checker::CheckMemos() {
  // Memo pointers are checked only for tables with memo fields whose version byte is neither 0x83
  // nor 0x8B.
  if (!FHeader.HasMemoFields() || FHeader.version == 0x83 || FHeader.version == 0x8B)
    return Status::Ok();
  auto memoPath = LookUpFile(ReplaceExtension(FDbfPath, ".FPT"));
  if (!memoPath) return memoPath.status();
  // An empty path from LookUpFile means the file was not found; that is a problem, while a lookup
  // error ends the check.
  if (memoPath->empty()) {
    Report(FDbfPath, 0,
           "the table has memo fields, but its memo file " + ReplaceExtension(FDbfPath, ".FPT") +
               " is missing");
    return Status::Ok();
  }
  FMemoPath = *memoPath;
  auto file = CurrentFileSystem().Open(FMemoPath, OpenMode::kRead);
  if (!file) return file.status();
  auto size = (*file)->Size();
  if (!size) return size.status();
  uint8_t head[8] = {};
  auto got = (*file)->ReadAt(0, head, sizeof head);
  if (!got) return got.status();
  if (*size < 512) {
    Report(
        FMemoPath, 0,
        "the memo file is too short (" + std::to_string(*size) + " bytes, its header takes 512)");
    return Status::Ok();
  }
  // The block size is a big-endian 16-bit value at bytes 6..7; 0 becomes 1 so the divisions below
  // cannot divide by zero.
  uint32_t blockSize = uint32_t(head[6]) << 8 | head[7];
  if (blockSize == 0) blockSize = 1;
  // The first block past the 512-byte header, rounded up: a block size of 64 gives 8, a block size
  // of 100 gives 6.
  const uint32_t firstBlock = (512 + blockSize - 1) / blockSize;
  // Rounded up: a 1000-byte file with 64-byte blocks has 16 blocks.
  const uint64_t blocksInFile = (*size + blockSize - 1) / blockSize;
  uint32_t nextFree = GetBe32(head);
  // A next-free block outside the file is repaired by the engine's next append (from what the
  // file holds), so it is no damage; inside the file it is what a later memo overwrites from.
  const bool trustNextFree = nextFree >= firstBlock && nextFree <= blocksInFile;
  // A next-free value outside the file becomes the file's block count; any block at or past it
  // also starts past the file's end, so only the end-of-file tests can fire for it.
  if (!trustNextFree) nextFree = uint32_t(std::min<uint64_t>(blocksInFile, 0xFFFFFFFF));

  // Only M, G, P and W fields that are 10 bytes (decimal digits) or 4 bytes (binary) are checked;
  // other widths are skipped.
  std::vector<const FieldInfo*> memoFields;
  for (const FieldInfo& fi : FHeader.fields)
    if ((fi.type == 'M' || fi.type == 'G' || fi.type == 'P' || fi.type == 'W') &&
        (fi.width == 10 || fi.width == 4))
      memoFields.push_back(&fi);
  size_t bad = 0;
  Status s = Scan([&](uint32_t recno, std::string_view record) {
    for (const FieldInfo* fi : memoFields) {
      std::string_view ref = record.substr(size_t(fi->offset), size_t(fi->width));
      uint64_t at = RecordOffset(recno) + uint64_t(fi->offset);
      std::string where = "record " + std::to_string(recno) + ", field " + fi->name + ": ";
      // A 4-byte pointer is a little-endian binary number, a 10-byte one is digits read by
      // MemoBlock.
      int64_t block = ref.size() == 4
                          ? int64_t(GetLe32(reinterpret_cast<const uint8_t*>(ref.data())))
                          : MemoBlock(ref);
      if (block == 0) continue;
      std::string problem;
      if (block < 0) {
        problem = "memo pointer \"" + std::string(ref) + "\" is not a block number";
      } else if (block < firstBlock) {
        problem = "memo block " + std::to_string(block) + " lies in the memo file's header";
      } else {
        // Block 10 with 64-byte blocks starts at byte 640; the memo's 8-byte head holds its
        // big-endian length at byte 4.
        uint64_t start = uint64_t(block) * blockSize;
        uint8_t memoHead[8];
        if (start + 8 > *size) {
          problem = "memo block " + std::to_string(block) + " lies past the end of " + FMemoPath +
                    " (" + std::to_string(*size) + " bytes)";
        } else {
          auto read = (*file)->ReadAt(start, memoHead, 8);
          if (!read) return read.status();
          uint32_t length = GetBe32(memoHead + 4);
          // The sum is done in 64 bits, so a length near 4 GiB cannot wrap.
          if (start + 8 + length > *size)
            problem = "the memo at block " + std::to_string(block) + " (" + std::to_string(length) +
                      " bytes) runs past the end of " + FMemoPath;
          else if (uint32_t(block) >= nextFree)
            problem = "memo block " + std::to_string(block) +
                      " lies at or past the memo file's next free block " +
                      std::to_string(nextFree) + ": a later memo would overwrite it";
        }
      }
      // At most one problem per field per record; the count is shared by all memo fields.
      if (!problem.empty() && ++bad <= kListedPerKind) Report(FDbfPath, at, where + problem);
    }
    return Status::Ok();
  });
  if (!s) return s;
  if (bad > kListedPerKind)
    Report(FDbfPath, FHeader.headerLength,
           "... and " + std::to_string(bad - kListedPerKind) + " more bad memo pointers");
  (*file).reset();
  // The expressions of the index tags may read memos: through the engine's own reader.
  auto memo = FptFile::Open(FMemoPath, true);
  if (memo) FMemo = std::move(*memo);
  return Status::Ok();
}

bool Checker::Claim(uint32_t offset, uint32_t pages, const std::string& what, uint64_t reportAt) {
  // The end is computed in 64 bits so an offset near 4 GiB cannot wrap: offset 1024 with 2 pages
  // needs a file of at least 2048 bytes.
  if (offset % kPage != 0 || uint64_t(offset) + uint64_t(pages) * kPage > FCdx.size()) {
    Report(FCdxPath, reportAt,
           what + ": page offset " + std::to_string(offset) +
               (offset % kPage != 0
                    ? " is not on a page boundary"
                    : " lies outside the file (" + std::to_string(FCdx.size()) + " bytes)"));
    return false;
  }
  for (uint32_t i = 0; i < pages; ++i) {
    // A page met twice (a cycle, a node shared by two trees, a loop in the free list) is reported
    // with its first owner; pages claimed before the failure stay claimed.
    auto [it, fresh] = FPageOwner.emplace(offset + i * kPage, what);
    if (!fresh) {
      Report(FCdxPath, offset + i * kPage,
             what + ": the page at " + std::to_string(offset + i * kPage) + " belongs to " +
                 it->second + " already");
      return false;
    }
  }
  return true;
}

std::vector<Entry> Checker::WalkTree(const std::string& what, uint32_t root, int keyLength,
                                     int fill, bool& sound) {
  std::vector<Entry> entries;
  sound = true;
  // The nodes level by level, each with the range its parent's separators give it: above
  // (lowKey, lowRecno) when `hasLow`, at or below (highKey, highRecno) when `hasHigh`.
  struct Pending {
    uint32_t offset;
    bool hasLow = false, hasHigh = false;
    std::string lowKey, highKey;
    uint32_t lowRecno = 0, highRecno = 0;
  };
  // The tree is walked breadth-first, each level in left-to-right order, so each node's expected
  // sibling links are its neighbours in this vector, across parents too.
  std::vector<Pending> level(1);
  level[0].offset = root;
  bool leafLevel = false;
  // The walk ends after a level of leaves, or when a level is empty.
  for (size_t depth = 0; !level.empty() && !leafLevel; ++depth) {
    if (depth >= kMaxDepth) {
      Report(FCdxPath, level.front().offset, what + ": the tree is deeper than any could be");
      sound = false;
      return entries;
    }
    std::vector<Pending> next;
    for (size_t i = 0; i < level.size(); ++i) {
      const Pending& p = level[i];
      // Claim refuses a page seen before, so a cycle between nodes ends the walk instead of
      // looping.
      if (!Claim(p.offset, 1, what, p.offset)) {
        sound = false;
        return entries;
      }
      const auto* page = reinterpret_cast<const uint8_t*>(FCdx.data()) + p.offset;
      Result<Node> decoded = Node::Decode(page, keyLength, fill);
      if (!decoded) {
        Report(FCdxPath, p.offset, what + ": node cannot be read: " + decoded.status().message());
        sound = false;
        return entries;
      }
      const Node& n = *decoded;
      // The first node of a level decides whether the level is leaves; every other node of it must
      // agree.
      if (i == 0) leafLevel = n.IsLeaf();
      if (n.IsLeaf() != leafLevel) {
        Report(FCdxPath, p.offset, what + ": leaves at different depths");
        sound = false;
        return entries;
      }
      // A wrong root attribute is only reported; the walk goes on.
      if (n.IsRoot() != (depth == 0))
        Report(FCdxPath, p.offset,
               what + (depth == 0 ? ": the root node lacks the root attribute"
                                  : ": a node below the root has the root attribute"));
      // The first and last nodes of each level must link to Node::kNone on their outer side.
      uint32_t left = i == 0 ? Node::kNone : level[i - 1].offset;
      uint32_t right = i + 1 == level.size() ? Node::kNone : level[i + 1].offset;
      if (n.Left() != left)
        Report(FCdxPath, p.offset + 4,
               what + ": left sibling link " + std::to_string(n.Left()) + ", expected " +
                   std::to_string(left));
      if (n.Right() != right)
        Report(FCdxPath, p.offset + 8,
               what + ": right sibling link " + std::to_string(n.Right()) + ", expected " +
                   std::to_string(right));
      if (!n.Ordered()) Report(FCdxPath, p.offset, what + ": keys out of order inside the node");
      if (n.Count() > 0) {
        std::string first(n.Key(0)), last(n.Key(n.Count() - 1));
        // The first entry must lie strictly above the low bound and the last must not lie above
        // the high bound, both by Before.
        if ((p.hasLow && !Before(p.lowKey, p.lowRecno, first, n.Recno(0))) ||
            (p.hasHigh && Before(p.highKey, p.highRecno, last, n.Recno(n.Count() - 1))))
          Report(FCdxPath, p.offset,
                 what + ": entries outside the range the node above gives this node");
      }
      if (n.IsLeaf()) {
        for (size_t k = 0; k < n.Count(); ++k) {
          Entry e{std::string(n.Key(k)), n.Recno(k), p.offset};
          // Within a leaf Ordered() checks the order; across leaves each leaf's first entry must
          // follow the previous leaf's last.
          if (k == 0 && !entries.empty() &&
              !Before(entries.back().key, entries.back().recno, e.key, e.recno))
            Report(FCdxPath, p.offset,
                   what + ": the leaf's first key does not follow the previous leaf's last");
          entries.push_back(std::move(e));
        }
        continue;
      }
      // An interior node without entries has no children to descend to, so the walk cannot go on.
      if (n.Count() == 0) {
        Report(FCdxPath, p.offset, what + ": an interior node without entries");
        sound = false;
        return entries;
      }
      // Child k gets the range above separator k-1 (the parent's low bound for k = 0) up to
      // separator k: with separators ("A",5) and ("C",9), child 1 holds entries above ("A",5) up
      // to ("C",9).
      for (size_t k = 0; k < n.Count(); ++k) {
        Pending c;
        c.offset = n.Child(k);
        if (k == 0) {
          c.hasLow = p.hasLow, c.lowKey = p.lowKey, c.lowRecno = p.lowRecno;
        } else {
          c.hasLow = true, c.lowKey = std::string(n.Key(k - 1)), c.lowRecno = n.Recno(k - 1);
        }
        // A child's separator is the highest entry it may hold, so the high bound is inclusive.
        c.hasHigh = true, c.highKey = std::string(n.Key(k)), c.highRecno = n.Recno(k);
        next.push_back(std::move(c));
      }
    }
    level = std::move(next);
  }
  return entries;
}

void Checker::CheckEntries(const std::string& tag, uint32_t headerOffset, const IndexHeader& header,
                           const KeyMaker& keys, const std::vector<Entry>& entries) {
  const std::string what = "tag " + tag;
  size_t listed = 0, unlisted = 0;
  // Each tag lists at most kListedPerKind problems with its entries; the rest are counted for one
  // closing line.
  auto report = [&](uint64_t at, std::string text) {
    if (listed < kListedPerKind) {
      ++listed;
      Report(FCdxPath, at, what + ": " + text);
    } else {
      ++unlisted;
    }
  };
  // The key each record gives, or none when the FOR condition excludes it.
  std::vector<std::string> expected(size_t(FCount) + 1);
  std::vector<bool> included(size_t(FCount) + 1, false);
  std::string key(size_t(keys.KeyLength()), '\0');
  Status s = Scan([&](uint32_t recno, std::string_view record) {
    // KeyOf returns false when the FOR condition excludes the record; the one key buffer is reused
    // and copied into expected.
    if (keys.KeyOf(recno, record, key.data())) {
      expected[recno] = key;
      included[recno] = true;
    }
    return Status::Ok();
  });
  // A failed scan becomes a problem of this tag only; the other tags are still checked.
  if (!s) {
    Report(FCdxPath, headerOffset, what + ": " + s.message());
    return;
  }
  // A memo read that failed during the scan makes the computed keys unreliable, so no entry is
  // compared; the failure is cleared so the next tag starts fresh.
  if (!FMemoFailure.ok()) {
    Report(FCdxPath, headerOffset,
           what + ": its expressions read a memo that cannot be read: " + FMemoFailure.message());
    FMemoFailure = Status::Ok();
    return;
  }
  uint64_t passing = uint64_t(std::count(included.begin(), included.end(), true));
  std::vector<bool> seen(size_t(FCount) + 1, false);
  std::map<std::string, uint32_t> keysInTag;
  for (const Entry& e : entries) {
    std::string entry = "the entry " + ShowKey(e.key) + " for record " + std::to_string(e.recno);
    // The range is checked before seen is indexed, so a bad record number cannot run past the
    // vectors.
    if (e.recno == 0 || e.recno > FCount) {
      report(e.leaf, entry + ": the table has no such record");
      continue;
    }
    // A second entry for a record is reported and not compared again.
    if (seen[e.recno]) {
      report(e.leaf, entry + ": a second entry for that record");
      continue;
    }
    seen[e.recno] = true;
    if (!included[e.recno])
      report(e.leaf, entry + ": the record does not pass the FOR condition");
    else if (expected[e.recno] != e.key)
      report(e.leaf,
             entry + " does not match its record, which gives " + ShowKey(expected[e.recno]));
    // In a UNIQUE tag the map keeps the first record of each key, and each later entry with that
    // key is reported.
    if (header.Unique() && !keysInTag.emplace(e.key, e.recno).second)
      report(e.leaf, entry + ": a second entry for that key in a UNIQUE tag");
  }
  // A UNIQUE tag keeps one record of a key, and when that record changes, no other record
  // of the key takes its place (every writer does so): a key without an entry is no damage.
  if (!header.Unique()) {
    for (uint32_t k = 1; k <= FCount; ++k)
      if (included[k] && !seen[k])
        report(headerOffset,
               "no entry for record " + std::to_string(k) + " (key " + ShowKey(expected[k]) + ")");
  }
  // The entry count also includes entries already reported as out of range or duplicated.
  if (!header.Unique() && entries.size() != passing)
    report(headerOffset, std::to_string(entries.size()) + " entries, " + std::to_string(passing) +
                             " records passing its condition");
  if (unlisted > 0)
    Report(FCdxPath, headerOffset,
           what + ": ... and " + std::to_string(unlisted) + " more problems with its entries");
}

Status Checker::CheckIndex() {
  auto cdxPath = LookUpFile(ReplaceExtension(FDbfPath, ".CDX"));
  if (!cdxPath) return cdxPath.status();
  // A missing index file is a problem only when the header's flags byte at offset 28 marks a
  // production index.
  if (cdxPath->empty()) {
    if (FHeader.flags & kDbfFlagIndex)
      Report(FDbfPath, 28,
             "the table is flagged as having a production index, but " +
                 ReplaceExtension(FDbfPath, ".CDX") + " is missing");
    return Status::Ok();
  }
  FCdxPath = *cdxPath;
  auto file = CurrentFileSystem().Open(FCdxPath, OpenMode::kRead);
  if (!file) return file.status();
  auto size = (*file)->Size();
  if (!size) return size.status();
  // The whole index file is held in memory; every page is decoded from this copy.
  FCdx.assign(size_t(*size), '\0');
  auto got = (*file)->ReadAt(0, FCdx.data(), FCdx.size());
  if (!got) return got.status();
  if (*got < FCdx.size()) return Status::IoError("cannot read all of " + FCdxPath);
  // Three pages at least: two for the tag directory header plus one root node.
  if (FCdx.size() < 3 * kPage) {
    Report(FCdxPath, 0, "the index file is too short (" + std::to_string(FCdx.size()) + " bytes)");
    return Status::Ok();
  }
  // A partial last page is only reported; Claim refuses any page that reaches into it.
  if (FCdx.size() % kPage != 0)
    Report(FCdxPath, FCdx.size() - FCdx.size() % kPage,
           "the file ends inside a page (" + std::to_string(FCdx.size()) + " bytes)");
  const auto* bytes = reinterpret_cast<const uint8_t*>(FCdx.data());
  // The result is ignored: the size check above guarantees the two header pages fit, and nothing
  // has claimed them yet.
  Claim(0, 2, "the tag directory header", 0);
  Result<IndexHeader> directory = IndexHeader::Decode(bytes);
  if (!directory) {
    Report(FCdxPath, 0, "the tag directory header: " + directory.status().message());
    return Status::Ok();
  }
  bool sound = true;
  // The tag directory is itself a tree whose entries hold tag names and, as record numbers, tag
  // header offsets; its keys use the character fill byte.
  std::vector<Entry> tags = WalkTree("the tag directory", directory->root, directory->keyLength,
                                     KeyCodec::FillByte(KeyKind::kCharacter), sound);
  for (const Entry& t : tags) {
    std::string name = t.key;
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    std::string what = "tag " + name;
    // Each tag header takes two pages; a header that cannot be claimed skips the tag.
    if (!Claim(t.recno, 2, what + " header", t.leaf)) continue;
    Result<IndexHeader> header = IndexHeader::Decode(bytes + t.recno);
    if (!header) {
      Report(FCdxPath, t.recno, what + ": header: " + header.status().message());
      continue;
    }
    Result<KeyMaker> keys =
        KeyMaker::Make(name, header->keyExpression, header->forExpression, *this);
    // The kind chooses the fill byte for decoding nodes; without a key maker the character fill is
    // assumed.
    KeyKind kind = keys ? keys->Kind() : KeyKind::kCharacter;
    bool compare = keys.ok();
    if (!keys) {
      // Another program's expression (a function this engine lacks): the tree can still be
      // walked, only its entries cannot be compared.
      std::string reason = keys.status().message();
      // The tag prefix is removed from the reason so the message does not repeat it.
      if (reason.compare(0, what.size() + 2, what + ": ") == 0) reason.erase(0, what.size() + 2);
      FProblems.push_back(CheckProblem{
          FCdxPath, t.recno + 512, what + ": not checked against the records: " + reason, true});
    }
    // With a key length that differs from the expression's, the tree is still walked but its
    // entries are not compared.
    if (keys && keys->KeyLength() != header->keyLength) {
      Report(FCdxPath, t.recno + 12,
             what + ": key length " + std::to_string(header->keyLength) +
                 ", its expression gives " + std::to_string(keys->KeyLength()));
      compare = false;
    }
    bool treeSound = true;
    std::vector<Entry> entries =
        WalkTree(what, header->root, header->keyLength, KeyCodec::FillByte(kind), treeSound);
    // Entries are compared only when the keys could be made, their length agrees and the walk
    // reached every leaf.
    if (compare && treeSound) CheckEntries(name, t.recno, *header, *keys, entries);
  }

  // The free list: pages inside the file, on no tree, each once.
  uint32_t head = directory->freeList;
  uint64_t linkAt = 4;
  while (head != 0 && head != 0xFFFFFFFF) {
    // Claim ends the chain at a loop, a page outside the file, or a page a tree uses.
    if (!Claim(head, 1, "the free list", linkAt)) break;
    linkAt = head;
    head = GetLe32(bytes + head);
  }
  return Status::Ok();
}

}  // namespace

std::string CheckProblem::Line() const {
  // E.g. "T.DBF: byte 4: ..." for a problem at offset 4.
  return file + ": byte " + std::to_string(offset) + ": " + text;
}

// The problems in the order found; an error status when a file could not be opened or read.
Result<std::vector<CheckProblem>> CheckTable(const std::string& path) {
  Checker checker(path);
  if (Status s = checker.Run(); !s) return s;
  return std::move(checker.Problems());
}

}  // namespace xb
