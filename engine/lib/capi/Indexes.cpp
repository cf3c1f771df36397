// Index tags and orders. Order 0 is record order; orders from 1 are the tags of the work
// area's index files.
#include <optional>
#include <vector>

#include "AsciiText.h"
#include "capi/Capi.h"

using namespace xb;
using namespace xb::capi;

namespace {

// Runs `body` on the current work area inside Guard. Without a current area it returns `neutral`
// and never calls `body`.
template <typename R, typename F>
R OnArea(R neutral, F&& body) {
  return Guard<R>(neutral, [&]() -> R {
    WorkArea* a = Current();
    return a ? body(*a) : neutral;
  });
}

// The controlling order, or nullptr with the reason as the last error.
Order* Controlling(WorkArea& a) {
  // Looks up the area's current order number; any no-order answer from OrderAt becomes nullptr
  // with the reason as the last error.
  Order* o = a.OrderAt(a.CurrentOrder());
  if (!o) SetLastError("no controlling index order");
  return o;
}

// Unusable tag `index` (from 1) of the area's index files, in bag order, then file order.
std::optional<UnusableTag> UnusableAt(WorkArea& a, int32_t index) {
  // Indexes start at 1, so 0 and negatives give nothing. The whole list is rebuilt on every call,
  // so each name or reason read walks all index files again.
  if (index < 1) return std::nullopt;
  std::vector<UnusableTag> all = a.UnusableTags();
  if (static_cast<size_t>(index) > all.size()) return std::nullopt;
  return all[static_cast<size_t>(index) - 1];
}

}  // namespace

