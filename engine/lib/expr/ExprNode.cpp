/*
 * Builds and runs the evaluation tree of an xBase expression. Each node fixes its result type when
 * built and, for character results, a fixed length when the length is known. Eval writes into a
 * caller's Value, reusing its string, and nodes keep mutable scratch Values for the operands that
 * are not evaluated into `out`. Because of that scratch, one tree carries state between
 * evaluations. CollectFields and CollectSlices report which fields or record bytes an expression
 * reads, and ConstantNumber exposes numeric literals so the parser can work out fixed lengths.
 * Outside code reaches the node classes only through the Make* factories.
 */
#include "ExprNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "DateText.h"
#include "NumberText.h"
#include "dbf/FieldText.h"

namespace xb {

namespace {

// Largest day count added to a date: more than the whole calendar, small enough to stay exact.
constexpr double kMaxDayShift = 1e7;

// Maps NaN and infinities to 0, so an overflowing product or sum stores 0 and every numeric result
// stays finite.
double Finite(double value) {
  return std::isfinite(value) ? value : 0.0;
}

// Only the space counts as a blank, so the trims and the blanks-last concatenation leave tabs and
// line ends in place.
bool IsTextBlank(char c) {
  return c == ' ';
}

void SetLogical(Value& out, bool value) {
  out.type = ValueType::kLogical;
  out.logical = value;
}

void SetNumber(Value& out, double value) {
  out.type = ValueType::kNumeric;
  out.number = Finite(value);
}

// Copies every member. Assigning the text reuses the buffer `out` already holds.
void Assign(Value& out, const Value& from) {
  out.type = from.type;
  out.text.assign(from.text);
  out.number = from.number;
  out.logical = from.logical;
}

// ---------------------------------------------------------------------------------------------

class LiteralNode final : public ExprNode {
 public:
  // A character literal's fixed length is its byte count. Other types get -1, which the base
  // constructor enforces anyway.
  explicit LiteralNode(Value value)
      : ExprNode(value.type,
                 value.type == ValueType::kCharacter ? static_cast<int>(value.text.size()) : -1,
                 {}),
        FValue(std::move(value)) {}
  void Eval(const ExprContext&, Value& out) const override { Assign(out, FValue); }
  // Lets BuildCall fold a literal count, as in LEFT(NAME, 3), into a fixed result length.
  bool ConstantNumber(double& value) const override {
    if (FValue.type != ValueType::kNumeric) return false;
    value = FValue.number;
    return true;
  }

 private:
  Value FValue;
};

// ---------------------------------------------------------------------------------------------

enum class FieldKind { kText, kNumber, kDate, kLogical, kMemo };

// I, B, Y and T are numbers or dates only in their binary form. Otherwise they, and every unlisted
// type, are read as text.
FieldKind KindOf(const FieldInfo& field) {
  switch (field.type) {
    case 'N':
    case 'F':
      return FieldKind::kNumber;
    case 'I':
    case 'B':
    case 'Y':
      return IsBinaryField(field) ? FieldKind::kNumber : FieldKind::kText;
    case 'D':
      return FieldKind::kDate;
    case 'T':
      return IsBinaryField(field) ? FieldKind::kDate : FieldKind::kText;
    case 'L':
      return FieldKind::kLogical;
    case 'M':
      return FieldKind::kMemo;
    default:
      return FieldKind::kText;
  }
}

ValueType TypeOf(FieldKind kind) {
  switch (kind) {
    case FieldKind::kNumber:
      return ValueType::kNumeric;
    case FieldKind::kDate:
      return ValueType::kDate;
    case FieldKind::kLogical:
      return ValueType::kLogical;
    default:
      return ValueType::kCharacter;
  }
}

class FieldNode final : public ExprNode {
 public:
  // Only text fields have a fixed length, their width. A negative offset or width from the field
  // info is clamped to 0.
  FieldNode(int index, const FieldInfo& field)
      : ExprNode(TypeOf(KindOf(field)),
                 KindOf(field) == FieldKind::kText ? std::max(field.width, 0) : -1, {}),
        FIndex(index),
        FField(field),
        FKind(KindOf(field)),
        FOffset(static_cast<size_t>(std::max(field.offset, 0))),
        FWidth(static_cast<size_t>(std::max(field.width, 0))) {}

