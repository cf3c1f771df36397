/*
 * Converts between field texts and the fixed-width bytes of a record. The readers (ParseNumber,
 * ReadNumber, NormalizeDate, ParseLogical) turn stored or typed text into values. EncodeText
 * checks a text against a field's type and writes exactly width bytes, sending numbers through
 * EncodeDecimalText, which EncodeNumber also uses. The encoders return a Fault, and FaultText
 * turns it into a message naming the value and the field's shape.
 */
#include "FieldCodec.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "AsciiText.h"
#include "CivilDate.h"

namespace xbcodec {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The stored character of a logical text, or 0 when the text is none.
char LogicalChar(std::string_view t) {
  // An empty text is a valid logical and stores a blank.
  if (t.empty()) return ' ';
  if (t.size() == 1) {
    switch (t[0]) {
      case 'T':
      case 't':
      case 'Y':
      case 'y':
        return 'T';
      case 'F':
      case 'f':
      case 'N':
      case 'n':
        return 'F';
      case '?':
        return '?';
      default:
        return 0;
    }
  }
  // A longer text must be one of the four words, in any case; anything else is refused with 0.
  if (EqualsNoCase(t, "true") || EqualsNoCase(t, "yes")) return 'T';
  if (EqualsNoCase(t, "false") || EqualsNoCase(t, "no")) return 'F';
  return 0;
}

// Copies at most width bytes and fills the rest with blanks, so out receives exactly width bytes:
// "ab" at width 4 gives "ab" and two blanks.
void PadInto(std::string_view text, int width, char* out) {
  size_t w = size_t(width);
  size_t n = std::min(text.size(), w);
  if (n > 0) std::memcpy(out, text.data(), n);
  std::memset(out + n, ' ', w - n);
}

}  // namespace

double ParseNumber(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\0')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\0')) --e;
  // An empty or all-blank text, and one longer than 64 characters once trimmed, reads as 0.
  if (b == e || e - b > 64) return 0.0;
  char buf[72];
  size_t n = 0;
  // Only the characters of a plain decimal number: no hex, infinities or NaN from garbage.
  for (size_t i = b; i < e; ++i) {
    char c = text[i];
    bool ok = IsDigit(c) || c == '.' || ((c == '-' || c == '+') && n == 0) ||
              ((c == 'e' || c == 'E') && n > 0) ||
              ((c == '-' || c == '+') && n > 0 && (buf[n - 1] == 'e' || buf[n - 1] == 'E'));
    // The first byte that fits no plain number ends the text read, so " -1.5e3x " reads -1500 and
    // "12abc" reads 12.
    if (!ok) break;
    buf[n++] = c;
  }
  const char* from = buf;
  // from_chars accepts no leading plus sign.
  if (n > 0 && buf[0] == '+') ++from;
  double v = 0.0;
  auto [end, error] = std::from_chars(from, buf + n, v);
  // Anything unreadable or out of range reads as 0.
  if (end == from || error != std::errc() || !std::isfinite(v)) return 0.0;
  return v;
}

// Unlike ParseNumber, the whole text must be a finite number and blanks are refused: "1e3" gives
// 1000, while " 1" and "" give none.
std::optional<double> ReadNumber(std::string_view text) {
  const char* from = text.data();
  const char* to = from + text.size();
  if (from != to && *from == '+') ++from;
  // from_chars also reads "inf" and "nan", which no field's text may hold.
  for (const char* p = from; p != to; ++p)
    if (!(IsDigit(*p) || *p == '.' || *p == '-' || *p == '+' || *p == 'e' || *p == 'E')) return {};
  double v = 0.0;
  auto [end, error] = std::from_chars(from, to, v);
  if (from == to || end != to || error != std::errc() || !std::isfinite(v)) return {};
  return v;
}

std::string NormalizeDate(std::string_view text) {
  std::string empty(8, ' ');
  if (text.size() < 8) return empty;
  for (size_t i = 0; i < 8; ++i)
    if (!IsDigit(text[i])) return empty;
  int y = 0;
  // Bytes 0 to 3 are the year, 4 and 5 the month, 6 and 7 the day; a day that does not exist, such
  // as a 30th of February, gives the blank date.
  for (size_t i = 0; i < 4; ++i) y = y * 10 + (text[i] - '0');
  int m = (text[4] - '0') * 10 + (text[5] - '0');
  int d = (text[6] - '0') * 10 + (text[7] - '0');
  if (!IsValidDate(y, m, d)) return empty;
  // Bytes after the eighth are dropped.
  return std::string(text.substr(0, 8));
}

bool ParseLogical(std::string_view text) {
  // Only the first non-blank byte decides; an empty or all-blank text is false.
  for (char c : text) {
    if (c == ' ') continue;
    return c == 'T' || c == 't' || c == 'Y' || c == 'y';
  }
  return false;
}

std::string ValueText(double value) {
  char buf[32];
  // Fixed notation comes first; a value too long for 32 bytes, such as 1e40, falls back to the
  // shortest form "1e+40", and if both fail the result is empty.
  auto fixed = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (fixed.ec == std::errc()) return std::string(buf, fixed.ptr);
  auto any = std::to_chars(buf, buf + sizeof buf, value);
  return any.ec == std::errc() ? std::string(buf, any.ptr) : std::string();
}

