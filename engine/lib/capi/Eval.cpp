// Expressions, queries and the delimited append.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

#include "AppendFrom.h"
#include "capi/Capi.h"

using namespace xb;
using namespace xb::capi;

namespace {

// Parses `text` on the current area; nullptr with the reason as the last error.
std::unique_ptr<Expression> ParseOn(WorkArea& a, const char* text) {
  // A null text is reported as an error here, before Parse is reached.
  if (!text) {
    SetLastError("no expression given");
    return nullptr;
  }
  auto parsed = a.Parse(text);
  if (!parsed) {
    SetLastError(parsed.status().message());
    return nullptr;
  }
  return std::move(*parsed);
}

// Evaluates `text` on the current area's current record; nothing when there is no area, the
// text does not parse or the record cannot be read (the reason is then the last error).
std::optional<Value> EvaluateOn(const char* text) {
  WorkArea* a = Current();
  if (!a) return std::nullopt;
  auto e = ParseOn(*a, text);
  // The record is read only after parsing succeeds, so field references in the expression see the
  // current record's values.
  if (!e || !Check(a->ReadCurrent())) return std::nullopt;
  return a->Evaluate(*e);
}

// Non-finite values print as "0". Finite ones use general format with up to 15 significant digits
// and no trailing zeros: 0.1 gives "0.1", 1.0/3 gives "0.333333333333333", 1e20 gives "1e+20".
std::string NumberText(double v) {
  if (!std::isfinite(v)) return "0";
  char buf[64];
  auto [end, error] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  (void)error;  // 64 characters hold any double at 15 digits
  return std::string(buf, end);
}

}  // namespace