  // The type is set first, so `out` is correctly typed whatever it held before.
  void Eval(const ExprContext& context, Value& out) const override {
    out.type = Type();
    if (FKind == FieldKind::kMemo) {
      out.text = context.Memo(FIndex);
      return;
    }
    // A record shorter than the field (a damaged image) reads as blanks, never out of bounds.
    const std::string_view record = context.Record();
    const std::string_view raw =
        FOffset < record.size() ? record.substr(FOffset, FWidth) : std::string_view();
    switch (FKind) {
      case FieldKind::kText:
        if (FField.lengthBit >= 0) {
          // V and Q: the value up to its length, then blanks (V) or zero bytes (Q) to the
          // width, so that the value keeps the field's fixed length and shorter sorts first.
          out.text.assign(StoredValue(FField, record));
          if (out.text.size() < FWidth)
            out.text.append(FWidth - out.text.size(), FField.type == 'Q' ? '\0' : ' ');
          break;
        }
        out.text.assign(raw);
        // Pads a truncated raw back to the field width, so a text field's value always has FWidth
        // bytes.
        if (raw.size() < FWidth) out.text.append(FWidth - raw.size(), ' ');
        break;
      case FieldKind::kNumber:
        // The binary numbers of the later table versions as stored; text as written.
        out.number = FField.type == 'N' || FField.type == 'F' ? ParseStoredNumber(raw)
                                                              : FieldNumber(FField, record);
        break;
      case FieldKind::kDate:
        if (FField.type == 'T') {  // a datetime as its day
          out.text.assign(DateTimeDate(FField, record));
          break;
        }
        // A stored date that is not a valid calendar day becomes the empty date, so later date
        // code sees only valid or blank text.
        if (raw.size() == 8 && DayNumberOf(raw) != kNoDay)
          out.text.assign(raw);
        else
          out.text.assign(kEmptyDate);
        break;
      case FieldKind::kLogical:
        // True only for T, t, Y or y. The NUL check is needed because strchr finds the string's
        // own terminator when searching for '\0'.
        out.logical = !raw.empty() && std::strchr("TtYy", raw[0]) != nullptr && raw[0] != '\0';
        break;
      case FieldKind::kMemo:
        break;
    }
  }

  void CollectFields(std::vector<int>& fields) const override { fields.push_back(FIndex); }
  // Only fixed-width text fields map to a plain byte range of the record. V/Q values and non-text
  // fields return false so the caller cannot use slices for them.
  bool CollectSlices(std::vector<RecordSlice>& slices) const override {
    if (FKind != FieldKind::kText || FField.lengthBit >= 0) return false;
    slices.push_back(RecordSlice{static_cast<int>(FOffset), static_cast<int>(FWidth), false});
    return true;
  }

 private:
  int FIndex;
  FieldInfo FField;
  FieldKind FKind;
  size_t FOffset;
  size_t FWidth;
};

// ---------------------------------------------------------------------------------------------

std::vector<ExprNodePtr> Args(ExprNodePtr a) {
  std::vector<ExprNodePtr> args;
  args.push_back(std::move(a));
  return args;
}

std::vector<ExprNodePtr> Args(ExprNodePtr a, ExprNodePtr b) {
  std::vector<ExprNodePtr> args;
  args.push_back(std::move(a));
  args.push_back(std::move(b));
  return args;
}

class UnaryNode final : public ExprNode {
 public:
  UnaryNode(UnaryOp op, ValueType type, ExprNodePtr operand)
      : ExprNode(type, -1, Args(std::move(operand))), FOp(op) {}
  // The operand is evaluated straight into `out` and changed in place. The parser has already
  // checked that negation gets a number and NOT gets a logical.
  void Eval(const ExprContext& context, Value& out) const override {
    Arg(0).Eval(context, out);
    if (FOp == UnaryOp::kNegate)
      out.number = -out.number;
    else
      out.logical = !out.logical;
  }
  // Folds a negated constant, so -3 reports -3 to BuildCall.
  bool ConstantNumber(double& value) const override {
    if (FOp != UnaryOp::kNegate || !Arg(0).ConstantNumber(value)) return false;
    value = -value;
    return true;
  }

