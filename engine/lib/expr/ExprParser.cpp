/*
 * Turns expression text into a type-checked ExprNode tree by recursive descent. Precedence runs
 * from OR, through AND, NOT, the relations, + and -, * and /, and unary signs, down to primaries.
 * Text is tokenized once up front, and FPos walks the tokens without ever stepping past the last
 * one. A failure stores only the first message in FError and returns nullptr up the calls, and Run
 * turns that into an InvalidArgument status. Nesting limits recursion, and Checked limits the
 * depth of the built tree.
 */
#include "ExprParser.h"

#include <algorithm>
#include <string>

#include "AsciiText.h"
#include "ExprTokenizer.h"

namespace xb {

namespace {

// minArgs and maxArgs bound the argument count ParseCall accepts.
struct FunctionSpec {
  std::string_view name;
  Function function;
  int minArgs;
  int maxArgs;
};

// TRIM and RTRIM map to the same function, so FindFunction treats a prefix that matches both as
// one function.
constexpr FunctionSpec kFunctions[] = {
    {"UPPER", Function::kUpper, 1, 1},       {"LOWER", Function::kLower, 1, 1},
    {"TRIM", Function::kTrim, 1, 1},         {"RTRIM", Function::kTrim, 1, 1},
    {"LTRIM", Function::kLTrim, 1, 1},       {"ALLTRIM", Function::kAllTrim, 1, 1},
    {"LEFT", Function::kLeft, 2, 2},         {"RIGHT", Function::kRight, 2, 2},
    {"SUBSTR", Function::kSubstr, 2, 3},     {"STR", Function::kStr, 1, 3},
    {"VAL", Function::kVal, 1, 1},           {"DTOS", Function::kDtos, 1, 1},
    {"CTOD", Function::kCtod, 1, 1},         {"DTOC", Function::kDtoc, 1, 1},
    {"DATE", Function::kDate, 0, 0},         {"IIF", Function::kIif, 3, 3},
    {"DELETED", Function::kDeleted, 0, 0},   {"RECNO", Function::kRecNo, 0, 0},
    {"RECCOUNT", Function::kRecCount, 0, 0}, {"EMPTY", Function::kEmpty, 1, 1},
    {"LEN", Function::kLen, 1, 1},           {"SPACE", Function::kSpace, 1, 1},
    {"PADL", Function::kPadL, 2, 3},         {"PADR", Function::kPadR, 2, 3},
    {"PADC", Function::kPadC, 2, 3},
};

// A function by its name or, as xBase tools allow, by the first four or more letters of it
// when they name one function only ("SUBS", "DELE", "RECC").
const FunctionSpec* FindFunction(std::string_view name) {
  // Names are matched case-insensitively, and an exact name wins before any prefix search. A text
  // longer than a name never matches it, so "UPPERX" is unknown.
  const std::string upper = xbcodec::UpperAscii(std::string(name));
  for (const FunctionSpec& spec : kFunctions)
    if (spec.name == upper) return &spec;
  if (upper.size() < 4) return nullptr;
  const FunctionSpec* found = nullptr;
  for (const FunctionSpec& spec : kFunctions) {
    if (spec.name.substr(0, upper.size()) == upper) {
      // A prefix naming two different functions is ambiguous and returns nullptr.
      if (found != nullptr && found->function != spec.function) return nullptr;
      found = &spec;
    }
  }
  return found;
}

class Parser {
 public:
  Parser(std::string_view text, const ExprSchema& schema)
      : FText(text), FSchema(schema), FTokens(Tokenize(text)) {}

  // The tokenizer's last token tells whether the text broke off as invalid; otherwise it is the
  // end token.
  Result<ExprNodePtr> Run() {
    if (FTokens.back().kind == TokenKind::kInvalid) {
      FailAtToken(FTokens.back());
      return Status::InvalidArgument(FError);
    }
    if (Current().kind == TokenKind::kEnd) return Status::InvalidArgument("empty expression");
    ExprNodePtr root = ParseOr();
    // A complete expression followed by more tokens, as in "A B", fails at the first leftover
    // token.
    if (root && Current().kind != TokenKind::kEnd) FailAtToken(Current());
    if (!FError.empty()) return Status::InvalidArgument(FError);
    return root;
  }

