// Structure, positioning and record values.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "capi/Capi.h"
#include "dbf/FieldText.h"

using namespace xb;
using namespace xb::capi;

namespace {

// Runs `body` on the current area's field `name`; neutral when there is no area or field, or
// when the current record cannot be read.
template <typename R, typename F>
R OnField(R neutral, const char* name, F&& body) {
  // Finds the field, then reads the current record, then calls body with the area, the field and
  // its index. A missing field returns neutral before any read.
  return Guard<R>(neutral, [&]() -> R {
    WorkArea* a = Current();
    if (!a) return neutral;
    // A negative index means there is no such field name.
    int i = FieldIndex(*a, name);
    if (i < 0 || !Check(a->ReadCurrent())) return neutral;
    return body(*a, a->Fields()[size_t(i)], i);
  });
}

// The raw bytes of field `f` in the record image. Offsets count from the image's first byte, the
// deletion flag: offset 1 and width 10 give bytes 1 to 10.
std::string_view FieldBytes(WorkArea& a, const FieldInfo& f) {
  return a.Record().substr(size_t(f.offset), size_t(f.width));
}

// Runs a positioning or editing step on the current area. It gives 1 when the returned status is
// OK and 0 otherwise, or 0 without an area.
template <typename F>
int32_t Move(F&& body) {
  return Guard<int32_t>(0, [&] {
    WorkArea* a = Current();
    return a ? Bool(Check(body(*a))) : 0;
  });
}

}  // namespace