 private:
  UnaryOp FOp;
};

// ---------------------------------------------------------------------------------------------

ValueType ArithmeticType(ArithmeticOp op) {
  switch (op) {
    case ArithmeticOp::kConcat:
    case ArithmeticOp::kConcatBlanksLast:
      return ValueType::kCharacter;
    case ArithmeticOp::kDatePlusDays:
    case ArithmeticOp::kDaysPlusDate:
    case ArithmeticOp::kDateMinusDays:
      return ValueType::kDate;
    default:
      return ValueType::kNumeric;
  }
}

// Only concatenation has a fixed length: the sum of both sides, for example 10 + 5 = 15. This also
// holds for the blanks-last form, which moves blanks but keeps them all.
int SumOfLengths(const ExprNode& left, const ExprNode& right, ArithmeticOp op) {
  if (ArithmeticType(op) != ValueType::kCharacter) return -1;
  if (left.FixedLength() < 0 || right.FixedLength() < 0) return -1;
  return left.FixedLength() + right.FixedLength();
}

// If the day count is NaN or its size exceeds kMaxDayShift, the negated comparison is true and the
// date becomes empty. The cast drops fractions toward zero, so 1.9 days adds 1. A sum outside the
// years 1 to 9999 turns empty in DateOfDayNumber.
void ShiftDate(Value& date, double days) {
  int64_t day = DayNumberOf(date.text);
  if (day == kNoDay) return;  // the empty date stays empty
  if (!(std::fabs(days) <= kMaxDayShift)) {
    date.text.assign(kEmptyDate);
    return;
  }
  DateOfDayNumber(day + static_cast<int64_t>(days), date.text);
}

class ArithmeticNode final : public ExprNode {
 public:
  ArithmeticNode(ArithmeticOp op, int fixedLength, ExprNodePtr left, ExprNodePtr right)
      : ExprNode(ArithmeticType(op), fixedLength, Args(std::move(left), std::move(right))),
        FOp(op) {}

  void Eval(const ExprContext& context, Value& out) const override {
    // The date on the right goes into `out` so the result keeps its date text. The number is read
    // from the left operand after it.
    if (FOp == ArithmeticOp::kDaysPlusDate) {
      Arg(1).Eval(context, out);
      Arg(0).Eval(context, FRight);
      ShiftDate(out, FRight.number);
      return;
    }
    Arg(0).Eval(context, out);
    Arg(1).Eval(context, FRight);
    switch (FOp) {
      case ArithmeticOp::kAdd:
        SetNumber(out, out.number + FRight.number);
        break;
      case ArithmeticOp::kSubtract:
        SetNumber(out, out.number - FRight.number);
        break;
      case ArithmeticOp::kMultiply:
        SetNumber(out, out.number * FRight.number);
        break;
      case ArithmeticOp::kDivide:
        // Division by zero gives 0 instead of an infinity.
        SetNumber(out, FRight.number == 0.0 ? 0.0 : out.number / FRight.number);
        break;
      case ArithmeticOp::kConcat:
        // `out` already holds the left text and the character type, so appending is all
        // concatenation needs.
        out.text.append(FRight.text);
        break;
      // The left side's trailing blanks move to the end. For example, "AB  " - "CD" gives "ABCD
      // ", so the total length is unchanged.
      case ArithmeticOp::kConcatBlanksLast: {
        size_t kept = out.text.size();
        while (kept > 0 && IsTextBlank(out.text[kept - 1])) --kept;
        const size_t blanks = out.text.size() - kept;
        out.text.resize(kept);
        out.text.append(FRight.text);
        out.text.append(blanks, ' ');
        break;
      }
      case ArithmeticOp::kDatePlusDays:
        ShiftDate(out, FRight.number);
        break;
      case ArithmeticOp::kDateMinusDays:
        ShiftDate(out, -FRight.number);
        break;
      // Left date minus right date in days, or 0 when either side is empty or invalid.
      case ArithmeticOp::kDaysBetween: {
        const int64_t a = DayNumberOf(out.text);
        const int64_t b = DayNumberOf(FRight.text);
        SetNumber(out, a == kNoDay || b == kNoDay ? 0.0 : static_cast<double>(a - b));
        break;
      }
      case ArithmeticOp::kDaysPlusDate:
        break;
    }
  }
  // Only plain concatenation passes slices through. Both sides must reduce to slices, and they are
  // added left then right.
  bool CollectSlices(std::vector<RecordSlice>& slices) const override {
    return FOp == ArithmeticOp::kConcat && Arg(0).CollectSlices(slices) &&
           Arg(1).CollectSlices(slices);
  }

