/*
 * Wraps a file system for tests, counting each changing call and failing it, or every call from it
 * on, when the count reaches the armed number. Each opened file is a FaultFile that sends its
 * writes, truncations and syncs through Step and reports successful ones back to the owner. While
 * armed for power loss, the owner keeps an inode per file with its content at the last sync and
 * the changes since, plus the names as of each directory's last sync. DiskImage replays a chosen
 * subset of those changes to build what a disk could hold afterwards.
 */
#include "FaultFileSystem.h"

#include <algorithm>
#include <random>

namespace xb {
namespace {

// "a/b" gives "a", "/x" gives "/" and a bare "x" gives "", matching the directory strings
// SyncDirectory receives.
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

class FaultFile final : public File {
 public:
  FaultFile(FaultFileSystem& fs, std::unique_ptr<File> base, std::string path, size_t id)
      : FFs(fs), FBase(std::move(base)), FPath(std::move(path)), FId(id) {}

  Result<size_t> ReadAt(uint64_t offset, void* buffer, size_t length) override {
    // Reads are not counted; only the one read chosen by FailRead fails.
    if (Status s = FFs.ReadStep(FPath); !s) return s;
    return FBase->ReadAt(offset, buffer, length);
  }
  Status WriteAt(uint64_t offset, const void* buffer, size_t length) override {
    if (Status s = FFs.Step("write", FPath); !s) return s;
    Status s = FBase->WriteAt(offset, buffer, length);
    // Only a write the wrapped file accepted is journaled, so the journal never holds bytes the
    // wrapped file lacks.
    if (s) FFs.Wrote(FId, offset, buffer, length);
    return s;
  }
  Status Sync() override {
    // The sync is counted but never passed on; it only moves the file's pending changes into its
    // durable content.
    if (Status s = FFs.Step("sync", FPath); !s) return s;
    FFs.Synced(FId);
    return Status::Ok();
  }
  Status Truncate(uint64_t length) override {
    if (Status s = FFs.Step("truncate", FPath); !s) return s;
    Status s = FBase->Truncate(length);
    if (s) FFs.Truncated(FId, length);
    return s;
  }
  // Size and Lock change nothing, so they are neither counted nor failed.
  Result<uint64_t> Size() override { return FBase->Size(); }
  Status Lock(bool exclusive) override { return FBase->Lock(exclusive); }

