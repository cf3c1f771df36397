/*
 * Converts between the text of a field's value and its bytes in a record image, across the binary
 * layouts (I, B, Y, T, V, Q and 4-byte memo references) and the text layouts that xbcodec encodes.
 * The readers (FieldNumber, FieldValueText, StoredValue) take the record as a string_view and
 * return empty or zero when the field does not lie inside it. The writers (EncodeFieldValue,
 * EncodeNullValue) take a raw pointer and write at the field's offset with no bounds check, so
 * they need a whole record image. Null and length bits live in the hidden flags field at
 * nullFlagsOffset: a successful encode clears the null bit, and a V or Q value shorter than its
 * width stores its length in the last byte and sets the length bit.
 */
#include "dbf/FieldText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "AsciiText.h"
#include "CivilDate.h"

namespace xb {
namespace {

// Assembles n bytes least significant first, then sign-extends from the top bit of the last byte:
// for n = 4 and FF FF FF FF, bit 31 is set, the upper 32 bits are filled and the result is -1. The
// n < 8 guard also keeps the shift by 8 * n below 64.
int64_t LeSigned(std::string_view b, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= uint64_t(uint8_t(b[i])) << (8 * i);
  if (n < 8 && (v >> (8 * n - 1)) & 1) v |= ~uint64_t(0) << (8 * n);
  return int64_t(v);
}

// A negative value cast to uint64_t keeps its two's complement bytes, so -1 with n = 4 writes FF
// FF FF FF.
void PutLe(char* at, uint64_t v, size_t n) {
  for (size_t i = 0; i < n; ++i) at[i] = char((v >> (8 * i)) & 0xFF);
}

// The Julian day number of 1970-01-01: day numbers of T fields count from far earlier.
constexpr int64_t kJulianOfEpoch = 2440588;
constexpr int64_t kMillisPerDay = 86400000;

// Callers also require a width of 4 before treating the field as a memo block number.
bool IsMemoType(char type) {
  return type == 'M' || type == 'G' || type == 'P' || type == 'W';
}

bool HasFlagBits(const FieldInfo& f, std::string_view record) {
  return f.nullFlagsOffset >= 0 && size_t(f.nullFlagsOffset) < record.size();
}

// Bit 10 is bit 2 of the byte at nullFlagsOffset + 1. A negative bit number (the field has no such
// bit) or a record without the flags field reads as false.
bool FlagBit(const FieldInfo& f, std::string_view record, int bit) {
  if (bit < 0 || !HasFlagBits(f, record)) return false;
  size_t at = size_t(f.nullFlagsOffset) + size_t(bit / 8);
  return at < record.size() && (uint8_t(record[at]) >> (bit % 8)) & 1;
}

// The record image's length is not known here: callers pass whole images, in which the null
// flags field (whose offset the header checked) always lies.
void SetFlagBit(const FieldInfo& f, char* record, int bit, bool on) {
  if (bit < 0 || f.nullFlagsOffset < 0) return;
  // Same byte and mask rule as FlagBit: bit 10 gives byte nullFlagsOffset + 1 and mask 0x04.
  char& b = record[f.nullFlagsOffset + bit / 8];
  const uint8_t mask = uint8_t(1u << (bit % 8));
  b = char(on ? (uint8_t(b) | mask) : (uint8_t(b) & ~mask));
}

// Writes the blank value of `field` into the record image (the length bit of V and Q included).
void BlankInto(const FieldInfo& f, char* record) {
  char* at = record + f.offset;
  std::memset(at, IsBinaryField(f) ? 0 : ' ', size_t(f.width));
  // A blank V or Q value is one of length 0: its last byte is 0 and its length bit is set, so
  // VarLength reads it as empty.
  if (f.lengthBit >= 0) {
    at[f.width - 1] = 0;
    SetFlagBit(f, record, f.lengthBit, true);
  }
}

// For example "field NAME C(10)", the tail of every refusal message.
std::string ShapeText(const FieldInfo& f) {
  return "field " + f.name + " " + std::string(1, f.type) + "(" + std::to_string(f.width) + ")";
}

Status Refuse(const FieldInfo& f, std::string_view text, const char* what) {
  return Status::InvalidArgument("Value \"" + std::string(text) + "\" is " + what + " for " +
                                 ShapeText(f));
}

Status DoesNotFit(const FieldInfo& f, std::string_view text) {
  return Status::InvalidArgument("Value " + std::string(text) + " does not fit " + ShapeText(f));
}

// The whole number `t` names (sign and digits, or a number of any notation with no fraction);
// one past the range of 32 bits stands for any larger magnitude. None when it is no number or
// not whole.
std::optional<int64_t> ReadWhole(std::string_view t) {
  // Plain integers take the from_chars path, which rejects a leading '+', so that sign is skipped
  // first. Any other notation goes through ReadNumber and must have no fraction.
  int64_t v = 0;
  const char* from = t.data() + (!t.empty() && t[0] == '+' ? 1 : 0);
  auto [end, error] = std::from_chars(from, t.data() + t.size(), v);
  if (error == std::errc() && end == t.data() + t.size() && from != end) return v;
  std::optional<double> d = ReadNumber(t);
  if (!d || *d != std::trunc(*d)) return std::nullopt;
  // Clamping keeps the conversion to int64_t defined: 1e30 becomes 5000000000, and the caller's
  // int32 range check then reports that it does not fit.
  if (std::fabs(*d) > 4.0e9) return *d < 0 ? int64_t(-5000000000) : int64_t(5000000000);
  return int64_t(*d);
}

// Returns -1 on any non-digit; callers treat a negative result as invalid.
int Digits(std::string_view t, size_t at, size_t n) {
  int v = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = t[at + i];
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Day number and milliseconds of a datetime text; false when it is none.
bool ReadDateTime(std::string_view t, uint32_t* julian, uint32_t* millis) {
  // Three shapes are accepted: 8 characters (YYYYMMDD, midnight), 14 (YYYYMMDDhhmmss) and 17
  // (YYYYMMDD hh:mm:ss). Example: "20000101120000" gives millis = 43200 * 1000 = 43200000.
  int hh = 0, mm = 0, ss = 0;
  if (t.size() == 14) {
    hh = Digits(t, 8, 2);
    mm = Digits(t, 10, 2);
    ss = Digits(t, 12, 2);
  } else if (t.size() == 17) {
    if (t[8] != ' ' || t[11] != ':' || t[14] != ':') return false;
    hh = Digits(t, 9, 2);
    mm = Digits(t, 12, 2);
    ss = Digits(t, 15, 2);
  } else if (t.size() != 8) {
    return false;
  }
  const int y = Digits(t, 0, 4), mo = Digits(t, 4, 2), d = Digits(t, 6, 2);
  if (y < 0 || mo < 0 || d < 0 || !xbcodec::IsValidDate(y, mo, d)) return false;
  if (hh < 0 || hh > 23 || mm < 0 || mm > 59 || ss < 0 || ss > 59) return false;
  *julian = uint32_t(xbcodec::DaysFromCivil(y, unsigned(mo), unsigned(d)) + kJulianOfEpoch);
  *millis = uint32_t((hh * 3600 + mm * 60 + ss) * 1000);
  return true;
}

// Seconds since 1970-01-01 of a T field, rounded to the nearest second; none when empty.
std::optional<int64_t> DateTimeSeconds(std::string_view bytes) {
  // A day number of 0 is the empty datetime. Both halves are read as unsigned, and the
  // milliseconds round half up: 1500 ms becomes 2 s.
  const int64_t julian = int64_t(uint32_t(LeSigned(bytes, 4)));
  if (julian == 0) return std::nullopt;
  const int64_t millis = int64_t(uint32_t(LeSigned(bytes.substr(4), 4)));
  return (julian - kJulianOfEpoch) * 86400 + (millis + 500) / 1000;
}

// Assumes 0 <= v <= 99; callers pass months, days, hours, minutes and seconds.
std::string TwoDigits(int64_t v) {
  return std::string{char('0' + v / 10), char('0' + v % 10)};
}

// The length of the value of a V or Q field: its last byte when its length bit is set (never
// more than the bytes before it), else its width.
size_t VarLength(const FieldInfo& f, std::string_view record) {
  // The clamp keeps a damaged length byte inside the field: with width 10 and a last byte of 200,
  // the length is 9.
  if (!FlagBit(f, record, f.lengthBit)) return size_t(f.width);
  return std::min<size_t>(uint8_t(record[size_t(f.offset + f.width - 1)]), size_t(f.width - 1));
}

}  // namespace

double ParseNumber(std::string_view text) {
  return xbcodec::ParseNumber(text);
}

std::optional<double> ReadNumber(std::string_view text) {
  return xbcodec::ReadNumber(text);
}

// The width is limited to 1..64 columns. The text starts as blanks, EncodeNumber fills it, and any
// fault gives no text.
std::optional<std::string> FormatNumber(double value, int width, int decimals) {
  if (width < 1 || width > 64) return std::nullopt;
  std::string text(size_t(width), ' ');
  if (xbcodec::EncodeNumber(value, width, decimals, text.data()) != xbcodec::Fault::kNone)
    return std::nullopt;
  return text;
}

bool FormatDecimalText(std::string_view text, int width, int decimals, char* out) {
  return xbcodec::EncodeDecimalText(text, width, decimals, out) == xbcodec::Fault::kNone;
}

std::string NormalizeDate(std::string_view text) {
  return xbcodec::NormalizeDate(text);
}

bool ParseLogical(std::string_view text) {
  return xbcodec::ParseLogical(text);
}

double FieldNumber(const FieldInfo& field, std::string_view record) {
  if (field.offset < 0 || size_t(field.offset) + size_t(field.width) > record.size()) return 0.0;
  std::string_view t = record.substr(size_t(field.offset), size_t(field.width));
  switch (field.type) {
    case 'I':
      if (t.size() == 4) return double(LeSigned(t, 4));
      if (t.size() == 8) return double(LeSigned(t, 8)) / std::pow(10.0, field.decimals);
      return 0.0;
    case 'B':
      if (t.size() == 8) {
        // The bytes are an IEEE double's bit pattern; NaN and infinities read as 0.
        uint64_t bits = uint64_t(LeSigned(t, 8));
        double v;
        std::memcpy(&v, &bits, 8);
        return std::isfinite(v) ? v : 0.0;
      }
      return 0.0;
    case 'Y':
      // Y stores ten-thousandths: 123456 reads as 12.3456.
      if (t.size() == 8) return double(LeSigned(t, 8)) / 10000.0;
      return 0.0;
    case 'L':
      return ParseLogical(t) ? 1.0 : 0.0;
    default:
      return ParseNumber(t);
  }
}

// A type letter counts as binary only at its fixed width. Q and the system type '0' are binary at
// any width.
bool IsBinaryField(const FieldInfo& field) {
  switch (field.type) {
    case 'I':
      return field.width == 4;
    case 'B':  // 10 wide it is the older versions' binary memo, a text reference
    case 'Y':
    case 'T':
      return field.width == 8;
    case 'Q':
    case '0':
      return true;
    case 'M':
    case 'G':
    case 'P':
    case 'W':
      return field.width == 4;
    default:
      return false;
  }
}

// Order matters. The first pass zeroes every binary field, the system flags field included, so all
// null bits start clear. The second pass blanks the user fields, which sets the V and Q length
// bits in those zeroed flags; zeroing the flags afterwards would lose them. Fields that overrun
// recordLength are skipped.
std::string MakeBlankRecord(const std::vector<FieldInfo>& fields, size_t recordLength) {
  std::string image(recordLength, ' ');
  for (const FieldInfo& f : fields)
    if (size_t(f.offset) + size_t(f.width) <= recordLength && IsBinaryField(f))
      std::memset(image.data() + f.offset, 0, size_t(f.width));
  for (const FieldInfo& f : fields)
    if (size_t(f.offset) + size_t(f.width) <= recordLength && !f.System())
      BlankInto(f, image.data());
  return image;
}

bool IsNullIn(const FieldInfo& field, std::string_view record) {
  return FlagBit(field, record, field.nullBit);
}

std::string FieldValueText(const FieldInfo& field, std::string_view record) {
  if (field.offset < 0 || size_t(field.offset) + size_t(field.width) > record.size()) return {};
  // A null value reads as empty text, like a field outside the record.
  if (IsNullIn(field, record)) return {};
  std::string_view t = record.substr(size_t(field.offset), size_t(field.width));
  switch (field.type) {
    case 'I':
      if (t.size() == 4) return std::to_string(LeSigned(t, 4));
      break;
    case 'Y':
      if (t.size() == 8) {
        const int64_t v = LeSigned(t, 8);
        // The magnitude is taken in unsigned arithmetic, so the most negative value negates
        // without overflow. Example: -123456 gives "-12.3456", and 5 gives "0.0005".
        const uint64_t magnitude = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
        std::string fraction = std::to_string(magnitude % 10000);
        return (v < 0 ? "-" : "") + std::to_string(magnitude / 10000) + "." +
               std::string(4 - fraction.size(), '0') + fraction;
      }
      break;
    case 'B':
      if (t.size() == 8) {
        const double v = FieldNumber(field, record);
        // With decimals, B is formatted to that many decimals in 64 columns and trimmed;
        // otherwise, or when formatting fails, ValueText decides the form.
        if (field.decimals > 0) {
          std::string text(64, ' ');
          if (xbcodec::EncodeNumber(v, 64, field.decimals, text.data()) == xbcodec::Fault::kNone)
            return std::string(xbcodec::TrimBlanks(text));
        }
        return xbcodec::ValueText(v);
      }
      break;
    case 'T':
      if (t.size() == 8) {
        std::optional<int64_t> seconds = DateTimeSeconds(t);
        if (!seconds) return {};
        // Floor division for instants before 1970: -1 second gives day -1 and inDay 86399.
        const int64_t days = *seconds >= 0 ? *seconds / 86400 : (*seconds - 86399) / 86400;
        const int64_t inDay = *seconds - days * 86400;
        int64_t y;
        unsigned m, d;
        xbcodec::CivilFromDays(days, y, m, d);
        // Years that do not fit four digits give empty text.
        if (y < 1 || y > 9999) return {};
        std::string year = std::to_string(y);
        return std::string(4 - year.size(), '0') + year + TwoDigits(m) + TwoDigits(d) +
               TwoDigits(inDay / 3600) + TwoDigits(inDay / 60 % 60) + TwoDigits(inDay % 60);
      }
      break;
    case 'V':
      return std::string(t.substr(0, VarLength(field, record)));
    // Two upper-case hex digits per stored byte, only up to the value's length.
    case 'Q': {
      static constexpr char kHex[] = "0123456789ABCDEF";
      std::string hex;
      for (char c : t.substr(0, VarLength(field, record))) {
        hex += kHex[uint8_t(c) >> 4];
        hex += kHex[uint8_t(c) & 15];
      }
      return hex;
    }
    default:
      // A block number of 0 means the field has no memo and reads as empty.
      if (IsMemoType(field.type) && t.size() == 4) {
        const uint32_t block = uint32_t(LeSigned(t, 4));
        return block == 0 ? std::string() : std::to_string(block);
      }
      break;
  }
  // Text types, and binary letters at widths that are not their layout, return the raw bytes.
  return std::string(t);
}

// Returns the raw bytes, with V and Q cut to their length; it does not check the null bit.
std::string_view StoredValue(const FieldInfo& field, std::string_view record) {
  if (field.offset < 0 || size_t(field.offset) + size_t(field.width) > record.size()) return {};
  size_t length = field.lengthBit >= 0 ? VarLength(field, record) : size_t(field.width);
  return record.substr(size_t(field.offset), length);
}

// The YYYYMMDD part of the T field's text; a null or empty datetime gives eight blanks.
std::string DateTimeDate(const FieldInfo& field, std::string_view record) {
  std::string text = FieldValueText(field, record);
  if (text.size() < 8) return std::string(8, ' ');
  return text.substr(0, 8);
}

Status EncodeFieldValue(const FieldInfo& field, std::string_view text, char* record) {
  char* at = record + field.offset;
  const std::string_view trimmed = xbcodec::TrimBlanks(text);
  // A type letter with a width its binary layout does not have is text, as the older versions
  // use some of these letters.
  const char layout = IsBinaryField(field) || field.type == 'V' ? field.type : ' ';
  switch (layout) {
    case 'I': {
      // Empty or blank text stores 0 for I, Y, B and T alike.
      std::optional<int64_t> v = trimmed.empty() ? 0 : ReadWhole(trimmed);
      if (!v) return Refuse(field, text, "not a whole number");
      if (*v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max())
        return DoesNotFit(field, text);
      PutLe(at, uint64_t(*v), 4);
      break;
    }
    case 'Y': {
      // The digits rounded to 4 decimals as an N field would take them, then read back as a
      // whole number of ten-thousandths: exact, never through a binary fraction.
      int64_t v = 0;
      if (!trimmed.empty()) {
        char digits[64];
        // For example "12.5" is laid out with 4 decimals; keeping only the sign and digits gives
        // "125000", which is stored as 125000. Text that is not plain decimal notation is read
        // with ReadNumber and laid out by EncodeNumber instead.
        xbcodec::Fault fault = xbcodec::EncodeDecimalText(trimmed, sizeof digits, 4, digits);
        if (fault == xbcodec::Fault::kNotANumber) {
          std::optional<double> number = ReadNumber(trimmed);
          if (!number) return Refuse(field, text, "not a number");
          fault = xbcodec::EncodeNumber(*number, sizeof digits, 4, digits);
        }
        if (fault != xbcodec::Fault::kNone) return DoesNotFit(field, text);
        std::string whole;
        for (char c : std::string_view(digits, sizeof digits))
          if (c == '-' || (c >= '0' && c <= '9')) whole += c;
        auto [end, error] = std::from_chars(whole.data(), whole.data() + whole.size(), v);
        if (error != std::errc() || end != whole.data() + whole.size())
          return DoesNotFit(field, text);
      }
      PutLe(at, uint64_t(v), 8);
      break;
    }
    case 'B': {
      std::optional<double> v = trimmed.empty() ? 0.0 : ReadNumber(trimmed);
      if (!v) return Refuse(field, text, "not a number");
      uint64_t bits;
      // Stores the double's bit pattern, least significant byte first, which is what FieldNumber
      // reads back.
      std::memcpy(&bits, &*v, 8);
      PutLe(at, bits, 8);
      break;
    }
    case 'T': {
      uint32_t julian = 0, millis = 0;
      if (!trimmed.empty() && !ReadDateTime(trimmed, &julian, &millis))
        return Refuse(field, text, "not a datetime (YYYYMMDDhhmmss)");
      PutLe(at, julian, 4);
      PutLe(at + 4, millis, 4);
      break;
    }
    case 'V':
    case 'Q': {
      std::string bytes;
      if (field.type == 'V') {
        // V text is neither trimmed nor refused: whatever lies past the width is cut off.
        bytes = std::string(text.substr(0, size_t(field.width)));
      } else {
        // Q text must be whole hex pairs; each pair becomes one byte, upper or lower case.
        if (text.size() % 2 != 0) return Refuse(field, text, "not hexadecimal");
        for (size_t i = 0; i < text.size(); i += 2) {
          uint8_t b = 0;
          auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, b, 16);
          if (error != std::errc() || end != text.data() + i + 2)
            return Refuse(field, text, "not hexadecimal");
          bytes += char(b);
        }
        if (bytes.size() > size_t(field.width)) return DoesNotFit(field, text);
      }
      // A full-width value uses the last byte, leaving no room for a length, so its length bit is
      // cleared. A shorter one keeps its length there: V(10) "abc" stores abc, then blanks, then
      // byte 9 = 3, and the length bit is set.
      const bool full = bytes.size() == size_t(field.width);
      std::memset(at, field.type == 'V' ? ' ' : 0, size_t(field.width));
      std::memcpy(at, bytes.data(), bytes.size());
      if (!full) at[field.width - 1] = char(bytes.size());
      SetFlagBit(field, record, field.lengthBit, !full);
      break;
    }
    default: {
      // Memo text goes to the memo file; the record only holds its block number.
      if (IsMemoType(field.type) && field.width == 4)
        return Status::InvalidArgument("field " + field.name +
                                       " is a memo field: its text is stored as a memo");
      if (field.type == '0' || field.System())
        return Status::InvalidArgument("field " + field.name + " is not the user's");
      // Text layouts (C N F D L and the like) are left to xbcodec, which also words the refusal.
      const xbcodec::FieldShape shape{field.name, field.type, field.width, field.decimals};
      xbcodec::Fault fault = xbcodec::EncodeText(shape, text, at);
      if (fault != xbcodec::Fault::kNone)
        return Status::InvalidArgument(xbcodec::FaultText(fault, shape, text));
      break;
    }
  }
  // Every successful encode makes the field non-null.
  SetFlagBit(field, record, field.nullBit, false);
  return Status::Ok();
}

// Only fields that have a null bit can be null. The bytes are blanked as well, so a null field
// holds its blank value with the null bit set.
Status EncodeNullValue(const FieldInfo& field, char* record) {
  if (field.nullBit < 0 || field.nullFlagsOffset < 0)
    return Status::InvalidArgument("field " + field.name + " cannot hold the null value");
  BlankInto(field, record);
  SetFlagBit(field, record, field.nullBit, true);
  return Status::Ok();
}

}  // namespace xb