 private:
  ArithmeticOp FOp;
  mutable Value FRight;
};

// ---------------------------------------------------------------------------------------------

class CompareNode final : public ExprNode {
 public:
  CompareNode(CompareOp op, ExprNodePtr left, ExprNodePtr right)
      : ExprNode(ValueType::kLogical, -1, Args(std::move(left), std::move(right))), FOp(op) {}

  // Both operands go into this node's own scratch, so `out` only has to receive the logical
  // answer.
  void Eval(const ExprContext& context, Value& out) const override {
    Arg(0).Eval(context, FLeft);
    Arg(1).Eval(context, FRight);
    SetLogical(out, Holds(context));
  }

 private:
  // ParseRelation guarantees both sides have the same type, so switching on the left type alone is
  // enough.
  bool Holds(const ExprContext& context) const {
    int order = 0;
    switch (FLeft.type) {
      case ValueType::kCharacter:
        // `==` compares bytes and length exactly. `$` is true when the left text occurs in the
        // right; an empty left text is never found.
        if (FOp == CompareOp::kExactEqual) return FLeft.text == FRight.text;
        if (FOp == CompareOp::kContains)
          return !FLeft.text.empty() && FRight.text.find(FLeft.text) != std::string::npos;
        order = CompareText(FLeft.text, FRight.text, context.Exact());
        break;
      case ValueType::kDate:
        // "YYYYMMDD" text sorts in date order. A blank date, whose spaces are below '0', sorts
        // before every real date.
        order = FLeft.text.compare(FRight.text);
        break;
      case ValueType::kNumeric:
        order = FLeft.number < FRight.number ? -1 : FLeft.number > FRight.number ? 1 : 0;
        break;
      case ValueType::kLogical:
        // False orders before true.
        order = int(FLeft.logical) - int(FRight.logical);
        break;
    }
    switch (FOp) {
      case CompareOp::kEqual:
      case CompareOp::kExactEqual:
        return order == 0;
      case CompareOp::kNotEqual:
        return order != 0;
      case CompareOp::kLess:
        return order < 0;
      case CompareOp::kLessEqual:
        return order <= 0;
      case CompareOp::kGreater:
        return order > 0;
      case CompareOp::kGreaterEqual:
        return order >= 0;
      case CompareOp::kContains:
        // The parser rejects `$` on anything but text, and text returns above, so this case
        // answers false.
        return false;
    }
    return false;
  }

  CompareOp FOp;
  mutable Value FLeft;
  mutable Value FRight;
};

class LogicalNode final : public ExprNode {
 public:
  LogicalNode(bool isAnd, ExprNodePtr left, ExprNodePtr right)
      : ExprNode(ValueType::kLogical, -1, Args(std::move(left), std::move(right))), FIsAnd(isAnd) {}
  // AND stops at false and OR stops at true. In both cases the left value already in `out` is the
  // answer, and its type is already logical.
  void Eval(const ExprContext& context, Value& out) const override {
    Arg(0).Eval(context, out);
    if (out.logical != FIsAnd) return;  // decided by the left side
    Arg(1).Eval(context, out);
  }

 private:
  bool FIsAnd;
};

// ---------------------------------------------------------------------------------------------

class CallNode final : public ExprNode {
 public:
  CallNode(Function function, ValueType type, int fixedLength, std::vector<ExprNodePtr> args)
      : ExprNode(type, fixedLength, std::move(args)), FFunction(function), FScratch(ArgCount()) {}

