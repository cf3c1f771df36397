// What the parts of TXbTable (TXbTable*.cpp) share: the component's fixed messages and the
// small conversions between engine text, field values and key text. For table/ only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TVariant.h"

namespace xbtable {

inline constexpr const char* kOpenTable = "Cannot perform this operation on an open table";
inline constexpr const char* kClosedTable = "Cannot perform this operation on a closed table";
inline constexpr const char* kReadOnlyTable = "Cannot modify a read-only data set";
inline constexpr const char* kEmptyTable = "Cannot perform this operation on an empty table";
inline constexpr const char* kNeedsOrder = "This operation requires an active index order";

// The engine's logical flag: -1 for true, 0 for false.
int32_t Flag(bool value);

// The names of a ";"-separated list, trimmed, empty names left out.
std::vector<std::string> SplitNames(const std::string& names);

// An engine text as a string; null is the empty string.
std::string Copy(const char* text);

// A day number as the engine's date key "YYYYMMDD"; eight blanks for no date (0 or less).
std::string Yyyymmdd(int32_t dayNumber);

// The day number of a value: an integer as it is, a text as "YYYYMMDD" or as the user's date.
int32_t DateOf(const TVariant& value);

// The key fields of an index expression, in order and in capitals: the names the expression
// combines with "+" or "-", inside functions too (STR(N,5) gives N), leaving out numbers and
// comparisons.
std::vector<std::string> KeyFieldsOf(const std::string& expression);

}  // namespace xbtable