 private:
  FaultFileSystem& FFs;
  std::unique_ptr<File> FBase;
  std::string FPath;
  size_t FId;
};

// The whole content of `path` on `fs`; empty when it cannot be read.
std::string ContentOf(FileSystem& fs, const std::string& path) {
  auto file = fs.Open(path, OpenMode::kRead);
  if (!file) return "";
  auto size = (*file)->Size();
  if (!size) return "";
  std::string bytes(size_t(*size), '\0');
  auto got = (*file)->ReadAt(0, bytes.data(), bytes.size());
  // A short read keeps what was read; a failed read gives empty content.
  bytes.resize(got ? *got : 0);
  return bytes;
}

}  // namespace

void FaultFileSystem::Arm(uint64_t n, Mode mode) {
  FCount = 0;
  FArmedAt = n;
  FMode = mode;
  FTriggered = false;
  // Outside power-loss mode the journal is off, and Wrote, Truncated and Synced return at once.
  FJournal = mode == Mode::kPowerLoss;
  if (FJournal) {
    // Every known file's present content becomes durable and its pending changes are dropped, as
    // if the machine had synced everything just before arming.
    for (const auto& [path, id] : FNames) {
      FInodes[id].durable = ContentOf(FBase, path);
      FInodes[id].pending.clear();
    }
    FDurableNames = FNames;
  }
}

// With Arm(3, kCrash), calls 1 and 2 pass, call 3 fails and sets Triggered, and every later one
// fails too; under kFail only call 3 fails. Disarmed (0), calls are counted but none fails.
Status FaultFileSystem::Step(const char* what, const std::string& path) {
  ++FCount;
  bool fail = false;
  if (FArmedAt != 0) {
    if (FCount == FArmedAt) {
      FTriggered = true;
      fail = true;
    } else if (FMode != Mode::kFail && FCount > FArmedAt) {
      fail = true;
    }
  }
  if (fail) return Status::IoError(std::string("injected failure: ") + what + " " + path);
  return Status::Ok();
}

Status FaultFileSystem::ReadStep(const std::string& path) {
  // FReadsLeft counts down: after FailRead(2) the first read brings it to 1 and passes, the second
  // brings it to 0 and fails, and later reads pass.
  if (FReadsLeft == 0 || --FReadsLeft != 0) return Status::Ok();
  FReadFailed = true;
  return Status::IoError("cannot read " + path + ": Input/output error (injected)");
}

size_t FaultFileSystem::InodeOf(const std::string& path) {
  auto it = FNames.find(path);
  if (it != FNames.end()) return it->second;
  // A file this object meets for the first time was on the disk before.
  Inode inode;
  // A file first met while journaling was already on the disk, so its present content is durable
  // and its name is a durable name too.
  if (FJournal) inode.durable = ContentOf(FBase, path);
  FInodes.push_back(std::move(inode));
  size_t id = FInodes.size() - 1;
  FNames[path] = id;
  if (FJournal) FDurableNames[path] = id;
  return id;
}

void FaultFileSystem::Wrote(size_t id, uint64_t offset, const void* bytes, size_t length) {
  if (!FJournal) return;
  Change c;
  c.offset = offset;
  c.bytes.assign(static_cast<const char*>(bytes), length);
  FInodes[id].pending.push_back(std::move(c));
}

void FaultFileSystem::Truncated(size_t id, uint64_t length) {
  if (!FJournal) return;
  Change c;
  c.truncate = true;
  c.offset = length;
  FInodes[id].pending.push_back(std::move(c));
}

void FaultFileSystem::Synced(size_t id) {
  if (!FJournal) return;
  Inode& inode = FInodes[id];
  for (const Change& c : inode.pending) Apply(inode.durable, c);
  inode.pending.clear();
}

// A truncation can lengthen the content with zero bytes, and a write past the end zero-fills the
// gap before it.
void FaultFileSystem::Apply(std::string& content, const Change& change) {
  if (change.truncate) {
    content.resize(size_t(change.offset), '\0');
    return;
  }
  size_t end = size_t(change.offset) + change.bytes.size();
  if (content.size() < end) content.resize(end, '\0');
  std::copy(change.bytes.begin(), change.bytes.end(), content.begin() + long(change.offset));
}

Result<std::unique_ptr<File>> FaultFileSystem::Open(const std::string& path, OpenMode mode) {
  // Only kCreate can make a new file; whether it existed must be asked before the wrapped open
  // creates it.
  bool existed = mode != OpenMode::kCreate || FBase.Exists(path);
  if (mode == OpenMode::kCreate) {
    if (Status s = Step("create", path); !s) return s;
  }
  auto base = FBase.Open(path, mode);
  if (!base) return base.status();
  size_t id;
  if (existed) {
    id = InodeOf(path);
    // Creating over an existing file empties it, which is journaled as a truncation to length 0.
    if (mode == OpenMode::kCreate) Truncated(id, 0);
  } else {
    // A new file: on the disk (empty) only once its directory is synced.
    FInodes.push_back(Inode());
    id = FInodes.size() - 1;
    FNames[path] = id;
  }
  return std::unique_ptr<File>(new FaultFile(*this, std::move(*base), path, id));
}

Status FaultFileSystem::Rename(const std::string& from, const std::string& to) {
  if (Status s = Step("rename", from); !s) return s;
  Status s = FBase.Rename(from, to);
  if (s) {
    // The inode is looked up before the old name is erased; the durable names still hold the old
    // name until the directory is synced.
    size_t id = InodeOf(from);
    FNames.erase(from);
    FNames[to] = id;
  }
  return s;
}

Status FaultFileSystem::Remove(const std::string& path) {
  if (Status s = Step("remove", path); !s) return s;
  Status s = FBase.Remove(path);
  // The removed name stays among the durable names, so a power loss before the directory sync
  // still finds the file.
  if (s) FNames.erase(path);
  return s;
}

Status FaultFileSystem::SyncDirectory(const std::string& directory) {
  if (Status s = Step("sync directory", directory); !s) return s;
  if (FJournal) {
    // Only files whose parent is exactly this directory are touched; their durable names are
    // replaced by the current ones.
    std::erase_if(FDurableNames, [&](const auto& e) { return DirectoryOf(e.first) == directory; });
    for (const auto& [path, id] : FNames)
      if (DirectoryOf(path) == directory) FDurableNames[path] = id;
  }
  return Status::Ok();
}

std::map<std::string, std::string> FaultFileSystem::DiskImage(uint64_t variant) const {
  // The generator is seeded with the variant, so the same variant always yields the same image.
  std::mt19937_64 random(variant);
  std::map<std::string, std::string> image;
  // One choice per inode, so that a file under two names (renamed, the old name still on the
  // disk) is the same under both.
  std::map<size_t, std::string> contents;
  for (const auto& [path, id] : FDurableNames) {
    auto known = contents.find(id);
    if (known == contents.end()) {
      const Inode& inode = FInodes[id];
      std::string content = inode.durable;
      std::vector<const Change*> chosen;
      for (const Change& c : inode.pending)
        if (variant == 1 || (variant > 1 && random() % 2 == 0)) chosen.push_back(&c);
      if (variant > 1) std::shuffle(chosen.begin(), chosen.end(), random);
      for (size_t i = 0; i < chosen.size(); ++i) {
        const Change& c = *chosen[i];
        // Only the last applied change can tear, and only a write.
        bool tear = variant > 1 && i + 1 == chosen.size() && !c.truncate && random() % 2 == 0;
        // first is the next 512-byte boundary strictly after the write's start: offset 100 gives
        // 512 and offset 512 gives 1024. A write ending at or before it lies in one sector and
        // lands whole.
        uint64_t first = (c.offset / 512 + 1) * 512, end = c.offset + c.bytes.size();
        if (!tear || first >= end) {
          Apply(content, c);
          continue;
        }
        // Torn at a sector boundary inside the write: its head or its tail reached the disk.
        uint64_t cut = first + 512 * (random() % ((end - first + 511) / 512));
        Change part;
        if (random() % 2 == 0) {
          part.offset = c.offset;
          part.bytes = c.bytes.substr(0, size_t(cut - c.offset));
        } else {
          part.offset = cut;
          part.bytes = c.bytes.substr(size_t(cut - c.offset));
        }
        Apply(content, part);
      }
      // The image is stored per inode, so later names of the same inode reuse it.
      known = contents.emplace(id, std::move(content)).first;
    }
    image[path] = known->second;
  }
  return image;
}

}  // namespace xb