 private:
  // Counts one level of nesting while it lives.
  class Nesting {
   public:
    // ParseOr, ParseNot and ParseUnary each count one level, and parentheses and call arguments
    // recurse through ParseOr.
    explicit Nesting(Parser& parser) : FParser(parser) {
      if (++FParser.FNesting > kMaxExprDepth) FParser.Fail("expression nested too deeply");
    }
    ~Nesting() { --FParser.FNesting; }
    bool TooDeep() const { return FParser.FNesting > kMaxExprDepth; }

   private:
    Parser& FParser;
  };

  const Token& Current() const { return FTokens[FPos]; }
  // Looking past the end repeats the last token.
  const Token& Peek() const { return FTokens[std::min(FPos + 1, FTokens.size() - 1)]; }
  void Advance() {
    if (FPos + 1 < FTokens.size()) ++FPos;
  }

  // The first error wins, so later failures during unwinding cannot hide its cause.
  void Fail(std::string message) {
    if (FError.empty()) FError = std::move(message);
  }
  void FailAtToken(const Token& token) {
    if (token.kind == TokenKind::kEnd) {
      Fail("syntax error at end of expression");
      return;
    }
    // Quotes up to 20 characters of the source from the failing token.
    std::string near(FText.substr(token.position, 20));
    std::string why = token.kind == TokenKind::kInvalid && !token.text.empty()
                          ? token.text
                          : std::string("syntax error");
    Fail(why + " at \"" + near + "\"");
  }
  ExprNodePtr Mismatch(std::string_view what) {
    Fail("type mismatch in " + std::string(what));
    return nullptr;
  }
  // Refuses trees deeper than the limit (long chains like A+B+C+... grow without nesting).
  ExprNodePtr Checked(ExprNodePtr node) {
    if (node && node->Depth() > kMaxExprDepth) {
      Fail("expression nested too deeply");
      return nullptr;
    }
    return node;
  }

  bool IsWord(const Token& token, std::string_view word) const {
    return token.kind == TokenKind::kName && xbcodec::EqualsNoCase(token.text, word);
  }
  // ParseNot uses this to tell the operator NOT from a field of that name.
  static bool StartsOperand(TokenKind kind) {
    switch (kind) {
      case TokenKind::kName:
      case TokenKind::kString:
      case TokenKind::kNumber:
      case TokenKind::kDate:
      case TokenKind::kTrue:
      case TokenKind::kFalse:
      case TokenKind::kLeftParen:
      case TokenKind::kNot:
      case TokenKind::kPlus:
      case TokenKind::kMinus:
        return true;
      default:
        return false;
    }
  }

  ExprNodePtr ParseOr() {
    Nesting nesting(*this);
    if (nesting.TooDeep()) return nullptr;
    ExprNodePtr left = ParseAnd();
    // Both the token form and the bare word OR are accepted.
    while (left && (Current().kind == TokenKind::kOr || IsWord(Current(), "OR"))) {
      Advance();
      ExprNodePtr right = ParseAnd();
      if (!right) return nullptr;
      // Each step is left-associative, so A .OR. B .OR. C builds ((A OR B) OR C).
      if (left->Type() != ValueType::kLogical || right->Type() != ValueType::kLogical)
        return Mismatch(".OR.");
      left = Checked(MakeLogical(false, std::move(left), std::move(right)));
    }
    return left;
  }

  ExprNodePtr ParseAnd() {
    ExprNodePtr left = ParseNot();
    while (left && (Current().kind == TokenKind::kAnd || IsWord(Current(), "AND"))) {
      Advance();
      ExprNodePtr right = ParseNot();
      if (!right) return nullptr;
      if (left->Type() != ValueType::kLogical || right->Type() != ValueType::kLogical)
        return Mismatch(".AND.");
      left = Checked(MakeLogical(true, std::move(left), std::move(right)));
    }
    return left;
  }

  ExprNodePtr ParseNot() {
    // NOT as a word only where an operand follows, so a field named NOT still reads.
    if (Current().kind == TokenKind::kNot ||
        (IsWord(Current(), "NOT") && StartsOperand(Peek().kind))) {
      Nesting nesting(*this);
      if (nesting.TooDeep()) return nullptr;
      Advance();
      ExprNodePtr operand = ParseNot();
      if (!operand) return nullptr;
      if (operand->Type() != ValueType::kLogical) return Mismatch(".NOT.");
      return Checked(MakeUnary(UnaryOp::kNot, std::move(operand)));
    }
    return ParseRelation();
  }