Fault EncodeDecimalText(std::string_view text, int width, int decimals, char* out) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  size_t intBegin = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  size_t intEnd = i;
  size_t fracBegin = i, fracEnd = i;
  if (i < text.size() && text[i] == '.') {
    fracBegin = ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    fracEnd = i;
  }
  // The whole text must be an optional sign, digits and at most one point, with at least one
  // digit: "5." and ".5" pass, "." and "1e3" do not.
  if (i != text.size() || (intEnd == intBegin && fracEnd == fracBegin)) return Fault::kNotANumber;
  if (decimals < 0 || width < 1 || width > 64) return Fault::kDoesNotFit;
  while (intBegin < intEnd && text[intBegin] == '0') ++intBegin;
  // digits = integer part + exactly `decimals` fraction digits, then rounded half away from 0.
  char digits[160];
  size_t n = 0;
  // The carry slot, the integer digits and the decimals must fit the digit buffer.
  if (intEnd - intBegin + size_t(decimals) + 1 > sizeof digits) return Fault::kDoesNotFit;
  digits[n++] = '0';  // room for a carry
  for (size_t k = intBegin; k < intEnd; ++k) digits[n++] = text[k];
  for (int k = 0; k < decimals; ++k) {
    size_t at = fracBegin + size_t(k);
    digits[n++] = at < fracEnd ? text[at] : '0';
  }
  size_t next = fracBegin + size_t(decimals);
  // Only the first dropped digit decides: with two decimals "0.0049" becomes 0.00 and "0.005"
  // becomes 0.01.
  if (next < fracEnd && text[next] >= '5') {
    size_t k = n;
    while (k-- > 0) {
      if (digits[k] == '9') {
        digits[k] = '0';
      } else {
        ++digits[k];
        break;
      }
    }
  }
  // Leading zeros go, but one integer digit always stays, so 0.5 keeps its 0.
  size_t first = 0;
  size_t intDigits = n - size_t(decimals);  // the carry slot included
  while (first + 1 < intDigits && digits[first] == '0') ++first;
  bool zero = true;
  for (size_t k = first; k < n; ++k) zero = zero && digits[k] == '0';
  // A result that rounds to zero loses its minus sign: "-0.001" with two decimals gives 0.00.
  if (zero) negative = false;
  char result[200];
  size_t len = 0;
  if (negative) result[len++] = '-';
  for (size_t k = first; k < intDigits; ++k) result[len++] = digits[k];
  if (decimals > 0) {
    result[len++] = '.';
    for (size_t k = intDigits; k < n; ++k) result[len++] = digits[k];
  }
  // Right-aligned: "12.345" at width 6 with two decimals rounds to 12.35 and is written with one
  // leading blank; a result longer than width does not fit.
  if (len > size_t(width)) return Fault::kDoesNotFit;
  std::memset(out, ' ', size_t(width) - len);
  std::memcpy(out + (size_t(width) - len), result, len);
  return Fault::kNone;
}

Fault EncodeNumber(double value, int width, int decimals, char* out) {
  if (!std::isfinite(value)) return Fault::kNotANumber;
  // The shortest round trip in fixed notation: at most 17 significant digits, but up to 308
  // zeros before the point or 323 places after it.
  char buf[352];
  auto [end, error] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (error != std::errc()) return Fault::kDoesNotFit;
  // The fixed text has no exponent, so the decimal encoder reads it directly: 1e-7 arrives as
  // 0.0000001.
  return EncodeDecimalText(std::string_view(buf, size_t(end - buf)), width, decimals, out);
}

Fault EncodeText(const FieldShape& field, std::string_view text, char* out) {
  switch (field.type) {
    case 'N':
    case 'F': {
      std::string_view t = TrimBlanks(text);
      // A blank number text stores width blanks.
      if (t.empty()) {
        std::memset(out, ' ', size_t(field.width));
        return Fault::kNone;
      }
      Fault f = EncodeDecimalText(t, field.width, field.decimals, out);
      // Only a text that is not plain decimal gets a second try; a plain one that does not fit
      // fails at once.
      if (f != Fault::kNotANumber) return f;
      // Exponents: through the value.
      std::optional<double> v = ReadNumber(t);
      if (!v) return Fault::kNotANumber;
      return EncodeNumber(*v, field.width, field.decimals, out);
    }
    case 'D': {
      std::string_view t = TrimBlanks(text);
      if (t.empty()) {
        PadInto({}, field.width, out);
        return Fault::kNone;
      }
      // A date must be exactly the eight YYYYMMDD digits of a real day.
      if (t.size() != 8 || NormalizeDate(t) != t) return Fault::kNotADate;
      PadInto(t, field.width, out);
      return Fault::kNone;
    }
    case 'L': {
      char c = LogicalChar(TrimBlanks(text));
      // An unknown logical text is refused, while an empty one stores a blank.
      if (!c) return Fault::kNotALogical;
      PadInto(std::string_view(&c, 1), field.width, out);
      return Fault::kNone;
    }
    default:
      // Other types store the text untrimmed, cut or padded to the width.
      PadInto(text, field.width, out);
      return Fault::kNone;
  }
}

std::string FaultText(Fault fault, const FieldShape& field, std::string_view value) {
  // The shape reads like N(10,2) for numeric and float fields and like D(8) for the others.
  std::string shape = std::string(1, field.type) + "(" + std::to_string(field.width);
  if (field.type == 'N' || field.type == 'F') shape += "," + std::to_string(field.decimals);
  shape += ")";
  std::string where = "field " + std::string(field.name) + " " + shape;
  std::string quoted = "\"" + std::string(value) + "\"";
  switch (fault) {
    case Fault::kNone:
      return {};
    case Fault::kDoesNotFit:
      // Here the value is not quoted, unlike in the other messages.
      return "Value " + std::string(value) + " does not fit " + where;
    case Fault::kNotANumber:
      return "Value " + quoted + " is not a number for " + where;
    case Fault::kNotADate:
      return "Value " + quoted + " is not a date (YYYYMMDD) for " + where;
    case Fault::kNotALogical:
      return "Value " + quoted + " is not a logical (T, F, Y, N) for " + where;
  }
  return {};
}

}  // namespace xbcodec