extern "C" {

// The user's fields: the system field that holds the null flags is none of them.
XB_API int32_t xb_FieldCount(void) {
  return Guard<int32_t>(0, [] {
    WorkArea* a = Current();
    if (!a) return 0;
    return int32_t(std::count_if(a->Fields().begin(), a->Fields().end(),
                                 [](const FieldInfo& f) { return !f.System(); }));
  });
}

XB_API const char* xb_FieldName(int32_t index) {
  return Guard<const char*>("", [&]() -> const char* {
    WorkArea* a = Current();
    if (!a) return "";
    // k counts only user fields, so index runs from 1 over them: with A, a system field, then B,
    // index 2 gives B.
    int32_t k = 0;
    for (const FieldInfo& f : a->Fields())
      if (!f.System() && ++k == index) return ReturnText(f.name);
    // Reached for any index outside 1 to the user field count, 0 and negatives included.
    SetLastError("no field number " + std::to_string(index));
    return "";
  });
}

XB_API const char* xb_FieldType(const char* field) {
  return OnField<const char*>("", field, [](WorkArea&, const FieldInfo& f, int) {
    // The field type as a one-character string.
    return ReturnText(std::string(1, f.type));
  });
}
XB_API int32_t xb_FieldWidth(const char* field) {
  return OnField<int32_t>(0, field, [](WorkArea&, const FieldInfo& f, int) { return f.width; });
}
XB_API int32_t xb_FieldDecimals(const char* field) {
  return OnField<int32_t>(0, field, [](WorkArea&, const FieldInfo& f, int) { return f.decimals; });
}
XB_API int32_t xb_FieldOffset(const char* field) {
  // 1-based position in the record image, whose first byte is the deletion flag.
  return OnField<int32_t>(0, field,
                          [](WorkArea&, const FieldInfo& f, int) { return f.offset + 1; });
}
XB_API int32_t xb_FieldFlags(const char* field) {
  return OnField<int32_t>(0, field, [](WorkArea&, const FieldInfo& f, int) {
    // Only the nullable, binary and autoincrement bits are passed to the caller; any other flag
    // bits are masked off.
    return int32_t(f.flags & (kFieldNullable | kFieldBinary | kFieldAutoIncrement));
  });
}
XB_API int32_t xb_FieldAutoNext(const char* field) {
  return OnField<int32_t>(0, field, [](WorkArea& a, const FieldInfo& f, int i) {
    // The next value is looked up by the field's index among all fields, system ones included.
    return (f.flags & kFieldAutoIncrement) ? int32_t(a.Table().AutoIncrementNext(i)) : 0;
  });
}
XB_API int32_t xb_FieldAutoStep(const char* field) {
  return OnField<int32_t>(0, field, [](WorkArea&, const FieldInfo& f, int) {
    return (f.flags & kFieldAutoIncrement) ? int32_t(f.autoStep) : 0;
  });
}
XB_API int32_t xb_RecSize(void) {
  return Guard<int32_t>(0, [] {
    WorkArea* a = Current();
    // Length of the table's record image, the size that xb_GetRecord fills.
    return a ? int32_t(a->Table().RecordLength()) : 0;
  });
}

XB_API int32_t xb_GoTop(void) {
  return Move([](WorkArea& a) { return a.GoTop(); });
}
XB_API int32_t xb_GoBottom(void) {
  return Move([](WorkArea& a) { return a.GoBottom(); });
}
XB_API int32_t xb_Skip(int32_t count) {
  return Move([&](WorkArea& a) { return a.Skip(count); });
}
XB_API int32_t xb_Go(int32_t recno) {
  return Move([&](WorkArea& a) {
    if (recno < 1) {
      // Go(0) moves to the end as any missing record does; its error would name 0, this one
      // names the number asked for.
      (void)a.Go(0);
      return Status::NotFound("no such record: " + std::to_string(recno));
    }
    // A record number of 1 or more goes to Go unchanged.
    return a.Go(uint32_t(recno));
  });
}
XB_API int32_t xb_RecNo(void) {
  return Guard<int32_t>(0, [] {
    WorkArea* a = Current();
    return a ? int32_t(a->RecNo()) : 0;
  });
}
XB_API int32_t xb_RecCount(void) {
  return Guard<int32_t>(0, [] {
    WorkArea* a = Current();
    // The table's total record count, with no regard to query, scope or deletion.
    return a ? int32_t(a->Table().Count()) : 0;
  });
}
XB_API int32_t xb_Count(void) {
  return Guard<int32_t>(0, []() -> int32_t {
    WorkArea* a = Current();
    if (!a) return 0;
    // Unlike xb_RecCount, this asks the area to count visible records, which can fail and then
    // gives 0.
    auto n = a->CountVisible();
    if (!n) return Check(n.status()), 0;
    return int32_t(*n);
  });
}
XB_API int32_t xb_Eof(void) {
  return Guard<int32_t>(0, [] {
    WorkArea* a = Current();
    return a ? Bool(a->Eof()) : 0;
  });
}
XB_API int32_t xb_Bof(void) {
  return Guard<int32_t>(0, [] {
    WorkArea* a = Current();
    return a ? Bool(a->Bof()) : 0;
  });
}

XB_API int32_t xb_GetRecord(char* buffer) {
  return Guard<int32_t>(0, [&]() -> int32_t {
    WorkArea* a = Current();
    if (!a) return 0;
    if (!buffer) return SetLastError("no buffer given"), 0;
    if (!Check(a->ReadCurrent())) return 0;
    // The caller's buffer must hold at least Record().size() bytes; its length is never checked.
    std::memcpy(buffer, a->Record().data(), a->Record().size());
    return int32_t(a->Record().size());
  });
}

XB_API int32_t xb_PutRecord(const char* buffer) {
  return Guard<int32_t>(0, [&]() -> int32_t {
    WorkArea* a = Current();
    if (!a) return 0;
    if (!buffer) return SetLastError("no buffer given"), 0;
    // Exactly Record().size() bytes are read from buffer, so it must hold a full record image.
    return Bool(Check(a->PutRecord(std::string_view(buffer, a->Record().size()))));
  });
}

XB_API const char* xb_GetString(const char* field) {
  return OnField<const char*>("", field, [](WorkArea& a, const FieldInfo& f, int) {
    return ReturnText(FieldValueText(f, a.Record()));
  });
}

XB_API const char* xb_GetTrimString(const char* field) {
  return OnField<const char*>("", field, [](WorkArea& a, const FieldInfo& f, int) {
    const std::string text = FieldValueText(f, a.Record());
    std::string_view t = text;
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    if (f.type == 'N' || f.type == 'F')
      while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    return ReturnText(std::string(t));
  });
}

XB_API int32_t xb_GetInteger(const char* field) {
  return OnField<int32_t>(0, field, [](WorkArea& a, const FieldInfo& f, int) -> int32_t {
    // A null value reads as 0.
    if (IsNullIn(f, a.Record())) return 0;
    // Logical fields are parsed from their raw bytes and give 1 or 0.
    if (f.type == 'L') return Bool(ParseLogical(FieldBytes(a, f)));
    // The number is truncated toward zero, then clamped: 3.9 gives 3, -3.9 gives -3, 3e9 gives
    // INT32_MAX.
    double v = std::trunc(FieldNumber(f, a.Record()));
    if (v > 2147483647.0) return INT32_MAX;
    if (v < -2147483648.0) return INT32_MIN;
    return int32_t(v);
  });
}

XB_API double xb_GetDouble(const char* field) {
  return OnField<double>(0.0, field, [](WorkArea& a, const FieldInfo& f, int) {
    // A null value reads as 0.0.
    return IsNullIn(f, a.Record()) ? 0.0 : FieldNumber(f, a.Record());
  });
}

XB_API const char* xb_GetDateString(const char* field) {
  return OnField<const char*>("", field, [](WorkArea& a, const FieldInfo& f, int) {
    // A T field gives its date part. A field that is neither T nor D gives its plain text. A D
    // field has its stored bytes normalized.
    if (f.type == 'T') return ReturnText(DateTimeDate(f, a.Record()));
    if (f.type != 'D') return ReturnText(FieldValueText(f, a.Record()));
    return ReturnText(NormalizeDate(FieldBytes(a, f)));
  });
}

XB_API int32_t xb_Replace(const char* field, int32_t type, const char* value) {
  return OnField<int32_t>(0, field, [&](WorkArea& a, const FieldInfo& f, int i) -> int32_t {
    // A null value becomes an empty view.
    std::string_view text = value ? std::string_view(value) : std::string_view();
    // A memo replace needs an M field. A null replace ignores value. Every other type code is a
    // plain field replace.
    if (type == XB_REPLACE_MEMO) {
      if (f.type != 'M') return SetLastError("field " + f.name + " is not a memo field"), 0;
      return Bool(Check(a.PutMemo(i, text)));
    }
    if (type == XB_REPLACE_NULL) return Bool(Check(a.ReplaceNull(i)));
    return Bool(Check(a.ReplaceField(i, text)));
  });
}

XB_API int32_t xb_IsNull(const char* field) {
  return OnField<int32_t>(0, field, [](WorkArea& a, const FieldInfo& f, int) {
    // At end of file there is no current record to test, so the answer is 0.
    return Bool(!a.Eof() && IsNullIn(f, a.Record()));
  });
}

XB_API int32_t xb_AppendBlank(void) {
  return Move([](WorkArea& a) { return a.AppendBlank(); });
}
XB_API int32_t xb_Delete(void) {
  return Move([](WorkArea& a) { return a.SetDeletedMark(true); });
}
XB_API int32_t xb_Recall(void) {
  return Move([](WorkArea& a) { return a.SetDeletedMark(false); });
}
XB_API int32_t xb_Deleted(void) {
  return Guard<int32_t>(0, [] {
    WorkArea* a = Current();
    // Byte 0 of the record image is the deletion flag, and '*' marks the record deleted.
    return a && !a->Eof() && Check(a->ReadCurrent()) ? Bool(a->Record()[0] == '*') : 0;
  });
}
XB_API int32_t xb_Pack(void) {
  return Move([](WorkArea& a) { return a.Pack(); });
}
XB_API int32_t xb_Zap(void) {
  return Move([](WorkArea& a) { return a.Zap(); });
}

// Record locks: a table is either opened exclusively (every record is ours) or shared with
// readers only, so a record lock is always granted.
XB_API int32_t xb_Rlock(int32_t) {
  // The record number is ignored; the answer is 1 whenever a work area is current.
  return Guard<int32_t>(0, [] { return Current() ? kTrue : 0; });
}
XB_API int32_t xb_Unlock(int32_t) {
  return Guard<int32_t>(0, [] { return Current() ? kTrue : 0; });
}

// Memo and blob.
XB_API char* xb_GetMemo(const char* field, int32_t) {
  return OnField<char*>(nullptr, field, [](WorkArea& a, const FieldInfo&, int i) -> char* {
    // The second argument is ignored. On success the text is copied into malloc'd memory with a
    // terminating NUL, and the caller releases it with xb_MemDealloc.
    auto text = a.Memo(i);
    if (!text) return Check(text.status()), nullptr;
    // An empty memo returns nullptr, the same as a failure, so no allocation is handed out for it.
    if (text->empty()) return nullptr;
    // One byte more than the text for the terminating NUL. A NUL inside the memo ends the C string
    // early for callers that read it as text.
    char* copy = static_cast<char*>(std::malloc(text->size() + 1));
    if (!copy) return SetLastError("out of memory"), nullptr;
    std::memcpy(copy, text->data(), text->size());
    copy[text->size()] = '\0';
    return copy;
  });
}

XB_API int32_t xb_GetBlobLength(const char* field) {
  return OnField<int32_t>(0, field, [](WorkArea& a, const FieldInfo&, int i) -> int32_t {
    auto text = a.Memo(i);
    if (!text) return Check(text.status()), 0;
    // The memo's size narrowed to int32_t, the number of bytes xb_GetBlob will copy.
    return int32_t(text->size());
  });
}

XB_API int32_t xb_GetBlob(const char* field, char* buffer) {
  return OnField<int32_t>(0, field, [&](WorkArea& a, const FieldInfo&, int i) -> int32_t {
    if (!buffer) return SetLastError("no buffer given"), 0;
    auto text = a.Memo(i);
    if (!text) return Check(text.status()), 0;
    // The buffer must hold the whole memo. The memo is read again here, so if it changes after
    // xb_GetBlobLength the size can differ.
    std::memcpy(buffer, text->data(), text->size());
    return int32_t(text->size());
  });
}

XB_API int32_t xb_PutBlob(const char* field, const char* data, int32_t length) {
  return OnField<int32_t>(0, field, [&](WorkArea& a, const FieldInfo&, int i) -> int32_t {
    // Rejects a negative length or a null pointer with data to read. A null pointer with length 0
    // stores an empty memo.
    if (length < 0 || (!data && length > 0)) return SetLastError("invalid blob"), 0;
    if (!Check(a.PutMemo(i, std::string_view(data ? data : "", size_t(length))))) return 0;
    // Returns the stored length, so an empty blob gives 0 like a failure.
    return length;
  });
}

XB_API int32_t xb_MemDealloc(void* memory) {
  // std::free accepts nullptr, so the empty-memo result of xb_GetMemo can be passed here too.
  std::free(memory);
  return kTrue;
}

}  // extern "C"
