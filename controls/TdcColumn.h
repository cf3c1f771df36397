// TdcColumn: one data column of a data grid: the field it shows, its width in characters, its
// title and whether the grid edits it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TField;

class TdcColumn {
 public:
  TdcColumn(TField* field, std::string fieldName, int32_t widthChars, std::string title,
            bool readOnlyFlag)
      : FField(field),
        FFieldName(std::move(fieldName)),
        FWidthChars(widthChars),
        FTitle(std::move(title)),
        FReadOnlyFlag(readOnlyFlag) {}

  TField* Field() const { return FField; }
  const std::string& FieldName() const { return FFieldName; }
  int32_t WidthChars() const { return FWidthChars; }
  // The title text, "~" separating its lines.
  const std::string& Title() const { return FTitle; }
  // Read-only through the grid: the column string says "T", or the field object is read-only.
  bool ReadOnly() const;

  // One column-definition string: field name, width in characters, title, and an optional
  // read-only flag, separated by TAB. Elements that are missing come back empty.
  struct TDefinition {
    std::string FieldName;
    std::string Width;
    std::string Title;
    bool HasTitle = false;
    bool ReadOnly = false;  // exactly "T"
  };
  static TDefinition Parse(const std::string& definition);
  // A width element as a number; throws std::invalid_argument when it is not a decimal integer.
  static int32_t ParseWidth(const std::string& text);

 private:
  TField* FField;
  std::string FFieldName;
  int32_t FWidthChars;
  std::string FTitle;
  bool FReadOnlyFlag;
};