  void Eval(const ExprContext& context, Value& out) const override {
    switch (FFunction) {
      case Function::kUpper:
      case Function::kLower: {
        Arg(0).Eval(context, out);
        const char from = FFunction == Function::kUpper ? 'a' : 'A';
        const char to = FFunction == Function::kUpper ? 'A' : 'a';
        // ASCII-only case change. The unsigned cast makes characters below `from` wrap to large
        // values, so only the 26 letters pass, for example 'z' - 'a' = 25.
        for (char& c : out.text)
          if (static_cast<unsigned char>(c - from) < 26) c = static_cast<char>(c - from + to);
        break;
      }
      case Function::kTrim:
      case Function::kLTrim:
      case Function::kAllTrim: {
        Arg(0).Eval(context, out);
        std::string& text = out.text;
        // TRIM and ALLTRIM cut trailing blanks, and LTRIM and ALLTRIM cut leading ones.
        if (FFunction != Function::kLTrim) {
          size_t kept = text.size();
          while (kept > 0 && IsTextBlank(text[kept - 1])) --kept;
          text.resize(kept);
        }
        if (FFunction != Function::kTrim) {
          size_t lead = 0;
          while (lead < text.size() && IsTextBlank(text[lead])) ++lead;
          text.erase(0, lead);
        }
        break;
      }
      case Function::kLeft:
      case Function::kRight: {
        Arg(0).Eval(context, out);
        // For example, LEFT("ABCDE", 2) gives "AB" and RIGHT gives "DE". A count at or above the
        // length keeps the whole text, and a negative count becomes 0 and gives "".
        const long long count = std::max(0LL, ToCount(Number(context, 1)));
        if (static_cast<unsigned long long>(count) < out.text.size()) {
          if (FFunction == Function::kLeft)
            out.text.resize(static_cast<size_t>(count));
          else
            out.text.erase(0, out.text.size() - static_cast<size_t>(count));
        }
        break;
      }
      case Function::kSubstr: {
        Arg(0).Eval(context, out);
        const long long start = ToCount(Number(context, 1));
        // The start is 1-based. A start below 1 or past the end gives "". For example,
        // SUBSTR("ABCDE", 2, 3) erases 1 byte to get "BCDE", then keeps 3 to get "BCD".
        if (start < 1 || static_cast<unsigned long long>(start) > out.text.size()) {
          out.text.clear();
          break;
        }
        out.text.erase(0, static_cast<size_t>(start - 1));
        if (ArgCount() > 2) {
          const long long count = std::max(0LL, ToCount(Number(context, 2)));
          if (static_cast<unsigned long long>(count) < out.text.size())
            out.text.resize(static_cast<size_t>(count));
        }
        break;
      }
      case Function::kStr: {
        const double value = Number(context, 0);
        // The defaults are width 10 and no decimals. The width is capped at 255 and the decimals
        // are clamped to 0 through 255 before FormatStr.
        const long long length = ArgCount() > 1 ? ToCount(Number(context, 1)) : 10;
        const long long decimals = ArgCount() > 2 ? ToCount(Number(context, 2)) : 0;
        out.type = ValueType::kCharacter;
        FormatStr(value, static_cast<int>(std::min<long long>(length, kMaxStrLength)),
                  static_cast<int>(std::clamp<long long>(decimals, 0, kMaxStrLength)), out.text);
        break;
      }
      case Function::kVal: {
        // The text operand goes to scratch because `out` changes to a number.
        Arg(0).Eval(context, FScratch[0]);
        SetNumber(out, ParseLeadingNumber(FScratch[0].text));
        break;
      }
      case Function::kDtos:
        // A date is already stored as "YYYYMMDD" text, so DTOS only relabels the type.
        Arg(0).Eval(context, out);
        out.type = ValueType::kCharacter;
        break;
      case Function::kCtod:
        // Reads the text in the context's current date format and century window.
        Arg(0).Eval(context, FScratch[0]);
        out.type = ValueType::kDate;
        ParseDate(FScratch[0].text, context.DateFormat(), context.Epoch(), out.text);
        break;
      case Function::kDtoc:
        Arg(0).Eval(context, FScratch[0]);
        out.type = ValueType::kCharacter;
        FormatDate(FScratch[0].text, context.DateFormat(), context.Century(), out.text);
        break;
      case Function::kDate: {
        out.type = ValueType::kDate;
        // A Today() value that is not a valid date becomes the empty date.
        out.text = context.Today();
        if (DayNumberOf(out.text) == kNoDay) out.text.assign(kEmptyDate);
        break;
      }
      case Function::kIif:
        // Only the chosen branch is evaluated; the other one never runs.
        Arg(0).Eval(context, FScratch[0]);
        Arg(FScratch[0].logical ? 1 : 2).Eval(context, out);
        break;
      case Function::kDeleted: {
        const std::string_view record = context.Record();
        // A record whose first byte is '*' counts as deleted. An empty record counts as not
        // deleted.
        SetLogical(out, !record.empty() && record[0] == '*');
        break;
      }
      case Function::kRecNo:
        SetNumber(out, context.RecNo());
        break;
      case Function::kRecCount:
        SetNumber(out, context.RecCount());
        break;
      case Function::kEmpty: {
        // The reference names the same slot Eval fills on the next line, so it sees the new value.
        const Value& value = FScratch[0];
        Arg(0).Eval(context, FScratch[0]);
        bool empty = false;
        switch (value.type) {
          case ValueType::kCharacter:
            // Text made only of spaces, tabs, CR or LF is empty. A date is empty when it is not a
            // valid day, a number when it is 0, and a logical when it is false.
            empty = value.text.find_first_not_of(" \t\r\n") == std::string::npos;
            break;
          case ValueType::kDate:
            empty = DayNumberOf(value.text) == kNoDay;
            break;
          case ValueType::kNumeric:
            empty = value.number == 0.0;
            break;
          case ValueType::kLogical:
            empty = !value.logical;
            break;
        }
        SetLogical(out, empty);
        break;
      }
      case Function::kLen:
        Arg(0).Eval(context, FScratch[0]);
        SetNumber(out, static_cast<double>(FScratch[0].text.size()));
        break;
      case Function::kSpace:
        out.type = ValueType::kCharacter;
        // The count is clamped to 0 through kMaxTextLength.
        out.text.assign(TextLength(Number(context, 0)), ' ');
        break;
      case Function::kPadL:
      case Function::kPadR:
      case Function::kPadC: {
        Arg(0).Eval(context, out);
        // The fill is the first byte of the third argument, or a blank when that argument is
        // absent or "".
        const size_t length = TextLength(Number(context, 1));
        char fill = ' ';
        if (ArgCount() > 2) {
          Arg(2).Eval(context, FScratch[2]);
          if (!FScratch[2].text.empty()) fill = FScratch[2].text[0];
        }
        // All three pads cut text that is too long from the right, keeping its start.
        if (out.text.size() >= length) {
          out.text.resize(length);
          break;
        }
        const size_t missing = length - out.text.size();
        // For example, PADC("AB", 5, "*"): missing is 3 and before is 1, giving "*AB**". PADL puts
        // all the fill in front, and PADR puts it all behind.
        const size_t before = FFunction == Function::kPadL   ? missing
                              : FFunction == Function::kPadC ? missing / 2
                                                             : 0;
        out.text.insert(0, before, fill);
        out.text.append(missing - before, fill);
        break;
      }
    }
  }
  // UPPER over slice-able text gives the same slices, each marked to be upper-cased.
  bool CollectSlices(std::vector<RecordSlice>& slices) const override {
    if (FFunction != Function::kUpper) return false;
    const size_t first = slices.size();
    if (!Arg(0).CollectSlices(slices)) return false;
    for (size_t i = first; i < slices.size(); ++i) slices[i].upper = true;
    return true;
  }

