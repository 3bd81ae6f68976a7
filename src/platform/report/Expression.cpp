/*
 * Turns expression text into a tree of Node values by recursive descent, then evaluates that tree
 * against an ExpressionScope, which supplies fields, variables and function results. Parser keeps
 * one token of lookahead: Advance fills tok_, and each parse level, from "or" down to a primary,
 * takes tokens and joins subtrees through MakeOp. Eval walks the finished tree. Arithmetic and
 * comparisons go through helpers that turn a Null into the neutral value of the other operand.
 * TextTemplate splits text into literal parts and bracketed expressions, parses each expression
 * once and evaluates the parts in order through DisplayText.
 */
#include "platform/report/Expression.h"

#include <charconv>
#include <limits>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatFloat.h"
#include "platform/rtl/Text.h"

namespace report {

using rtl::Variant;
using rtl::VarType;

// Not and Neg appear only in Unary nodes; every other operator appears only in Binary nodes.
enum class Op { Add, Sub, Mul, Div, Eq, Ne, Lt, Gt, Le, Ge, And, Or, Not, Neg };

// The kind decides which members count: Literal uses value; Field uses name and field; Variable
// uses name; Call and Iif use name and args; Unary holds one arg; Binary holds two args and op.
struct Expression::Node {
  enum class Kind { Literal, Field, Variable, Call, Iif, Unary, Binary } kind;
  Variant value;
  std::string name;   // dataset, variable or function
  std::string field;  // field of a dataset
  Op op = Op::Add;
  std::vector<std::unique_ptr<Node>> args;
};

namespace {

using Node = Expression::Node;

// Bytes from 0x80 upward start and continue names, so the UTF-8 bytes of a non-ASCII letter stay
// inside one name.
bool IsNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
bool IsNameChar(unsigned char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

struct Token {
  enum class Kind { End, Number, Text, Name, Quoted, Punct } kind = Kind::End;
  std::string text;  // the name, the text's value, the number's digits or the punctuation
  size_t pos = 0;
};

class Parser {
 public:
  // The first token is read here, so tok_ always holds the current lookahead when the parse levels
  // run.
  explicit Parser(std::string_view src) : src_(src) { Advance(); }

  std::unique_ptr<Node> ParseAll() {
    auto n = ParseOr();
    if (tok_.kind != Token::Kind::End) Fail("unexpected '" + tok_.text + "'");
    return n;
  }

 private:
  // The reported position is 1-based and points at the start of the current token.
  [[noreturn]] void Fail(const std::string& what) const {
    throw ExpressionError(what + " at " + std::to_string(tok_.pos + 1) + " in expression \"" +
                          std::string(src_) + "\"");
  }

  // Every byte up to and including the space is skipped, control characters among them. Single
  // quotes give a Text literal and double quotes give a Quoted token, which is accepted only as a
  // field name after a dot.
  void Advance() {
    while (pos_ < src_.size() && static_cast<unsigned char>(src_[pos_]) <= ' ') ++pos_;
    tok_ = Token{};
    tok_.pos = pos_;
    if (pos_ >= src_.size()) return;
    const char c = src_[pos_];
    if (IsDigit(c)) {
      size_t e = pos_;
      while (e < src_.size() && IsDigit(src_[e])) ++e;
      // A dot counts as part of the number only when a digit follows it: "12.50" is one token,
      // while "3." gives Number "3" and then Punct ".".
      if (e + 1 < src_.size() && src_[e] == '.' && IsDigit(src_[e + 1])) {
        ++e;
        while (e < src_.size() && IsDigit(src_[e])) ++e;
      }
      tok_ = {Token::Kind::Number, std::string(src_.substr(pos_, e - pos_)), pos_};
      pos_ = e;
    } else if (c == '\'' || c == '"') {
      // A doubled quote stands for one quote inside.
      std::string value;
      size_t e = pos_ + 1;
      for (;;) {
        if (e >= src_.size()) Fail("unclosed quote");
        if (src_[e] == c) {
          // A doubled quote adds one quote to the value and the scan goes on, so 'It''s' yields
          // It's.
          if (e + 1 < src_.size() && src_[e + 1] == c) {
            value += c;
            e += 2;
            continue;
          }
          break;
        }
        value += src_[e++];
      }
      tok_ = {c == '\'' ? Token::Kind::Text : Token::Kind::Quoted, value, pos_};
      pos_ = e + 1;
    } else if (IsNameStart(static_cast<unsigned char>(c))) {
      size_t e = pos_;
      while (e < src_.size() && IsNameChar(static_cast<unsigned char>(src_[e]))) ++e;
      tok_ = {Token::Kind::Name, std::string(src_.substr(pos_, e - pos_)), pos_};
      pos_ = e;
    } else {
      // Only "<=", ">=" and "<>" are two-character tokens; everything else is read one character
      // at a time.
      size_t len = 1;
      if ((c == '<' || c == '>') && pos_ + 1 < src_.size() &&
          (src_[pos_ + 1] == '=' || (c == '<' && src_[pos_ + 1] == '>')))
        len = 2;
      static constexpr std::string_view kPunct = "+-*/=<>(),.";
      // tok_.pos was already set to this character, so the error message points at it.
      if (kPunct.find(c) == std::string_view::npos) {
        tok_.text = std::string(1, c);
        Fail("unexpected '" + tok_.text + "'");
      }
      tok_ = {Token::Kind::Punct, std::string(src_.substr(pos_, len)), pos_};
      pos_ += len;
    }
  }

  bool IsPunct(std::string_view p) const {
    return tok_.kind == Token::Kind::Punct && tok_.text == p;
  }
  bool IsKeyword(std::string_view k) const {
    return tok_.kind == Token::Kind::Name && rtl::SameText(tok_.text, k);
  }
  void Expect(std::string_view p) {
    if (!IsPunct(p)) Fail("expected '" + std::string(p) + "'");
    Advance();
  }

  static std::unique_ptr<Node> MakeOp(Op op, std::unique_ptr<Node> a, std::unique_ptr<Node> b) {
    auto n = std::make_unique<Node>();
    n->kind = b ? Node::Kind::Binary : Node::Kind::Unary;
    n->op = op;
    n->args.push_back(std::move(a));
    if (b) n->args.push_back(std::move(b));
    return n;
  }

  // Precedence from loosest to tightest is or, and, not, comparison, + and -, * and /, unary sign,
  // primary. Each loop folds to the left.
  std::unique_ptr<Node> ParseOr() {
    auto left = ParseAnd();
    while (IsKeyword("or")) {
      Advance();
      left = MakeOp(Op::Or, std::move(left), ParseAnd());
    }
    return left;
  }

  std::unique_ptr<Node> ParseAnd() {
    auto left = ParseNot();
    while (IsKeyword("and")) {
      Advance();
      left = MakeOp(Op::And, std::move(left), ParseNot());
    }
    return left;
  }

  // Because "not" sits above comparison, "not a = b" reads as not (a = b).
  std::unique_ptr<Node> ParseNot() {
    if (IsKeyword("not")) {
      Advance();
      return MakeOp(Op::Not, ParseNot(), nullptr);
    }
    return ParseComparison();
  }

  std::unique_ptr<Node> ParseComparison() {
    auto left = ParseSum();
    static const std::pair<std::string_view, Op> kOps[] = {{"=", Op::Eq},  {"<>", Op::Ne},
                                                           {"<", Op::Lt},  {">", Op::Gt},
                                                           {"<=", Op::Le}, {">=", Op::Ge}};
    // The table order does not matter, because the tokenizer already produced "<=" and ">=" as
    // single tokens and IsPunct compares the whole token. Only one comparison is allowed per
    // level: "a < b < c" fails, while "(a < b) = c" parses.
    for (const auto& [text, op] : kOps) {
      if (IsPunct(text)) {
        Advance();
        auto right = ParseSum();
        for (const auto& [t2, op2] : kOps)
          if (IsPunct(t2)) Fail("comparisons do not chain");
        return MakeOp(op, std::move(left), std::move(right));
      }
    }
    return left;
  }

  std::unique_ptr<Node> ParseSum() {
    auto left = ParseProduct();
    while (IsPunct("+") || IsPunct("-")) {
      const Op op = IsPunct("+") ? Op::Add : Op::Sub;
      Advance();
      left = MakeOp(op, std::move(left), ParseProduct());
    }
    return left;
  }

  std::unique_ptr<Node> ParseProduct() {
    auto left = ParseUnary();
    while (IsPunct("*") || IsPunct("/")) {
      const Op op = IsPunct("*") ? Op::Mul : Op::Div;
      Advance();
      left = MakeOp(op, std::move(left), ParseUnary());
    }
    return left;
  }

  // The sign binds tighter than * and /, so "-2 * 3" is (-2) * 3, and "--5" nests two Neg nodes.
  std::unique_ptr<Node> ParseUnary() {
    if (IsPunct("-")) {
      Advance();
      return MakeOp(Op::Neg, ParseUnary(), nullptr);
    }
    if (IsPunct("+")) {
      Advance();
      return ParseUnary();
    }
    return ParsePrimary();
  }

  // The dot is removed and the digits after it become the scale: "12.50" becomes Scaled{1250, 2},
  // and "7" becomes the int 7. Too many digits overflow from_chars and raise "number out of
  // range". Literals carry no sign, so v is never negative, and only values above the int32 limit
  // become Int64.
  Variant NumberValue(const std::string& digits) {
    const size_t dot = digits.find('.');
    const std::string whole =
        dot == std::string::npos ? digits : digits.substr(0, dot) + digits.substr(dot + 1);
    int64_t v = 0;
    auto [p, ec] = std::from_chars(whole.data(), whole.data() + whole.size(), v);
    const int scale = dot == std::string::npos ? 0 : static_cast<int>(digits.size() - dot - 1);
    if (ec != std::errc() || p != whole.data() + whole.size() || scale > 18)
      Fail("number out of range");
    if (scale > 0) return Variant(rtl::Scaled{v, scale});
    if (v <= std::numeric_limits<int32_t>::max()) return Variant(static_cast<int>(v));
    return Variant(v);
  }

  std::unique_ptr<Node> ParsePrimary() {
    auto n = std::make_unique<Node>();
    switch (tok_.kind) {
      case Token::Kind::Number:
        n->kind = Node::Kind::Literal;
        n->value = NumberValue(tok_.text);
        Advance();
        return n;
      case Token::Kind::Text:
        n->kind = Node::Kind::Literal;
        n->value = Variant(tok_.text);
        Advance();
        return n;
      // Names are handled after the switch. A Quoted token outside a field reference falls into
      // default and is rejected.
      case Token::Kind::Name:
        break;
      case Token::Kind::End:
        Fail("unexpected end");
      default:
        if (IsPunct("(")) {
          Advance();
          auto inner = ParseOr();
          Expect(")");
          return inner;
        }
        Fail("unexpected '" + tok_.text + "'");
    }
    // The keywords cannot serve as variable, dataset or function names.
    if (IsKeyword("and") || IsKeyword("or") || IsKeyword("not"))
      Fail("unexpected '" + tok_.text + "'");
    n->name = tok_.text;
    Advance();
    if (IsPunct(".")) {
      Advance();
      if (tok_.kind != Token::Kind::Quoted) Fail("expected a field name in double quotes");
      n->kind = Node::Kind::Field;
      n->field = tok_.text;
      Advance();
    } else if (IsPunct("(")) {
      Advance();
      // IIF is recognised in any ASCII case and must have exactly three arguments. Other calls may
      // take any number, including none.
      n->kind = rtl::SameText(n->name, "IIF") ? Node::Kind::Iif : Node::Kind::Call;
      if (!IsPunct(")")) {
        n->args.push_back(ParseOr());
        while (IsPunct(",")) {
          Advance();
          n->args.push_back(ParseOr());
        }
      }
      Expect(")");
      if (n->kind == Node::Kind::Iif && n->args.size() != 3) Fail("IIF takes three arguments");
    } else {
      n->kind = Node::Kind::Variable;
    }
    return n;
  }

  // src_ is a view, so the parsed text must outlive the Parser. Parse creates and finishes one
  // within a single call.
  std::string_view src_;
  size_t pos_ = 0;
  Token tok_;
};

bool IsText(const Variant& v) {
  return v.Type() == VarType::Text;
}

const char* OpText(Op op) {
  switch (op) {
    case Op::Add:
      return "+";
    case Op::Sub:
      return "-";
    case Op::Mul:
      return "*";
    case Op::Div:
      return "/";
    default:
      return "?";
  }
}

// A Null next to a text is the empty text, next to anything else 0.
Variant NullAs(const Variant& other) {
  if (IsText(other)) return Variant(std::string());
  // A Boolean partner turns the Null into false.
  if (other.Type() == VarType::Boolean) return Variant(false);
  return Variant(0);
}

Variant Arithmetic(Op op, Variant a, Variant b) {
  // When both sides are Null, the result is Null for every operator, including "+" with no text
  // involved.
  if (a.IsNull() && b.IsNull()) return Variant();
  // Texts are joined without a format, and a Null joins as nothing: 'No ' + 5 gives "No 5", and
  // Null + 'x' gives "x".
  if (op == Op::Add && (IsText(a) || IsText(b)))
    return Variant(DisplayText(a, {}) + DisplayText(b, {}));
  if (a.IsNull()) a = NullAs(b);
  if (b.IsNull()) b = NullAs(a);
  // After the Null substitution, Null + 5 becomes 0 + 5, that is 5. Any value that is not numeric
  // raises an error that names the operator.
  if (!a.IsNumeric() || !b.IsNumeric())
    throw ExpressionError(std::string("'") + OpText(op) + "' needs numbers");
  switch (op) {
    case Op::Add:
      return a + b;
    case Op::Sub:
      return a - b;
    case Op::Mul:
      return a * b;
    default:
      break;
  }
  // If either side is a Double, the division is floating point. Otherwise the operands divide as
  // Decimal, so 10 / 4 gives 2.5 with no detour through binary fractions.
  const bool inexact = a.Type() == VarType::Double || b.Type() == VarType::Double;
  if (inexact) {
    if (b.AsDouble() == 0) throw ExpressionError("division by zero");
    return Variant(a.AsDouble() / b.AsDouble());
  }
  // Exact operands keep the four-decimal money rule instead of going through a double.
  const rtl::Decimal divisor = b.AsDecimal();
  if (divisor == rtl::Decimal()) throw ExpressionError("division by zero");
  return Variant(a.AsDecimal() / divisor);
}

bool Comparison(Op op, Variant a, Variant b) {
  // A Null is replaced only when the other side is not Null. Two Nulls go to Compare unchanged.
  if (a.IsNull() && !b.IsNull()) a = NullAs(b);
  if (b.IsNull() && !a.IsNull()) b = NullAs(a);
  std::strong_ordering c = std::strong_ordering::equal;
  try {
    c = Compare(a, b);
  } catch (const rtl::VariantError& e) {
    throw ExpressionError(std::string("cannot compare: ") + e.what());
  }
  switch (op) {
    case Op::Eq:
      return c == 0;
    case Op::Ne:
      return c != 0;
    case Op::Lt:
      return c < 0;
    case Op::Gt:
      return c > 0;
    case Op::Le:
      return c <= 0;
    // Eval calls this only with comparison operators, so default stands for Ge.
    default:
      return c >= 0;
  }
}

Variant Eval(const Node& n, ExpressionScope& scope) {
  switch (n.kind) {
    case Node::Kind::Literal:
      return n.value;
    case Node::Kind::Field:
      return scope.Field(n.name, n.field);
    case Node::Kind::Variable:
      return scope.Variable(n.name);
    // All arguments are evaluated left to right before the scope sees the call.
    case Node::Kind::Call: {
      std::vector<Variant> args;
      args.reserve(n.args.size());
      for (const auto& a : n.args) args.push_back(Eval(*a, scope));
      return scope.Call(n.name, args);
    }
    case Node::Kind::Iif:
      // Only the chosen branch is evaluated, so an error in the other branch is never raised.
      return IsTrue(Eval(*n.args[0], scope)) ? Eval(*n.args[1], scope) : Eval(*n.args[2], scope);
    case Node::Kind::Unary: {
      if (n.op == Op::Not) return Variant(!IsTrue(Eval(*n.args[0], scope)));
      Variant v = Eval(*n.args[0], scope);
      // Negating a Null yields Null. A number is negated as 0 minus the value.
      if (v.IsNull()) return v;
      if (!v.IsNumeric()) throw ExpressionError("'-' needs a number");
      return Variant(0) - v;
    }
    case Node::Kind::Binary:
      break;
  }
  // Only Binary nodes reach this point.
  switch (n.op) {
    case Op::And:
      // The C++ && and || short-circuit, so the right operand is not evaluated, and cannot raise,
      // once the left one decides.
      return Variant(IsTrue(Eval(*n.args[0], scope)) && IsTrue(Eval(*n.args[1], scope)));
    case Op::Or:
      return Variant(IsTrue(Eval(*n.args[0], scope)) || IsTrue(Eval(*n.args[1], scope)));
    case Op::Add:
    case Op::Sub:
    case Op::Mul:
    case Op::Div:
      return Arithmetic(n.op, Eval(*n.args[0], scope), Eval(*n.args[1], scope));
    default:
      return Variant(Comparison(n.op, Eval(*n.args[0], scope), Eval(*n.args[1], scope)));
  }
}

// Preorder traversal: a node is visited before its arguments, and the recursion depth follows the
// depth of the tree.
void Walk(const Node& n, const std::function<void(const Node&)>& visit) {
  visit(n);
  for (const auto& a : n.args) Walk(*a, visit);
}

}  // namespace

// The constructor is private, so a new Expression comes only from Parse.
Expression::Expression(std::unique_ptr<Node> root) : root_(std::move(root)) {}
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;
Expression::~Expression() = default;

Expression Expression::Parse(std::string_view text) {
  return Expression(Parser(text).ParseAll());
}

// Errors from Variant operators and Decimal division are converted, so callers catch only
// ExpressionError. Exceptions of other types that the scope throws pass through unchanged.
Variant Expression::Evaluate(ExpressionScope& scope) const {
  try {
    return Eval(*root_, scope);
  } catch (const rtl::VariantError& e) {
    throw ExpressionError(e.what());
  } catch (const rtl::DecimalError& e) {
    throw ExpressionError(e.what());
  }
}

// IIF nodes have their own kind and are not reported, but Walk still descends into their
// arguments, so calls nested inside an IIF are reported.
void Expression::ForEachCall(const std::function<void(const std::string&, size_t)>& visit) const {
  Walk(*root_, [&](const Node& n) {
    if (n.kind == Node::Kind::Call) visit(n.name, n.args.size());
  });
}

void Expression::ForEachDataset(const std::function<void(const std::string&)>& visit) const {
  Walk(*root_, [&](const Node& n) {
    if (n.kind == Node::Kind::Field) visit(n.name);
  });
}

// Numbers are tested through AsDouble, so 0.00 is false. Any other type that is neither numeric
// nor Boolean, such as a date, raises.
bool IsTrue(const Variant& v) {
  switch (v.Type()) {
    case VarType::Null:
      return false;
    case VarType::Boolean:
      return v.AsBoolean();
    case VarType::Text:
      throw ExpressionError("a text is not a condition");
    default:
      if (v.IsNumeric()) return v.AsDouble() != 0;
      throw ExpressionError("not a condition");
  }
}

// A format applies only to numbers and dates. Integer, Int64 and Scaled go through AsScaled so
// they are formatted exactly. Booleans, and any value with an empty format, fall back to AsString.
std::string DisplayText(const Variant& v, std::string_view format) {
  switch (v.Type()) {
    case VarType::Null:
      return {};
    case VarType::Text:
      return v.AsString();
    case VarType::Integer:
    case VarType::Int64:
    case VarType::Scaled:
      if (!format.empty()) return rtl::FormatFloat(format, v.AsScaled());
      break;
    case VarType::Double:
      if (!format.empty()) return rtl::FormatFloat(format, v.AsDouble());
      break;
    case VarType::Date:
    case VarType::Time:
    case VarType::TimeStamp:
      if (!format.empty()) return rtl::FormatDateTime(format, v.AsDateTime());
      break;
    default:
      break;
  }
  return v.AsString();
}

// For example, "Total: [Sum('a]b')] EUR" yields the literal "Total: ", the expression Sum('a]b')
// and the literal " EUR". Text with no brackets becomes one literal part.
TextTemplate TextTemplate::Parse(std::string_view text) {
  TextTemplate t;
  std::string literal;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '[') {
      literal += text[i++];
      continue;
    }
    // Find the closing bracket outside quotes; brackets may nest.
    size_t j = i + 1;
    int depth = 1;
    char quote = 0;
    for (; j < text.size(); ++j) {
      const char c = text[j];
      if (quote) {
        // A doubled quote closes the quote and opens it again at once, so the scan stays inside
        // the text, as the expression tokenizer expects.
        if (c == quote) quote = 0;
      } else if (c == '\'' || c == '"') {
        quote = c;
      } else if (c == '[') {
        ++depth;
      } else if (c == ']' && --depth == 0) {
        break;
      }
    }
    if (j >= text.size())
      throw ExpressionError("unclosed '[' in text \"" + std::string(text) + "\"");
    // Empty literals are never stored, so an empty input leaves no parts and Empty() returns true.
    if (!literal.empty()) t.parts_.push_back({std::move(literal), nullptr});
    // The string was moved from, so it is cleared to make sure it is empty before the next literal
    // gathers.
    literal.clear();
    t.parts_.push_back(
        {{}, std::make_unique<Expression>(Expression::Parse(text.substr(i + 1, j - i - 1)))});
    i = j + 1;
  }
  if (!literal.empty()) t.parts_.push_back({std::move(literal), nullptr});
  return t;
}

// The same format applies to every placeholder in the template. Literal parts are copied as they
// are.
std::string TextTemplate::Evaluate(ExpressionScope& scope, std::string_view format) const {
  std::string out;
  for (const auto& p : parts_) {
    if (p.expr)
      out += DisplayText(p.expr->Evaluate(scope), format);
    else
      out += p.literal;
  }
  return out;
}

void TextTemplate::ForEachExpression(const std::function<void(const Expression&)>& visit) const {
  for (const auto& p : parts_)
    if (p.expr) visit(*p.expr);
}

}  // namespace report
