// Cells of comma-separated text as the programs here write them: each cell in double quotes, a
// quote inside it doubled ("say ""hi""" holds say "hi"), every other byte as it is, so that a
// comma, a quote or a line break never splits or ends the cell.
#pragma once

#include <string>
#include <string_view>

namespace xbcodec {

// Appends `value` to `out` as one quoted cell.
inline void AppendCsvCell(std::string& out, std::string_view value) {
  out += '"';
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

inline std::string CsvCell(std::string_view value) {
  std::string cell;
  cell.reserve(value.size() + 2);
  AppendCsvCell(cell, value);
  return cell;
}

}  // namespace xbcodec
