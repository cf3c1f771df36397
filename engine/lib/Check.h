// The integrity check of a table: its DBF, its FPT memo file and every tag of its production
// CDX, read through the current file system and never written (every file is opened read
// only, and no lock is taken, so a check can run beside a program that has the table open).
//
// What is checked:
// - DBF: the version byte, the header and record lengths, every field descriptor (type, width,
//   stored offset), the descriptor terminator, the file size against the record count, the end
//   marker, and the deletion flag of every record (' ' or '*'). Bytes past the end marker
//   position that begin with a record are the leftovers of an append that never committed:
//   the engine ignores them, and so does the check.
// - FPT: the header (block size, next free block), and every memo pointer of every record: the
//   block inside the file and below the next free block, the stored length inside the file.
// - CDX: the tag directory and each tag's header and B+tree (pages inside the file and used
//   once, node attributes, sibling links at every level, leaves at one depth, key order inside
//   and across nodes, separators), the free list, and every entry against the records: one
//   entry per record that passes the FOR condition, each equal to its key expression on that
//   record (a UNIQUE tag: one entry per distinct key, each one that a record gives).
//
// Each problem names the file and the byte offset it concerns. A tag whose expressions this
// engine cannot use is walked as a tree but not checked against the records: it gets a note
// (a CheckProblem with `note` set) saying so, which is no damage. A file that cannot be read at
// all (missing table, I/O error) fails the whole check instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Status.h"

namespace xb {

struct CheckProblem {
  std::string file;
  uint64_t offset = 0;
  std::string text;
  bool note = false;  // what could not be checked, not damage

  // "<file>: byte <offset>: <text>"
  std::string Line() const;
};

// Checks the table at `path` (looked up without regard to case) with its memo and production
// index files. The problems found, in file order per file, the notes among them (none but
// notes: the table is sound); an error
// when the table file or a companion file that exists cannot be read.
Result<std::vector<CheckProblem>> CheckTable(const std::string& path);

}  // namespace xb
