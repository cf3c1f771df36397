/*
 * Holds one grid column's field and display settings, and splits the tab-separated
 * column-definition strings into their parts and a checked width.
 */
#include "TdcColumn.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "TField.h"

bool TdcColumn::ReadOnly() const {
  return FReadOnlyFlag || (FField && FField->ReadOnly);
}

TdcColumn::TDefinition TdcColumn::Parse(const std::string& definition) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t tab = definition.find('\t', start);
    // Using npos as the length takes the rest of the string. A trailing tab gives a final empty
    // part, and an empty definition gives one empty part, so parts[0] always exists.
    parts.push_back(definition.substr(start, tab == std::string::npos ? tab : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  TDefinition result;
  result.FieldName = parts[0];
  if (parts.size() > 1) result.Width = parts[1];
  if (parts.size() > 2) {
    result.Title = parts[2];
    result.HasTitle = true;
  }
  // Only a capital T alone makes the column read-only; "t", "F" or nothing leave it editable.
  if (parts.size() > 3) result.ReadOnly = parts[3] == "T";
  return result;
}

int32_t TdcColumn::ParseWidth(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(begin, &end, 10);
  // strtol would skip leading spaces and stop at trailing ones; requiring the end at the text's
  // end with no space or tab rejects " 12", "12 " and the empty text. "-3" passes.
  const bool digits =
      !text.empty() && end == begin + text.size() && text.find_first_of(" \t") == std::string::npos;
  // The range check matters where long is 64-bit: "3000000000" parses, but it does not fit
  // int32_t.
  if (!digits || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
    throw std::invalid_argument("'" + text + "' is not a valid column width");
  return static_cast<int32_t>(value);
}
