#include "dbf/DbfTable.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "AsciiText.h"
#include "dbf/FieldText.h"
#include "fs/PathText.h"

namespace xb {
namespace {

constexpr size_t kReadBlockBytes = size_t{256} << 10;
// A read that does not continue the last block (a seek, a walk in index order) fetches only the
// page around the record: reading a whole read-ahead block for it would cost more than the
// record is worth.
constexpr size_t kRandomReadBytes = 4096;
constexpr size_t kAppendBlockBytes = size_t{1} << 20;
constexpr size_t kPackBlockBytes = size_t{1} << 20;

void Today(int* y, int* m, int* d) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  *y = tm.tm_year + 1900;
  *m = tm.tm_mon + 1;
  *d = tm.tm_mday;
}

}  // namespace

Result<std::string> LookUpFile(const std::string& path) {
  FileSystem& fs = CurrentFileSystem();
  if (fs.Exists(path)) return path;
  std::string_view name = FileNameOf(path);
  auto names = fs.List(DirectoryOf(path));
  if (!names) return std::string();
  std::vector<std::string> hits;
  for (const std::string& n : *names)
    if (xbcodec::EqualsNoCase(n, name)) hits.push_back(n);
  if (hits.empty()) return std::string();
  std::sort(hits.begin(), hits.end());
  std::string prefix = path.substr(0, path.size() - name.size());
  if (hits.size() > 1)
    return Status::InvalidArgument("two files differ only in case: " + prefix + hits[0] + " and " +
                                   prefix + hits[1]);
  return prefix + hits[0];
}

Result<std::string> ResolvePath(const std::string& path) {
  auto found = LookUpFile(path);
  if (found && found->empty()) return Status::NotFound("file not found: " + path);
  return found;
}

Result<std::unique_ptr<DbfTable>> DbfTable::Open(const std::string& path, AccessMode mode) {
  auto resolved = ResolvePath(path);
  if (!resolved) return resolved.status();
  FileSystem& fs = CurrentFileSystem();
  bool readOnly = mode == AccessMode::kReadOnly;
  auto file = fs.Open(*resolved, readOnly ? OpenMode::kRead : OpenMode::kReadWrite);
  if (!file) return file.status();
  if (Status s = (*file)->Lock(mode == AccessMode::kExclusive); !s) return s;
  auto size = (*file)->Size();
  if (!size) return size.status();

  std::string head(size_t(std::min<uint64_t>(*size, 65536)), '\0');
  auto got = (*file)->ReadAt(0, head.data(), head.size());
  if (!got) return got.status();
  head.resize(*got);
  auto header = ParseDbfHeader(head, *size);
  if (!header) return header.status().WithMessage(header.status().message() + ": " + *resolved);

  std::unique_ptr<DbfTable> t(new DbfTable());
  t->FPath = *resolved;
  t->FMode = mode;
  t->FFile = std::move(*file);
  t->FHeader = std::move(*header);
  t->FHeaderBytes = head.substr(0, t->FHeader.headerLength);
  uint64_t whole = (*size - t->FHeader.headerLength) / t->FHeader.recordLength;
  if (t->FHeader.recordCount > whole) {
    t->FRepairNote = "the header counts " + std::to_string(t->FHeader.recordCount) +
                     " records but the file holds " + std::to_string(whole) +
                     " complete ones; the table has those " + std::to_string(whole);
    t->FHeader.recordCount = uint32_t(whole);
  }
  t->FCommitted = t->FOnFile = t->FCount = t->FHeader.recordCount;
  t->FBlank = MakeBlankRecord(t->FHeader.fields, t->FHeader.recordLength);
  t->ResetAutoIncrements(t->FCount);

  if (t->FHeader.HasMemoFields() && t->FHeader.version != 0x83 && t->FHeader.version != 0x8B) {
    auto memoPath = LookUpFile(ReplaceExtension(t->FPath, ".FPT"));
    if (!memoPath) return memoPath.status();
    if (!memoPath->empty()) {
      auto memo = FptFile::Open(*memoPath, readOnly);
      if (!memo) return memo.status();
      if (Status s = (*memo)->RawFile().Lock(mode == AccessMode::kExclusive); !s) return s;
      t->FMemo = std::move(*memo);
    } else if (t->FHeader.version == kDbfFptMemo) {
      return Status::NotFound("memo file is missing: " + ReplaceExtension(t->FPath, ".FPT"));
    }
  }
  return t;
}

