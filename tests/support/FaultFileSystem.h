// A file system for tests that fails on purpose. It wraps another file system and counts every
// call that changes a file (write, sync, truncate, rename, remove, create, directory sync).
// Armed at call N it either fails that one call (kFail: the caller sees an error and goes on),
// "crashes" there (kCrash: that call and every later changing call fail without effect, as if
// the process had died at that point; the test then reopens with the real file system and
// looks at what reached the files), or loses power there (kPowerLoss: as kCrash, and DiskImage
// then gives what a machine could find on its disk afterwards). Reads are not counted; FailRead
// makes one of them fail.
//
// Syncs are counted (and journaled, below) but not passed on: what a test looks at is what the
// wrapped file system holds, and the real disk's syncs would only cost time.
//
// Power loss: while armed for it, the file system keeps, per file, the content it had at its
// last sync and the writes and truncations made since, and the names of the files as they were
// at the last sync of their directory (creations, renames and removals made since are not on
// the disk yet). Every changing call still reaches the wrapped file system at once, so the
// program under test sees its own writes as it would on a real machine.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fs/FileSystem.h"

namespace xb {

class FaultFileSystem final : public FileSystem {
 public:
  enum class Mode { kFail, kCrash, kPowerLoss };

  explicit FaultFileSystem(FileSystem& base) : FBase(base) {}

  // Arms the fault at the `n`th changing call from now (1 = the next one); 0 disarms.
  // Resets the count. kPowerLoss first takes every file this object has seen as it is now as
  // what is on the disk (as if the machine had synced everything before).
  void Arm(uint64_t n, Mode mode);
  // Changing calls seen since the last Arm (or since construction), failed ones included.
  uint64_t Count() const { return FCount; }
  // Whether the armed call has been reached.
  bool Triggered() const { return FTriggered; }
  // Makes the `n`th read from now (1 = the next one) fail with an I/O error; 0 disarms.
  void FailRead(uint64_t n) { FReadsLeft = n, FReadFailed = false; }
  // Whether the read FailRead chose has been reached (and failed).
  bool ReadFailed() const { return FReadFailed; }

  // After a power loss: the files (path to content) a machine could be left with. `variant` 0
  // drops every write made since the last sync of its file, 1 keeps them all, any other value
  // seeds a random choice: a subset of them in any order, the last one possibly torn at a
  // 512-byte boundary of the file (only its first or only its last sectors on the disk).
  // Files whose creation or last rename was not followed by a sync of their directory are
  // found under their old name or not at all.
  std::map<std::string, std::string> DiskImage(uint64_t variant) const;

  Result<std::unique_ptr<File>> Open(const std::string& path, OpenMode mode) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Status Remove(const std::string& path) override;
  bool Exists(const std::string& path) override { return FBase.Exists(path); }
  Result<std::vector<std::string>> List(const std::string& directory) override {
    return FBase.List(directory);
  }
  Status SyncDirectory(const std::string& directory) override;

  // For the wrapped files: counts one changing call; an error when it is to fail.
  Status Step(const char* what, const std::string& path);
  // For the wrapped files: an error when this read is to fail.
  Status ReadStep(const std::string& path);
  // For the wrapped files: what reached file `id` (the power-loss journal).
  void Wrote(size_t id, uint64_t offset, const void* bytes, size_t length);
  void Truncated(size_t id, uint64_t length);
  void Synced(size_t id);

 private:
  // A change of a file's content since its last sync: a write, or (`truncate`) a new length.
  struct Change {
    bool truncate = false;
    uint64_t offset = 0;
    std::string bytes;
  };
  // A file as the disk knows it, whatever its name.
  struct Inode {
    std::string durable;
    std::vector<Change> pending;
  };
  // The inode of `path`, made when the path is new (with the content the file has now).
  size_t InodeOf(const std::string& path);
  static void Apply(std::string& content, const Change& change);

  FileSystem& FBase;
  uint64_t FCount = 0;
  uint64_t FArmedAt = 0;
  Mode FMode = Mode::kFail;
  bool FTriggered = false;
  uint64_t FReadsLeft = 0;
  bool FReadFailed = false;
  bool FJournal = false;
  std::vector<Inode> FInodes;
  std::map<std::string, size_t> FNames;         // the names as the program sees them
  std::map<std::string, size_t> FDurableNames;  // the names on the disk
};

}  // namespace xb