extern "C" {

// Only parses the expression and reports its static type; no record is read, so it works even
// where evaluation would fail.
XB_API int32_t xb_EvalTest(const char* expression) {
  return Guard<int32_t>(XB_EXPR_INVALID, [&]() -> int32_t {
    WorkArea* a = Current();
    if (!a) return XB_EXPR_INVALID;
    auto e = ParseOn(*a, expression);
    if (!e) return XB_EXPR_INVALID;
    switch (e->Type()) {
      case ValueType::kCharacter:
        return XB_EXPR_CHARACTER;
      case ValueType::kNumeric:
        return XB_EXPR_NUMERIC;
      case ValueType::kLogical:
        return XB_EXPR_LOGICAL;
      case ValueType::kDate:
        return XB_EXPR_DATE;
    }
    // Reached only if Type yields a value outside the four cases above.
    return XB_EXPR_INVALID;
  });
}

XB_API const char* xb_EvalString(const char* expression) {
  return Guard<const char*>("", [&]() -> const char* {
    std::optional<Value> v = EvaluateOn(expression);
    // Failure and an empty character value both come back as "".
    if (!v) return "";
    switch (v->type) {
      case ValueType::kNumeric:
        return ReturnText(NumberText(v->number));
      case ValueType::kLogical:
        // Logical values come back as the single letters T and F.
        return ReturnText(v->logical ? "T" : "F");
      default:
        // Character and date values are returned as their text, moved out of the local value.
        return ReturnText(std::move(v->text));
    }
  });
}

XB_API double xb_EvalNumeric(const char* expression) {
  return Guard<double>(0.0, [&]() -> double {
    std::optional<Value> v = EvaluateOn(expression);
    // Non-numeric results, NaN and infinities all give 0.0, so a 0.0 result does not by itself
    // tell success from failure.
    return v && v->type == ValueType::kNumeric && std::isfinite(v->number) ? v->number : 0.0;
  });
}

XB_API int32_t xb_EvalLogical(const char* expression) {
  return Guard<int32_t>(0, [&]() -> int32_t {
    std::optional<Value> v = EvaluateOn(expression);
    // Only a logical true gives 1; a false value, another type or a failure all give 0.
    return Bool(v && v->type == ValueType::kLogical && v->logical);
  });
}

XB_API int32_t xb_Query(const char* condition) {
  return Guard<int32_t>(0, [&]() -> int32_t {
    WorkArea* a = Current();
    if (!a) return 0;
    // A null condition is passed on as empty text.
    auto found = a->SetQuery(condition ? condition : "");
    // The comma expression reports the failed status and then returns 0.
    if (!found) return Check(found.status()), 0;
    return Bool(*found);
  });
}

XB_API int32_t xb_QueryTest(const char* condition) {
  // 1: the condition is a valid logical expression, so xb_QueryRecCount can count it.
  return Guard<int32_t>(0, [&]() -> int32_t {
    WorkArea* a = Current();
    if (!a) return 0;
    auto e = ParseOn(*a, condition);
    if (!e) return 0;
    // A valid expression of another type is rejected, because the query needs a true/false result
    // per record.
    if (e->Type() != ValueType::kLogical) return SetLastError("condition is not logical"), 0;
    return 1;
  });
}

XB_API int32_t xb_QueryRecCount(void) {
  return Guard<int32_t>(0, []() -> int32_t {
    WorkArea* a = Current();
    if (!a) return 0;
    auto n = a->QueryCount();
    if (!n) return Check(n.status()), 0;
    // The count is narrowed to int32_t without clamping.
    return int32_t(*n);
  });
}

XB_API const char* xb_DBFilter(void) {
  return Guard<const char*>("", []() -> const char* {
    WorkArea* a = Current();
    // Returns the text of the area's current query, or "" without an area.
    return a ? ReturnText(a->QueryText()) : "";
  });
}

namespace {

// The problems of this thread's last xb_AppendFrom.
thread_local AppendProblems tAppendProblems;

// Looks up problem `index`, counted from 1, among the kept problems. Kept may be fewer than
// tAppendProblems.count, so a counted problem can still be out of reach here.
const AppendProblem* AppendProblemAt(int32_t index) {
  if (index < 1 || size_t(index) > tAppendProblems.kept.size()) {
    SetLastError("no append problem " + std::to_string(index));
    return nullptr;
  }
  return &tAppendProblems.kept[size_t(index) - 1];
}

}  // namespace

XB_API int32_t xb_AppendFrom(const char* file, int32_t sourceType, const char* condition) {
  return Guard<int32_t>(0, [&]() -> int32_t {
    // Reset before any check, so problems of an earlier append are gone even when this call fails
    // early.
    tAppendProblems = {};
    WorkArea* a = Current();
    if (!a) return 0;
    if (!file || !*file) return SetLastError("no source file given"), 0;
    if (sourceType != XB_SOURCE_DELIMITED)
      return SetLastError("unsupported source type: " + std::to_string(sourceType)), 0;
    std::unique_ptr<Expression> cond;
    // A condition that is null, empty or all spaces means no condition, and cond stays null.
    if (condition && std::string_view(condition).find_first_not_of(' ') != std::string_view::npos) {
      cond = ParseOn(*a, condition);
      if (!cond) return 0;
      if (cond->Type() != ValueType::kLogical) return SetLastError("condition is not logical"), 0;
    }
    // Problems found during the append are written into tAppendProblems. The count in n is not
    // used: success returns kTrue.
    auto n = AppendDelimited(*a, file, cond.get(), &tAppendProblems);
    if (!n) return Check(n.status()), 0;
    return kTrue;
  });
}

XB_API int32_t xb_AppendProblemCount(void) {
  // The 64-bit problem count is clamped to INT32_MAX rather than wrapping when narrowed.
  return Guard<int32_t>(
      0, [] { return int32_t(std::min<uint64_t>(tAppendProblems.count, INT32_MAX)); });
}

XB_API int32_t xb_AppendProblemLine(int32_t index) {
  return Guard<int32_t>(0, [&] {
    const AppendProblem* p = AppendProblemAt(index);
    // The source line number is clamped to INT32_MAX the same way.
    return p ? int32_t(std::min<uint64_t>(p->line, INT32_MAX)) : 0;
  });
}

XB_API int32_t xb_AppendProblemRecNo(int32_t index) {
  return Guard<int32_t>(0, [&] {
    const AppendProblem* p = AppendProblemAt(index);
    return p ? int32_t(p->recNo) : 0;
  });
}

XB_API int32_t xb_AppendProblemKind(int32_t index) {
  return Guard<int32_t>(0, [&] {
    const AppendProblem* p = AppendProblemAt(index);
    return p ? int32_t(p->kind) : 0;
  });
}

XB_API const char* xb_AppendProblemField(int32_t index) {
  return Guard<const char*>("", [&] {
    const AppendProblem* p = AppendProblemAt(index);
    return p ? ReturnText(p->field) : "";
  });
}

XB_API const char* xb_AppendProblemText(int32_t index) {
  return Guard<const char*>("", [&] {
    const AppendProblem* p = AppendProblemAt(index);
    return p ? ReturnText(p->text) : "";
  });
}

}  // extern "C"
