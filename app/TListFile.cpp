/*
 * Reads and writes a table's records as comma-separated text. An import splits each line with
 * SplitLine and refuses lines with the wrong value count or an over-long value. It warns about
 * repeated codes and about ITEM_OUT values missing from the item list. It appends the kept records
 * only after the whole text has been read, and with `replace` it empties the table first, but only
 * when no line was refused. An export lists the records from the top through Rows and writes a
 * header line, then each cell through AppendCsvCell. CodesOf and Rows move the table's cursor.
 */
#include "TListFile.h"

#include <strings.h>

#include <fstream>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "AsciiText.h"
#include "CsvText.h"
#include "TField.h"

namespace {

// A header line needs exactly as many values as fields, each equal to its field name ignoring
// case: "type,item_out,text_out" matches the item list.
bool IsHeader(const std::vector<std::string>& values, const std::vector<std::string>& header) {
  if (values.size() != header.size()) return false;
  for (size_t i = 0; i < values.size(); ++i)
    if (strcasecmp(values[i].c_str(), header[i].c_str()) != 0) return false;
  return true;
}

// A code as the translation compares it: letters a to z in capitals, trailing blanks dropped.
std::string CodeKey(std::string code) {
  while (!code.empty() && code.back() == ' ') code.pop_back();
  xbcodec::UpperAsciiInPlace(code);
  return code;
}

// The codes of `field` in every record of `table`.
std::unordered_set<std::string> CodesOf(TXbTable& table, const std::string& field) {
  std::unordered_set<std::string> codes;
  TField* f = table.FieldByName(field);
  // Leaves the table at Eof; callers that need a position must set it again.
  table.GoTop();
  while (!table.Eof()) {
    codes.insert(CodeKey(f->AsString()));
    table.Skip(1);
  }
  return codes;
}

// Case-insensitive; -1 when the table has no field of that name.
int FieldIndex(const std::vector<TField*>& fields, const std::string& name) {
  for (size_t i = 0; i < fields.size(); ++i)
    if (strcasecmp(fields[i]->FieldName.c_str(), name.c_str()) == 0) return static_cast<int>(i);
  return -1;
}

}  // namespace

std::vector<std::string> TListFile::Header() const {
  std::vector<std::string> names;
  for (TField* f : FTable.Fields()) names.push_back(f->FieldName);
  return names;
}

// A quote opens a quoted value only as a value's first character, so a"b stays a"b. A trailing
// comma yields a final empty value, and an empty line one empty value. Example: "a""b",c gives a"b
// and c.
bool TListFile::SplitLine(const std::string& line, std::vector<std::string>& values) {
  values.clear();
  std::string value;
  size_t i = 0;
  while (true) {
    value.clear();
    if (i < line.size() && line[i] == '"') {
      ++i;
      while (true) {
        // The line ended inside quotes: the values gathered so far are left in `values`, and the
        // caller drops the line.
        if (i >= line.size()) return false;
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            value += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += line[i++];
      }
      // Anything between the closing quote and the comma belongs to the value, as typed.
      while (i < line.size() && line[i] != ',') value += line[i++];
    } else {
      while (i < line.size() && line[i] != ',') value += line[i++];
    }
    values.push_back(value);
    if (i >= line.size()) return true;
    ++i;  // the comma
  }
}