Status DbfTable::Create(const std::string& path, std::vector<FieldInfo> fields,
                        uint32_t memoBlockSize) {
  auto header = NewDbfHeader(std::move(fields));
  if (!header) return header.status();
  FileSystem& fs = CurrentFileSystem();
  // A name that differs only in case is the same file to the programs the tables come from.
  auto existing = LookUpFile(path);
  if (!existing) return existing.status();
  if (!existing->empty()) return Status::InvalidArgument("file exists: " + *existing);
  std::string memoPath = ReplaceExtension(path, ".FPT");
  bool memo = header->HasMemoFields();
  if (memo) {
    auto existingMemo = LookUpFile(memoPath);
    if (!existingMemo) return existingMemo.status();
    if (!existingMemo->empty()) return Status::InvalidArgument("file exists: " + *existingMemo);
  }
  if (memo) {
    if (Status s = FptFile::Create(memoPath, memoBlockSize); !s) return s;
  }
  int y, m, d;
  Today(&y, &m, &d);
  std::string bytes = EncodeDbfHeader(*header, y, m, d);
  bytes.push_back(char(kDbfEndOfFile));
  auto file = fs.Open(path, OpenMode::kCreate);
  if (!file) return file.status();
  return (*file)->WriteAt(0, bytes.data(), bytes.size());
}

Status DbfTable::LoadBlock(uint32_t recno) {
  const uint32_t r = FHeader.recordLength;
  const bool forward = FCacheCount != 0 && recno == FCacheFirst + FCacheCount;
  const bool backward = FCacheCount != 0 && recno + 1 == FCacheFirst;
  const bool sequential = FCacheCount == 0 || forward || backward;
  uint32_t per =
      uint32_t(std::max<size_t>(1, (sequential ? kReadBlockBytes : kRandomReadBytes) / r));
  uint32_t first = recno;
  if (backward) {
    // Walking backwards: read the block that ends at the wanted record.
    first = recno >= per ? recno - per + 1 : 1;
  } else if (!sequential) {
    first = recno - (recno - 1) % per;
  }
  uint32_t count = std::min<uint32_t>(per, FOnFile - first + 1);
  FCache.resize(std::max(FCache.size(), size_t(per) * r));
  FCacheCount = 0;
  auto got = FFile->ReadAt(RecordOffset(first), FCache.data(), size_t(count) * r);
  if (!got) return got.status();
  FCacheFirst = first;
  FCacheCount = uint32_t(*got / r);
  if (recno < FCacheFirst || recno >= FCacheFirst + FCacheCount)
    return Status::Corrupt("record " + std::to_string(recno) + " lies past the end of " + FPath);
  return Status::Ok();
}

Status DbfTable::ReadSlow(uint32_t recno, char* out) {
  const uint32_t r = FHeader.recordLength;
  if (recno < 1 || recno > FCount) return Status::NotFound("no such record");
  if (recno > FOnFile) {
    std::memcpy(out, FAppends.data() + size_t(recno - FOnFile - 1) * r, r);
    return Status::Ok();
  }
  if (recno < FCacheFirst || recno >= FCacheFirst + FCacheCount) {
    if (Status s = LoadBlock(recno); !s) return s;
  }
  std::memcpy(out, FCache.data() + size_t(recno - FCacheFirst) * r, r);
  return Status::Ok();
}

Status DbfTable::Write(uint32_t recno, const char* record) {
  const uint32_t r = FHeader.recordLength;
  if (ReadOnly()) return Status::InvalidArgument("table is read-only: " + FPath);
  if (recno < 1 || recno > FCount) return Status::NotFound("no such record");
  if (recno > FOnFile) {
    std::memcpy(FAppends.data() + size_t(recno - FOnFile - 1) * r, record, r);
    return Status::Ok();
  }
  if (Status s = FFile->WriteAt(RecordOffset(recno), record, r); !s) return s;
  FDirty = true;
  if (recno >= FCacheFirst && recno < FCacheFirst + FCacheCount)
    std::memcpy(FCache.data() + size_t(recno - FCacheFirst) * r, record, r);
  return Status::Ok();
}

void DbfTable::ResetAutoIncrements(uint32_t count) {
  FAutoNext.assign(FHeader.fields.size(), 0);
  for (size_t i = 0; i < FHeader.fields.size(); ++i) {
    const FieldInfo& f = FHeader.fields[i];
    if (f.flags & kFieldAutoIncrement)
      FAutoNext[i] = f.autoNext + uint32_t(f.autoStep) * (count - FCommitted);
  }
}

void DbfTable::TakeAutoIncrements(char* record) {
  for (size_t i = 0; i < FHeader.fields.size(); ++i) {
    const FieldInfo& f = FHeader.fields[i];
    if (!(f.flags & kFieldAutoIncrement) || f.type != 'I' || f.width != 4) continue;
    // Through the codec, so that the field's null bit is cleared with it.
    (void)EncodeFieldValue(f, std::to_string(int32_t(FAutoNext[i])), record);
    FAutoNext[i] += f.autoStep;
  }
}

