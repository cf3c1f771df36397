/*
 * Small stateless conversions for the table component: engine flags, trimmed ";" name lists,
 * nullable engine text, day numbers to and from "YYYYMMDD" keys, and the key field names of an
 * index expression.
 */
#include "TXbTableSupport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "AsciiText.h"
#include "TField.h"

namespace xbtable {

int32_t Flag(bool value) {
  return value ? -1 : 0;
}

std::vector<std::string> SplitNames(const std::string& names) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : names) {
    if (c == ';') {
      // The test is on the trimmed text, so a name of blanks only is dropped: "A; ;B" gives A and
      // B.
      if (!xbcodec::TrimBlanks(cur).empty()) out.emplace_back(xbcodec::TrimBlanks(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The last name has no ";" after it and is kept here; an empty input gives an empty vector.
  if (!xbcodec::TrimBlanks(cur).empty()) out.emplace_back(xbcodec::TrimBlanks(cur));
  return out;
}

std::string Copy(const char* text) {
  return text ? std::string(text) : std::string();
}

std::string Yyyymmdd(int32_t dayNumber) {
  if (dayNumber <= 0) return "        ";
  int y = 0, m = 0, d = 0;
  TDateField::SplitDayNumber(dayNumber, y, m, d);
  char text[16];
  std::snprintf(text, sizeof(text), "%04d%02d%02d", y, m, d);
  return text;
}

int32_t DateOf(const TVariant& value) {
  if (value.IsString()) {
    const std::string& s = value.AsString();
    // Only exactly eight digits are taken as YYYYMMDD: "20200131" gives DayNumber(2020, 1, 31);
    // anything else goes to ParseDate.
    if (s.size() == 8 && std::all_of(s.begin(), s.end(), ::isdigit))
      return TDateField::DayNumber(std::stoi(s.substr(0, 4)), std::stoi(s.substr(4, 2)),
                                   std::stoi(s.substr(6, 2)));
    return TDateField::ParseDate(s);
  }
  return static_cast<int32_t>(value.AsInteger());
}

// Key fields of an index expression, in order and in capitals (see master/detail).
std::vector<std::string> KeyFieldsOf(const std::string& expression) {
  std::vector<std::string> names;
  std::string name;
  int depth = 0;
  // A name counts only when it is not empty, holds none of "=<>$#" and does not start with a
  // digit.
  auto end = [&] {
    bool counts = !name.empty() && name.find_first_of("=<>$#") == std::string::npos &&
                  !std::isdigit(static_cast<unsigned char>(name[0]));
    if (counts) names.push_back(xbcodec::UpperAscii(name));
    name.clear();
  };
  // The appended "+" flushes the last name through the "+"/"-" branch.
  for (char c : expression + "+") {
    if (c == '(') {
      ++depth;
      // A "(" drops the function name before it: in STR(N,5) STR is dropped, N is kept and 5 is
      // left out as a number.
      name.clear();
    } else if (c == ',' && depth > 0) {
      end();
    } else if (c == ')') {
      end();
      if (depth > 0) --depth;
    } else if (c == '+' || c == '-') {
      end();
    } else if (c != ' ') {
      name += c;
    }
  }
  return names;
}

}  // namespace xbtable
