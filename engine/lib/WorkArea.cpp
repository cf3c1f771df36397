/*
 * A work area is one open table with its index bags, a current record, and the order, filters and
 * scope that the record pointer moves under. Open opens the production index when there is one.
 * Every write goes through WriteCurrent or the append methods: these write the table first and
 * then tell each bag. Moves go through Edge and Step, which walk either record order
 * (StepPhysical) or an index order (StepOrdered) and apply deleted-record hiding, the query and
 * the scope. After an unfiltered ordered step the current image is left unread (FUnread), and the
 * order key is computed only when asked for (FEntryKeyUnset); ReadCurrent, Record and CurrentEntry
 * fill these in when needed.
 */
#include "WorkArea.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "AsciiText.h"
#include "EngineSettings.h"
#include "SettingsContext.h"
#include "dbf/FieldText.h"
#include "fs/PathText.h"

namespace xb {
namespace {

// The expression context of one record image.
class RecordContext final : public SettingsContext {
 public:
  // Holds a view of the record image, not a copy, so the image must outlive the context.
  RecordContext(DbfTable& table, uint32_t recno, std::string_view record)
      : FTable(table), FRecNo(recno), FRecord(record) {}
  std::string_view Record() const override { return FRecord; }
  uint32_t RecNo() const override { return FRecNo; }
  uint32_t RecCount() const override { return FTable.Count(); }
  // Gives an empty text, never an error, in these cases: no memo file, a field out of range, a
  // record too short, a reference that is not a number, a value above 32 bits, or block 0.
  std::string Memo(int field) const override {
    FptFile* memo = FTable.Memo();
    if (!memo || field < 0 || size_t(field) >= FTable.Fields().size()) return "";
    const FieldInfo& f = FTable.Fields()[size_t(field)];
    if (size_t(f.offset + f.width) > FRecord.size()) return "";
    std::string_view ref = FRecord.substr(size_t(f.offset), size_t(f.width));
    uint64_t block = 0;
    bool any = false;
    if (f.width == 4) {  // binary block numbers of the later table versions
      // Four-byte references are little-endian: the bytes 01 00 00 00 give block 1.
      for (int i = 3; i >= 0; --i) block = block << 8 | uint8_t(ref[size_t(i)]);
      // Emptied so the decimal loop below skips the binary bytes.
      ref = {};
      any = true;
    }
    for (char c : ref) {
      // Blanks are skipped wherever they stand, so "   12" gives block 12.
      if (c == ' ') continue;
      if (c < '0' || c > '9') return "";
      block = block * 10 + uint64_t(c - '0');
      any = true;
      // Gives up as soon as the value passes 32 bits, before it can grow further.
      if (block > 0xFFFFFFFFull) return "";
    }
    // A reference that is all blanks, or block 0, means the field has no memo.
    if (!any || block == 0) return "";
    auto text = memo->Read(uint32_t(block));
    return text ? *text : std::string();
  }

