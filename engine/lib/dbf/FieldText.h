// Field values as text: how the engine reads numbers, dates and logicals out of a record and
// forms the text it stores. Lenient in what it reads (see each function), strict in what it
// writes. The text rules themselves live in the field codec (FieldCodec.h), which the table
// component shares; these are the engine's names for them. Nothing here depends on the process
// locale: the window sets one, and a decimal comma must never reach a table or a key.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FieldCodec.h"
#include "Status.h"
#include "expr/Expression.h"

namespace xb {

// The number an N or F field's text holds: blanks trimmed, leading zeros and left-aligned text
// accepted; blank text, asterisks or text that does not start as a number read as 0. Trailing
// text after the number is ignored.
double ParseNumber(std::string_view text);

// `text` read as a whole as a C-notation number (optional sign, digits, point, exponent), or
// none when anything else is in it or the value is not finite.
std::optional<double> ReadNumber(std::string_view text);

// The text a number takes in a field `width` wide with `decimals` decimals: its shortest
// decimal text, right-aligned, rounded half away from zero on the digits (0.015 gives 0.02),
// a zero before the point when |x| < 1. None when it does not fit (the value is then refused,
// never written as asterisks).
std::optional<std::string> FormatNumber(double value, int width, int decimals);

// Writes the decimal text `text` (C notation without an exponent: sign, digits, point,
// digits; no blanks) into `out` as FormatNumber would write its value, working on the digits
// (exact, no binary rounding). False when the text is not of that form or does not fit.
bool FormatDecimalText(std::string_view text, int width, int decimals, char* out);

// A D field's text when it is a valid date YYYYMMDD (year 0001-9999, real month and day);
// otherwise, including all blanks, the empty date of 8 blanks.
std::string NormalizeDate(std::string_view text);

// T t Y y are true; everything else (F f N n ? blank) is false.
bool ParseLogical(std::string_view text);

// The number a field of the record image `record` holds: N, F and C text by ParseNumber; the
// binary I (4 bytes, or 8 with decimals), B and Y read as stored; L as 1 or 0; 0 otherwise.
double FieldNumber(const FieldInfo& field, std::string_view record);

// --- Values of every field type, the binary ones of the later table versions included ---
//
// Layouts: I 4 bytes signed LE; Y 8 bytes signed LE, the value x 10000; B an 8-byte LE IEEE
// double; T two 4-byte LE integers, the Julian day number (0: the empty datetime) then the
// milliseconds since midnight; V (character) and Q (binary) of width w hold w bytes when their
// length bit is clear, else as many as their last byte says; M G P W of width 4 the memo's
// block number, 4 bytes LE (0: no memo). Null is the field's null bit; the bytes of a null
// field hold its blank value.

// Whether the field is stored as bytes rather than text: its blank value is zero bytes.
bool IsBinaryField(const FieldInfo& field);

// The image of a blank record of `fields`, `recordLength` bytes: a live record with blanks in
// C N F D L fields and 10-character memo references, zero bytes in binary fields and in the
// null flags, and V and Q fields holding the empty value (length bit set, length 0). No field
// is null.
std::string MakeBlankRecord(const std::vector<FieldInfo>& fields, size_t recordLength);

// Whether `field` of the record image holds the null value (never for a field that is not
// nullable). The record must hold the null flags field.
bool IsNullIn(const FieldInfo& field, std::string_view record);

// The value of `field` in the record image as text, never with raw binary bytes: C N F D L and
// 10-character memo references as stored; I a whole number ("-12"); Y with 4 decimals
// ("12.3400"); B with the field's decimals, or its shortest exact text without them; T
// "YYYYMMDDhhmmss" (to the nearest second), empty for the empty datetime; V its bytes up to
// its length; Q its bytes in hexadecimal, two upper-case digits a byte; a 4-byte memo
// reference its block number, empty for none. A null field gives the empty text.
std::string FieldValueText(const FieldInfo& field, std::string_view record);

// The bytes of the value of `field` in the record image: a V or Q field's up to its length,
// any other field's whole width (empty when the record is too short to hold the field).
std::string_view StoredValue(const FieldInfo& field, std::string_view record);

// The date of a T field, "YYYYMMDD", or 8 blanks for the empty datetime.
std::string DateTimeDate(const FieldInfo& field, std::string_view record);

// Stores the text `text` as the value of `field` into the record image `record` (the whole
// image: the null and length bits live apart from the field's bytes) and clears the field's
// null bit. C N F D L as xbcodec::EncodeText; I a whole number within 32 bits; Y a number,
// rounded half away from zero to 4 decimals on its digits; B any finite number; T
// "YYYYMMDDhhmmss", "YYYYMMDD hh:mm:ss" or "YYYYMMDD" (blank: the empty datetime); V the text,
// cut to the width; Q hexadecimal digits, at most the width's bytes. Blank text stores 0 in I
// Y B. A memo reference of 4 bytes takes no text (its memo is written as a memo). Text that is
// no value of the field is refused in words naming the field, and the record is unchanged.
Status EncodeFieldValue(const FieldInfo& field, std::string_view text, char* record);

// Makes `field` of the record image null: its null bit set, its bytes the blank value. Refused,
// naming the field, when the field is not nullable.
Status EncodeNullValue(const FieldInfo& field, char* record);

}  // namespace xb
