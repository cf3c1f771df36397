#include "AppendFrom.h"

#include <cstring>

#include "dbf/FieldText.h"
#include "delim/DelimitedReader.h"

namespace xb {
namespace {

std::string_view Trim(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

bool AllBlank(std::string_view t) {
  return Trim(t).empty();
}

// Stores one cell into `field` of `record` (which is blank); a problem kind when the cell is
// not stored as it stands, else 0.
int StoreCell(const FieldInfo& field, std::string_view cell, char* record) {
  char* at = record + field.offset;
  const size_t width = size_t(field.width);
  switch (field.type) {
    case 'C':
      if (cell.size() <= width) {
        std::memcpy(at, cell.data(), cell.size());
        return 0;
      }
      std::memcpy(at, cell.data(), width);
      return AllBlank(cell.substr(width)) ? 0 : int(AppendProblemKind::kCut);
    case 'N':
    case 'F': {
      std::string_view t = Trim(cell);
      if (t.empty()) return 0;
      if (t.size() <= 64 && FormatDecimalText(t, field.width, field.decimals, at)) return 0;
      // Exponents and the like: through the value.
      std::optional<double> v = t.size() <= 64 ? ReadNumber(t) : std::nullopt;
      if (!v) return int(AppendProblemKind::kNotAValue);
      auto text = FormatNumber(*v, field.width, field.decimals);
      if (!text) return int(AppendProblemKind::kTooWide);
      std::memcpy(at, text->data(), width);
      return 0;
    }
    case 'D': {
      std::string_view t = Trim(cell);
      if (t.empty()) return 0;
      std::string d = NormalizeDate(t);
      if (t.size() != 8 || d == "        ") return int(AppendProblemKind::kNotAValue);
      std::memcpy(at, d.data(), 8);
      return 0;
    }
    case 'L': {
      std::string_view t = Trim(cell);
      if (t.empty()) return 0;
      char c = t[0];
      if (c == 'T' || c == 't' || c == 'Y' || c == 'y')
        *at = 'T';
      else if (c == 'F' || c == 'f' || c == 'N' || c == 'n')
        *at = 'F';
      else
        return int(AppendProblemKind::kNotAValue);
      return 0;
    }
    case 'I':
    case 'Y':
    case 'B':
    case 'T':
    case 'V':
    case 'Q': {
      // The counter gives an auto-increment field its value when the record is appended.
      if (field.flags & kFieldAutoIncrement) return 0;
      std::string_view t = field.type == 'V' || field.type == 'Q' ? cell : Trim(cell);
      if (field.type == 'V' && t.size() > width && !AllBlank(t.substr(width))) {
        (void)EncodeFieldValue(field, t.substr(0, width), record);
        return int(AppendProblemKind::kCut);
      }
      Status stored = EncodeFieldValue(field, t, record);
      if (stored) return 0;
      return stored.message().find(" does not fit ") != std::string::npos
                 ? int(AppendProblemKind::kTooWide)
                 : int(AppendProblemKind::kNotAValue);
    }
    default:
      return 0;
  }
}

void AddProblem(AppendProblems& problems, uint64_t line, uint32_t recNo, const std::string& field,
                std::string_view text, int kind) {
  ++problems.count;
  if (problems.kept.size() < AppendProblems::kKept)
    problems.kept.push_back({line, recNo, field, std::string(text), AppendProblemKind(kind)});
}

}  // namespace

Result<uint32_t> AppendDelimited(WorkArea& area, const std::string& path,
                                 const Expression* condition, AppendProblems* problems) {
  if (problems) *problems = {};
  DbfTable& table = area.Table();
  if (table.ReadOnly()) return Status::InvalidArgument("table is read-only");
  if (Status s = area.Changeable(); !s) return s;
  auto file = CurrentFileSystem().Open(path, OpenMode::kRead);
  if (!file) return file.status();
  // Earlier appends are committed first, so a failure here drops only this file's records.
  if (Status s = area.Commit(); !s) return s;
  const uint32_t before = table.Count();
  // The cells fill the user's fields in order; the null flags field is none of them.
  std::vector<const FieldInfo*> fields;
  for (const FieldInfo& f : table.Fields())
    if (!f.System()) fields.push_back(&f);
  std::string record = table.BlankRecord();
  uint32_t appended = 0;
  AppendProblems found;
  DelimitedReader reader(**file);
  Status status = Status::Ok();
  for (;;) {
    Result<bool> more = reader.Next();
    if (!more) {
      status = more.status();
      break;
    }
    if (!*more) break;
    const std::vector<std::string_view>& cells = reader.Cells();
    record = table.BlankRecord();
    const uint64_t countBefore = found.count;
    const size_t keptBefore = found.kept.size();
    size_t n = std::min(cells.size(), fields.size());
    for (size_t i = 0; i < n; ++i) {
      if (int kind = StoreCell(*fields[i], cells[i], record.data()))
        AddProblem(found, reader.LineNumber(), table.Count() + 1, fields[i]->name, cells[i], kind);
    }
    for (size_t i = n; i < cells.size(); ++i) {
      if (AllBlank(cells[i])) continue;
      AddProblem(found, reader.LineNumber(), table.Count() + 1, "", cells[i],
                 int(AppendProblemKind::kExtraCells));
      break;
    }
    if (condition) {
      auto context = area.ContextFor(table.Count() + 1, record);
      Value v = condition->Evaluate(*context);
      if (!(v.type == ValueType::kLogical && v.logical)) {
        // A record left out brings no problems.
        found.count = countBefore;
        found.kept.resize(keptBefore);
        continue;
      }
    }
    ++appended;
    status = area.AppendRecord(record);
    if (!status) break;
  }
  if (!status) {
    Status dropped = area.DropAppends(before);
    return dropped ? status : dropped;
  }
  if (Status s = area.Commit(); !s) {
    // Nothing of this file stays behind unless its count already reached the file. The
    // commit's failure is the one to report; a drop that fails as well leaves the records the
    // count already holds.
    (void)area.DropAppends(before);
    return s;
  }
  if (appended > 0) {
    if (Status s = area.Go(table.Count()); !s) return s;
  }
  if (problems) *problems = std::move(found);
  return appended;
}

}  // namespace xb
