/*
 * Keeps a compound index file in step with its table. Open loads the file through CdxFile, makes a
 * CdxOrder for each tag whose definition parses, then checks each one against a scan of the table;
 * a tag that fails is hidden, and in a writable file this engine wrote it is rebuilt at once.
 * Appended records wait in per-order KeySorter batches, with the last one held back in FLastAppend
 * and FLastImage. Settle puts the batches into the trees before reads, before other changes and at
 * flushes, either entry by entry or by a whole rewrite. Every rewrite writes path + ".tmp" through
 * WriteAside, renames it over the file and reloads with Load. After a failed page change FBroken
 * is set, and each later call first rebuilds the file from the table.
 */
#include "cdx/CdxIndexSet.h"

#include <algorithm>
#include <cstring>

#include "cdx/CdxWriter.h"
#include "cdx/KeyMaker.h"
#include "cdx/KeySorter.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"

namespace xb {
namespace {

// Read by Load for every file opened after SetCacheNodes changes it; sets already open keep the
// cache size they were opened with.
size_t gCacheNodes = PageFile::kDefaultCacheNodes;

// The definition a rewrite needs to copy an existing order. It takes the expressions and flags
// from the tag header, but the key length and kind from what the order computed, so a rebuilt tag
// gets the key format the order reads with.
CdxTagSpec SpecOf(const CdxOrder& order) {
  const IndexHeader& h = order.Tag().header;
  return CdxTagSpec{order.Tag().name, h.keyExpression, h.forExpression, order.KeyLength(),
                    order.Kind(),     h.descending,    h.Unique()};
}

}  // namespace

CdxIndexSet::CdxIndexSet(std::string path, IndexedTable& table, bool readOnly)
    : FPath(std::move(path)), FTable(table), FReadOnly(readOnly) {}

CdxIndexSet::~CdxIndexSet() = default;

void CdxIndexSet::SetCacheNodes(size_t nodes) {
  gCacheNodes = nodes;
}

// A failed check (an error status from Trustworthy, such as a read error) fails the whole open. A
// mismatch only records its reason in FMismatch. The repair rewrite takes its specs from FOrders
// alone, so it is skipped while any tag has a bad definition: that tag would drop out of the file.
// A rewrite reloads with the same orders and clears FMismatch, so the rebuilt tags become visible
// again.
Result<std::unique_ptr<CdxIndexSet>> CdxIndexSet::Open(const std::string& path, IndexedTable& table,
                                                       bool readOnly) {
  std::unique_ptr<CdxIndexSet> set(new CdxIndexSet(path, table, readOnly));
  Status s = set->Load();
  if (!s) return s.WithMessage("index file " + path + " is unusable: " + s.message());
  std::vector<bool> rebuild(set->FOrders.size(), false);
  bool any = false;
  for (size_t i = 0; i < set->FOrders.size(); ++i) {
    std::string why;
    Result<bool> ok = set->Trustworthy(i, why);
    if (!ok)
      return ok.status().WithMessage("index file " + path +
                                     " is unusable: " + ok.status().message());
    if (!*ok) {
      rebuild[i] = any = true;
      set->FMismatch[i] =
          why + (set->FFile->WrittenHere() && readOnly ? "; a writable open rebuilds it"
                                                       : "; xbtool reindex rebuilds it");
    }
  }
  // Only a file of this engine's own is repaired unasked: another program's index is that
  // program's to keep, and this engine may read its tags otherwise than it does.
  if (any && !readOnly && set->FFile->WrittenHere() && set->FBadDefinitions.empty()) {
    std::vector<CdxTagSpec> specs;
    for (const auto& order : set->FOrders) specs.push_back(SpecOf(*order));
    s = set->Rewrite(specs, rebuild, table);
    if (!s) return s.WithMessage("index file " + path + " could not be rebuilt: " + s.message());
  }
  // Needed even without a rewrite: Load numbered the orders before FMismatch was filled, and this
  // call hides the mismatched ones.
  set->Number();
  return set;
}

// Walks the file's tags in order. The entries of FBadDefinitions are taken in sequence, because
// they were pushed in the same file order as the -1 entries of FTagOrder. Example: tags A (bad
// definition), B (fine), C (mismatch) give FTagOrder {-1, 0, 1} and the result {A, C}.
std::vector<UnusableTag> CdxIndexSet::UnusableTags() const {
  std::vector<UnusableTag> tags;
  size_t bad = 0;
  for (int order : FTagOrder) {
    if (order < 0) {
      tags.push_back(FBadDefinitions[bad++]);
    } else if (!FMismatch[static_cast<size_t>(order)].empty()) {
      tags.push_back(
          {FOrders[static_cast<size_t>(order)]->Name(), FMismatch[static_cast<size_t>(order)]});
    }
  }
  return tags;
}

// Tag(index) maps through FVisible. Example: three orders where order 1 has a mismatch give
// FVisible {0, 2}, and Tag(1) is then order 2.
void CdxIndexSet::Number() {
  FVisible.clear();
  for (size_t i = 0; i < FOrders.size(); ++i)
    if (FMismatch[i].empty()) FVisible.push_back(i);
}

const UnusableTag* CdxIndexSet::FirstBadDefinition() const {
  return FBadDefinitions.empty() ? nullptr : &FBadDefinitions.front();
}

// Rewrite with no specs writes a file that holds only the directory, then Load opens it, so the
// new set has no tags.
Result<std::unique_ptr<CdxIndexSet>> CdxIndexSet::Create(const std::string& path,
                                                         IndexedTable& table) {
  if (CurrentFileSystem().Exists(path))
    return Status::InvalidArgument("index file exists: " + path);
  std::unique_ptr<CdxIndexSet> set(new CdxIndexSet(path, table, false));
  Status s = set->Rewrite({}, {}, table);
  if (!s) return s;
  return set;
}

// With keep, the order objects (and the Settle callbacks they carry) survive only when nothing
// about the tags changed: there are no bad definitions, the count is the same and the directory
// names match one for one. Otherwise every order is made anew, and the old ones are destroyed when
// FOrders is replaced.
Status CdxIndexSet::Load(bool keep) {
  auto file = CdxFile::Open(FPath, !FReadOnly, gCacheNodes);
  if (!file) {
    Retire();
    return file.status();
  }
  const std::vector<CdxTag>& tags = (*file)->Tags();
  // A bad definition never has an order, so when one exists the file's tags and FOrders cannot
  // line up index for index.
  keep = keep && FBadDefinitions.empty() && tags.size() == FOrders.size();
  for (size_t i = 0; keep && i < tags.size(); ++i)
    keep = CdxFile::DirectoryKey(tags[i].name) == CdxFile::DirectoryKey(FOrders[i]->Name());
  if (!keep) {
    std::vector<std::unique_ptr<CdxOrder>> orders;
    FTagOf.clear();
    FTagOrder.clear();
    FBadDefinitions.clear();
    for (size_t t = 0; t < tags.size(); ++t) {
      const CdxTag& tag = tags[t];
      // Make's messages begin with "tag NAME: ", and UnusableTag holds the name apart. Example:
      // "tag ID: the FOR expression is not logical" becomes the reason "the FOR expression is not
      // logical".
      auto order = CdxOrder::Make(tag, FTable);
      if (!order) {
        // A tag this engine cannot use is kept out of the orders, with the reason.
        std::string reason = order.status().message();
        std::string prefix = "tag " + tag.name + ": ";
        if (reason.compare(0, prefix.size(), prefix) == 0) reason.erase(0, prefix.size());
        FTagOrder.push_back(-1);
        FBadDefinitions.push_back({tag.name, reason});
        continue;
      }
      (*order)->SetBeforeRead([this] { return Settle(); });
      FTagOrder.push_back(static_cast<int>(orders.size()));
      FTagOf.push_back(t);
      orders.push_back(std::move(*order));
    }
    FOrders = std::move(orders);
  }
  FFile = std::move(*file);
  // A fresh load trusts every order. Only Open fills in reasons afterwards.
  FMismatch.assign(FOrders.size(), std::string());
  FKeyMakers.clear();
  for (size_t i = 0; i < FOrders.size(); ++i) {
    // FTagOf is needed because order i is not tag i of the file when a tag with a bad definition
    // comes before it.
    FOrders[i]->Attach(FFile->Tree(FTagOf[i], FOrders[i]->Kind()));
    const CdxOrder& order = *FOrders[i];
    // The KeyMaker writes a key straight into a batch slot. When it cannot be made, or it gives a
    // length other than the order's, the slot holds nullptr and TakeLast falls back to
    // CdxOrder::KeyOf.
    Result<KeyMaker> keys =
        KeyMaker::Make(order.Name(), order.KeyExpression(), order.Condition(), FTable);
    FKeyMakers.push_back(keys && keys->KeyLength() == order.KeyLength()
                             ? std::make_unique<KeyMaker>(std::move(*keys))
                             : nullptr);
  }
  Number();
  // The batches are made anew to match the orders just loaded.
  DropPending();
  return Status::Ok();
}

// Leaves the set without tags. The orders live on until the set goes: one of them may be
// running the read that led here.
void CdxIndexSet::Retire() {
  for (auto& order : FOrders) FRetired.push_back(std::move(order));
  FOrders.clear();
  FTagOf.clear();
  FMismatch.clear();
  FTagOrder.clear();
  FBadDefinitions.clear();
  FVisible.clear();
  FFile.reset();
  DropPending();
}

// One empty KeySorter for each order, sized to that order's key length. This also forgets the
// held-back record, so callers take it into the batches first (Settle does so through TakeLast).
void CdxIndexSet::DropPending() {
  FPending.clear();
  for (size_t i = 0; i < FOrders.size(); ++i)
    FPending.push_back(std::make_unique<KeySorter>(FOrders[i]->KeyLength(), 0));
  FLastAppend = 0;
  FLastImage.clear();
  FPendingCount = 0;
}

// FPendingCount counts entries, not records. Example: with three orders, where one order's FOR
// condition rejects the record, the count rises by 2; the slot of the rejected entry is dropped
// again.
void CdxIndexSet::TakeLast() {
  if (FLastAppend == 0) return;
  for (size_t i = 0; i < FOrders.size(); ++i) {
    char* out = FPending[i]->Append(FLastAppend);
    bool keyed;
    if (FKeyMakers[i]) {
      keyed = FKeyMakers[i]->KeyOf(FLastAppend, FLastImage, out);
    } else {
      std::optional<std::string> key = FOrders[i]->KeyOf(FLastAppend, FLastImage);
      if ((keyed = key.has_value())) std::memcpy(out, key->data(), key->size());
    }
    if (keyed)
      ++FPendingCount;
    else
      FPending[i]->DropLast();
  }
  FLastAppend = 0;
}

// A Settle called while one is already running returns at once. The Reset guard clears FSettling
// on every return path, errors included.
Status CdxIndexSet::Settle() {
  if (FSettling) return Status::Ok();
  TakeLast();
  if (FPendingCount == 0) return Status::Ok();
  FSettling = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{FSettling};
  // The total entry count over all trees is what the batch size is weighed against.
  uint64_t entries = 0;
  for (auto& order : FOrders) {
    Result<uint64_t> count = order->Tree().Count();
    if (!count) return count.status();
    entries += *count;
  }
  // A batch this large beside the tags: one merge into packed leaves costs less than the
  // inserts, and leaves no half-full leaves behind. The rewrite copies every tag, so it pays
  // only once the batch is a good part of them.
  constexpr size_t kMergeAtLeast = 4096;
  // Example: 5000 waiting entries beside trees holding 100000 give 5000 * 32 = 160000 >= 100000,
  // so the file is rewritten. Beside 200000 entries the batch is inserted instead. With no tag
  // marked to build, WriteAside merges each tree with its batch. The reload keeps the orders and
  // empties the batches.
  if (FPendingCount >= kMergeAtLeast && FPendingCount * 32 >= entries) {
    std::vector<CdxTagSpec> specs;
    for (const auto& order : FOrders) specs.push_back(SpecOf(*order));
    return Rewrite(specs, std::vector<bool>(specs.size(), false), FTable);
  }
  for (size_t i = 0; i < FOrders.size(); ++i) {
    CdxOrder& order = *FOrders[i];
    KeySorter& batch = *FPending[i];
    order.Tree().SetRecnoHint(FTable.RecordCount());
    // Sorting means each tree receives its new entries in key order.
    batch.Sort();
    for (size_t k = 0; k < batch.Count(); ++k) {
      Status s = order.Insert(batch.Key(k), batch.Recno(k));
      if (!s) return s;
    }
  }
  // Reached only when every batch went in. An insert failure returns before this point, with the
  // batches still in place.
  DropPending();
  return Status::Ok();
}

// The cheap tests run first: the key length in the header, the tree's structure (Check also gives
// the entry count), the entry count against the record count, and the highest record number. Only
// then do the keys of every record get compared with the tag.
Result<bool> CdxIndexSet::Trustworthy(size_t i, std::string& why) {
  CdxOrder& order = *FOrders[i];
  if (order.Tag().header.keyLength != order.KeyLength()) {
    why = "key length " + std::to_string(order.Tag().header.keyLength) + ", the expression gives " +
          std::to_string(order.KeyLength());
    return false;
  }
  TagTree& tree = order.Tree();
  Result<uint64_t> count = tree.Check();
  if (!count) {
    why = count.status().message();
    return false;
  }
  uint32_t records = FTable.RecordCount();
  bool everyRecord = order.Condition().empty() && !order.Unique();
  // A tag with no FOR and no UNIQUE needs exactly one entry per record. Example: 99 entries for
  // 100 records fails. No tag may have more entries than there are records.
  if ((everyRecord && *count != records) || *count > records) {
    why = std::to_string(*count) + " entries for " + std::to_string(records) + " records";
    return false;
  }
  if (tree.MaxRecno() > records) {
    why =
        "an entry for record " + std::to_string(tree.MaxRecno()) + " of " + std::to_string(records);
    return false;
  }
  // Every entry against the table: the keys the records give now, sorted, walked beside the
  // tag. A UNIQUE tag keeps one record of each key, and not always the first (changes do not
  // repair it), so there each entry only has to be one that a record gives.
  const IndexHeader& header = order.Tag().header;
  // The keys are made from the header's own expressions, so the tag is judged by its stored
  // definition.
  Result<KeyMaker> keys =
      KeyMaker::Make(order.Name(), header.keyExpression, header.forExpression, FTable);
  if (!keys) return keys.status();
  KeySorter sort(order.KeyLength(), records);
  Status s = FTable.Scan([&](uint32_t k, std::string_view record) {
    if (!keys->KeyOf(k, record, sort.Append(k))) sort.DropLast();
    return Status::Ok();
  });
  if (!s) return s;
  sort.Sort();
  TagPosition pos;
  Result<bool> on = tree.First(pos);
  if (!on) return on.status();
  bool unique = order.Unique(), agree = true;
  std::string previousKey;
  // Not UNIQUE: every key the table gives must be the next entry of the tree, and any key the tree
  // lacks fails the check. UNIQUE: table keys that do not sit at the tree's position are skipped,
  // but the tree may not hold one key twice. Example: table (A,1), (A,2), (B,3) against a UNIQUE
  // tree holding (A,2), (B,3) agrees.
  s = sort.ForEach(false, [&](std::string_view key, uint32_t recno) {
    if (!agree || !*on) {
      agree = agree && unique;
      return Status::Ok();
    }
    if (pos.key == key && pos.recno == recno) {
      if (unique && pos.key == previousKey) agree = false;
      previousKey = pos.key;
      on = tree.Next(pos);
      if (!on) return on.status();
    } else if (!unique) {
      agree = false;
    }
    return Status::Ok();
  });
  if (!s) return s;
  // Tree entries still left after the walk are entries that no record gives.
  if (!agree || *on) {
    why = "its entries do not match the keys of the records";
    return false;
  }
  return true;
}

// Until the rename, the old file stays whole and the set still works on it. Any failure removes
// the temporary file.
Status CdxIndexSet::Rewrite(const std::vector<CdxTagSpec>& specs, const std::vector<bool>& build,
                            IndexedTable& table, bool sameTags) {
  std::string aside = FPath + ".tmp";
  std::vector<uint64_t> written;
  Status done = WriteAside(aside, specs, build, table, written);
  if (!done) {
    (void)CurrentFileSystem().Remove(aside);
    return done;
  }
  // The new file is complete on disk; only now does it take the old one's place. The orders
  // stay (with the same tags) and are attached to the new file's trees.
  FFile.reset();
  FileSystem& fs = CurrentFileSystem();
  Status s = fs.Rename(aside, FPath);
  if (!s) {
    (void)fs.Remove(aside);
    // After a failed rename the old file is reloaded, if it still exists, so the set keeps working
    // on it.
    if (fs.Exists(FPath)) (void)Load(sameTags);
    return s;
  }
  // A failed directory sync is reported only after the reload, so the set still ends up on the new
  // file.
  s = fs.SyncDirectory(DirectoryOf(FPath));
  Status loaded = Load(sameTags);
  if (loaded) {
    for (size_t i = 0; i < FOrders.size() && i < written.size(); ++i)
      FOrders[i]->Tree().SetCount(written[i]);
  }
  if (!s) return s;
  return loaded;
}

Status CdxIndexSet::WriteAside(const std::string& aside, const std::vector<CdxTagSpec>& specs,
                               const std::vector<bool>& build, IndexedTable& table,
                               std::vector<uint64_t>& written) {
  // written[i] counts only the entries actually added, so UNIQUE duplicates that were skipped are
  // not counted.
  written.assign(specs.size(), 0);
  {
    auto writer = CdxWriter::Create(aside);
    if (!writer) return writer.status();
    uint32_t records = table.RecordCount();
    for (size_t i = 0; i < specs.size(); ++i) {
      const CdxTagSpec& spec = specs[i];
      Status s = (*writer)->BeginTag(spec, records);
      if (!s) return s;
      if (build[i]) {
        // Keys from the table, for the new definition.
        Result<KeyMaker> keys =
            KeyMaker::Make(spec.name, spec.keyExpression, spec.forExpression, table);
        if (!keys) return keys.status();
        // spec.keyLength comes from the old order or from KeyShape. A KeyMaker that disagrees
        // would write keys of another size than the tag declares.
        if (keys->KeyLength() != spec.keyLength)
          return Status::Corrupt("tag " + spec.name + ": the key length changed");
        KeySorter sort(spec.keyLength, records);
        s = table.Scan([&](uint32_t recno, std::string_view record) {
          if (!keys->KeyOf(recno, record, sort.Append(recno))) sort.DropLast();
          return Status::Ok();
        });
        if (!s) return s;
        sort.Sort();
        s = sort.ForEach(spec.unique, [&](std::string_view key, uint32_t recno) {
          ++written[i];
          return (*writer)->Add(key, recno);
        });
      } else {
        // The tree's entries, merged with the appended records' entries still waiting.
        TagTree& tree = FOrders[i]->Tree();
        KeySorter* batch = i < FPending.size() ? FPending[i].get() : nullptr;
        if (batch) batch->Sort();
        size_t next = 0, waiting = batch ? batch->Count() : 0;
        std::string last;
        bool any = false;
        auto add = [&](std::string_view key, uint32_t recno) {
          // A UNIQUE tag takes no second entry for a key (the earlier record keeps it).
          if (spec.unique && any && last == key) return Status::Ok();
          if (spec.unique) last.assign(key);
          any = true;
          ++written[i];
          return (*writer)->Add(key, recno);
        };
        TagPosition pos;
        Result<bool> on = tree.First(pos);
        for (; on && *on; on = tree.Next(pos)) {
          // A waiting entry that sorts before the tree entry, by key and then by record number, is
          // written first. Example: tree (B,5) and batch (A,9), (B,5), (B,7). First (A,9) is
          // written, then the batch's (B,5) is skipped as a duplicate, then the tree's (B,5) is
          // written, and the last loop writes (B,7). In a UNIQUE tag, (B,7) is then dropped by
          // add.
          for (; next < waiting; ++next) {
            int c = batch->Key(next).compare(pos.key);
            if (c > 0 || (c == 0 && batch->Recno(next) >= pos.recno)) break;
            s = add(batch->Key(next), batch->Recno(next));
            if (!s) return s;
          }
          if (next < waiting && batch->Key(next) == pos.key && batch->Recno(next) == pos.recno)
            ++next;  // already in the tree
          s = add(pos.key, pos.recno);
          if (!s) return s;
        }
        if (!on) return on.status();
        // Waiting entries that sort after the tree's last entry.
        for (; next < waiting; ++next) {
          s = add(batch->Key(next), batch->Recno(next));
          if (!s) return s;
        }
      }
      if (!s) return s;
      s = (*writer)->EndTag();
      if (!s) return s;
    }
    return (*writer)->Finish(true);
  }
}

// The rewrite takes its definitions from the orders. A tag with a bad definition would therefore
// drop out of the file, and a mismatched tag would be copied as it is, so any unusable tag refuses
// the create.
Result<int> CdxIndexSet::CreateTag(const TagDefinition& definition, IndexedTable& table) {
  if (FReadOnly) return Status::InvalidArgument("the table is read-only");
  if (std::vector<UnusableTag> unusable = UnusableTags(); !unusable.empty())
    return Status::InvalidArgument("index file " + FPath + " has tag " + unusable[0].name +
                                   " that this engine cannot keep up to date (" +
                                   unusable[0].reason + ")");
  // Settle runs TakeLast, which moves the held-back record into the batches. WriteAside merges the
  // batches but never looks at FLastAppend.
  if (Status s = Settle(); !s) return Failed(s);
  auto key = Expression::Parse(definition.keyExpression, table.Schema());
  if (!key)
    return key.status().WithMessage("key expression \"" + definition.keyExpression +
                                    "\": " + key.status().message());
  CdxTagSpec spec;
  spec.name = definition.name;
  spec.keyExpression = definition.keyExpression;
  spec.forExpression = definition.condition;
  spec.descending = definition.descending;
  spec.unique = definition.unique;
  KeyForm form;
  // The same KeyShape that Make runs when the file is opened again, so the spec's kind and length
  // match what the reloaded order computes.
  Status s = CdxOrder::KeyShape(**key, definition.keyExpression, table.Schema(), form);
  if (!s) return s;
  spec.kind = form.kind;
  spec.keyLength = form.length;
  if (!definition.condition.empty()) {
    auto condition = Expression::Parse(definition.condition, table.Schema());
    if (!condition)
      return condition.status().WithMessage("FOR expression \"" + definition.condition +
                                            "\": " + condition.status().message());
    if ((*condition)->Type() != ValueType::kLogical)
      return Status::InvalidArgument("the FOR expression is not logical");
  }
  std::vector<CdxTagSpec> specs;
  std::vector<bool> build;
  // A name equal after upper-casing and cutting to 10 characters replaces that tag in its place.
  // Any other name is added at the end. With no unusable tags, the index returned is also the
  // tag's number in Tag().
  std::string wanted = CdxFile::DirectoryKey(definition.name);
  int index = -1;
  for (const auto& order : FOrders) {
    bool replaced = CdxFile::DirectoryKey(order->Name()) == wanted;
    if (replaced) index = static_cast<int>(specs.size());
    specs.push_back(replaced ? spec : SpecOf(*order));
    build.push_back(replaced);
  }
  if (index < 0) {
    index = static_cast<int>(specs.size());
    specs.push_back(spec);
    build.push_back(true);
  }
  // With sameTags false the orders are made anew, since one definition changed.
  s = Rewrite(specs, build, table, false);
  if (!s) return s;
  return index;
}

Status CdxIndexSet::OnAppend(uint32_t recno, std::string_view record) {
  if (FBroken) return Repair();
  // Without one batch per order, the record goes into the trees at once.
  if (FReadOnly || FPending.size() != FOrders.size()) return Update(recno, std::nullopt, record);
  // Example: record 10 is held and record 10 is appended again. The batch, which holds earlier
  // entries and takes in the held record, goes into the tags before the new record is held.
  if (FLastAppend != 0 && recno <= FLastAppend) {
    // Not the next record (appends dropped and made again): put the batch in first.
    if (Status s = Settle(); !s) return Failed(s);
  }
  // The record held before goes into the batches now. The new one is held, since it is usually
  // written again at once, and OnChange then only replaces its image.
  TakeLast();
  FLastAppend = recno;
  FLastImage.assign(record);
  size_t bytes = 0;
  // Each entry costs its key plus 4 bytes for the record number. Example: with 10-byte keys the 24
  // MiB limit holds about 1.8 million entries across all tags.
  for (size_t i = 0; i < FPending.size(); ++i)
    bytes += FPending[i]->Count() * (static_cast<size_t>(FOrders[i]->KeyLength()) + 4);
  if (bytes >= kPendingBytes) {
    if (Status s = Settle(); !s) return Failed(s);
  }
  return Status::Ok();
}

Status CdxIndexSet::OnChange(uint32_t recno, std::string_view before, std::string_view after) {
  if (FBroken) return Repair();
  if (recno != 0 && recno == FLastAppend) {
    // The record just appended gets its contents before its keys were taken.
    FLastImage.assign(after);
    return Status::Ok();
  }
  // The record's old key may still be waiting in a batch, so the batches go in before the tree is
  // asked to remove that key.
  if (Status s = Settle(); !s) return Failed(s);
  return Update(recno, before, after);
}

// A missing `before` means the record is new: its key is only inserted.
Status CdxIndexSet::Update(uint32_t recno, std::optional<std::string_view> before,
                           std::string_view after) {
  if (FBroken) return Repair();
  for (auto& order : FOrders) {
    Status s = order->Update(recno, before, after);
    if (!s) return Failed(s);
  }
  return Status::Ok();
}

// A page that could not be read or written left a tag half changed in memory (or a batch
// could not be put in): the pages must not reach the file. The table holds the truth, so
// build the index anew.
Status CdxIndexSet::Failed(const Status& cause) {
  FBroken = true;
  Status repaired = Repair();
  return repaired ? repaired : cause.WithMessage(cause.message() + "; " + repaired.message());
}

// FBroken stays set after a failed rebuild, so the next call tries again.
Status CdxIndexSet::Repair() {
  Status s = Rebuild(FTable);
  if (s) FBroken = false;
  return s;
}

// Every tag is built from the table. The reload keeps the orders and clears FMismatch, so tags
// that mismatched become visible again.
Status CdxIndexSet::Rebuild(IndexedTable& table) {
  if (FReadOnly) return Status::InvalidArgument("the table is read-only");
  // A tag whose definition cannot be used cannot be built either; the file stays as it is.
  if (const UnusableTag* bad = FirstBadDefinition())
    return Status::InvalidArgument("index file " + FPath + " cannot be rebuilt: tag " + bad->name +
                                   ": " + bad->reason);
  std::vector<CdxTagSpec> specs;
  for (const auto& order : FOrders) specs.push_back(SpecOf(*order));
  return Rewrite(specs, std::vector<bool>(specs.size(), true), table);
}

Status CdxIndexSet::Flush(bool sync) {
  if (FBroken) return Repair();
  if (!FFile || FReadOnly) return Status::Ok();
  if (Status s = Settle(); !s) return Failed(s);
  // Settle can rewrite the file, and a reload that fails leaves the set with no file.
  if (!FFile) return Status::Ok();
  return FFile->Flush(sync);
}

}  // namespace xb
