/*
 * Turns values into fixed-length keys whose unsigned byte order follows the order of the values,
 * and decodes numeric, integer and date keys back. Date and date-time keys both go through Number,
 * so they sort as doubles of a day number. JulianDay and CivilFromJulian convert between calendar
 * dates and those day numbers.
 */
#include "cdx/KeyCodec.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace xb {

int KeyCodec::FillByte(KeyKind kind) {
  switch (kind) {
    case KeyKind::kCharacter:
      return 0x20;
    case KeyKind::kNumeric:
    case KeyKind::kDate:
    case KeyKind::kInteger:
    case KeyKind::kDateTime:
      return 0x00;
    case KeyKind::kLogical:
      return -1;
  }
  return 0x20;
}

std::string KeyCodec::Character(std::string_view text, int length) {
  // Example: "AB" with length 4 gives "AB  ", and "ABCDE" gives "ABCD".
  std::string key(text.substr(0, static_cast<size_t>(length)));
  key.resize(static_cast<size_t>(length), ' ');
  return key;
}

std::string KeyCodec::Number(double value) {
  if (value == 0.0) value = 0.0;  // -0.0 would sort just below zero
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  // Example: 1.0 (3FF0..) becomes BF F0 00 .., -1.0 (BFF0..) becomes 40 0F FF .., and 0.0 becomes
  // 80 00 ... Negatives thus sort below zero, with larger magnitudes lower.
  if (bits & (uint64_t{1} << 63))
    bits = ~bits;
  else
    bits |= uint64_t{1} << 63;
  std::string key(8, '\0');
  for (int i = 0; i < 8; ++i) key[static_cast<size_t>(i)] = static_cast<char>(bits >> (56 - 8 * i));
  return key;
}

double KeyCodec::DecodeNumber(std::string_view key) {
  uint64_t bits = 0;
  for (size_t i = 0; i < 8 && i < key.size(); ++i)
    bits = (bits << 8) | static_cast<uint8_t>(key[i]);
  // A set top bit marks a positive value, where only the sign bit was set; otherwise every bit was
  // inverted.
  if (bits & (uint64_t{1} << 63))
    bits &= ~(uint64_t{1} << 63);
  else
    bits = ~bits;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::string KeyCodec::Integer(int32_t value) {
  // Example: -2147483648 becomes 00 00 00 00 and 2147483647 becomes FF FF FF FF.
  uint32_t bits = static_cast<uint32_t>(value) ^ 0x80000000u;
  std::string key(4, '\0');
  for (int i = 0; i < 4; ++i) key[static_cast<size_t>(i)] = static_cast<char>(bits >> (24 - 8 * i));
  return key;
}

int32_t KeyCodec::DecodeInteger(std::string_view key) {
  uint32_t bits = 0;
  for (size_t i = 0; i < 4 && i < key.size(); ++i)
    bits = (bits << 8) | static_cast<uint8_t>(key[i]);
  return static_cast<int32_t>(bits ^ 0x80000000u);
}

std::string KeyCodec::DateTime(std::string_view stored) {
  if (stored.size() < 8) return Number(0.0);
  auto le32 = [&](size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(stored[at + i])} << (8 * i);
    return v;
  };
  uint32_t day = le32(0), milliseconds = le32(4);
  // Blanks (a field never written) are the empty value, like a day number of 0.
  if (day == 0x20202020u || day == 0) return Number(0.0);
  // Example: day 2451545 with 43200000 ms (noon) gives the key of 2451545.5.
  return Number(static_cast<double>(day) + static_cast<double>(milliseconds) / 86400000.0);
}

int64_t KeyCodec::JulianDay(int year, int month, int day) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return 0;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int length = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  if (day > length) return 0;
  // Days from 0001-01-01 (day 1), by the usual shifted-year formula.
  int64_t y = year - (month <= 2 ? 1 : 0);
  int64_t era = y / 400;
  int64_t yoe = y - era * 400;
  int64_t mp = (month + 9) % 12;
  int64_t doy = (153 * mp + 2) / 5 + day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  int64_t fromEpoch = era * 146097 + doe - 719468;  // days since 1970-01-01
  // 2440588 is the day number of 1970-01-01.
  return fromEpoch + 2440588;
}

void KeyCodec::CivilFromJulian(int64_t julian, int& year, int& month, int& day) {
  int64_t z = julian - 2440588 + 719468;
  // Floors the division for negative z, so that doe stays within 0-146096.
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // mp counts from March, so January and February belong to the next civil year.
  year = static_cast<int>(y + (month <= 2 ? 1 : 0));
}

std::string KeyCodec::Date(std::string_view yyyymmdd) {
  if (yyyymmdd.size() < 8) return Number(0.0);
  int parts[3] = {0, 0, 0};
  const int widths[3] = {4, 2, 2};
  size_t at = 0;
  for (int p = 0; p < 3; ++p) {
    for (int i = 0; i < widths[p]; ++i, ++at) {
      char c = yyyymmdd[at];
      // A non-digit, such as a blank in an empty field, gives the empty date.
      if (c < '0' || c > '9') return Number(0.0);
      parts[p] = parts[p] * 10 + (c - '0');
    }
  }
  // A date that does not exist gets day 0 from JulianDay, which is the same key as the empty date.
  return Number(static_cast<double>(JulianDay(parts[0], parts[1], parts[2])));
}

std::string KeyCodec::DecodeDate(std::string_view key) {
  double julian = DecodeNumber(key);
  // The bounds are JulianDay's results for 0001-01-01 and 9999-12-31. A fraction (from a date-time
  // key) or NaN also gives blanks.
  if (!(julian >= 1721426.0 && julian <= 5373484.0) || julian != std::floor(julian))
    return std::string(8, ' ');
  int year, month, day;
  CivilFromJulian(static_cast<int64_t>(julian), year, month, day);
  char text[9];
  std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
  return text;
}

std::string KeyCodec::Logical(bool value) {
  return value ? "T" : "F";
}

}  // namespace xb
