// Index keys as the compact compound format stores them: fixed-length byte strings that sort
// as unsigned bytes, whatever the type of the key expression.
//
//   type        key length   bytes                                             fill byte
//   character   result width the text, padded with blanks                      0x20
//   numeric     8            IEEE-754 double, big-endian; sign bit set when     0x00
//                            the value is positive, all 64 bits inverted
//                            when it is negative (so bytes sort like values)
//   date        8            the Julian day number, encoded as a numeric key;  0x00
//                            the empty date is 0.0 (80 00 .. 00), below any day
//   logical     1            'T' or 'F' (a blank field indexes as 'F')         none: trailing
//                                                                              bytes never
//                                                                              compressed
//   integer     4            a bare I field (4-byte integer): the value as a   0x00
//                            32-bit big-endian number with its sign bit
//                            flipped (1 -> 80 00 00 01, -1 -> 7F FF FF FF)
//   date-time   8            a bare T field: a numeric key of the day number   0x00
//                            plus the time as a fraction of the day (the
//                            empty value is 0.0); the layout is the best one
//                            known, not confirmed by a file of the other
//                            program
// A bare B field (double) and a bare Y field (currency, read as the value) give numeric keys;
// for Y that is likewise unconfirmed. A key whose field may hold the null value (a bare field,
// or an expression on one field, that is nullable) begins with one more byte: 0x00 when the
// field is null (the rest is then fill), 0x80 when not. That follows the documents of the
// other program's format; no file at hand shows it, and a wrong guess is caught where a tag
// is opened, by the check of its entries against the records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace xb {

enum class KeyKind : char {
  kCharacter = 'C',
  kNumeric = 'N',
  kDate = 'D',
  kLogical = 'L',
  kInteger = 'I',
  kDateTime = 'T',
};

// What a tag's key is made of: its kind, its length (the null byte included) and, for a key
// of a nullable field, where the record keeps that field's null bit.
struct KeyForm {
  KeyKind kind = KeyKind::kCharacter;
  int length = 0;
  int nullByte = -1;  // offset of the null flags byte in the record image; -1: no null byte
  uint8_t nullMask = 0;
  // Date-time keys: where the field's 8 stored bytes lie in the record image (the key is
  // made from them, not from the expression's value).
  int storedAt = -1;

  bool Nullable() const { return nullByte >= 0; }
  // Whether the key's field is null in `record`.
  bool IsNull(std::string_view record) const {
    return Nullable() && static_cast<size_t>(nullByte) < record.size() &&
           (static_cast<uint8_t>(record[static_cast<size_t>(nullByte)]) & nullMask) != 0;
  }
};

class KeyCodec {
 public:
  // The byte a leaf drops from the end of its keys and puts back when it reads them; -1 for
  // logical keys, which keep every byte.
  static int FillByte(KeyKind kind);

  // `text` cut or blank-padded to `length` bytes.
  static std::string Character(std::string_view text, int length);
  static std::string Number(double value);
  // `yyyymmdd` as stored in a DBF date field; blanks or anything unreadable is the empty date.
  static std::string Date(std::string_view yyyymmdd);
  static std::string Logical(bool value);
  static std::string Integer(int32_t value);
  // `stored`: the 8 bytes of a T field (day number, then milliseconds, both LE).
  static std::string DateTime(std::string_view stored);

  static double DecodeNumber(std::string_view key);
  static int32_t DecodeInteger(std::string_view key);
  // "YYYYMMDD", or 8 blanks for the empty date (and for any key that is not a whole day).
  static std::string DecodeDate(std::string_view key);

  // Day number of the proleptic Gregorian calendar as the format counts it (2000-01-01 is
  // 2451545); 0 for a date that does not exist.
  static int64_t JulianDay(int year, int month, int day);
  static void CivilFromJulian(int64_t julian, int& year, int& month, int& day);
};

}  // namespace xb
