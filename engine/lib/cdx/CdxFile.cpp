/*
 * Opens a compound index file and loads its tag directory. Open wraps the file in a PageFile
 * cache, then Load decodes the directory header at offset 0 and walks the directory tree. In that
 * tree each key is a tag name and each record number is the offset of that tag's own header, which
 * Load then decodes. Tags are kept sorted by header offset, and Tree builds each tag's TagTree on
 * first use. Flush rewrites the header counter when it has changed, before flushing the pages.
 */
#include "cdx/CdxFile.h"

#include <algorithm>

#include "AsciiText.h"
#include "cdx/Bytes.h"

namespace xb {

// Names match on their first 10 characters, upper-cased and padded with spaces. "orders_by_date"
// gives "ORDERS_BY_", and "id" gives "ID" plus 8 spaces, so names differing only in case or after
// 10 characters collide.
std::string CdxFile::DirectoryKey(std::string_view name) {
  std::string key(name.substr(0, 10));
  xbcodec::UpperAsciiInPlace(key);
  key.resize(10, ' ');
  return key;
}

Result<std::unique_ptr<CdxFile>> CdxFile::Open(const std::string& path, bool writable,
                                               size_t cacheNodes) {
  Result<std::unique_ptr<File>> file =
      CurrentFileSystem().Open(path, writable ? OpenMode::kReadWrite : OpenMode::kRead);
  if (!file) return file.status();
  Result<std::unique_ptr<CdxFile>> cdx = Open(std::move(*file), cacheNodes);
  // A decode failure keeps its status but gets the file path put in front of its message.
  if (!cdx) return cdx.status().WithMessage(path + ": " + cdx.status().message());
  return cdx;
}

Result<std::unique_ptr<CdxFile>> CdxFile::Open(std::unique_ptr<File> file, size_t cacheNodes) {
  Result<uint64_t> size = file->Size();
  if (!size) return size.status();
  std::unique_ptr<CdxFile> cdx(new CdxFile());
  cdx->FPages = std::make_unique<PageFile>(std::move(file), *size, cacheNodes);
  Status s = cdx->Load();
  if (!s) return s;
  return cdx;
}

Status CdxFile::Load() {
  // Files shorter than three pages are rejected before any header is decoded.
  if (FPages->Size() < 3 * PageFile::kPageSize)
    return Status::Corrupt("index file too short (" + std::to_string(FPages->Size()) + " bytes)");
  uint8_t bytes[IndexHeader::kSize];
  Status s = FPages->Read(0, bytes, sizeof bytes);
  if (!s) return s;
  Result<IndexHeader> directory = IndexHeader::Decode(bytes);
  if (!directory)
    return directory.status().WithMessage("tag directory: " + directory.status().message());
  FDirectory = *directory;
  // A free list of 0xFFFFFFFF is handed to the page file as 0.
  uint32_t freeHead = FDirectory.freeList == 0xFFFFFFFF ? 0 : FDirectory.freeList;
  FPages->SetFreeHead(freeHead);

  // The directory itself is a character-keyed tree whose header sits at offset 0.
  TagTree tree(*FPages, 0, FDirectory, KeyKind::kCharacter);
  // The whole directory tree is checked before the walk, so the walk reads only a tree that passed
  // the check.
  Result<uint64_t> checked = tree.Check();
  if (!checked) return checked.status().WithMessage("tag directory: " + checked.status().message());
  TagPosition pos;
  for (Result<bool> on = tree.First(pos);; on = tree.Next(pos)) {
    if (!on) return on.status().WithMessage("tag directory: " + on.status().message());
    if (!*on) break;
    CdxTag tag;
    tag.name = pos.key;
    // Trailing spaces and NULs are stripped from the key to give the tag name.
    while (!tag.name.empty() && (tag.name.back() == ' ' || tag.name.back() == '\0'))
      tag.name.pop_back();
    tag.headerOffset = pos.recno;
    // A tag header must start at or past the end of the directory header and lie wholly inside the
    // file.
    if (tag.headerOffset < IndexHeader::kSize ||
        !FPages->Holds(tag.headerOffset, IndexHeader::kSize))
      return Status::Corrupt("tag " + tag.name + ": header offset " +
                             std::to_string(tag.headerOffset) + " outside the file");
    s = FPages->Read(tag.headerOffset, bytes, sizeof bytes);
    if (!s) return s;
    Result<IndexHeader> header = IndexHeader::Decode(bytes);
    if (!header)
      return header.status().WithMessage("tag " + tag.name + ": " + header.status().message());
    tag.header = *header;
    FTags.push_back(std::move(tag));
  }
  // Sorting by header offset puts equal offsets next to each other, so one pass finds two tags
  // sharing a header.
  std::sort(FTags.begin(), FTags.end(),
            [](const CdxTag& a, const CdxTag& b) { return a.headerOffset < b.headerOffset; });
  for (size_t i = 1; i < FTags.size(); ++i)
    if (FTags[i].headerOffset == FTags[i - 1].headerOffset)
      return Status::Corrupt("tags " + FTags[i - 1].name + " and " + FTags[i].name +
                             " share one header");
  // FTrees runs parallel to FTags; its slots stay empty until Tree fills them.
  FTrees.resize(FTags.size());
  return Status::Ok();
}

int CdxFile::Find(std::string_view name) const {
  std::string key = DirectoryKey(name);
  for (size_t i = 0; i < FTags.size(); ++i)
    if (DirectoryKey(FTags[i].name) == key) return static_cast<int>(i);
  return -1;
}

TagTree& CdxFile::Tree(size_t i, KeyKind kind) {
  // A tree is rebuilt when asked for another key kind; otherwise the cached one is returned.
  if (!FTrees[i] || FTrees[i]->Kind() != kind) {
    // A tree already in use may have moved its root; the new one starts from its header.
    IndexHeader header = FTrees[i] ? FTrees[i]->Header() : FTags[i].header;
    FTrees[i] = std::make_unique<TagTree>(*FPages, FTags[i].headerOffset, header, kind);
  }
  return *FTrees[i];
}

Status CdxFile::Check() {
  for (size_t i = 0; i < FTags.size(); ++i) {
    // A tree already built is checked with its own kind; a missing one is built as a
    // character-keyed tree.
    TagTree& tree = FTrees[i] ? *FTrees[i] : Tree(i, KeyKind::kCharacter);
    Result<uint64_t> count = tree.Check();
    if (!count)
      return count.status().WithMessage("tag " + FTags[i].name + ": " + count.status().message());
  }
  return Status::Ok();
}

Status CdxFile::Flush(bool sync) {
  // Only the counter is rewritten, big-endian at byte 8. The flag is cleared only after that write
  // succeeds, so a failed write is tried again on the next flush.
  if (FCounterChanged) {
    uint8_t bytes[4];
    PutBe32(bytes, FDirectory.counter);
    Status s = FPages->Write(8, bytes, 4);
    if (!s) return s;
    FCounterChanged = false;
  }
  return FPages->Flush(sync);
}

}  // namespace xb