TListFile::TImportResult TListFile::ImportText(const std::string& text, bool replace) {
  TImportResult result;
  const std::vector<std::string> header = Header();
  const std::vector<TField*>& fields = FTable.Fields();
  // -1 when CodeField is empty or names no field; then codes are not checked at all.
  const int code = CodeField.empty() ? -1 : FieldIndex(fields, CodeField);
  const int itemOut = ItemList ? FieldIndex(fields, "ITEM_OUT") : -1;
  std::unordered_set<std::string> inTable, inItemList;
  // With `replace` the table's codes are not gathered, since the table is emptied before anything
  // is appended.
  if (code >= 0 && !replace)
    inTable = CodesOf(FTable, fields[static_cast<size_t>(code)]->FieldName);
  if (itemOut >= 0) inItemList = CodesOf(*ItemList, "ITEM_OUT");
  std::unordered_map<std::string, int32_t> firstLine;  // code -> the line that brought it
  std::vector<std::vector<std::string>> records;

  // The byte-order mark is dropped only at the very start of the text.
  std::istringstream in(text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text);
  std::string line;
  std::vector<std::string> values;
  int32_t number = 0;
  // `number` counts every line, skipped empty ones too, so reported numbers match the file's
  // lines.
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (!SplitLine(line, values)) {
      result.Rejected.push_back({number, "a quote is not closed"});
      continue;
    }
    if (number == 1 && IsHeader(values, header)) continue;
    if (values.size() != fields.size()) {
      result.Rejected.push_back({number, std::to_string(fields.size()) + " values expected, " +
                                             std::to_string(values.size()) + " found"});
      continue;
    }
    std::string tooLong;
    // Only the first over-long field is named; lengths are bytes, compared with the field's
    // Size().
    for (size_t i = 0; i < fields.size() && tooLong.empty(); ++i)
      if (static_cast<int32_t>(values[i].size()) > fields[i]->Size())
        tooLong = fields[i]->FieldName + " is longer than " + std::to_string(fields[i]->Size()) +
                  " characters";
    if (!tooLong.empty()) {
      result.Rejected.push_back({number, tooLong});
      continue;
    }
    if (code >= 0) {
      const std::string& value = values[static_cast<size_t>(code)];
      const std::string key = CodeKey(value);
      const std::string name = fields[static_cast<size_t>(code)]->FieldName + " \"" + value + "\"";
      // Only lines that passed the checks above enter `firstLine`, so a duplicate always points at
      // a line that was taken. Both lines are still imported.
      auto [first, isNew] = firstLine.emplace(key, number);
      if (!isNew)
        result.Warnings.push_back(
            {number, name + " is on line " + std::to_string(first->second) + " already"});
      else if (inTable.count(key))
        result.Warnings.push_back({number, name + " is in the table already"});
    }
    if (itemOut >= 0) {
      const std::string& value = values[static_cast<size_t>(itemOut)];
      // A blank ITEM_OUT never warns.
      if (!CodeKey(value).empty() && !inItemList.count(CodeKey(value)))
        result.Warnings.push_back({number, "ITEM_OUT \"" + value + "\" is not in the item list"});
    }
    records.push_back(values);
  }
  // Without `replace`, accepted lines are appended even when other lines were refused.
  if (replace) {
    if (!result.Rejected.empty()) return result;  // all or nothing
    FTable.Zap();
    result.Replaced = true;
  }
  for (const auto& record : records) {
    FTable.AppendBlank();
    for (size_t i = 0; i < fields.size(); ++i) fields[i]->SetAsString(record[i]);
    FTable.Post();
    ++result.Taken;
  }
  return result;
}

// True even when every line was refused; false only when the file cannot be opened. Binary mode
// keeps CR, which ImportText strips.
bool TListFile::ImportFile(const std::string& fileName, TImportResult& result, bool replace) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  result = ImportText(text.str(), replace);
  return true;
}

std::vector<std::vector<std::string>> TListFile::Rows() {
  std::vector<std::vector<std::string>> rows;
  FTable.GoTop();
  while (!FTable.Eof()) {
    std::vector<std::string> row;
    for (TField* f : FTable.Fields()) row.push_back(f->AsString());
    rows.push_back(std::move(row));
    FTable.Skip(1);
  }
  // The cursor is put back at the first record after the walk.
  FTable.GoTop();
  return rows;
}

// Field names go out as they are; only the cells go through AppendCsvCell. Every line, the last
// too, ends in LF.
std::string TListFile::ExportText() {
  std::string text;
  const std::vector<std::string> header = Header();
  for (size_t i = 0; i < header.size(); ++i) {
    if (i) text += ',';
    text += header[i];
  }
  text += '\n';
  for (const auto& row : Rows()) {
    for (size_t i = 0; i < row.size(); ++i) {
      if (i) text += ',';
      xbcodec::AppendCsvCell(text, row[i]);
    }
    text += '\n';
  }
  return text;
}

bool TListFile::ExportFile(const std::string& fileName) {
  std::string text = ExportText();
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  // False when the write or the close failed, not only when the file could not be opened.
  return static_cast<bool>(out);
}
