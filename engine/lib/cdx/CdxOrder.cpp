/*
 * Serves one tag of an index file as an order. Make parses the tag's key and FOR expressions
 * against the table's schema, and KeyShape fixes the key's kind and byte length. EncodeKey and
 * KeyOf turn a record into key bytes, and TextKey turns a user's text into key bytes for seeks and
 * comparisons. Reads run BeforeRead first, then move FCursor over the attached TagTree, whose
 * entries are ascending; a descending tag is served by walking the tree the other way. Update and
 * Insert keep the tree in step with record changes, and a UNIQUE tag holds at most one entry per
 * key.
 */
#include "cdx/CdxOrder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "AsciiText.h"
#include "dbf/FieldText.h"

namespace xb {

namespace {

// The field a key expression is when it is nothing but a field name ("ID", "alias->ID"), else
// -1.
int BareField(std::string_view text, const ExprSchema& schema) {
  // Only the part after "->" counts, and a single character other than a letter, digit or
  // underscore makes the text more than a field name. Example: "ID+1" gives -1.
  text = xbcodec::TrimBlanks(text);
  size_t arrow = text.find("->");
  if (arrow != std::string_view::npos) text = xbcodec::TrimBlanks(text.substr(arrow + 2));
  if (text.empty()) return -1;
  for (char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return -1;
  return schema.FindField(text);
}

}  // namespace

Status CdxOrder::KeyShape(const Expression& expression, std::string_view text,
                          const ExprSchema& schema, KeyForm& form) {
  form = KeyForm();
  int bare = BareField(text, schema);
  char fieldType = bare >= 0 ? schema.Field(bare).type : '\0';
  if (fieldType == 'I') {
    form.kind = KeyKind::kInteger, form.length = 4;
  } else if (fieldType == 'T') {
    form.kind = KeyKind::kDateTime, form.length = 8;
    form.storedAt = schema.Field(bare).offset;
  } else {
    switch (expression.Type()) {
      case ValueType::kCharacter:
        form.kind = KeyKind::kCharacter;
        form.length = expression.FixedLength();
        if (form.length < 1 || form.length > 240)
          return Status::InvalidArgument(
              "the key expression has no fixed length between 1 and 240");
        break;
      case ValueType::kNumeric:
        form.kind = KeyKind::kNumeric, form.length = 8;
        break;
      case ValueType::kDate:
        form.kind = KeyKind::kDate, form.length = 8;
        break;
      case ValueType::kLogical:
        form.kind = KeyKind::kLogical, form.length = 1;
        break;
      default:
        return Status::InvalidArgument("the key expression has no type an index can hold");
    }
  }
  std::string keyField = expression.KeyField();
  int field = keyField.empty() ? -1 : schema.FindField(keyField);
  if (field >= 0 && schema.Field(field).Nullable()) {
    const FieldInfo& f = schema.Field(field);
    if (form.length >= 240)
      return Status::InvalidArgument("the key expression with its null byte is longer than 240");
    // Example: nullBit 9 selects the byte at nullFlagsOffset + 1 with the mask 0x02.
    form.nullByte = f.nullFlagsOffset + f.nullBit / 8;
    form.nullMask = static_cast<uint8_t>(1u << (f.nullBit % 8));
    ++form.length;
  }
  return Status::Ok();
}

// In a nullable key, a null value is 0x00 followed by the kind's fill byte, and any other value is
// 0x80 followed by its key. A null record therefore sorts before every non-null one.
void CdxOrder::EncodeKey(const KeyForm& form, const Value& value, std::string_view record,
                         char* out) {
  size_t length = static_cast<size_t>(form.length);
  if (form.Nullable()) {
    if (form.IsNull(record)) {
      int fill = KeyCodec::FillByte(form.kind);
      out[0] = '\0';
      std::memset(out + 1, fill < 0 ? 0 : fill, length - 1);
      return;
    }
    *out++ = static_cast<char>(0x80);
    --length;
  }
  std::string key;
  switch (form.kind) {
    case KeyKind::kNumeric:
      key = KeyCodec::Number(value.number);
      break;
    case KeyKind::kInteger:
      // The number is rounded to the nearest whole number and clamped to the 32-bit range before
      // encoding.
      key = KeyCodec::Integer(static_cast<int32_t>(
          std::clamp(std::llround(value.number), -2147483648ll, 2147483647ll)));
      break;
    case KeyKind::kDateTime: {
      size_t at = static_cast<size_t>(form.storedAt);
      // A datetime key comes from the 8 raw bytes of the field in the record, not from the
      // evaluated value. A record too short for them gives an empty view.
      key = KeyCodec::DateTime(form.storedAt >= 0 && at + 8 <= record.size() ? record.substr(at, 8)
                                                                             : std::string_view());
      break;
    }
    case KeyKind::kDate:
      key = KeyCodec::Date(value.text);
      break;
    case KeyKind::kLogical:
      key = KeyCodec::Logical(value.logical);
      break;
    case KeyKind::kCharacter: {
      // Text is cut or blank-padded to the key's length. Example: "AB" in a 5-byte key is "AB   ".
      size_t copied = std::min(value.text.size(), length);
      std::memcpy(out, value.text.data(), copied);
      std::memset(out + copied, ' ', length - copied);
      return;
    }
  }
  std::memcpy(out, key.data(), std::min(key.size(), length));
}

// Errors are Corrupt, with the "tag NAME: " prefix that CdxIndexSet::Load strips off.
Result<std::unique_ptr<CdxOrder>> CdxOrder::Make(const CdxTag& tag, IndexedTable& table) {
  std::unique_ptr<CdxOrder> order(new CdxOrder(tag, table));
  auto key = Expression::Parse(tag.header.keyExpression, table.Schema());
  if (!key)
    return Status::Corrupt("tag " + tag.name + ": key expression \"" + tag.header.keyExpression +
                           "\": " + key.status().message());
  order->FKey = std::move(*key);
  Status s = KeyShape(*order->FKey, tag.header.keyExpression, table.Schema(), order->FForm);
  order->FKind = order->FForm.kind;
  order->FKeyLength = order->FForm.length;
  if (!s) return Status::Corrupt("tag " + tag.name + ": " + s.message());
  if (!tag.header.forExpression.empty()) {
    auto condition = Expression::Parse(tag.header.forExpression, table.Schema());
    if (!condition)
      return Status::Corrupt("tag " + tag.name + ": FOR expression \"" + tag.header.forExpression +
                             "\": " + condition.status().message());
    if ((*condition)->Type() != ValueType::kLogical)
      return Status::Corrupt("tag " + tag.name + ": the FOR expression is not logical");
    order->FFor = std::move(*condition);
  }
  return order;
}

std::optional<std::string> CdxOrder::KeyOf(uint32_t recno, std::string_view record) const {
  std::unique_ptr<ExprContext> context = FTable.ContextFor(recno, record);
  if (FFor) {
    Value pass = FFor->Evaluate(*context);
    // A record the FOR condition rejects has no key, and therefore no entry in the tag.
    if (!pass.logical) return std::nullopt;
  }
  Value v = FKey->Evaluate(*context);
  std::string key(static_cast<size_t>(FKeyLength), '\0');
  EncodeKey(FForm, v, record, key.data());
  return key;
}

// Text goes to key bytes the way a seek needs them. A nullable key gets the 0x80 byte that marks a
// non-null value.
std::string CdxOrder::TextKey(std::string_view text) const {
  std::string key = FForm.Nullable() ? std::string(1, '\x80') : std::string();
  switch (FKind) {
    case KeyKind::kNumeric:
    case KeyKind::kDateTime:
      return key + KeyCodec::Number(ParseNumber(text));
    case KeyKind::kInteger: {
      // The first integer not below the number: where a seek of a fraction lands.
      double number = std::ceil(ParseNumber(text));
      return key + KeyCodec::Integer(
                       static_cast<int32_t>(std::clamp(number, -2147483648.0, 2147483647.0)));
    }
    case KeyKind::kDate: {
      std::string t(text);
      while (!t.empty() && t.back() == ' ') t.pop_back();
      return key + KeyCodec::Date(t.size() == 8 ? t : std::string(8, ' '));
    }
    case KeyKind::kLogical: {
      std::string t(text);
      // Blanks and dots are skipped, so ".T." and "y" are both true and an empty text is false.
      size_t at = t.find_first_not_of(" .");
      char c = at == std::string::npos ? 'F' : t[at];
      return key + KeyCodec::Logical(c == 'T' || c == 't' || c == 'Y' || c == 'y');
    }
    default:
      return key.append(text.substr(0, ValueLength()));
  }
}

// After an error the cursor is cleared, so the next Step seeks again. Past either end, the result
// is an empty entry.
Result<OrderEntry> CdxOrder::Entry(Result<bool> on) {
  if (!on) {
    FCursor = TagPosition();
    return on.status();
  }
  if (!*on) return OrderEntry();
  return OrderEntry{FCursor.key, FCursor.recno};
}

Result<OrderEntry> CdxOrder::Edge(bool low) {
  return Entry(low ? FTree->First(FCursor) : FTree->Last(FCursor));
}

// The entry after (up) or before `from` in ascending order.
Result<OrderEntry> CdxOrder::Step(const OrderEntry& from, bool up) {
  if (!from.valid()) return Edge(up);
  // The cursor can be used directly only while it still stands on `from`. Otherwise the tree is
  // sought again with the key padded to full length with zero bytes; going down, the place the
  // seek lands on is stepped back once.
  if (!(FCursor.Valid() && FCursor.recno == from.recno && FCursor.key == from.key)) {
    std::string key = from.key;
    key.resize(static_cast<size_t>(FKeyLength), '\0');
    Result<bool> on = FTree->Seek(key, from.recno, up, FCursor);
    if (up) return Entry(on);
    if (!on) return Entry(on);
    if (!*on) return Edge(false);  // every entry comes before `from`
    return Entry(FTree->Prev(FCursor));
  }
  return Entry(up ? FTree->Next(FCursor) : FTree->Prev(FCursor));
}

// In a descending order the first entry is the tree's last, and Next walks the tree backwards.
Result<OrderEntry> CdxOrder::First() {
  if (Status s = BeforeRead(); !s) return s;
  return Edge(!Descending());
}
Result<OrderEntry> CdxOrder::Last() {
  if (Status s = BeforeRead(); !s) return s;
  return Edge(Descending());
}
Result<OrderEntry> CdxOrder::Next(const OrderEntry& from) {
  if (Status s = BeforeRead(); !s) return s;
  return Step(from, !Descending());
}
Result<OrderEntry> CdxOrder::Prev(const OrderEntry& from) {
  if (Status s = BeforeRead(); !s) return s;
  return Step(from, Descending());
}

Result<OrderEntry> CdxOrder::Seek(std::string_view text) {
  if (Status s = BeforeRead(); !s) return s;
  if (!Descending()) {
    // First entry whose key begins with (or comes after) the text: the text completed with
    // the lowest bytes. A character key is the text itself, cut to the key's length.
    if (FKind == KeyKind::kCharacter) {
      std::string cut = TextKey(text);
      // A text that goes on past the key's length with more than blanks comes after every key
      // equal to its first part.
      bool longer = !BlankTail(text);
      // Example: in a 5-byte key, "ABCDEX" is cut to "ABCDE". The largest record number then seeks
      // past every entry with that key, since the text comes after them all.
      return Entry(FTree->Seek(cut, longer ? 0xFFFFFFFF : 0, longer, FCursor));
    }
    return Entry(FTree->Seek(TextKey(text), 0, false, FCursor));
  }
  std::string key = TextKey(text);
  // Descending: the last entry, in ascending order, whose key does not come after the text.
  std::string high = key;
  high.resize(static_cast<size_t>(FKeyLength), '\xFF');
  Result<bool> on = FTree->Seek(high, 0xFFFFFFFF, true, FCursor);
  if (!on) return Entry(on);
  if (!*on) return Edge(false);
  return Entry(FTree->Prev(FCursor));
}

// True when the text ends within the value's length, or goes past it with blanks only.
bool CdxOrder::BlankTail(std::string_view text) const {
  return text.size() <= ValueLength() ||
         text.find_first_not_of(' ', ValueLength()) == std::string_view::npos;
}

// A character key matches when it begins with the text. Example: the key "AB   " matches "AB" and
// also matches it exactly, while "ABC  " matches only when not exact. An integer key never matches
// a fraction such as "2.5".
bool CdxOrder::Matches(std::string_view key, std::string_view text, bool exact) const {
  if (FKind == KeyKind::kInteger) {
    double number = ParseNumber(text);
    if (number != std::floor(number)) return false;  // no integer equals a fraction
  }
  if (FKind != KeyKind::kCharacter) return key == TextKey(text);
  if (!BlankTail(text)) return false;
  std::string want = TextKey(text);
  if (key.size() < want.size() || key.compare(0, want.size(), want) != 0) return false;
  if (!exact) return true;
  return key.find_first_not_of(' ', want.size()) == std::string_view::npos;
}

// Only the common prefix is compared, so a character key that begins with the text compares equal.
// For other kinds a length difference decides. The sign is flipped for a descending order, so the
// result follows the order's own direction.
int CdxOrder::CompareToText(std::string_view key, std::string_view text) const {
  std::string want = TextKey(text);
  size_t n = std::min(key.size(), want.size());
  int c = std::memcmp(key.data(), want.data(), n);
  if (c == 0 && FKind != KeyKind::kCharacter && key.size() != want.size())
    c = key.size() < want.size() ? -1 : 1;
  c = c < 0 ? -1 : (c > 0 ? 1 : 0);
  return Descending() ? -c : c;
}

// A rank that begins at 1 is mapped to a position. Example: 4 entries with 0.5 of them before this
// one gives k = 1 + 2 = 3, and in a descending order the rank is 4 - 3 + 1 = 2. An entry past the
// tree's end counts as the end in the order's direction.
Result<double> CdxOrder::Position(const OrderEntry& entry) {
  if (!entry.valid()) return 1.0;
  if (Status s = BeforeRead(); !s) return s;
  TagPosition pos;
  std::string key = entry.key;
  key.resize(static_cast<size_t>(FKeyLength), '\0');
  Result<bool> on = FTree->Seek(key, entry.recno, false, pos);
  if (!on) return on.status();
  if (!*on) return Descending() ? 0.0 : 1.0;
  Result<uint64_t> count = FTree->Count();
  if (!count) return count.status();
  const uint64_t n = *count;
  if (n == 0) return 1.0;
  // The tree gives the fraction of the entries before this one (1.0 for the last).
  Result<double> before = FTree->Position(pos);
  if (!before) return before.status();
  uint64_t k = *before >= 1.0 ? n : 1 + static_cast<uint64_t>(std::llround(*before * double(n)));
  k = std::clamp<uint64_t>(k, 1, n);
  return RankPosition(Descending() ? n - k + 1 : k, n);
}

Result<OrderEntry> CdxOrder::AtPosition(double position) {
  if (Status s = BeforeRead(); !s) return s;
  Result<uint64_t> count = FTree->Count();
  if (!count) return count.status();
  const uint64_t n = *count;
  if (n == 0) return Entry(FTree->First(FCursor));
  uint64_t k = PositionRank(position, n);
  // Example: with 4 entries, k = 3 seeks to (3 - 0.5) / 4 = 0.625.
  if (Descending()) k = n - k + 1;
  // The middle of the entry's share of the tree, so that rounding lands on it.
  return Entry(FTree->SetPosition((double(k) - 0.5) / double(n), FCursor));
}

Status CdxOrder::Update(uint32_t recno, std::optional<std::string_view> before,
                        std::string_view after) {
  std::optional<std::string> oldKey = before ? KeyOf(recno, *before) : std::nullopt;
  std::optional<std::string> newKey = KeyOf(recno, after);
  // Equal keys, or no key before and after, leave the tree alone.
  if (oldKey == newKey) return Status::Ok();
  FTree->SetRecnoHint(FTable.RecordCount());
  if (oldKey) {
    Result<bool> removed = FTree->Remove(*oldKey, recno);
    if (!removed) return removed.status();
  }
  if (newKey) return Insert(*newKey, recno);
  return Status::Ok();
}

Status CdxOrder::Insert(std::string_view key, uint32_t recno) {
  if (Unique()) {
    // One entry per key: a record whose key another record holds gets none (nor does it get
    // one later when that record changes; a rebuild puts it back).
    TagPosition probe;
    // Record number 0 makes the seek land on the first entry whose key is not below `key`, so an
    // existing entry with the same key is found whatever record holds it.
    Result<bool> on = FTree->Seek(key, 0, false, probe);
    if (!on) return on.status();
    if (*on && probe.key == key) return Status::Ok();
  }
  return FTree->Insert(key, recno);
}

}  // namespace xb