 private:
  DbfTable& FTable;
  uint32_t FRecNo;
  std::string_view FRecord;
};

}  // namespace

// Opens the table and takes the alias from the file's base name when none is given, upper-casing
// it either way. Opens the production index when the driver is available and the file exists, then
// goes to the top.
Result<std::unique_ptr<WorkArea>> WorkArea::Open(const std::string& path, std::string alias,
                                                 AccessMode mode, CommitLevel level) {
  auto table = DbfTable::Open(path, mode);
  if (!table) return table.status();
  std::unique_ptr<WorkArea> area(new WorkArea());
  area->FTable = std::move(*table);
  area->FLevel = level;
  if (alias.empty()) alias = BaseNameUpper(area->FTable->Path());
  xbcodec::UpperAsciiInPlace(alias);
  area->FAlias = std::move(alias);
  area->FRecord = area->FTable->BlankRecord();
  IndexDriver& driver = CompoundIndexDriver();
  if (driver.Available()) {
    auto indexPath = LookUpFile(area->ProductionIndexPath());
    // An empty path means no production index was found; the table then opens without one.
    if (!indexPath) return indexPath.status();
    if (!indexPath->empty()) {
      auto bag = driver.Open(*indexPath, *area, mode == AccessMode::kReadOnly);
      if (!bag) return bag.status();
      area->FBags.push_back(std::move(*bag));
    }
  }
  // On failure the area is dropped here, and its destructor closes it.
  if (Status s = area->GoTop(); !s) return s;
  return area;
}

WorkArea::~WorkArea() {
  // A destructor cannot report; a caller that wants Close's outcome calls it first.
  (void)Close();
}

// Only the first call does anything; a later call returns ok. The commit runs before the bags and
// the table are released, and its outcome is returned after they are gone.
Status WorkArea::Close() {
  if (FClosed) return Status::Ok();
  FClosed = true;
  Status result = Commit();
  FBags.clear();
  FQuery.reset();
  FTable.reset();
  return result;
}

std::string WorkArea::ProductionIndexPath() const {
  // A new production index is named in capitals ("A_ItIn.dbf" gets "A_ITIN.CDX"); one that
  // exists is found in any letter case by the lookup.
  const std::string& path = FTable->Path();
  size_t slash = path.find_last_of('/');
  // Keeps the directory up to and including the last slash; a path with no slash gives a bare file
  // name.
  return path.substr(0, slash == std::string::npos ? 0 : slash + 1) + BaseNameUpper(path) + ".CDX";
}

int WorkArea::FindField(std::string_view name) const {
  return FindFieldIn(FTable->Fields(), name);
}

// Reads every record into one reused buffer, so the view the visitor gets is valid only during
// that call.
Status WorkArea::Scan(const std::function<Status(uint32_t, std::string_view)>& visit) {
  std::string buffer(FTable->RecordLength(), ' ');
  for (uint32_t k = 1, n = FTable->Count(); k <= n; ++k) {
    if (Status s = FTable->Read(k, buffer.data()); !s) return s;
    if (Status s = visit(k, buffer); !s) return s;
  }
  return Status::Ok();
}

std::unique_ptr<ExprContext> WorkArea::ContextFor(uint32_t recno, std::string_view record) const {
  return std::make_unique<RecordContext>(*FTable, recno, record);
}

// A record passes when it is not hidden as deleted and the query, if there is one, gives logical
// true. Any other result rejects it, a non-logical value included.
bool WorkArea::PassesFilters(uint32_t recno, std::string_view record) const {
  if (Settings().deletedHidden && !record.empty() && record[0] == '*') return false;
  if (FQuery) {
    RecordContext context(*FTable, recno, record);
    Value v = FQuery->Evaluate(context);
    if (!(v.type == ValueType::kLogical && v.logical)) return false;
  }
  return true;
}

bool WorkArea::InScope(const OrderEntry& entry) const {
  // With no order, or an order number that does not resolve, every entry counts as in scope.
  if (FOrder == 0) return true;
  Order* order = const_cast<WorkArea*>(this)->OrderAt(FOrder);
  if (!order) return true;
  if (FScopeLow && order->CompareToText(entry.key, *FScopeLow) < 0) return false;
  if (FScopeHigh && order->CompareToText(entry.key, *FScopeHigh) > 0) return false;
  return true;
}

// The end is one past the last record, with a blank image and no order entry. FBof is left for the
// caller to set.
void WorkArea::SetEnd() {
  FEof = true;
  FUnread = false;
  FRecNo = FTable->Count() + 1;
  FRecord = FTable->BlankRecord();
  FEntry = OrderEntry();
  FEntryKeyUnset = false;
}

// Only the record number is stored. The key is computed by CurrentEntry when first needed, so
// positioning never evaluates the key expression.
void WorkArea::SetEntryOf(uint32_t recno) {
  FEntry = OrderEntry();
  FEntryKeyUnset = false;
  if (FOrder != 0) {
    FEntry.recno = recno;
    FEntryKeyUnset = true;
  }
}

// A record that its FOR condition excludes gets an empty key; Next and Prev can still step on from
// such a position.
const OrderEntry& WorkArea::CurrentEntry() {
  if (FEntryKeyUnset) {
    FEntryKeyUnset = false;
    if (Order* order = OrderAt(FOrder)) {
      auto key = order->KeyOf(FEntry.recno, Record());
      FEntry.key = key ? std::move(*key) : std::string();
    }
  }
  return FEntry;
}

Status WorkArea::Load(uint32_t recno) {
  // After a failed read the area goes to the end instead of keeping the old record number.
  if (Status s = FTable->Read(recno, FRecord.data()); !s) {
    SetEnd();
    return s;
  }
  FRecNo = recno;
  FEof = false;
  FUnread = false;
  return Status::Ok();
}

// Const, yet it fills FRecord: this is the deferred read left by an unfiltered ordered step. On
// failure the image becomes blank and FUnread stays set, so the next call tries again.
Status WorkArea::ReadCurrent() const {
  if (!FUnread) return Status::Ok();
  Status s = FTable->Read(FRecNo, FRecord.data());
  if (!s) {
    FRecord = FTable->BlankRecord();
    return s;
  }
  FUnread = false;
  return s;
}

std::string_view WorkArea::Record() const {
  // A failed read leaves the record blank, as promised; ReadCurrent() tells the failure to
  // those that ask.
  (void)ReadCurrent();
  return FRecord;
}

Status WorkArea::PositionOn(uint32_t recno) {
  if (Status s = Load(recno); !s) return s;
  SetEntryOf(recno);
  return Status::Ok();
}

// Reads each candidate into FScratch and swaps it into FRecord only when it passes, so a miss or a
// failed read leaves the current image as it was. Returns false when no record passes; the caller
// then sets the end.
Result<bool> WorkArea::StepPhysical(bool forward, uint32_t from) {
  const uint32_t n = FTable->Count();
  FScratch.resize(FTable->RecordLength());
  if (forward) {
    // Counts in 64 bits so that from + 1 cannot wrap when `from` is the largest record number.
    for (uint64_t k = uint64_t(from) + 1; k <= n; ++k) {
      if (Status s = FTable->Read(uint32_t(k), FScratch.data()); !s) return s;
      if (PassesFilters(uint32_t(k), FScratch)) {
        FRecord.swap(FScratch);
        FUnread = false;
        FRecNo = uint32_t(k);
        return true;
      }
    }
  } else {
    // From 0 there is nothing behind. From Count()+1, which Edge passes, the walk starts at the
    // last record: with n = 10 and from = 11 it starts at 10.
    for (uint32_t k = std::min(from == 0 ? 0 : from - 1, n); k >= 1; --k) {
      if (Status s = FTable->Read(k, FScratch.data()); !s) return s;
      if (PassesFilters(k, FScratch)) {
        FRecord.swap(FScratch);
        FUnread = false;
        FRecNo = k;
        return true;
      }
    }
  }
  return false;
}

// Starts with `entry` itself, not the one after it, and walks on until an entry is in scope and
// passes the filters. Returns false at either end or outside the scope.
Result<bool> WorkArea::StepOrdered(bool forward, OrderEntry entry) {
  Order* order = OrderAt(FOrder);
  if (!order) return Status::InvalidArgument("no controlling index order");
  // A damaged index must not make a walk endless: no walk visits more entries than records.
  uint64_t budget = uint64_t(FTable->Count()) + 16;
  FScratch.resize(FTable->RecordLength());
  const bool filtered = FQuery || Settings().deletedHidden;
  while (entry.valid()) {
    if (budget-- == 0) return Status::Corrupt("index order is damaged (it does not end)");
    bool inScope = true;
    // Below the low end, a backward walk can only go lower, so it stops; a forward walk skips the
    // entry and goes on toward the range.
    if (FScopeLow && order->CompareToText(entry.key, *FScopeLow) < 0) {
      if (!forward) return false;
      inScope = false;
    }
    if (FScopeHigh && order->CompareToText(entry.key, *FScopeHigh) > 0) {
      if (forward) return false;
      inScope = false;
    }
    if (inScope) {
      // Checked before the record number is used, so that an entry past the table cannot be read
      // or made current.
      if (entry.recno > FTable->Count())
        return Status::Corrupt("index entry points past the last record");
      if (!filtered) {
        // A walk in index order jumps around the table: leave the read to whoever wants the
        // record.
        FRecNo = entry.recno;
        FEntry = std::move(entry);
        FEntryKeyUnset = false;
        FUnread = true;
        return true;
      }
      // Here the record must be read before it can be judged. Reading it into FScratch keeps the
      // current image until a record passes.
      if (Status s = FTable->Read(entry.recno, FScratch.data()); !s) return s;
      if (PassesFilters(entry.recno, FScratch)) {
        FRecord.swap(FScratch);
        FUnread = false;
        FRecNo = entry.recno;
        FEntry = std::move(entry);
        FEntryKeyUnset = false;
        return true;
      }
    }
    auto next = forward ? order->Next(entry) : order->Prev(entry);
    if (!next) return next.status();
    entry = std::move(*next);
  }
  return false;
}

// In an order, steps from the current entry, computing its key if it is still unset. StepOrdered
// then judges the neighbour and walks on from there.
Result<bool> WorkArea::Step(bool forward) {
  if (FOrder == 0) return StepPhysical(forward, FRecNo);
  Order* order = OrderAt(FOrder);
  if (!order) return Status::InvalidArgument("no controlling index order");
  const OrderEntry& from = CurrentEntry();
  auto next = forward ? order->Next(from) : order->Prev(from);
  if (!next) return next.status();
  return StepOrdered(forward, std::move(*next));
}

// In record order, a forward walk from 0 finds the first passing record and a backward walk from
// Count()+1 finds the last. In an order, the top starts at the seek of the low scope, or at the
// first entry when there is no low scope.
Result<bool> WorkArea::Edge(bool top) {
  if (FOrder == 0) return StepPhysical(top, top ? 0 : FTable->Count() + 1);
  Order* order = OrderAt(FOrder);
  if (!order) return Status::InvalidArgument("no controlling index order");
  // Starts as an empty entry, and each branch below replaces it.
  Result<OrderEntry> start = OrderEntry();
  if (top) {
    start = FScopeLow ? order->Seek(*FScopeLow) : order->First();
  } else if (FScopeHigh) {
    // The last entry that matches the high end: step past the matching ones.
    auto e = order->Seek(*FScopeHigh);
    if (!e) return e.status();
    uint64_t budget = uint64_t(FTable->Count()) + 16;
    while (e->valid() && order->CompareToText(e->key, *FScopeHigh) <= 0) {
      if (budget-- == 0) return Status::Corrupt("index order is damaged (it does not end)");
      OrderEntry here = *e;
      e = order->Next(here);
      if (!e) return e.status();
    }
    // Example: with keys A, B, B, C and high scope B, the loop stops at C and Prev(C) is the last
    // B. When no entry follows the matching ones, the last entry is the start.
    start = e->valid() ? order->Prev(*e) : order->Last();
  } else {
    start = order->Last();
  }
  if (!start) return start.status();
  return StepOrdered(top, std::move(*start));
}

Status WorkArea::GoTop() {
  return GoEdge(true);
}

Status WorkArea::GoBottom() {
  return GoEdge(false);
}

Status WorkArea::GoEdge(bool top) {
  auto r = Edge(top);
  if (!r) {
    SetEnd();
    return r.status();
  }
  // Nothing is visible: the area is at both ends at once, with FEof and FBof both set.
  if (!*r) {
    SetEnd();
    FBof = true;
    return Status::Ok();
  }
  FEof = FBof = false;
  return Status::Ok();
}

Status WorkArea::Skip(int64_t count) {
  // A count of 0 reloads the current record and resets its order entry, which picks up a record
  // that was rewritten.
  if (count == 0) {
    if (FEof) return Status::Ok();
    return PositionOn(FRecNo);
  }
  if (count > 0) {
    FBof = false;
    if (FEof) return Status::Ok();
    // Record order with nothing to skip: the next record is the one after.
    if (count == 1 && FOrder == 0 && !FQuery && !Settings().deletedHidden) {
      if (FRecNo >= FTable->Count()) {
        SetEnd();
        return Status::Ok();
      }
      return Load(FRecNo + 1);
    }
    // Stops at the end. A step that fails puts the area at the end and returns the error.
    for (int64_t i = 0; i < count; ++i) {
      auto r = Step(true);
      if (!r) {
        SetEnd();
        return r.status();
      }
      if (!*r) {
        SetEnd();
        break;
      }
    }
    return Status::Ok();
  }
  int64_t steps = -count;
  if (FEof) {
    // From the end, the first step back reaches the last record.
    if (Status s = GoBottom(); !s) return s;
    // GoBottom found nothing, so the view is empty and the area stays at the end. Otherwise
    // GoBottom already took the first step back.
    if (FEof) return Status::Ok();
    --steps;
  }
  FBof = false;
  for (int64_t i = 0; i < steps; ++i) {
    auto r = Step(false);
    if (!r) {
      SetEnd();
      return r.status();
    }
    if (!*r) {
      // Running past the first visible record keeps that record current and sets FBof. Example:
      // with no filters, Skip(-3) from record 2 stops on record 1 with FBof set.
      FBof = true;
      break;
    }
  }
  return Status::Ok();
}

// Loads the record regardless of deleted-record hiding, the query or the scope. A number of 0 or
// past the count puts the area at the end and reports NotFound.
Status WorkArea::Go(uint32_t recno) {
  FBof = false;
  if (recno < 1 || recno > FTable->Count()) {
    SetEnd();
    return Status::NotFound("no such record: " + std::to_string(recno));
  }
  return PositionOn(recno);
}

Result<uint32_t> WorkArea::CountVisible() {
  // With record order and no filters, every record is visible.
  if (FOrder == 0 && !FQuery && !Settings().deletedHidden) return FTable->Count();
  // Each position field is saved here and restored below, even on error, because the walk through
  // Edge and Step moves the current record.
  std::string record = FRecord;
  bool unread = FUnread;
  uint32_t recno = FRecNo;
  OrderEntry entry = FEntry;
  bool entryKeyUnset = FEntryKeyUnset;
  bool eof = FEof, bof = FBof;
  uint32_t count = 0;
  Status status = Status::Ok();
  auto r = Edge(true);
  while (r && *r) {
    ++count;
    r = Step(true);
  }
  if (!r) status = r.status();
  FRecord = std::move(record);
  FUnread = unread;
  FRecNo = recno;
  FEntry = std::move(entry);
  FEntryKeyUnset = entryKeyUnset;
  FEof = eof;
  FBof = bof;
  if (!status) return status;
  return count;
}

// Unlike CountVisible, ignores the order and its scope: it scans the table in record order and
// counts the records that pass the filters.
Result<uint32_t> WorkArea::QueryCount() {
  if (!FQuery && !Settings().deletedHidden) return FTable->Count();
  uint32_t count = 0;
  Status s = Scan([&](uint32_t k, std::string_view rec) {
    if (PassesFilters(k, rec)) ++count;
    return Status::Ok();
  });
  if (!s) return s;
  return count;
}

// Every bag is told even after one fails, and the first failure is the one returned; the same
// pattern recurs below.
Status WorkArea::NotifyChange(uint32_t recno, std::string_view before, std::string_view after) {
  Status result = Status::Ok();
  for (auto& bag : FBags) {
    Status s = bag->OnChange(recno, before, after);
    if (!s && result) result = s;
  }
  return result;
}

// Only the first unusable tag of the first bag that has one is named in the message.
Status WorkArea::Changeable() const {
  for (const auto& bag : FBags) {
    std::vector<UnusableTag> unusable = bag->UnusableTags();
    if (unusable.empty()) continue;
    return Status::InvalidArgument(
        "table " + std::string(FileNameOf(FTable->Path())) + " cannot be changed: its index " +
        std::string(FileNameOf(bag->Path())) + " has tag " + unusable[0].name +
        " that this engine cannot keep up to date (" + unusable[0].reason + ")");
  }
  return Status::Ok();
}

std::vector<UnusableTag> WorkArea::UnusableTags() const {
  std::vector<UnusableTag> all;
  for (const auto& bag : FBags) {
    std::vector<UnusableTag> tags = bag->UnusableTags();
    all.insert(all.end(), tags.begin(), tags.end());
  }
  return all;
}

// The steps run in this order: check the position and access, make FRecord hold the old image,
// write the table, and only then tell the bags, with both the before and the after image.
Status WorkArea::WriteCurrent(std::string_view image) {
  if (FEof) return Status::NotFound("no current record");
  if (FTable->ReadOnly()) return Status::InvalidArgument("table is read-only");
  if (Status s = Changeable(); !s) return s;
  // Without this read, an unread current record would hand the bags the image of a different
  // record as `before`.
  if (Status s = ReadCurrent(); !s) return s;
  if (Status s = FTable->Write(FRecNo, image.data()); !s) return s;
  if (FBags.empty()) {
    // With no bag, no before image is needed, so the new image is copied over the buffer, which
    // has the same size.
    std::memcpy(FRecord.data(), image.data(), FRecord.size());
    return Status::Ok();
  }
  // FBefore keeps the old image, because FRecord is overwritten before the bags are told.
  FBefore.assign(FRecord);
  FRecord.assign(image.data(), image.size());
  Status s = NotifyChange(FRecNo, FBefore, FRecord);
  // The record's key may have changed, so the entry is reset and its key is recomputed when next
  // needed.
  SetEntryOf(FRecNo);
  return s;
}

Status WorkArea::PutRecord(std::string_view image) {
  if (image.size() != FRecord.size())
    return Status::InvalidArgument("record image has the wrong size");
  FImage.assign(image.data(), image.size());
  // Any deletion byte other than '*' is stored as ' ', so byte 0 always holds one of the two valid
  // flags.
  if (FImage[0] != '*') FImage[0] = ' ';
  return WriteCurrent(FImage);
}

// Builds the new image in FImage from the current one, so the other fields keep their values. An
// encoding failure writes nothing.
Status WorkArea::ReplaceField(int field, std::string_view text) {
  if (field < 0 || size_t(field) >= Fields().size()) return Status::NotFound("no such field");
  const FieldInfo& f = Fields()[size_t(field)];
  if (Status s = ReadCurrent(); !s) return s;
  std::string& image = FImage;
  image.assign(FRecord);
  if (Status s = EncodeFieldValue(f, text, image.data()); !s) return s;
  return WriteCurrent(image);
}

Status WorkArea::ReplaceNull(int field) {
  if (field < 0 || size_t(field) >= Fields().size()) return Status::NotFound("no such field");
  if (Status s = ReadCurrent(); !s) return s;
  std::string& image = FImage;
  image.assign(FRecord);
  if (Status s = EncodeNullValue(Fields()[size_t(field)], image.data()); !s) return s;
  return WriteCurrent(image);
}

Status WorkArea::SetDeletedMark(bool deleted) {
  if (Status s = ReadCurrent(); !s) return s;
  std::string image = FRecord;
  image[0] = deleted ? '*' : ' ';
  // When the mark already has the wanted value, nothing is written and the bags are not told. At
  // the end the image is blank, so both paths report no current record.
  if (image == FRecord) return FEof ? Status::NotFound("no current record") : Status::Ok();
  return WriteCurrent(image);
}

// The new record becomes current. Auto-increment values are taken before the append, so the table
// and the bags get the same image.
Status WorkArea::AppendBlank() {
  if (FTable->ReadOnly()) return Status::InvalidArgument("table is read-only");
  if (Status s = Changeable(); !s) return s;
  FImage = FTable->BlankRecord();
  FTable->TakeAutoIncrements(FImage.data());
  if (Status s = FTable->Append(FImage.data()); !s) return s;
  FRecNo = FTable->Count();
  FRecord.assign(FImage);
  FUnread = false;
  FEof = FBof = false;
  SetEntryOf(FRecNo);
  if (FBags.empty()) return Status::Ok();
  Status result = Status::Ok();
  for (auto& bag : FBags) {
    Status s = bag->OnAppend(FRecNo, FRecord);
    if (!s && result) result = s;
  }
  return result;
}

// Leaves the current position alone. The new record's number is the record count after the append.
Status WorkArea::AppendRecord(std::string_view image) {
  if (image.size() != FTable->RecordLength())
    return Status::InvalidArgument("record image has the wrong size");
  if (Status s = Changeable(); !s) return s;
  FImage.assign(image.data(), image.size());
  FTable->TakeAutoIncrements(FImage.data());
  if (Status s = FTable->Append(FImage.data()); !s) return s;
  Status result = Status::Ok();
  for (auto& bag : FBags) {
    Status s = bag->OnAppend(FTable->Count(), FImage);
    if (!s && result) result = s;
  }
  return result;
}

Status WorkArea::DropAppends(uint32_t count) {
  if (Status s = Changeable(); !s) return s;
  if (Status s = FTable->DropAppends(count); !s) return s;
  // The table dropped records, so every bag is rebuilt from what remains. The rebuild's failure is
  // reported first, otherwise GoTop's outcome.
  Status rebuilt = FBags.empty() ? Status::Ok() : RebuildIndexes();
  Status top = GoTop();
  return rebuilt ? top : rebuilt;
}

Status WorkArea::Commit() {
  // After Close has released the table there is nothing to commit. The table is committed before
  // the bags are flushed, and the bags sync to disk only at the full commit level.
  if (!FTable) return Status::Ok();
  Status result = FTable->Commit(FLevel);
  for (auto& bag : FBags) {
    Status s = bag->Flush(FLevel == CommitLevel::kFull);
    if (!s && result) result = s;
  }
  return result;
}

Status WorkArea::RebuildIndexes() {
  Status result = Status::Ok();
  for (auto& bag : FBags) {
    Status s = bag->Rebuild(*this);
    if (!s && result) result = s;
  }
  return result;
}

Status WorkArea::Pack() {
  if (Status s = Changeable(); !s) return s;
  // A pack or zap renumbers the records, so every bag is rebuilt. The area goes to the top even
  // when the rebuild fails.
  if (Status s = FTable->Pack(FLevel); !s) return s;
  Status rebuilt = RebuildIndexes();
  Status top = GoTop();
  return rebuilt ? top : rebuilt;
}

Status WorkArea::Zap() {
  if (Status s = Changeable(); !s) return s;
  if (Status s = FTable->Zap(FLevel); !s) return s;
  Status rebuilt = RebuildIndexes();
  Status top = GoTop();
  return rebuilt ? top : rebuilt;
}

Result<std::string> WorkArea::Memo(int field) {
  if (field < 0 || size_t(field) >= Fields().size()) return Status::NotFound("no such field");
  const FieldInfo& f = Fields()[size_t(field)];
  if (f.type != 'M' && f.type != 'G' && f.type != 'P' && f.type != 'W')
    return Status::InvalidArgument("field " + f.name + " is not a memo field");
  // At the end of the table the answer is an empty text, not an error. Unlike the expression
  // context, a damaged decimal reference is an error here.
  if (FEof) return std::string();
  if (Status s = ReadCurrent(); !s) return s;
  std::string_view ref = std::string_view(FRecord).substr(size_t(f.offset), size_t(f.width));
  uint64_t block = 0;
  if (f.width == 4) {  // binary block numbers of the later table versions
    for (int i = 3; i >= 0; --i) block = block << 8 | uint8_t(ref[size_t(i)]);
  } else {
    for (char c : ref) {
      if (c == ' ') continue;
      // The check runs before the multiplication, and ten times a value of at most 2^32-1 fits in
      // 64 bits. The check after the loop catches a last digit that pushes the value past 32 bits.
      if (c < '0' || c > '9' || block > 0xFFFFFFFFull)
        return Status::Corrupt("memo reference of field " + f.name + " is damaged");
      block = block * 10 + uint64_t(c - '0');
    }
  }
  if (block == 0) return std::string();
  if (block > 0xFFFFFFFFull)
    return Status::Corrupt("memo reference of field " + f.name + " is damaged");
  FptFile* memo = FTable->Memo();
  // A table without a memo file gives an empty text for every reference.
  if (!memo) return std::string();
  return memo->Read(uint32_t(block));
}

// Stores the data as a newly appended memo and points the field at it. Empty data clears the
// reference instead: blanks in a decimal field, zero bytes in a four-byte one.
Status WorkArea::PutMemo(int field, std::string_view data) {
  if (field < 0 || size_t(field) >= Fields().size()) return Status::NotFound("no such field");
  const FieldInfo& f = Fields()[size_t(field)];
  if (f.type != 'M' && f.type != 'G' && f.type != 'P')
    return Status::InvalidArgument("field " + f.name + " is not a memo field");
  if (FEof) return Status::NotFound("no current record");
  if (FTable->ReadOnly()) return Status::InvalidArgument("table is read-only");
  if (Status s = Changeable(); !s) return s;
  FptFile* memo = FTable->Memo();
  if (!memo) return Status::NotFound("table has no memo file");
  std::string ref(size_t(f.width), f.width == 4 ? '\0' : ' ');
  if (!data.empty()) {
    auto block = memo->Append(data, f.type == 'M' ? 1 : 0);
    if (!block) return block.status();
    // The record must never reach the disk before the memo it points at: with the full commit
    // level a power failure may otherwise keep the record and lose the memo.
    if (FLevel == CommitLevel::kFull) {
      if (Status s = memo->Sync(); !s) return s;
    }
    if (f.width == 4) {
      // Little-endian, the reverse of the read in Memo.
      for (int i = 0; i < 4; ++i) ref[size_t(i)] = char((*block >> (8 * i)) & 0xFF);
    } else {
      std::string digits = std::to_string(*block);
      if (digits.size() > ref.size()) return Status::InvalidArgument("memo file is too large");
      // Right-aligned in blanks: block 42 in a 10-byte field is stored as eight blanks followed by
      // "42".
      ref.replace(ref.size() - digits.size(), digits.size(), digits);
    }
  }
  if (Status s = ReadCurrent(); !s) return s;
  std::string image = FRecord;
  image.replace(size_t(f.offset), size_t(f.width), ref);
  if (f.Nullable() && f.nullFlagsOffset >= 0)  // a memo stored is a value: the field is not null
    image[size_t(f.nullFlagsOffset + f.nullBit / 8)] &= char(~(1u << (f.nullBit % 8)));
  return WriteCurrent(image);
}

int WorkArea::OrderCount() const {
  int n = 0;
  for (const auto& bag : FBags) n += bag->TagCount();
  return n;
}

// Order numbers run across the bags in bag order: with bags of 3 and 2 tags, order 4 is the first
// tag of the second bag.
Order* WorkArea::OrderAt(int order) {
  if (order < 1) return nullptr;
  for (auto& bag : FBags) {
    if (order <= bag->TagCount()) return &bag->Tag(order - 1);
    order -= bag->TagCount();
  }
  return nullptr;
}

// Uses the same numbering as OrderAt but returns the bag that holds the order.
IndexSet* WorkArea::BagOfOrder(int order) {
  if (order < 1) return nullptr;
  for (auto& bag : FBags) {
    if (order <= bag->TagCount()) return bag.get();
    order -= bag->TagCount();
  }
  return nullptr;
}

// Clears any scope, since its texts belong to the previous order. The current record stays, and
// only its entry is reset for the new order.
Status WorkArea::SetOrder(int order) {
  if (order < 0 || order > OrderCount()) return Status::NotFound("no such order");
  FOrder = order;
  FScopeLow.reset();
  FScopeHigh.reset();
  if (FEof) {
    FEntry = OrderEntry();
    FEntryKeyUnset = false;
  } else {
    SetEntryOf(FRecNo);
  }
  return Status::Ok();
}

// Drops trailing blanks and compares names without regard to case. Returns the first matching
// order number, or 0 when none matches.
int WorkArea::FindTag(std::string_view tag) {
  while (!tag.empty() && tag.back() == ' ') tag.remove_suffix(1);
  for (int i = 1, n = OrderCount(); i <= n; ++i)
    if (xbcodec::EqualsNoCase(OrderAt(i)->Name(), tag)) return i;
  return 0;
}

// An empty file name means the production index. A bag that is already open is reused; otherwise
// the file is opened when it exists and created when it does not. The new tag becomes the
// controlling order, and the area goes to the top.
Result<int> WorkArea::IndexTag(const std::string& file, const TagDefinition& definition) {
  IndexDriver& driver = CompoundIndexDriver();
  if (!driver.Available()) return Status::InvalidArgument("index files are not supported");
  bool production = file.empty();
  std::string path = production ? ProductionIndexPath() : file;
  if (Status s = Changeable(); !s) return s;
  auto resolved = LookUpFile(path);
  if (!resolved) return resolved.status();
  if (!resolved->empty()) path = *resolved;
  // Ends as the order number of the bag's first tag, so adding the tag's index within the bag
  // gives its order number.
  int first = 1;
  IndexSet* bag = nullptr;
  for (auto& b : FBags) {
    if (b->Path() == path) {
      bag = b.get();
      break;
    }
    first += b->TagCount();
  }
  if (!bag) {
    auto opened = CurrentFileSystem().Exists(path) ? driver.Open(path, *this, FTable->ReadOnly())
                                                   : driver.Create(path, *this);
    if (!opened) return opened.status();
    FBags.push_back(std::move(*opened));
    bag = FBags.back().get();
    // A production index also sets the table's index flag.
    if (path == ProductionIndexPath() || (production)) {
      if (Status s = FTable->SetIndexFlag(true); !s) return s;
    }
  }
  auto index = bag->CreateTag(definition, *this);
  if (!index) return index.status();
  int order = first + *index;
  if (Status s = SetOrder(order); !s) return s;
  if (Status s = GoTop(); !s) return s;
  return order;
}

// Returns the order number of the bag's first tag; a file that is already open gives its existing
// number. A file with no usable tags is reported as Corrupt, naming its first unusable tag when it
// has one.
Result<int> WorkArea::OpenIndex(const std::string& file) {
  IndexDriver& driver = CompoundIndexDriver();
  if (!driver.Available()) return Status::InvalidArgument("index files are not supported");
  auto path = ResolvePath(file);
  if (!path) return path.status();
  int first = 1;
  for (auto& b : FBags) {
    if (b->Path() == *path) return first;
    first += b->TagCount();
  }
  auto bag = driver.Open(*path, *this, FTable->ReadOnly());
  if (!bag) return bag.status();
  FBags.push_back(std::move(*bag));
  if (FBags.back()->TagCount() == 0) {
    std::vector<UnusableTag> unusable = FBags.back()->UnusableTags();
    if (!unusable.empty())
      return Status::Corrupt("index file has no usable tags: " + *path + " (tag " +
                             unusable[0].name + ": " + unusable[0].reason + ")");
    return Status::Corrupt("index file has no tags: " + *path);
  }
  return first;
}

// Flushes every bag before dropping them all, then goes back to record order with no scope. The
// first flush failure is returned.
Status WorkArea::CloseIndexes() {
  Status result = Status::Ok();
  for (auto& bag : FBags) {
    Status s = bag->Flush(FLevel == CommitLevel::kFull);
    if (!s && result) result = s;
  }
  FBags.clear();
  FOrder = 0;
  FScopeLow.reset();
  FScopeHigh.reset();
  FEntry = OrderEntry();
  FEntryKeyUnset = false;
  return result;
}

Status WorkArea::Reindex() {
  Status s = RebuildIndexes();
  Status top = GoTop();
  return s ? top : s;
}

// Finds the first entry, not before the text, that is in scope and passes the filters, then checks
// its key against the text. Without a match, soft seek stays on that record; otherwise the area
// goes to the end. FFound keeps the outcome.
Result<bool> WorkArea::Seek(std::string_view text) {
  FFound = false;
  Order* order = OrderAt(FOrder);
  if (!order) return Status::InvalidArgument("no controlling index order");
  FBof = false;
  auto start = order->Seek(text);
  if (!start) {
    SetEnd();
    return start.status();
  }
  auto r = StepOrdered(true, std::move(*start));
  if (!r) {
    SetEnd();
    return r.status();
  }
  // No visible entry at or after the text, so the area goes to the end and nothing is found.
  if (!*r) {
    SetEnd();
    return false;
  }
  FEof = false;
  FFound = order->Matches(FEntry.key, text, Settings().exact);
  if (!FFound && !Settings().softSeek) SetEnd();
  return FFound;
}

// Clearing both ends needs no order and keeps the position. Setting either end needs a controlling
// order and goes to the top of the new range.
Status WorkArea::SetScope(std::optional<std::string> low, std::optional<std::string> high) {
  if (!low && !high) {
    FScopeLow.reset();
    FScopeHigh.reset();
    return Status::Ok();
  }
  if (!OrderAt(FOrder)) return Status::InvalidArgument("no controlling index order");
  FScopeLow = std::move(low);
  FScopeHigh = std::move(high);
  return GoTop();
}

// In record order, record k of n stands at RankPosition(k, n), so record 3 of 4 gives 0.75. At the
// end the position is 1.0.
Result<double> WorkArea::Position() {
  if (Order* order = OrderAt(FOrder)) {
    if (FEof) return 1.0;
    return order->Position(CurrentEntry());
  }
  if (FEof) return 1.0;
  return RankPosition(FRecNo, FTable->Count());
}

// Rejects a value that is not finite and clamps any other into 0..1. In record order, PositionRank
// picks the record and Go loads it regardless of filters: 0.5 in 10 records goes to record 5. In
// an order, StepOrdered walks forward from the entry at that position; when no entry is visible
// from there, the area goes to the bottom.
Status WorkArea::GoPosition(double position) {
  if (!std::isfinite(position)) return Status::InvalidArgument("invalid position");
  position = std::clamp(position, 0.0, 1.0);
  if (Order* order = OrderAt(FOrder)) {
    auto e = order->AtPosition(position);
    if (!e) return e.status();
    auto r = StepOrdered(true, std::move(*e));
    if (!r) {
      SetEnd();
      return r.status();
    }
    if (!*r) return GoBottom();
    FEof = FBof = false;
    return Status::Ok();
  }
  uint32_t n = FTable->Count();
  if (n == 0) {
    SetEnd();
    return Status::Ok();
  }
  return Go(uint32_t(PositionRank(position, n)));
}

}  // namespace xb