  ExprNodePtr ParseRelation() {
    static constexpr struct {
      TokenKind kind;
      CompareOp op;
      std::string_view spelling;
    } kRelations[] = {
        {TokenKind::kEqual, CompareOp::kEqual, "="},
        {TokenKind::kExactEqual, CompareOp::kExactEqual, "=="},
        {TokenKind::kNotEqual, CompareOp::kNotEqual, "<>"},
        {TokenKind::kLess, CompareOp::kLess, "<"},
        {TokenKind::kLessEqual, CompareOp::kLessEqual, "<="},
        {TokenKind::kGreater, CompareOp::kGreater, ">"},
        {TokenKind::kGreaterEqual, CompareOp::kGreaterEqual, ">="},
        {TokenKind::kContains, CompareOp::kContains, "$"},
    };
    // Relations chain to the left. In "1 < 2 = .T." the logical result of 1 < 2 is then compared
    // with .T.
    ExprNodePtr left = ParseSum();
    while (left) {
      const auto* relation = std::find_if(std::begin(kRelations), std::end(kRelations),
                                          [&](const auto& r) { return r.kind == Current().kind; });
      if (relation == std::end(kRelations)) break;
      Advance();
      ExprNodePtr right = ParseSum();
      if (!right) return nullptr;
      // Both sides must have the same type, and `$` is also limited to text, which Holds relies
      // on.
      if (left->Type() != right->Type() ||
          (relation->op == CompareOp::kContains && left->Type() != ValueType::kCharacter))
        return Mismatch(relation->spelling);
      left = Checked(MakeCompare(relation->op, std::move(left), std::move(right)));
    }
    return left;
  }

  ExprNodePtr ParseSum() {
    ExprNodePtr left = ParseProduct();
    while (left && (Current().kind == TokenKind::kPlus || Current().kind == TokenKind::kMinus)) {
      const bool plus = Current().kind == TokenKind::kPlus;
      Advance();
      ExprNodePtr right = ParseProduct();
      if (!right) return nullptr;
      const ValueType a = left->Type();
      const ValueType b = right->Type();
      constexpr ValueType C = ValueType::kCharacter, N = ValueType::kNumeric, D = ValueType::kDate;
      ArithmeticOp op;
      // N±N is arithmetic, C+C concatenates, and C-C moves blanks last. D±N shifts a date, N+D
      // shifts it too, and D-D counts days. Every other pairing, such as N-D, is a mismatch.
      if (a == N && b == N)
        op = plus ? ArithmeticOp::kAdd : ArithmeticOp::kSubtract;
      else if (a == C && b == C)
        op = plus ? ArithmeticOp::kConcat : ArithmeticOp::kConcatBlanksLast;
      else if (a == D && b == N)
        op = plus ? ArithmeticOp::kDatePlusDays : ArithmeticOp::kDateMinusDays;
      else if (plus && a == N && b == D)
        op = ArithmeticOp::kDaysPlusDate;
      else if (!plus && a == D && b == D)
        op = ArithmeticOp::kDaysBetween;
      else
        return Mismatch(plus ? "+" : "-");
      left = Checked(MakeArithmetic(op, std::move(left), std::move(right)));
    }
    return left;
  }

  ExprNodePtr ParseProduct() {
    ExprNodePtr left = ParseUnary();
    while (left && (Current().kind == TokenKind::kStar || Current().kind == TokenKind::kSlash)) {
      const bool times = Current().kind == TokenKind::kStar;
      Advance();
      ExprNodePtr right = ParseUnary();
      if (!right) return nullptr;
      if (left->Type() != ValueType::kNumeric || right->Type() != ValueType::kNumeric)
        return Mismatch(times ? "*" : "/");
      left = Checked(MakeArithmetic(times ? ArithmeticOp::kMultiply : ArithmeticOp::kDivide,
                                    std::move(left), std::move(right)));
    }
    return left;
  }

  ExprNodePtr ParseUnary() {
    if (Current().kind == TokenKind::kMinus || Current().kind == TokenKind::kPlus) {
      const bool minus = Current().kind == TokenKind::kMinus;
      Nesting nesting(*this);
      if (nesting.TooDeep()) return nullptr;
      Advance();
      ExprNodePtr operand = ParseUnary();
      if (!operand) return nullptr;
      if (operand->Type() != ValueType::kNumeric) return Mismatch(minus ? "unary -" : "unary +");
      // A unary plus adds no node and returns the operand itself.
      if (!minus) return operand;
      return Checked(MakeUnary(UnaryOp::kNegate, std::move(operand)));
    }
    return ParsePrimary();
  }