extern "C" {

XB_API int32_t xb_IndexTag(const char* file, const char* tag, const char* expression,
                           int32_t option, int32_t descending, const char* condition) {
  return OnArea<int32_t>(0, [&](WorkArea& a) -> int32_t {
    // The tag name and key expression are required; the file and the condition may be null and are
    // then passed as empty text.
    if (!tag || !*tag || !expression || !*expression)
      return SetLastError("xb_IndexTag needs a tag name and a key expression"), 0;
    TagDefinition def;
    def.name = tag;
    // Tag names are stored in upper-case ASCII, whatever case the caller used.
    xbcodec::UpperAsciiInPlace(def.name);
    def.keyExpression = expression;
    def.condition = condition ? condition : "";
    def.descending = descending != 0;
    // Only bit 0 of option selects a unique order and other bits are ignored: option 3 is unique,
    // option 2 is not.
    def.unique = (option & 1) != 0;
    auto order = a.IndexTag(file ? file : "", def);
    if (!order) return Check(order.status()), 0;
    // Success returns the order number IndexTag gives for the new tag; failure returns 0.
    return *order;
  });
}

XB_API int32_t xb_TagArea(const char* tag) {
  // A null tag gives 0 without calling FindTag.
  return OnArea<int32_t>(0, [&](WorkArea& a) { return tag ? a.FindTag(tag) : 0; });
}

XB_API int32_t xb_SetOrder(int32_t order) {
  // Gives 1 when SetOrder succeeds, 0 when it fails or there is no area.
  return OnArea<int32_t>(0, [&](WorkArea& a) { return Bool(Check(a.SetOrder(order))); });
}

XB_API int32_t xb_IndexOrd(void) {
  return OnArea<int32_t>(0, [](WorkArea& a) { return a.CurrentOrder(); });
}

XB_API const char* xb_TagName(int32_t order) {
  return OnArea<const char*>("", [&](WorkArea& a) -> const char* {
    Order* o = a.OrderAt(order);
    return o ? ReturnText(o->Name()) : "";
  });
}

XB_API const char* xb_IndexName(int32_t order) {
  return OnArea<const char*>("", [&](WorkArea& a) -> const char* {
    // Returns the path of the index file that holds the order, or "" when BagOfOrder finds none.
    IndexSet* bag = a.BagOfOrder(order);
    return bag ? ReturnText(bag->Path()) : "";
  });
}

XB_API const char* xb_IndexKey(void) {
  return OnArea<const char*>("", [](WorkArea& a) -> const char* {
    Order* o = Controlling(a);
    return o ? ReturnText(o->KeyExpression()) : "";
  });
}

XB_API const char* xb_IndexKeyField(void) {
  return OnArea<const char*>("", [](WorkArea& a) -> const char* {
    Order* o = Controlling(a);
    return o ? ReturnText(o->KeyField()) : "";
  });
}

XB_API int32_t xb_IndexType(void) {
  // 2 for a unique order, 1 for any other, 0 without a controlling order.
  return OnArea<int32_t>(0, [](WorkArea& a) -> int32_t {
    Order* o = Controlling(a);
    return o ? (o->Unique() ? 2 : 1) : 0;
  });
}

XB_API const char* xb_IndexCondition(void) {
  return OnArea<const char*>("", [](WorkArea& a) -> const char* {
    Order* o = Controlling(a);
    return o ? ReturnText(o->Condition()) : "";
  });
}

XB_API int32_t xb_IndexOpen(const char* file) {
  return OnArea<int32_t>(0, [&](WorkArea& a) -> int32_t {
    if (!file || !*file) return SetLastError("no index file given"), 0;
    // Returns the order number OpenIndex yields, or 0 with the error reported.
    auto order = a.OpenIndex(file);
    if (!order) return Check(order.status()), 0;
    return *order;
  });
}

XB_API int32_t xb_CloseIndexes(void) {
  return OnArea<int32_t>(0, [](WorkArea& a) { return Bool(Check(a.CloseIndexes())); });
}

XB_API int32_t xb_Reindex(void) {
  return OnArea<int32_t>(0, [](WorkArea& a) { return Bool(Check(a.Reindex())); });
}

XB_API int32_t xb_UnusableTagCount(void) {
  // Each call rebuilds the unusable-tag list, as UnusableAt does.
  return OnArea<int32_t>(0,
                         [](WorkArea& a) { return static_cast<int32_t>(a.UnusableTags().size()); });
}

XB_API const char* xb_UnusableTagName(int32_t index) {
  return OnArea<const char*>("", [&](WorkArea& a) -> const char* {
    std::optional<UnusableTag> tag = UnusableAt(a, index);
    return tag ? ReturnText(tag->name) : "";
  });
}

XB_API const char* xb_UnusableTagReason(int32_t index) {
  return OnArea<const char*>("", [&](WorkArea& a) -> const char* {
    std::optional<UnusableTag> tag = UnusableAt(a, index);
    return tag ? ReturnText(tag->reason) : "";
  });
}

XB_API int32_t xb_Seek(const char* key) {
  return OnArea<int32_t>(0, [&](WorkArea& a) -> int32_t {
    // A null key is searched as empty text.
    auto found = a.Seek(key ? key : "");
    if (!found) return Check(found.status()), 0;
    return Bool(*found);
  });
}

XB_API int32_t xb_Found(void) {
  return OnArea<int32_t>(0, [](WorkArea& a) { return Bool(a.Found()); });
}

XB_API int32_t xb_SetScope(const char* low, const char* high) {
  return OnArea<int32_t>(0, [&](WorkArea& a) {
    // A null bound stays unset, not empty, so SetScope can tell a missing bound from an empty-text
    // bound.
    std::optional<std::string> lo, hi;
    if (low) lo = low;
    if (high) hi = high;
    return Bool(Check(a.SetScope(lo, hi)));
  });
}

XB_API const char* xb_GetScope(int32_t which) {
  return OnArea<const char*>("", [&](WorkArea& a) -> const char* {
    // which 0 selects the low bound and any other value the high bound; an unset bound reads as
    // "".
    const auto& v = which == 0 ? a.ScopeLow() : a.ScopeHigh();
    return v ? ReturnText(*v) : "";
  });
}

XB_API double xb_OrderPosGet(void) {
  return OnArea<double>(0.0, [](WorkArea& a) {
    auto p = a.Position();
    // A failed Position is reported and read as 0.0.
    if (!p) return Check(p.status()), 0.0;
    return *p;
  });
}

XB_API int32_t xb_OrderPosSet(double position) {
  // Gives 1 when GoPosition succeeds.
  return OnArea<int32_t>(0, [&](WorkArea& a) { return Bool(Check(a.GoPosition(position))); });
}

}  // extern "C"
