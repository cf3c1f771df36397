/*
 * Stores variable-length memos in a block-addressed file behind a 512-byte header that holds the
 * next free block number and the block size, both big-endian. Create writes that header. Open
 * reads it back and sanity-checks the next-free value. Append writes each memo at the next free
 * block as an 8-byte header (type, length) followed by the bytes, padded to whole blocks. Read and
 * Length locate a memo by its block number through HeaderAt, which checks the block and the length
 * against the file size first.
 */
#include "memo/FptFile.h"

#include <algorithm>

namespace xb {
namespace {

constexpr uint32_t kHeaderBytes = 512;
constexpr uint32_t kMaxMemo = 0x7FFFFFFF;

uint32_t Be32(const unsigned char* b) {
  return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}
void PutBe32(char* b, uint32_t v) {
  b[0] = char(v >> 24);
  b[1] = char(v >> 16);
  b[2] = char(v >> 8);
  b[3] = char(v);
}
// Rounds the header up to whole blocks: a block size of 64 gives 8, and 1000 gives 1.
uint32_t FirstBlock(uint32_t blockSize) {
  return (kHeaderBytes + blockSize - 1) / blockSize;
}

}  // namespace

Result<std::unique_ptr<FptFile>> FptFile::Open(const std::string& path, bool readOnly) {
  auto file = CurrentFileSystem().Open(path, readOnly ? OpenMode::kRead : OpenMode::kReadWrite);
  if (!file) return file.status();
  auto size = (*file)->Size();
  if (!size) return size.status();
  unsigned char head[8];
  auto got = (*file)->ReadAt(0, head, sizeof head);
  if (!got) return got.status();
  if (*got < sizeof head || *size < kHeaderBytes)
    return Status::Corrupt("memo file is too short: " + path);
  uint32_t blockSize = uint32_t(head[6]) << 8 | head[7];
  // A zero block size is taken as 1, so the divisions below never divide by zero.
  if (blockSize == 0) blockSize = 1;
  uint32_t nextFree = Be32(head);
  // A next-free below the data area or past the file end is repaired on the next append from
  // what the file really holds.
  uint64_t blocksInFile = (*size + blockSize - 1) / blockSize;
  // Example: a file of 1000 bytes with 64-byte blocks holds 16 blocks, so a stored next-free of 3
  // or 40 becomes 16.
  if (nextFree < FirstBlock(blockSize) || nextFree > blocksInFile)
    nextFree = uint32_t(std::max<uint64_t>(FirstBlock(blockSize), blocksInFile));
  return std::unique_ptr<FptFile>(new FptFile(std::move(*file), blockSize, nextFree, *size));
}

Status FptFile::Create(const std::string& path, uint32_t blockSize) {
  FileSystem& fs = CurrentFileSystem();
  if (fs.Exists(path)) return Status::InvalidArgument("file exists: " + path);
  // The header keeps the block size in two bytes, so zero or anything above 0xFFFF falls back to
  // 64.
  if (blockSize == 0 || blockSize > 0xFFFF) blockSize = 64;
  auto file = fs.Open(path, OpenMode::kCreate);
  if (!file) return file.status();
  std::string head(kHeaderBytes, '\0');
  // Data starts at the first whole block after the header.
  uint32_t first = FirstBlock(blockSize);
  PutBe32(head.data(), first);
  head[6] = char(blockSize >> 8);
  head[7] = char(blockSize);
  // Pads the file out to the first data block: a block size of 1000 gives a 1000-byte file, not
  // 512.
  head.resize(std::max<uint64_t>(kHeaderBytes, uint64_t(first) * blockSize), '\0');
  return (*file)->WriteAt(0, head.data(), head.size());
}

// Returns a memo's length and sets dataOffset to its first byte, only when the header and all the
// data lie within FSize.
Result<uint32_t> FptFile::HeaderAt(uint32_t block, uint64_t* dataOffset) {
  if (block < FirstBlock(FBlockSize)) return Status::Corrupt("memo block number is invalid");
  uint64_t at = uint64_t(block) * FBlockSize;
  if (at + 8 > FSize) return Status::Corrupt("memo block lies past the end of the memo file");
  unsigned char head[8];
  auto got = FFile->ReadAt(at, head, 8);
  if (!got) return got.status();
  if (*got < 8) return Status::Corrupt("memo block lies past the end of the memo file");
  uint32_t length = Be32(head + 4);
  if (length > kMaxMemo || at + 8 + length > FSize)
    return Status::Corrupt("memo runs past the end of the memo file");
  *dataOffset = at + 8;
  return length;
}

Result<uint32_t> FptFile::Length(uint32_t block) {
  uint64_t at;
  // Only the length is wanted; the offset is discarded.
  return HeaderAt(block, &at);
}

Result<std::string> FptFile::Read(uint32_t block) {
  uint64_t at = 0;
  auto length = HeaderAt(block, &at);
  if (!length) return length.status();
  std::string data(*length, '\0');
  auto got = FFile->ReadAt(at, data.data(), data.size());
  if (!got) return got.status();
  if (*got < data.size()) return Status::Corrupt("memo runs past the end of the memo file");
  return data;
}

Result<uint32_t> FptFile::Append(std::string_view data, uint32_t type) {
  if (data.size() > kMaxMemo - 8) return Status::InvalidArgument("memo is too long");
  // Example: 100 bytes plus the 8-byte header with 64-byte blocks needs 2 blocks, 128 bytes
  // written.
  uint64_t blocks = (8 + data.size() + FBlockSize - 1) / FBlockSize;
  if (uint64_t(FNextFree) + blocks > 0xFFFFFFFFull)
    return Status::InvalidArgument("memo file is full");
  uint32_t block = FNextFree;
  std::string bytes(size_t(blocks * FBlockSize), '\0');
  PutBe32(bytes.data(), type);
  PutBe32(bytes.data() + 4, uint32_t(data.size()));
  std::copy(data.begin(), data.end(), bytes.begin() + 8);
  uint64_t at = uint64_t(block) * FBlockSize;
  if (Status s = FFile->WriteAt(at, bytes.data(), bytes.size()); !s) return s;
  // Raised before the header update, so Read of the new block passes HeaderAt's size checks.
  FSize = std::max<uint64_t>(FSize, at + bytes.size());
  char next[4];
  PutBe32(next, uint32_t(block + blocks));
  // The next-free pointer is written only after the data, and FNextFree changes only after both
  // writes succeed.
  if (Status s = FFile->WriteAt(0, next, 4); !s) return s;
  FNextFree = uint32_t(block + blocks);
  return block;
}

}  // namespace xb