  ExprNodePtr ParsePrimary() {
    const Token& token = Current();
    Value value;
    switch (token.kind) {
      case TokenKind::kNumber:
        value.type = ValueType::kNumeric;
        value.number = token.number;
        Advance();
        return MakeLiteral(std::move(value));
      case TokenKind::kString:
        value.type = ValueType::kCharacter;
        value.text = token.text;
        Advance();
        return MakeLiteral(std::move(value));
      case TokenKind::kDate:
        value.type = ValueType::kDate;
        value.text = token.text;
        Advance();
        return MakeLiteral(std::move(value));
      case TokenKind::kTrue:
      case TokenKind::kFalse:
        value.type = ValueType::kLogical;
        value.logical = token.kind == TokenKind::kTrue;
        Advance();
        return MakeLiteral(std::move(value));
      case TokenKind::kLeftParen: {
        Advance();
        ExprNodePtr inner = ParseOr();
        if (!inner) return nullptr;
        if (Current().kind != TokenKind::kRightParen) {
          FailAtToken(Current());
          return nullptr;
        }
        Advance();
        return inner;
      }
      case TokenKind::kName:
        // A name directly followed by "(" is a call; any other name is a field.
        if (Peek().kind == TokenKind::kLeftParen) return ParseCall();
        return ParseField();
      default:
        FailAtToken(token);
        return nullptr;
    }
  }

  ExprNodePtr ParseField() {
    std::string name = Current().text;
    Advance();
    // A qualified name alias->field must use the schema's alias, compared without case.
    if (Current().kind == TokenKind::kArrow) {
      if (!xbcodec::EqualsNoCase(name, FSchema.Alias())) {
        Fail("unknown alias " + name);
        return nullptr;
      }
      Advance();
      if (Current().kind != TokenKind::kName) {
        FailAtToken(Current());
        return nullptr;
      }
      name = Current().text;
      Advance();
    }
    // FindField gives a negative index for an unknown name.
    const int index = FSchema.FindField(name);
    if (index < 0) {
      Fail("unknown field " + name);
      return nullptr;
    }
    return MakeField(index, FSchema.Field(index));
  }

  ExprNodePtr ParseCall() {
    const std::string name = Current().text;
    const FunctionSpec* spec = FindFunction(name);
    if (spec == nullptr) {
      Fail("unknown function " + name);
      return nullptr;
    }
    // ParsePrimary has already seen that "(" follows the name.
    Advance();  // the name
    Advance();  // "("
    std::vector<ExprNodePtr> args;
    // "()" gives zero arguments. Otherwise each argument is a full expression up to a comma or
    // ")".
    if (Current().kind != TokenKind::kRightParen) {
      while (true) {
        ExprNodePtr arg = ParseOr();
        if (!arg) return nullptr;
        args.push_back(std::move(arg));
        if (Current().kind != TokenKind::kComma) break;
        Advance();
      }
    }
    if (Current().kind != TokenKind::kRightParen) {
      FailAtToken(Current());
      return nullptr;
    }
    Advance();
    const int count = static_cast<int>(args.size());
    // The count is checked only after the call is read, so the message names the function instead
    // of a token.
    if (count < spec->minArgs || count > spec->maxArgs) {
      Fail("wrong number of arguments to " + std::string(spec->name));
      return nullptr;
    }
    return Checked(BuildCall(*spec, std::move(args)));
  }

