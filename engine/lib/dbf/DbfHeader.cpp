/*
 * Converts between a table file's header bytes (a 32-byte head, 32-byte field descriptors, a 0x0D
 * terminator) and a DbfHeader. ParseDbfHeader reads the little-endian counts and walks the
 * descriptors, giving each field its byte offset in the record. AssignNullBits then numbers the
 * length and null bits of every field. NewDbfHeader checks a field list, picks the older or later
 * format, adds a system null flags field when one is needed and works out the header and record
 * lengths. EncodeDbfHeader writes a header back to bytes, starting from the kept raw head.
 */
#include "dbf/DbfHeader.h"

#include <algorithm>
#include <cstring>

#include "AsciiText.h"

namespace xb {
namespace {

// Little-endian read: the bytes 0x34, 0x12 give 0x1234. The result is uint32_t so that Le32 can
// shift it by 16 without losing bits.
uint32_t Le16(std::string_view b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8;
}
uint32_t Le32(std::string_view b, size_t at) {
  return Le16(b, at) | Le16(b, at + 2) << 16;
}
// Writes the low byte first; b must already hold at + 2 bytes, because indexing does not grow the
// string.
void PutLe16(std::string& b, size_t at, uint32_t v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char((v >> 8) & 0xFF);
}
void PutLe32(std::string& b, size_t at, uint32_t v) {
  PutLe16(b, at, v & 0xFFFF);
  PutLe16(b, at + 2, v >> 16);
}

// The bits of the null flags field: one per V or Q field (its length is in its last byte),
// then one per nullable field, in the order of the fields; a V or Q field that may be null
// has its length bit first.
Status AssignNullBits(std::vector<FieldInfo>& fields) {
  // The flags field is the system field of type '0' named _NULLFLAGS, matched without regard to
  // case; if several match, the last one wins.
  const FieldInfo* flagsField = nullptr;
  for (const FieldInfo& f : fields)
    if (f.System() && f.type == '0' && xbcodec::EqualsNoCase(f.name, "_NULLFLAGS")) flagsField = &f;
  // Example: a nullable V field then a nullable N field give the V field lengthBit 0 and nullBit
  // 1, and the N field nullBit 2, so three bits in all.
  int bits = 0;
  for (FieldInfo& f : fields) {
    if (f.System()) continue;
    if (f.type == 'V' || f.type == 'Q') f.lengthBit = bits++;
    if (f.flags & kFieldNullable) f.nullBit = bits++;
  }
  if (bits == 0) return Status::Ok();
  // The flags field needs a bit for each of these: 9 bits require a width of at least 2 bytes.
  if (!flagsField || bits > flagsField->width * 8)
    return Status::Corrupt(
        "table has nullable or variable-length fields but no room for their "
        "null flags");
  const int at = flagsField->offset;
  // Every field, system fields included, records where the single flags field lies in the record.
  for (FieldInfo& f : fields) f.nullFlagsOffset = at;
  return Status::Ok();
}

}  // namespace

// Any version byte outside this list makes ParseDbfHeader reject the file as not a table.
bool IsKnownVersion(uint8_t v) {
  switch (v) {
    case 0x02:
    case 0x03:
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x43:
    case 0x63:
    case 0x83:
    case 0x8B:
    case 0x8E:
    case 0xCB:
    case 0xF5:
    case 0xFB:
      return true;
    default:
      return false;
  }
}

// Only these versions have descriptors that carry flags and auto-increment data from byte 18 on.
bool IsVisualVersion(uint8_t version) {
  return version == 0x30 || version == 0x31 || version == 0x32;
}

// The name is trimmed of blanks and compared without case. System fields such as the null flags
// field are never found, and the function returns -1 when no field matches.
int FindFieldIn(const std::vector<FieldInfo>& fields, std::string_view name) {
  name = xbcodec::TrimBlanks(name);
  for (size_t i = 0; i < fields.size(); ++i)
    if (!fields[i].System() && xbcodec::EqualsNoCase(fields[i].name, name)) return int(i);
  return -1;
}

// These field types keep their data in a memo file, and the result sets the memo version or flag
// in NewDbfHeader.
bool DbfHeader::HasMemoFields() const {
  return std::any_of(fields.begin(), fields.end(), [](const FieldInfo& f) {
    return f.type == 'M' || f.type == 'G' || f.type == 'P' || f.type == 'W';
  });
}

// Starts from raw, so head bytes not overwritten here keep what was read; they are zero for a new
// header. The year is stored minus 1900 and clamped to 0..255, so 2024 becomes 124.
std::string DbfHeader::EncodeHead(int year, int month, int day) const {
  std::string b = raw;
  b.resize(32, '\0');
  b[0] = char(version);
  b[1] = char(std::clamp(year - 1900, 0, 255));
  b[2] = char(month);
  b[3] = char(day);
  PutLe32(b, 4, recordCount);
  PutLe16(b, 8, headerLength);
  PutLe16(b, 10, recordLength);
  b[28] = char(flags);
  return b;
}

Result<DbfHeader> ParseDbfHeader(std::string_view bytes, uint64_t fileSize) {
  if (fileSize < 32 || bytes.size() < 32) return Status::Corrupt("file is too short to be a table");
  DbfHeader h;
  h.version = uint8_t(bytes[0]);
  if (!IsKnownVersion(h.version)) return Status::Corrupt("not a table (unknown version byte)");
  h.recordCount = Le32(bytes, 4);
  h.headerLength = Le16(bytes, 8);
  h.recordLength = Le16(bytes, 10);
  h.flags = uint8_t(bytes[28]);
  h.raw = std::string(bytes.substr(0, 32));
  // 65 is the smallest valid length: the 32-byte head, one 32-byte descriptor and the terminator
  // byte.
  if (h.headerLength < 32 + 32 + 1) return Status::Corrupt("table header is too short");
  if (h.headerLength > fileSize)
    return Status::Corrupt("table file is truncated inside its header");
  if (bytes.size() < h.headerLength) return Status::Corrupt("table header could not be read whole");
  if (h.recordLength < 2) return Status::Corrupt("table record length is invalid");

  // Byte 0 of each record belongs to no field, so the first field starts at 1.
  uint32_t offset = 1;
  // Descriptors end at the 0x0D, or where no whole descriptor fits before H (some writers end
  // them with another byte).
  for (size_t at = 32; at + 32 <= h.headerLength && bytes[at] != '\x0D'; at += 32) {
    std::string_view d = bytes.substr(at, 32);
    FieldInfo f;
    size_t nameLength = 0;
    while (nameLength < 11 && d[nameLength] != '\0') ++nameLength;
    for (size_t i = 0; i < nameLength; ++i) f.name.push_back(xbcodec::UpperAscii(d[i]));
    f.type = xbcodec::UpperAscii(d[11]);
    f.width = uint8_t(d[16]);
    f.decimals = uint8_t(d[17]);
    if (IsVisualVersion(h.version)) {
      f.flags = uint8_t(d[18]);
      if (f.flags & kFieldAutoIncrement) {
        f.autoNext = Le32(d, 19);
        f.autoStep = uint8_t(d[23]);
      }
    }
    if (f.type == 'C' && f.decimals != 0) {  // wide character fields keep the high byte here
      // Example: a width byte of 44 with 1 in the decimals byte gives a width of 300.
      f.width += f.decimals * 256;
      f.decimals = 0;
    }
    if (f.width == 0) return Status::Corrupt("field " + f.name + " has no width");
    f.offset = int(offset);
    offset += uint32_t(f.width);
    // A field may end exactly at recordLength; any field that extends past it is rejected.
    if (offset > h.recordLength)
      return Status::Corrupt("field " + f.name + " lies outside the record");
    h.fields.push_back(std::move(f));
  }
  if (h.fields.empty()) return Status::Corrupt("table has no fields");
  if (Status s = AssignNullBits(h.fields); !s) return s;
  // The loop can stop at the length limit instead of at a 0x0D byte. This check rejects
  // descriptors that fill the header with no byte left for a terminator.
  if (32 + 32 * h.fields.size() + 1 > h.headerLength)
    return Status::Corrupt("table header is damaged (no room for its terminator)");
  return h;
}

Result<DbfHeader> NewDbfHeader(std::vector<FieldInfo> fields) {
  if (fields.empty()) return Status::InvalidArgument("a table needs at least one field");
  // With the null flags field added, the total stays at 255 or fewer (see the check below).
  if (fields.size() > 255) return Status::InvalidArgument("too many fields");
  DbfHeader h;
  // Binary types and nullable fields exist only in the later versions; a table without them
  // is written as the older versions write it, byte for byte.
  bool visual = false, variable = false;
  // This first pass must decide the format before widths are checked, because the accepted memo
  // width depends on it.
  for (FieldInfo& f : fields) {
    f.type = xbcodec::UpperAscii(f.type);
    if (std::string_view("IYBTVQ").find(f.type) != std::string_view::npos ||
        (f.flags & kFieldNullable))
      visual = true;
    if (f.type == 'V' || f.type == 'Q') variable = true;
  }
  // Fixed-width binary types: a width of 0 takes theirs.
  auto fixed = [](FieldInfo& f, int width) {
    bool ok = f.width == width || f.width == 0;
    f.width = width;
    f.flags |= kFieldBinary;
    return ok;
  };
  uint32_t offset = 1;
  for (size_t i = 0; i < fields.size(); ++i) {
    FieldInfo& f = fields[i];
    // Names are uppercased before they are validated and compared, so "amt" and "AMT" count as
    // duplicates.
    for (char& c : f.name) c = xbcodec::UpperAscii(c);
    f.type = xbcodec::UpperAscii(f.type);
    if (f.name.empty() || f.name.size() > 10)
      return Status::InvalidArgument("invalid field name: \"" + f.name + "\"");
    for (char c : f.name)
      if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
        return Status::InvalidArgument("invalid field name: \"" + f.name + "\"");
    if (f.name[0] >= '0' && f.name[0] <= '9')
      return Status::InvalidArgument("invalid field name: \"" + f.name + "\"");
    for (size_t j = 0; j < i; ++j)
      if (fields[j].name == f.name)
        return Status::InvalidArgument("duplicate field name: " + f.name);
    bool ok = false;
    switch (f.type) {
      case 'C':
        ok = f.width >= 1 && f.width <= 254 && f.decimals == 0;
        break;
      case 'N':
      case 'F':
        // Example: a width of 5 allows 0 to 3 decimals.
        ok = f.width >= 1 && f.width <= 20 && f.decimals >= 0 &&
             (f.decimals == 0 || f.decimals <= f.width - 2);
        break;
      case 'D':
        ok = (f.width == 8 || f.width == 0) && f.decimals == 0;
        f.width = 8;
        break;
      case 'L':
        ok = (f.width == 1 || f.width == 0) && f.decimals == 0;
        f.width = 1;
        break;
      case 'M':
        // The later versions keep binary block numbers of 4 bytes.
        ok = (f.width == 10 || f.width == 0 || (visual && f.width == 4)) && f.decimals == 0;
        // A memo field ends up 4 bytes wide in the later format and 10 bytes wide in the older
        // one.
        f.width = visual ? 4 : 10;
        break;
      case 'I':
      case 'T':
        ok = fixed(f, f.type == 'I' ? 4 : 8) && f.decimals == 0;
        break;
      case 'Y':
        ok = fixed(f, 8) && (f.decimals == 0 || f.decimals == 4);
        // Y always ends with 4 decimals, whatever was given.
        f.decimals = 4;
        break;
      case 'B':
        ok = fixed(f, 8) && f.decimals >= 0 && f.decimals <= 18;
        break;
      case 'V':
      case 'Q':
        ok = f.width >= 1 && f.width <= 254 && f.decimals == 0;
        if (f.type == 'Q') f.flags |= kFieldBinary;
        break;
      default:
        ok = false;
    }
    if (!ok) return Status::InvalidArgument("invalid definition of field " + f.name);
    f.offset = int(offset);
    offset += uint32_t(f.width);
  }
  if (visual) {
    // The null flags field: one bit per V or Q field and one per nullable field.
    int bits = 0;
    for (const FieldInfo& f : fields)
      bits += (f.type == 'V' || f.type == 'Q' ? 1 : 0) + ((f.flags & kFieldNullable) ? 1 : 0);
    if (bits > 0) {
      if (fields.size() >= 255) return Status::InvalidArgument("too many fields");
      FieldInfo flagsField;
      flagsField.name = "_NULLFLAGS";
      flagsField.type = '0';
      // Rounds up to whole bytes: 3 bits take 1 byte, and 9 bits take 2.
      flagsField.width = (bits + 7) / 8;
      flagsField.flags = kFieldSystem | kFieldBinary;
      flagsField.offset = int(offset);
      offset += uint32_t(flagsField.width);
      fields.push_back(std::move(flagsField));
    }
  }
  // The record length is written with PutLe16, so it must fit in 16 bits.
  if (offset > 0xFFFF) return Status::InvalidArgument("record is too long");
  h.fields = std::move(fields);
  if (visual) {
    if (Status s = AssignNullBits(h.fields); !s) return s;
    // 0x32 marks tables with V or Q fields; ParseDbfHeader treats 0x30 to 0x32 alike.
    h.version = variable ? 0x32 : 0x30;
    h.flags = h.HasMemoFields() ? kDbfFlagMemo : 0;
    // Head, descriptors and terminator, followed by the back link area.
    h.headerLength = uint32_t(32 + 32 * h.fields.size() + 1 + kDbfBackLinkLength);
  } else {
    h.version = h.HasMemoFields() ? kDbfFptMemo : kDbfNoMemo;
    // Example: 3 fields give 32 * 3 + 34 = 130, which is the head, the descriptors, the terminator
    // and one more byte.
    h.headerLength = uint32_t(32 * h.fields.size() + 34);
  }
  h.recordLength = offset;
  // The raw head is all zero here, so EncodeHead supplies every meaningful byte.
  h.raw.assign(32, '\0');
  return h;
}

std::string EncodeDbfHeader(const DbfHeader& header, int year, int month, int day) {
  std::string b = header.EncodeHead(year, month, day);
  for (const FieldInfo& f : header.fields) {
    std::string d(32, '\0');
    // Copies at most 10 name bytes; the rest of the descriptor stays zero, so byte 10 is always
    // NUL.
    std::memcpy(d.data(), f.name.data(), std::min<size_t>(f.name.size(), 10));
    d[11] = f.type;
    // Bytes 12 to 15 hold the field's record offset. ParseDbfHeader ignores them and works out
    // offsets from the widths.
    PutLe32(d, 12, uint32_t(f.offset));
    d[16] = char(f.width & 0xFF);
    d[17] = char(f.decimals);
    d[18] = char(f.flags);
    if (f.flags & kFieldAutoIncrement) {
      PutLe32(d, 19, f.autoNext);
      d[23] = char(f.autoStep);
    }
    b += d;
  }
  b += '\x0D';
  // Pads with zeros up to headerLength, which fills whatever follows the terminator, such as the
  // back link area.
  b.resize(header.headerLength, '\0');
  return b;
}

}  // namespace xb
