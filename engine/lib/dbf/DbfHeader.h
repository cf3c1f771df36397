// The DBF header codec: bytes to table structure and back, no I/O.
//
// Table header (32 bytes), all integers little-endian:
//   off  size  meaning
//   0    1     version: 0x03 no memo, 0xF5 with FPT memo, 0x30/0x32 the later versions (below);
//              others read, never written
//   1    3     date of the last change: year - 1900, month, day
//   4    4     record count N (u32)
//   8    2     header length H (u16): where record 1 starts
//   10   2     record length R (u16), the deletion flag included
//   12   16    reserved, kept as found
//   28   1     table flags: 0x01 the production index file exists, 0x02 memo fields (later
//              versions)
//   29   1     code-page mark, kept as found (0 in tables we create)
//   30   2     reserved
// Field descriptors (32 bytes each, from offset 32, until a 0x0D or H):
//   0    11    name, ASCII, 0x00-padded (read without regard to case)
//   11   1     type letter: C N F D L M (written); I B Y T @ G P read
//   12   4     offset of the field in the record (written; never trusted when read: offsets
//              are the running sum of the widths, the first field at 1)
//   16   1     width (a C field may use byte 17 as the high byte of its width; read only)
//   17   1     decimals
//   18   14    field flags and auto-increment values (later versions), else zero
// Then 0x0D and one 0x00, so H = 32 * fields + 34 for tables we create (the later versions:
// 0x0D and the 263-byte back link).
// Records follow at H, R bytes each: byte 0 is ' ' (live) or '*' (deleted), then the fields
// back to back. One 0x1A follows the last record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Status.h"
#include "expr/Expression.h"

namespace xb {

inline constexpr uint8_t kDbfNoMemo = 0x03;
inline constexpr uint8_t kDbfFptMemo = 0xF5;
inline constexpr uint8_t kDbfFlagIndex = 0x01;
inline constexpr uint8_t kDbfFlagMemo = 0x02;  // later versions: the table has memo fields
// Later versions: the bytes after the descriptors' 0x0D that name the database container
// (zeros for a free table); the header length counts them.
inline constexpr uint32_t kDbfBackLinkLength = 263;
inline constexpr uint8_t kDbfEndOfFile = 0x1A;

// Versions 0x30, 0x31 (with auto-increment fields) and 0x32 (with V and Q fields): 263 bytes of
// back link after the descriptors (H includes them), field flags in descriptor byte 18 and the
// next value and step of an auto-increment field in bytes 19-22 and 23, binary memo references
// (4 bytes, little-endian), and a hidden system field _NULLFLAGS (type 0, flags 0x05) last,
// holding the null and length bits of the record (see FieldInfo).
bool IsVisualVersion(uint8_t version);
// Whether `version` is one of the version bytes of tables (0x02 0x03 0x30 0x31 0x32 0x43 0x63
// 0x83 0x8B 0x8E 0xCB 0xF5 0xFB).
bool IsKnownVersion(uint8_t version);

struct DbfHeader {
  uint8_t version = kDbfNoMemo;
  uint32_t recordCount = 0;
  uint32_t headerLength = 0;
  uint32_t recordLength = 0;
  uint8_t flags = 0;
  std::vector<FieldInfo> fields;
  std::string raw;  // the first 32 bytes as read (reserved bytes and code page are kept)

  bool HasMemoFields() const;
  // Encodes bytes 0-31 for writing: `raw` with version, date, count, lengths and flags set.
  std::string EncodeHead(int year, int month, int day) const;
};

// Index of the field `name` names in `fields` (without regard to case or blanks around it), or
// -1. System fields (_NULLFLAGS) are never found: they are not the user's.
int FindFieldIn(const std::vector<FieldInfo>& fields, std::string_view name);

// Parses the header and descriptors of a table file of `fileSize` bytes, given at least its
// first `bytes.size()` bytes (all of H when the file has them). Fails, with a message in
// words, for a file that is not a table or whose structure is damaged: too short, unknown
// version, no fields, a descriptor past H, a field of width 0, or fields that do not fit in the
// record length. The record count is returned as stored; see DbfTable for its repair.
Result<DbfHeader> ParseDbfHeader(std::string_view bytes, uint64_t fileSize);

// Builds the header of a new, empty table (count 0) with `fields` (offsets are computed).
// Fails for an invalid definition: no fields, a bad name, type or width, a duplicate name.
// C N F D L M make a table of version 0x03 (0xF5 with memo fields, M 10 wide). I Y B T V Q or a
// field flagged nullable make one of version 0x30 (0x32 with V or Q): binary types flagged
// binary and of their fixed widths (I 4; B, Y, T 8; a width of 0 takes it), Y with 4
// decimals, M with 4-byte block numbers, the 263-byte back link, table flag 0x02 with memo
// fields, and a last system field _NULLFLAGS when a V, Q or nullable field needs a bit.
Result<DbfHeader> NewDbfHeader(std::vector<FieldInfo> fields);
// The bytes of the header and descriptors of a new table: H bytes.
std::string EncodeDbfHeader(const DbfHeader& header, int year, int month, int day);

}  // namespace xb