 private:
  static constexpr long long kMaxStrLength = 255;

  // Evaluates an argument into its scratch slot and reads its number.
  double Number(const ExprContext& context, size_t index) const {
    Arg(index).Eval(context, FScratch[index]);
    return FScratch[index].number;
  }
  // Clamps a count to 0 through kMaxTextLength for a length argument.
  static size_t TextLength(double count) {
    return static_cast<size_t>(std::clamp<long long>(ToCount(count), 0, kMaxTextLength));
  }

  Function FFunction;
  mutable std::vector<Value> FScratch;  // scratch values of the operands not evaluated into `out`
};

}  // namespace

// The fixed length is kept only for character results and is -1 for all others. Depth is one more
// than the deepest argument.
ExprNode::ExprNode(ValueType type, int fixedLength, std::vector<ExprNodePtr> args)
    : FType(type),
      FFixedLength(type == ValueType::kCharacter ? fixedLength : -1),
      FArgs(std::move(args)) {
  for (const ExprNodePtr& arg : FArgs) FDepth = std::max(FDepth, arg->Depth() + 1);
}

// Recurses into every argument. A field used twice, as in A+A, is listed twice.
void ExprNode::CollectFields(std::vector<int>& fields) const {
  for (const ExprNodePtr& arg : FArgs) arg->CollectFields(fields);
}

bool ExprNode::ConstantNumber(double&) const {
  return false;
}

bool ExprNode::CollectSlices(std::vector<RecordSlice>&) const {
  return false;
}

ExprNodePtr MakeLiteral(Value value) {
  return std::make_unique<LiteralNode>(std::move(value));
}

ExprNodePtr MakeField(int index, const FieldInfo& field) {
  return std::make_unique<FieldNode>(index, field);
}

ExprNodePtr MakeUnary(UnaryOp op, ExprNodePtr operand) {
  const ValueType type = operand->Type();  // read before the operand moves
  return std::make_unique<UnaryNode>(op, type, std::move(operand));
}

ExprNodePtr MakeArithmetic(ArithmeticOp op, ExprNodePtr left, ExprNodePtr right) {
  const int fixedLength = SumOfLengths(*left, *right, op);  // before the operands move
  return std::make_unique<ArithmeticNode>(op, fixedLength, std::move(left), std::move(right));
}

ExprNodePtr MakeCompare(CompareOp op, ExprNodePtr left, ExprNodePtr right) {
  return std::make_unique<CompareNode>(op, std::move(left), std::move(right));
}

ExprNodePtr MakeLogical(bool isAnd, ExprNodePtr left, ExprNodePtr right) {
  return std::make_unique<LogicalNode>(isAnd, std::move(left), std::move(right));
}

ExprNodePtr MakeCall(Function function, ValueType type, int fixedLength,
                     std::vector<ExprNodePtr> args) {
  return std::make_unique<CallNode>(function, type, fixedLength, std::move(args));
}

long long ToCount(double value) {
  if (std::isnan(value)) return 0;
  if (value > 1e9) return 1000000000;
  if (value < -1e9) return -1000000000;
  return static_cast<long long>(value);
}

int CompareText(std::string_view left, std::string_view right, bool exact) {
  if (!exact) {
    // Inexact matching cuts the left side to the right's length, so "ABC" = "AB" is equal while
    // "AB" vs "ABC" orders low.
    if (left.size() > right.size()) left = left.substr(0, right.size());
    return left.compare(right);  // char_traits<char>::compare orders as unsigned bytes
  }
  const size_t common = std::min(left.size(), right.size());
  // In exact mode the common prefix decides first. The longer side's extra bytes are then compared
  // with blanks, so "AB " equals "AB", and an extra byte below ' ' makes the longer side order
  // low.
  int order = common == 0 ? 0 : std::memcmp(left.data(), right.data(), common);
  if (order != 0) return order;
  std::string_view rest = left.size() > common ? left.substr(common) : right.substr(common);
  for (char c : rest) {
    if (c != ' ') {
      const int diff = static_cast<unsigned char>(c) < static_cast<unsigned char>(' ') ? -1 : 1;
      return left.size() > common ? diff : -diff;
    }
  }
  return 0;
}

}  // namespace xb