  // Checks the operand types of a call and works out the type and fixed length of its result.
  ExprNodePtr BuildCall(const FunctionSpec& spec, std::vector<ExprNodePtr> args) {
    constexpr ValueType C = ValueType::kCharacter, N = ValueType::kNumeric, D = ValueType::kDate,
                        L = ValueType::kLogical;
    // Checks only the arguments actually given, so a missing optional argument is not checked.
    // Arguments past the list are left to the case, like IIF's branches.
    auto typed = [&](std::initializer_list<ValueType> types) {
      size_t i = 0;
      for (ValueType type : types) {
        if (i < args.size() && args[i]->Type() != type) return false;
        ++i;
      }
      return true;
    };
    // True only when argument i exists and folds to a constant number.
    auto constant = [&](size_t i, double& value) {
      return i < args.size() && args[i]->ConstantNumber(value);
    };
    const int length0 = args.empty() ? -1 : args[0]->FixedLength();
    ValueType type = C;
    int fixed = -1;
    bool ok = true;
    switch (spec.function) {
      case Function::kUpper:
      case Function::kLower:
        ok = typed({C});
        // Changing case keeps the length of the operand.
        fixed = length0;
        break;
      case Function::kTrim:
      case Function::kLTrim:
      case Function::kAllTrim:
        ok = typed({C});
        // Trimmed length depends on the data, so there is no fixed length.
        break;
      case Function::kLeft:
      case Function::kRight: {
        ok = typed({C, N});
        double count;
        // With a 10-byte NAME, LEFT(NAME, 3) is fixed at 3 and LEFT(NAME, 20) is fixed at 10.
        if (length0 >= 0 && constant(1, count))
          fixed = static_cast<int>(std::clamp<long long>(ToCount(count), 0, length0));
        break;
      }
      case Function::kSubstr: {
        ok = typed({C, N, N});
        double start, count = 1e9;
        // With a 10-byte NAME, SUBSTR(NAME, 4, 5) is fixed at 5 and SUBSTR(NAME, 8) is fixed at 3
        // (10 - 8 + 1). A start of 11 gives 0, matching the empty result Eval returns.
        if (length0 >= 0 && constant(1, start) && (args.size() < 3 || constant(2, count))) {
          const long long from = ToCount(start);
          if (from < 1 || from > length0)
            fixed = 0;
          else
            fixed = static_cast<int>(std::clamp<long long>(ToCount(count), 0, length0 - from + 1));
        }
        break;
      }
      case Function::kStr: {
        ok = typed({N, N, N});
        double length = 10;
        // With no width argument the default 10 is the fixed length.
        if (args.size() < 2 || constant(1, length))
          fixed = static_cast<int>(std::clamp<long long>(ToCount(length), 0, 255));
        break;
      }
      case Function::kVal:
        ok = typed({C});
        type = N;
        break;
      case Function::kDtos:
        ok = typed({D});
        fixed = 8;
        break;
      case Function::kCtod:
        ok = typed({C});
        type = D;
        break;
      case Function::kDtoc:
        ok = typed({D});
        break;
      case Function::kDate:
        type = D;
        break;
      case Function::kIif:
        // The arity check already ensured three arguments. The branches must share a type, and the
        // result is fixed only when both branches have the same fixed length, for example two
        // 10-byte fields.
        ok = typed({L}) && args[1]->Type() == args[2]->Type();
        type = args[1]->Type();
        if (args[1]->FixedLength() == args[2]->FixedLength()) fixed = args[1]->FixedLength();
        break;
      case Function::kDeleted:
        type = L;
        break;
      case Function::kRecNo:
      case Function::kRecCount:
        type = N;
        break;
      case Function::kEmpty:
        // EMPTY accepts an argument of any type.
        type = L;
        break;
      case Function::kLen:
        ok = typed({C});
        type = N;
        break;
      case Function::kSpace: {
        ok = typed({N});
        double count;
        // A constant count, as in SPACE(5), fixes the length at 5.
        if (constant(0, count))
          fixed = static_cast<int>(std::clamp<long long>(ToCount(count), 0, kMaxTextLength));
        break;
      }
      case Function::kPadL:
      case Function::kPadR:
      case Function::kPadC: {
        ok = typed({C, N, C});
        double count;
        // A constant width fixes the length because Eval pads or cuts to exactly that width.
        if (constant(1, count))
          fixed = static_cast<int>(std::clamp<long long>(ToCount(count), 0, kMaxTextLength));
        break;
      }
    }
    // The mismatch message names the function.
    if (!ok) return Mismatch(spec.name);
    return MakeCall(spec.function, type, fixed, std::move(args));
  }

  // A view of the caller's text that stays valid for the one ParseExpression call that uses it.
  std::string_view FText;
  const ExprSchema& FSchema;
  std::vector<Token> FTokens;
  size_t FPos = 0;
  int FNesting = 0;
  std::string FError;
};

}  // namespace

// Each call makes a fresh Parser, so no parse state carries over between expressions.
Result<ExprNodePtr> ParseExpression(std::string_view text, const ExprSchema& schema) {
  return Parser(text, schema).Run();
}

}  // namespace xb
