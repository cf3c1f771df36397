/*
 * Writes a new compound index file one tag at a time. BeginTag reserves pages for a tag's header
 * and starts a builder in FBuilder, Add passes keys to it, and EndTag writes the header with the
 * root the builder returns. FTags records each tag's directory key and header offset. Finish then
 * writes the directory: a root leaf at 0x400 listing the tags in key order, and the directory
 * header at offset 0. Only one tag can be open at a time, and Finish must come after the last
 * EndTag.
 */
#include "cdx/CdxWriter.h"

#include <algorithm>

#include "cdx/CdxFile.h"

namespace xb {

Result<std::unique_ptr<CdxWriter>> CdxWriter::Create(const std::string& path) {
  Result<std::unique_ptr<File>> file = CurrentFileSystem().Open(path, OpenMode::kCreate);
  if (!file) return file.status();
  return std::make_unique<CdxWriter>(std::move(*file));
}

// FPages receives ownership of the RunBufferedFile. FRun keeps a plain pointer to it so that
// Finish can drain it after the page flush.
CdxWriter::CdxWriter(std::unique_ptr<File> file)
    : FRun(new RunBufferedFile(std::move(file))), FPages(std::unique_ptr<File>(FRun), 0, 8) {
  // Directory header and its root leaf come first, written by Finish.
  (void)FPages.Allocate(2);
  (void)FPages.Allocate(1);
}

Status CdxWriter::BeginTag(const CdxTagSpec& spec, uint32_t recnoBound) {
  if (FBuilder) return Status::InvalidArgument("a tag is still being written");
  // Tags are told apart by their directory key, so duplicate tags are found by key rather than by
  // the name as given.
  std::string key = CdxFile::DirectoryKey(spec.name);
  if (spec.name.empty() || key.find_first_not_of(' ') == std::string::npos)
    return Status::InvalidArgument("empty tag name");
  for (const Written& tag : FTags)
    if (tag.key == key) return Status::InvalidArgument("tag " + spec.name + " is given twice");
  // This is the same 1-240 range that IndexHeader::Decode accepts.
  if (spec.keyLength < 1 || spec.keyLength > 240)
    return Status::InvalidArgument("key length " + std::to_string(spec.keyLength) +
                                   " is outside 1-240");
  FHeader = IndexHeader();
  FHeader.keyLength = static_cast<uint16_t>(spec.keyLength);
  FHeader.options = IndexHeader::kCompact | IndexHeader::kCompound |
                    (spec.unique ? IndexHeader::kUnique : 0) |
                    (spec.forExpression.empty() ? 0 : IndexHeader::kHasFor);
  FHeader.descending = spec.descending;
  FHeader.keyExpression = spec.keyExpression;
  FHeader.forExpression = spec.forExpression;
  // Encoding into a scratch buffer checks that the expressions fit the pool before any pages are
  // taken or the tag is listed.
  uint8_t probe[IndexHeader::kSize];
  Status s = FHeader.Encode(probe);
  if (!s) return s;
  Result<uint32_t> offset = FPages.Allocate(2);
  if (!offset) return offset.status();
  FHeaderOffset = *offset;
  FTags.push_back(Written{key, FHeaderOffset});
  FBuilder.emplace(FPages, spec.keyLength, spec.kind, recnoBound);
  return Status::Ok();
}

Status CdxWriter::Add(std::string_view key, uint32_t recno) {
  if (!FBuilder) return Status::InvalidArgument("no tag is being written");
  return FBuilder->Add(key, recno);
}

Status CdxWriter::EndTag() {
  if (!FBuilder) return Status::InvalidArgument("no tag is being written");
  Result<uint32_t> root = FBuilder->Finish();
  // The builder is cleared even when Finish fails, so a later BeginTag or Finish is not blocked,
  // but the tag stays in FTags.
  FBuilder.reset();
  if (!root) return root.status();
  FHeader.root = *root;
  uint8_t bytes[IndexHeader::kSize];
  Status s = FHeader.Encode(bytes);
  if (!s) return s;
  return FPages.Write(FHeaderOffset, bytes, sizeof bytes);
}

Status CdxWriter::Finish(bool sync) {
  if (FBuilder) return Status::InvalidArgument("a tag is still being written");
  // The leaf is filled by appending entries, so the tags must already be in ascending key order.
  std::vector<Written> sorted = FTags;
  std::sort(sorted.begin(), sorted.end(),
            [](const Written& a, const Written& b) { return a.key < b.key; });
  // The key length of 10 matches the directory header. Each entry carries the tag's header offset
  // where a tag leaf would carry a record number.
  Node leaf(true, 10, 0x20);
  leaf.SetRoot(true);
  // Header offsets can run up to the current file size, so the bound on stored numbers is raised
  // to cover them.
  leaf.RaiseRecnoBound(static_cast<uint32_t>(FPages.Size()));
  for (const Written& tag : sorted) leaf.Insert(leaf.Count(), tag.key, tag.headerOffset);
  if (!leaf.Fits()) return Status::InvalidArgument("too many tags for one index file");
  uint8_t page[Node::kPageSize];
  if (!leaf.Encode(page)) return Status::InvalidArgument("too many tags for one index file");
  Status s = FPages.Write(0x400, page, sizeof page);
  if (!s) return s;
  uint8_t header[IndexHeader::kSize];
  s = IndexHeader::Directory().Encode(header);
  if (!s) return s;
  s = FPages.Write(0, header, sizeof header);
  if (!s) return s;
  // The pages are flushed first, then the run buffer beneath them is drained to the file.
  s = FPages.Flush(sync);
  if (!s) return s;
  return FRun->Drain();
}

}  // namespace xb
