// The text of field values in a DBF record image, one rule for every writer: the engine's
// entries (xb_Replace, the delimited append) and the table component's posting.
//
// Numbers are stored as the shortest decimal text of the value, rounded half away from zero on
// its digits to the field's decimals, so 0.015 is stored as 0.02 and 2.675 as 2.68 whichever
// path wrote them. A value that does not fit its field, or text that is not a value of the
// field's type, is refused with a message naming the field; nothing is ever written as
// asterisks. Reading is lenient: blanks and asterisks (an overflow other programs wrote) read
// as 0.
//
// Standard library only; no I/O, no locale (a decimal comma never reaches a field).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace xbcodec {

// What the codec needs to know of a field: its name (for messages), its DBF type letter
// (C N F D L ...), width and decimals.
struct FieldShape {
  std::string_view name;
  char type = 'C';
  int width = 0;
  int decimals = 0;
};

enum class Fault {
  kNone,
  kDoesNotFit,   // a number wider than its field
  kNotANumber,   // N or F text that is no number
  kNotADate,     // D text that is no real day YYYYMMDD
  kNotALogical,  // L text that is none of T F Y N ?
};

// --- Reading ---

// The number an N or F field's text holds: blanks trimmed, leading zeros and left-aligned text
// accepted; blank text, asterisks or text that does not start as a number read as 0. Trailing
// text after the number is ignored.
double ParseNumber(std::string_view text);

// `text` read as a whole as a C-notation number (optional sign, digits, point, exponent), or
// none when anything else is in it or the value is not finite.
std::optional<double> ReadNumber(std::string_view text);

// A D field's text when it is a valid date YYYYMMDD (year 0001-9999, real month and day);
// otherwise, including all blanks, the empty date of 8 blanks.
std::string NormalizeDate(std::string_view text);

// T t Y y are true; everything else (F f N n ? blank) is false.
bool ParseLogical(std::string_view text);

// --- Writing ---

// The shortest C-notation text that reads back as `value`, without an exponent unless that
// text would be over 31 characters ("inf", "nan" as such), as a message shows a value.
std::string ValueText(double value);

// Writes the decimal text `text` (sign, digits, point, digits; no blanks, no exponent) into
// `out`, `width` bytes: right-aligned, exactly `decimals` decimals rounded half away from zero
// on the digits, a zero before the point when |x| < 1, no negative zero. kNotANumber when the
// text is not of that form, kDoesNotFit when the result is wider than `width`; `out` is then
// unchanged.
Fault EncodeDecimalText(std::string_view text, int width, int decimals, char* out);

// Writes `value` as EncodeDecimalText writes its shortest decimal text (no exponent). kNotANumber
// for an infinity or NaN.
Fault EncodeNumber(double value, int width, int decimals, char* out);

// Writes the text `text` given for `field` into `out` (field.width bytes), as a user's value:
// C cut or padded with blanks; N and F a number (blank text: a blank field); D YYYYMMDD or
// blank; L one of T t Y y (stored T), F f N n (stored F), ? or blank, or the words true,
// false, yes, no in any case. Other types take the text cut or padded, as given. On a fault
// `out` is unchanged.
Fault EncodeText(const FieldShape& field, std::string_view text, char* out);

// The message for `fault` with the value's text as the user gave it, e.g.
//   Value 12345678.9 does not fit field AMT N(10,2)
//   Value "abc" is not a number for field AMT N(10,2)
std::string FaultText(Fault fault, const FieldShape& field, std::string_view value);

}  // namespace xbcodec
