/*
 * Implements the field objects, each of which reads and writes one column of its record set's
 * active record and converts between the stored value and strings, numbers, booleans and dates.
 * Every typed accessor goes through GetData and SetData, which call the record set's
 * ReadFieldValue and WriteFieldValue. SetData checks that the field may be written, runs
 * OnValidate for data fields, writes, then fires OnChange. The base class's As and SetAs
 * conversions all throw, and each subclass overrides the ones it supports. Text follows the format
 * settings' separators and short date format, and dates are stored as day numbers where 1 January
 * of year 1 is day 1.
 */
#include "TField.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "CNumberText.h"
#include "RegionalSettings.h"
#include "TMemoryStream.h"
#include "TXbFormatSettings.h"

namespace {

// Strips only spaces and tabs at both ends; text that is all blanks gives an empty string.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counts the year from March, so the leap day is the last day of its year; January and February
  // belong to the year before. Trace for 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080,
  // and 4*146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// One less than the day count of 0001-01-01, so that DayNumber(1, 1, 1) is 1 and 0 is left free to
// mean an invalid date.
const int64_t kDayOneOffset = DaysFromCivil(1, 1, 1) - 1;

// Replaces each '.' with the configured decimal separator, so "3.5" becomes "3,5" when that
// separator is ','.
std::string LocalDecimal(std::string text) {
  char sep = XbFormatSettings().DecimalSeparator;
  if (sep != '.') std::replace(text.begin(), text.end(), '.', sep);
  return text;
}

std::string CurrencyText(double value) {
  return platform::FormatMoney(value, platform::CurrentRegionalSettings());
}

// C0 and C1 control characters and DEL: nothing a user types into a field's text.
bool IsControlChar(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool IsDigit(char32_t c) {
  return c >= '0' && c <= '9';
}

}  // namespace

// --- TField ---

TField::TField(TComponent* owner, TFieldType type, int32_t size)
    : TComponent(owner), FDataType(type), FSize(size) {
  // Numeric columns are right-aligned by default; all other types keep the default alignment.
  if (type == ftSmallint || type == ftInteger || type == ftFloat) Alignment = taRightJustify;
}

TField::~TField() {
  // Detaching takes the field out of its record set's list, so the set keeps no pointer to a
  // destroyed field.
  SetDataSet(nullptr);
}

void TField::SetDataSet(TDataSet* dataSet) {
  // Setting the same record set again does nothing, so the field is not removed and added back.
  if (dataSet == FDataSet) return;
  if (FDataSet) FDataSet->RemoveField(this);
  FDataSet = dataSet;
  if (FDataSet) FDataSet->AddField(this);
}

// The field's position in its record set's Fields list, or -1 when it has no record set or is not
// in that list.
int32_t TField::Index() const {
  if (!FDataSet) return -1;
  const auto& list = FDataSet->Fields();
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int32_t>(it - list.begin());
}

void TField::SetIndex(int32_t index) {
  if (FDataSet) FDataSet->MoveField(this, index);
}

void TField::LayoutChanged() {
  if (FDataSet) FDataSet->DataEvent(deLayoutChange);
}

void TField::SetVisible(bool value) {
  if (value == FVisible) return;
  FVisible = value;
  LayoutChanged();
}

void TField::SetDisplayLabel(const std::string& value) {
  if (value == FDisplayLabel) return;
  FDisplayLabel = value;
  LayoutChanged();
}

void TField::SetDisplayWidth(int32_t width) {
  // Negative widths become 0; a layout change is sent only when the stored width actually changes.
  width = std::max(width, 0);
  if (width == FDisplayWidth) return;
  FDisplayWidth = width;
  LayoutChanged();
}

bool TField::IsValidChar(char32_t c) const {
  // The base field accepts any character except the control characters.
  return !IsControlChar(c);
}

bool TField::CanModify() const {
  // All four conditions must hold, so calculated fields and read-only record sets can never be
  // edited through a field.
  return !ReadOnly && FieldKind == fkData && FDataSet && FDataSet->CanModify();
}

// Buffer bytes of the value: a string needs Size plus one terminating zero, and a boolean is
// 16-bit as TBooleanField reads it; memo, blob and unknown types take none.
int32_t TField::DataSize() const {
  switch (FDataType) {
    case ftString:
      return FSize + 1;
    case ftSmallint:
      return 2;
    case ftInteger:
      return 4;
    case ftBoolean:
      return 2;
    case ftFloat:
      return 8;
    case ftDate:
      return 4;
    default:
      return 0;
  }
}

bool TField::GetData(void* destination) const {
  // False both when the field has no record set and when the record set reports no value; IsNull
  // passes nullptr so it only asks.
  return FDataSet && FDataSet->ReadFieldValue(this, destination);
}

void TField::CheckWritable() const {
  // The read-only check applies only to data fields; any field with no record set fails here,
  // before SetData dereferences it.
  if (ReadOnly && FieldKind == fkData)
    throw EDatabaseError("Field '" + DisplayName() + "' cannot be modified");
  if (!FDataSet) throw EDatabaseError("Field '" + DisplayName() + "' has no dataset");
}

void TField::SetData(const void* value) {
  CheckWritable();
  // OnValidate runs before the write, so throwing from it leaves the record unchanged; OnChange
  // runs only after a successful write.
  if (OnValidate && FieldKind == fkData) OnValidate(*this);
  FDataSet->WriteFieldValue(this, value);
  if (OnChange) OnChange(*this);
}

bool TField::IsNull() const {
  return !GetData(nullptr);
}

void TField::Clear() {
  // A nullptr value is the write that makes the column null.
  SetData(nullptr);
}

void TField::ConversionError(const char* to) const {
  // Always throws, which is why the base conversions below never return.
  throw EDatabaseError("Invalid type conversion to " + std::string(to) + " in field '" +
                       DisplayName() + "'");
}

std::string TField::AsString() const {
  ConversionError("String");
}
void TField::SetAsString(const std::string&) {
  ConversionError("String");
}
double TField::AsFloat() const {
  ConversionError("Float");
}
void TField::SetAsFloat(double) {
  ConversionError("Float");
}
int32_t TField::AsInteger() const {
  ConversionError("Integer");
}
void TField::SetAsInteger(int32_t) {
  ConversionError("Integer");
}
bool TField::AsBoolean() const {
  ConversionError("Boolean");
}
void TField::SetAsBoolean(bool) {
  ConversionError("Boolean");
}

// --- TStringField ---

std::string TStringField::AsString() const {
  // The buffer holds Size characters plus a zero; strnlen cuts at the first zero, and a null
  // column reads as an empty string.
  std::string buffer(static_cast<size_t>(Size()) + 1, '\0');
  if (!GetData(buffer.data())) return {};
  buffer.resize(strnlen(buffer.data(), buffer.size()));
  return buffer;
}

void TStringField::SetAsString(const std::string& text) {
  std::string buffer(static_cast<size_t>(Size()) + 1, '\0');
  // Longer text is cut to Size bytes and the rest stays zero, so the buffer is always terminated:
  // Size 5 with "abcdefg" stores "abcde".
  std::memcpy(buffer.data(), text.data(), std::min(text.size(), static_cast<size_t>(Size())));
  SetData(buffer.data());
}

double TStringField::AsFloat() const {
  std::string t = Trim(AsString());
  if (t.empty()) return 0;
  // Blank text reads as 0; text that CReadNumber cannot read throws.
  std::optional<double> v = CReadNumber(t);
  if (!v) throw EDatabaseError("'" + t + "' is not a valid floating point value");
  return *v;
}

void TStringField::SetAsFloat(double value) {
  SetAsString(CGeneralText(value));
}

int32_t TStringField::AsInteger() const {
  std::string t = Trim(AsString());
  if (t.empty()) return 0;
  char* end = nullptr;
  // Any character after the digits throws, so "12a" is refused.
  long v = std::strtol(t.c_str(), &end, 10);
  if (*end) throw EDatabaseError("'" + t + "' is not a valid integer value");
  return static_cast<int32_t>(v);
}

void TStringField::SetAsInteger(int32_t value) {
  SetAsString(std::to_string(value));
}

bool TStringField::AsBoolean() const {
  std::string t = AsString();
  // True only when the first character is T, t, Y or y: "yes" and "True" read true, while "1"
  // reads false.
  return !t.empty() && (t[0] == 'T' || t[0] == 't' || t[0] == 'Y' || t[0] == 'y');
}

void TStringField::SetAsBoolean(bool value) {
  // Writes the single letters that AsBoolean reads back.
  SetAsString(value ? "T" : "F");
}

// --- TIntegerField ---

TIntegerField::TIntegerField(TComponent* owner, TFieldType type) : TField(owner, type) {}

int32_t TIntegerField::AsInteger() const {
  // Smallint columns are read as 16-bit values; a null column reads as 0 for both widths.
  if (DataType() == ftSmallint) {
    int16_t v = 0;
    return GetData(&v) ? v : 0;
  }
  int32_t v = 0;
  return GetData(&v) ? v : 0;
}

void TIntegerField::SetAsInteger(int32_t value) {
  if (DataType() == ftSmallint) {
    // Checked before narrowing, so 40000 throws instead of wrapping to a negative number.
    if (value < -32768 || value > 32767)
      throw EDatabaseError(std::to_string(value) + " is not a valid value for field '" +
                           DisplayName() + "'. The allowed range is -32768 to 32767");
    int16_t v = static_cast<int16_t>(value);
    SetData(&v);
    return;
  }
  SetData(&value);
}

std::string TIntegerField::AsString() const {
  // A null column gives empty text, which keeps it apart from 0.
  return IsNull() ? std::string() : std::to_string(AsInteger());
}

void TIntegerField::SetAsString(const std::string& text) {
  std::string t = Trim(text);
  // Blank text clears the column to null instead of failing.
  if (t.empty()) {
    Clear();
    return;
  }
  char* end = nullptr;
  // errno is reset so that an overflow reported by strtol is caught; the explicit bounds also
  // refuse values that fit a long but not 32 bits.
  errno = 0;
  long v = std::strtol(t.c_str(), &end, 10);
  if (*end || errno || v < INT32_MIN || v > INT32_MAX)
    throw EDatabaseError("'" + t + "' is not a valid integer value");
  SetAsInteger(static_cast<int32_t>(v));
}

bool TIntegerField::IsValidChar(char32_t c) const {
  return IsDigit(c) || c == '+' || c == '-';
}

void TIntegerField::SetAsFloat(double value) {
  // lround rounds halves away from zero: 2.5 stores 3 and -2.5 stores -3.
  SetAsInteger(static_cast<int32_t>(std::lround(value)));
}

// --- TBooleanField ---

bool TBooleanField::AsBoolean() const {
  int16_t v = 0;
  return GetData(&v) && v != 0;
}

void TBooleanField::SetAsBoolean(bool value) {
  // True is stored as -1, but AsBoolean treats any nonzero value as true.
  int16_t v = value ? -1 : 0;
  SetData(&v);
}

bool TBooleanField::IsValidChar(char32_t c) const {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string TBooleanField::AsString() const {
  if (IsNull()) return {};
  return AsBoolean() ? "True" : "False";
}

void TBooleanField::SetAsString(const std::string& text) {
  std::string t = Trim(text);
  if (t.empty()) {
    Clear();
    return;
  }
  // The text matches when it is a case-insensitive prefix of the word, so "t", "Tr", "Y" and "n"
  // are accepted, while "yess" is refused because the word ends first.
  auto prefixOf = [&](const char* word) { return strncasecmp(word, t.c_str(), t.size()) == 0; };
  if (prefixOf("true") || prefixOf("yes"))
    SetAsBoolean(true);
  else if (prefixOf("false") || prefixOf("no"))
    SetAsBoolean(false);
  else
    throw EDatabaseError("'" + t + "' is not a valid boolean value");
}

// --- TFloatField ---

TFloatField::TFloatField(TComponent* owner) : TField(owner, ftFloat) {}

double TFloatField::AsFloat() const {
  double v = 0;
  return GetData(&v) ? v : 0;
}

void TFloatField::SetAsFloat(double value) {
  SetData(&value);
}

int32_t TFloatField::AsInteger() const {
  // Rounds rather than truncates, with the same halves rule as SetAsFloat on integer fields.
  return static_cast<int32_t>(std::lround(AsFloat()));
}

std::string TFloatField::AsString() const {
  double v = 0;
  if (!GetData(&v)) return {};
  // Null gives empty text; otherwise the value is written with Precision and shown with the local
  // decimal separator.
  return LocalDecimal(CGeneralText(v, Precision));
}

void TFloatField::SetAsString(const std::string& text) {
  std::string t = Trim(text);
  if (t.empty()) {
    Clear();
    return;
  }
  const TXbFormatSettings& fs = XbFormatSettings();
  std::string c;
  // Turns local text into '.' form: with '.' for thousands and ',' for decimals, "1.234,5" becomes
  // "1234.5". The thousand separator is dropped only when it differs from the decimal one.
  for (char ch : t) {
    if (ch == fs.DecimalSeparator)
      c += '.';
    else if (ch == fs.ThousandSeparator && fs.ThousandSeparator != fs.DecimalSeparator)
      continue;
    else
      c += ch;
  }
  std::optional<double> v = CReadNumber(c);
  if (!v) throw EDatabaseError("'" + t + "' is not a valid floating point value");
  SetAsFloat(*v);
}

bool TFloatField::IsValidChar(char32_t c) const {
  // The thousand separator is not offered, although SetAsString accepts it in pasted text.
  return IsDigit(c) || c == '+' || c == '-' || c == 'e' || c == 'E' ||
         c == static_cast<unsigned char>(XbFormatSettings().DecimalSeparator);
}

// Format "#,##0.00#" gives two required decimals, one optional, one required integer digit and
// grouping. If the fixed text of 1234.5 is "1234.500", the fraction trims to "50", the whole part
// groups to "1,234", and -1234.5 gives "-1,234.50".
std::string TFloatField::FormatValue(double value, const std::string& format) {
  size_t dot = format.find('.');
  std::string intPart = format.substr(0, dot);
  std::string fracPart = dot == std::string::npos ? std::string() : format.substr(dot + 1);
  int required = static_cast<int>(std::count(fracPart.begin(), fracPart.end(), '0'));
  int optional = static_cast<int>(std::count(fracPart.begin(), fracPart.end(), '#'));
  int minInt = static_cast<int>(std::count(intPart.begin(), intPart.end(), '0'));
  bool group = intPart.find(',') != std::string::npos;
  std::string s = CFixedText(std::fabs(value), required + optional);
  std::string whole = s.substr(0, s.find('.'));
  std::string frac = s.find('.') == std::string::npos ? std::string() : s.substr(s.find('.') + 1);
  // Trailing zeros are dropped down to, but never below, the required decimals.
  while (static_cast<int>(frac.size()) > required && !frac.empty() && frac.back() == '0')
    frac.pop_back();
  // With no '0' in the integer part, a zero whole part disappears: 0.5 with "#.##" gives ".5".
  if (whole == "0" && minInt == 0) whole.clear();
  while (static_cast<int>(whole.size()) < minInt) whole.insert(whole.begin(), '0');
  const TXbFormatSettings& fs = XbFormatSettings();
  if (group) {
    std::string grouped;
    int n = static_cast<int>(whole.size());
    for (int i = 0; i < n; ++i) {
      grouped += whole[i];
      // A separator follows a digit when a multiple of three digits remains after it: "1234567"
      // becomes "1,234,567".
      if ((n - i - 1) % 3 == 0 && i != n - 1) grouped += fs.ThousandSeparator;
    }
    whole = grouped;
  }
  std::string out = whole;
  if (!frac.empty()) out += fs.DecimalSeparator + frac;
  // The minus sign appears only when a nonzero digit is printed, so -0.001 with "0.00" shows
  // "0.00".
  bool negative = value < 0 && out.find_first_not_of("0.,") != std::string::npos;
  return negative ? "-" + out : out;
}

std::string TFloatField::DisplayText() const {
  if (IsNull()) return {};
  // Currency wins over DisplayFormat, and plain AsString is used when neither is set.
  if (Currency) return CurrencyText(AsFloat());
  if (!DisplayFormat.empty()) return FormatValue(AsFloat(), DisplayFormat);
  return AsString();
}

std::string TFloatField::Text() const {
  if (IsNull()) return {};
  if (!EditFormat.empty()) return FormatValue(AsFloat(), EditFormat);
  return AsString();
}

// --- TDateField ---

int32_t TDateField::DayNumber(int year, int month, int day) {
  // Invalid dates give 0: 2023-02-29 fails because 2023 is not a leap year.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return 0;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  if (day > last) return 0;
  return static_cast<int32_t>(
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
      kDayOneOffset);
}

void TDateField::SplitDayNumber(int32_t dayNumber, int& year, int& month, int& day) {
  // The inverse of DayNumber: z counts days from 0000-03-01, and the year is split into 400-year
  // eras as DaysFromCivil does.
  int64_t z = dayNumber + kDayOneOffset + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Adds back the year that DaysFromCivil took from January and February.
  year = static_cast<int>(y + (month <= 2));
}

// Runs of one letter, in either case, form a token: d or m alone prints no padding, dd and mm pad
// to two digits, yyy or longer prints four year digits, y or yy prints two. Every '/' prints the
// date separator, so "dd/mm/yyyy" with '-' gives "05-03-2024". Other characters are copied as they
// are.
std::string TDateField::FormatDate(int32_t dayNumber, const std::string& format) {
  int y = 0, m = 0, d = 0;
  SplitDayNumber(dayNumber, y, m, d);
  std::string out;
  char sep = XbFormatSettings().DateSeparator;
  for (size_t i = 0; i < format.size();) {
    char c = format[i];
    size_t run = 1;
    while (i + run < format.size() && std::tolower(format[i + run]) == std::tolower(c)) ++run;
    char buf[16];
    switch (std::tolower(c)) {
      case 'd':
        std::snprintf(buf, sizeof(buf), run >= 2 ? "%02d" : "%d", d);
        out += buf;
        break;
      case 'm':
        std::snprintf(buf, sizeof(buf), run >= 2 ? "%02d" : "%d", m);
        out += buf;
        break;
      case 'y':
        if (run >= 3)
          std::snprintf(buf, sizeof(buf), "%04d", y);
        else
          std::snprintf(buf, sizeof(buf), "%02d", y % 100);
        out += buf;
        break;
      case '/':
        out.append(run, sep);
        break;
      default:
        out.append(run, c);
        break;
    }
    i += run;
  }
  return out;
}

int32_t TDateField::ParseDate(const std::string& text) {
  // The order of day, month and year is the short date format's.
  std::string order;
  // Each letter's first appearance fixes the order; a format lacking any of the three falls back
  // to day, month, year.
  for (char c : XbFormatSettings().ShortDateFormat) {
    char l = static_cast<char>(std::tolower(c));
    if ((l == 'd' || l == 'm' || l == 'y') && order.find(l) == std::string::npos) order += l;
  }
  if (order.size() != 3) order = "dmy";
  int numbers[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int count = 0;
  // Only digit runs and separators are allowed: any other character, or a fourth number, makes the
  // date invalid.
  for (size_t i = 0; i < text.size();) {
    if (std::isdigit(static_cast<unsigned char>(text[i]))) {
      if (count == 3) return 0;
      int v = 0, n = 0;
      while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        v = v * 10 + (text[i] - '0');
        ++n;
        ++i;
      }
      numbers[count] = v;
      digits[count] = n;
      ++count;
    } else if (text[i] == ' ' || text[i] == XbFormatSettings().DateSeparator || text[i] == '/' ||
               text[i] == '.' || text[i] == '-') {
      ++i;
    } else {
      return 0;
    }
  }
  int y = 0, m = 0, d = 0;
  if (count == 3) {
    for (int i = 0; i < 3; ++i) {
      if (order[i] == 'd') d = numbers[i];
      if (order[i] == 'm') m = numbers[i];
      if (order[i] == 'y') {
        y = numbers[i];
        // One- or two-digit years go through ExpandTwoDigitYear; "0024" has four digits and stays
        // year 24.
        if (digits[i] <= 2) y = ExpandTwoDigitYear(y);
      }
    }
  } else if (count == 2) {
    // Day and month in the format's order, this year.
    std::string dm;
    // Two numbers are day and month in the format's order: "5/3" with day-month-year order is 5
    // March of the current year.
    for (char c : order)
      if (c != 'y') dm += c;
    d = dm[0] == 'd' ? numbers[0] : numbers[1];
    m = dm[0] == 'd' ? numbers[1] : numbers[0];
    y = CurrentYear();
  } else {
    return 0;
  }
  // DayNumber validates the result, so "31/02/2024" gives 0 and SetAsString throws.
  return DayNumber(y, m, d);
}

bool TDateField::IsValidChar(char32_t c) const {
  // Only the configured separator is accepted while typing, though ParseDate also takes ' ', '/',
  // '.' and '-'.
  return IsDigit(c) || c == static_cast<unsigned char>(XbFormatSettings().DateSeparator);
}

int32_t TDateField::AsDate() const {
  int32_t v = 0;
  return GetData(&v) ? v : 0;
}

void TDateField::SetAsDate(int32_t dayNumber) {
  SetData(&dayNumber);
}

std::string TDateField::AsString() const {
  int32_t v = 0;
  // A null value, or one of 0 or below, shows as blank.
  if (!GetData(&v) || v <= 0) return {};
  return FormatDate(v, XbFormatSettings().ShortDateFormat);
}

void TDateField::SetAsString(const std::string& text) {
  std::string t = Trim(text);
  if (t.empty()) {
    Clear();
    return;
  }
  int32_t day = ParseDate(t);
  if (day == 0) throw EDatabaseError("'" + t + "' is not a valid date");
  SetAsDate(day);
}

// --- TBlobField ---

std::string TBlobField::AsString() const {
  if (!DataSet()) return {};
  // CreateBlobStream takes a non-const field, so the const is cast away; the stream is opened only
  // for reading.
  auto stream = DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
  return stream ? stream->Bytes() : std::string();
}

void TBlobField::SetAsString(const std::string& text) {
  CheckWritable();
  // The written text is stored in the record when the stream is destroyed at the end of this call.
  auto stream = DataSet()->CreateBlobStream(this, bmWrite);
  stream->WriteText(text);
}

std::unique_ptr<TField> CreateFieldOfType(TFieldType type, int32_t size) {
  // Only string fields take the size; unknown types give nullptr, and every field is created
  // without an owner.
  switch (type) {
    case ftString:
      return std::make_unique<TStringField>(nullptr, size);
    case ftSmallint:
      return std::make_unique<TSmallintField>();
    case ftInteger:
      return std::make_unique<TIntegerField>();
    case ftBoolean:
      return std::make_unique<TBooleanField>();
    case ftFloat:
      return std::make_unique<TFloatField>();
    case ftDate:
      return std::make_unique<TDateField>();
    case ftMemo:
      return std::make_unique<TMemoField>();
    case ftBlob:
      return std::make_unique<TBlobField>();
    default:
      return nullptr;
  }
}