uint32_t DbfTable::AutoIncrementNext(int field) const {
  return field >= 0 && size_t(field) < FAutoNext.size() ? FAutoNext[size_t(field)] : 0;
}

Status DbfTable::Append(const char* record) {
  if (ReadOnly()) return Status::InvalidArgument("table is read-only: " + FPath);
  if (FCount == 0xFFFFFFFEu) return Status::InvalidArgument("table is full");
  FAppends.insert(FAppends.end(), record, record + FHeader.recordLength);
  ++FCount;
  if (FAppends.size() >= kAppendBlockBytes) return FlushAppends(false);
  return Status::Ok();
}

Status DbfTable::FlushAppends(bool withEndByte) {
  if (withEndByte) FAppends.push_back(char(kDbfEndOfFile));
  Status s = Status::Ok();
  if (!FAppends.empty())
    s = FFile->WriteAt(RecordOffset(FOnFile + 1), FAppends.data(), FAppends.size());
  if (withEndByte) FAppends.pop_back();
  if (!s) return s;
  FOnFile += uint32_t(FAppends.size() / FHeader.recordLength);
  FAppends.clear();
  return Status::Ok();
}

Status DbfTable::Commit(CommitLevel level) {
  if (ReadOnly()) return Status::Ok();
  if (FCount == FCommitted && !FDirty) return Status::Ok();
  if (FCount != FCommitted) {
    if (Status s = FlushAppends(true); !s) return s;
  }
  DbfHeader h = FHeader;
  std::string bytes = FHeaderBytes;
  // The next values of auto-increment fields reach the file before the count: a counter ahead
  // of the records only skips numbers, while a count ahead of its counter would let another
  // program hand a number out again. With the full level the sync below orders the two.
  size_t first = bytes.size(), end = 0;
  for (size_t i = 0; i < h.fields.size(); ++i) {
    FieldInfo& f = h.fields[i];
    const size_t at = 32 + 32 * i + 19;
    if (!(f.flags & kFieldAutoIncrement) || FAutoNext[i] == f.autoNext || at + 4 > bytes.size())
      continue;
    f.autoNext = FAutoNext[i];
    for (size_t k = 0; k < 4; ++k) bytes[at + k] = char((f.autoNext >> (8 * k)) & 0xFF);
    first = std::min(first, at);
    end = at + 4;
  }
  if (end > 0) {
    if (Status s = FFile->WriteAt(first, bytes.data() + first, end - first); !s) return s;
  }
  if (level == CommitLevel::kFull) {
    if (Status s = FFile->Sync(); !s) return s;
  }
  int y, m, d;
  Today(&y, &m, &d);
  h.recordCount = FCount;
  std::string head = h.EncodeHead(y, m, d);
  bytes.replace(0, 32, head);
  // Date and count in one write: bytes 1-7.
  if (Status s = FFile->WriteAt(1, head.data() + 1, 7); !s) return s;
  // The count is in the file now, whether or not the sync below succeeds.
  FHeader = std::move(h);
  FHeaderBytes = std::move(bytes);
  FCommitted = FCount;
  FDirty = false;
  if (level == CommitLevel::kFull) return FFile->Sync();
  return Status::Ok();
}

Status DbfTable::DropAppends(uint32_t count) {
  if (count < FCommitted || count > FCount)
    return Status::InvalidArgument("cannot drop committed records");
  const uint32_t r = FHeader.recordLength;
  if (count >= FOnFile) {
    FAppends.resize(size_t(count - FOnFile) * r);
  } else {
    FOnFile = count;
    FAppends.clear();
  }
  FCount = count;
  ResetAutoIncrements(count);
  FCacheFirst = FCacheCount = 0;
  // What the dropped appends left in the file (blocks written before a failure, or part of
  // one on a full disk) goes too, so that a failed append leaves the file as it was.
  if (count == FCommitted && FMode == AccessMode::kExclusive) {
    const uint64_t end = RecordOffset(count + 1);
    auto size = FFile->Size();
    if (!size) return size.status();
    char marker = 0;
    if (*size > end) {
      auto got = FFile->ReadAt(end, &marker, 1);
      if (!got) return got.status();
    }
    if (*size > end + 1 || (*size == end + 1 && marker != char(kDbfEndOfFile))) {
      if (Status s = FFile->Truncate(end); !s) return s;
      char eof = char(kDbfEndOfFile);
      if (Status s = FFile->WriteAt(end, &eof, 1); !s) return s;
    }
  }
  return Status::Ok();
}

