// Appending the lines of a comma-delimited text file (xb_AppendFrom type 21) to a work area.
//
// Each record of the file (see DelimitedReader: a quoted value may hold line ends, an empty
// line is no record) becomes one record, the first line too; its cells fill the fields in field
// order (cells past the last field are ignored, missing cells leave blanks):
// - C: the bytes, cut to the width.
// - N, F: a number in C notation (blanks around it allowed); written with the field's decimals.
//   A cell that is not a number, or a number too wide for the field, leaves the field blank
//   (it reads as 0); asterisks are never written.
// - D: YYYYMMDD when it is a real date, else the empty date.
// - L: T or Y (any case) true, F or N false, anything else blank.
// - M and binary types: left blank.
// With a condition, only the records for which it is true are appended.
// Every cell that is not stored as it stands is a problem, kept with the line its record starts
// on: a cell of an N, F, D or L field that is not a value of that type, a number too wide for
// its field, a C cell cut to the width (only when what is cut off is not all blanks), and
// non-blank cells past the last field (one problem per record, with the first of them). The
// stored result is the same with or without problems.
// It is one append: the records first, then the header count with one commit at the end. When
// the file cannot be opened or read to its end nothing is appended (records already buffered
// are dropped before the count is written).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Status.h"
#include "WorkArea.h"

namespace xb {

enum class AppendProblemKind {
  kNotAValue = 1,   // not a number (date, logical) of its field: the field is left blank
  kTooWide = 2,     // a number too wide for its field: the field is left blank
  kCut = 3,         // a text cut to its field's width
  kExtraCells = 4,  // cells past the last field, which are not stored (no field name)
};

struct AppendProblem {
  uint64_t line = 0;   // the line of the file the record starts on, from 1
  uint32_t recNo = 0;  // the record it went into
  std::string field;   // the field's name
  std::string text;    // the cell as read, quotes removed
  AppendProblemKind kind = AppendProblemKind::kNotAValue;
};

// The problems of one append: how many there were, and the first kKept of them.
struct AppendProblems {
  static constexpr size_t kKept = 1000;
  uint64_t count = 0;
  std::vector<AppendProblem> kept;
};

// Returns the number of records appended; `problems`, when given, receives the problems of the
// records appended (it is emptied first, and left empty when the append fails).
Result<uint32_t> AppendDelimited(WorkArea& area, const std::string& path,
                                 const Expression* condition, AppendProblems* problems = nullptr);

}  // namespace xb