Status DbfTable::SetIndexFlag(bool on) {
  if (ReadOnly()) return Status::InvalidArgument("table is read-only: " + FPath);
  uint8_t flags = on ? (FHeader.flags | kDbfFlagIndex) : (FHeader.flags & ~kDbfFlagIndex);
  if (flags == FHeader.flags) return Status::Ok();
  char b = char(flags);
  if (Status s = FFile->WriteAt(28, &b, 1); !s) return s;
  FHeader.flags = flags;
  FHeaderBytes[28] = b;
  return Status::Ok();
}

Status DbfTable::Pack(CommitLevel level) {
  if (ReadOnly()) return Status::InvalidArgument("table is read-only: " + FPath);
  if (Status s = Commit(level); !s) return s;
  return Rewrite(".pack", level, true);
}

Status DbfTable::Zap(CommitLevel level) {
  if (ReadOnly()) return Status::InvalidArgument("table is read-only: " + FPath);
  return Rewrite(".zap", level, false);
}

Status DbfTable::Rewrite(const std::string& suffix, CommitLevel level, bool keepLive) {
  FileSystem& fs = CurrentFileSystem();
  const std::string aside = FPath + suffix;
  const uint32_t r = FHeader.recordLength;
  const uint32_t h = FHeader.headerLength;
  auto created = fs.Open(aside, OpenMode::kCreate);
  if (!created) return created.status();
  std::unique_ptr<File> out = std::move(*created);
  auto fail = [&](Status s) {
    out.reset();
    // The table itself is untouched; a copy that cannot be removed is only a stray file, and
    // the failure that stopped the rewrite is the one to report.
    (void)fs.Remove(aside);
    return s;
  };

  uint32_t kept = 0;
  if (keepLive && FOnFile > 0) {
    uint32_t per = uint32_t(std::max<size_t>(1, kPackBlockBytes / r));
    std::vector<char> in(size_t(per) * r);
    std::vector<char> buffer;
    buffer.reserve(in.size() + r);
    uint64_t outAt = h;
    for (uint32_t first = 1; first <= FOnFile; first += per) {
      uint32_t count = std::min(per, FOnFile - first + 1);
      auto got = FFile->ReadAt(RecordOffset(first), in.data(), size_t(count) * r);
      if (!got) return fail(got.status());
      if (*got < size_t(count) * r)
        return fail(Status::Corrupt("table file is shorter than its records: " + FPath));
      for (uint32_t i = 0; i < count; ++i) {
        const char* rec = in.data() + size_t(i) * r;
        if (rec[0] == '*') continue;
        buffer.insert(buffer.end(), rec, rec + r);
        ++kept;
      }
      if (buffer.size() >= kPackBlockBytes || first + count > FOnFile) {
        if (first + count > FOnFile) buffer.push_back(char(kDbfEndOfFile));
        if (Status s = out->WriteAt(outAt, buffer.data(), buffer.size()); !s) return fail(s);
        outAt += buffer.size();
        buffer.clear();
      }
    }
  } else {
    char end = char(kDbfEndOfFile);
    if (Status s = out->WriteAt(h, &end, 1); !s) return fail(s);
  }

  int y, m, d;
  Today(&y, &m, &d);
  DbfHeader nh = FHeader;
  nh.recordCount = kept;
  std::string head = FHeaderBytes;
  head.replace(0, 32, nh.EncodeHead(y, m, d));
  if (Status s = out->WriteAt(0, head.data(), head.size()); !s) return fail(s);
  // Synced whatever the commit level: the rename below may reach the disk before the new
  // file's data (other renames and syncs in the directory carry it there), and a power failure
  // would then leave a table without its records.
  if (Status s = out->Sync(); !s) return fail(s);
  // The new file carries our lock before it takes the old one's name, so no other open can
  // slip in between.
  if (Status s = out->Lock(FMode == AccessMode::kExclusive); !s) return fail(s);
  if (Status s = fs.Rename(aside, FPath); !s) return fail(s);
  if (level == CommitLevel::kFull) {
    std::string dir = DirectoryOf(FPath);
    // The new file is in place and synced; a directory that cannot be synced (some file
    // systems refuse) leaves only the rename's durability to the system, and the table as
    // rewritten is what every reader now sees: the rewrite has succeeded.
    (void)fs.SyncDirectory(dir);
  }
  FFile = std::move(out);
  FHeader = nh;
  FHeaderBytes = head;
  FCommitted = FOnFile = FCount = kept;
  ResetAutoIncrements(kept);
  FAppends.clear();
  FDirty = false;
  FCacheFirst = FCacheCount = 0;
  return Status::Ok();
}

}  // namespace xb
