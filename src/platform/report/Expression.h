#pragma once
// Template expressions: dataset fields (Name."FIELD"), report variables, function calls,
// numbers, 'texts' ('' inside a text is one quote), + - * /, = <> < > <= >=, and, or, not,
// IIF(condition, then, else) and parentheses. Names compare without regard to ASCII case.
//
// Numbers stay exact: integers and fixed-point values add, subtract and multiply exactly,
// and a quotient of two exact numbers is rounded to four decimals (ties to even). "+" joins
// texts when either side is a text. A Null (an empty field, a function that gave no answer)
// reads as the empty text next to a text and as 0 next to a number.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Variant.h"

namespace report {

class ExpressionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What an expression reads while it is evaluated. Errors are exceptions.
class ExpressionScope {
 public:
  virtual ~ExpressionScope() = default;
  virtual rtl::Variant Field(std::string_view dataset, std::string_view field) = 0;
  virtual rtl::Variant Variable(std::string_view name) = 0;
  virtual rtl::Variant Call(std::string_view name, const std::vector<rtl::Variant>& args) = 0;
};

class Expression {
 public:
  // Raises ExpressionError on a syntax error.
  static Expression Parse(std::string_view text);

  Expression(Expression&&) noexcept;
  Expression& operator=(Expression&&) noexcept;
  ~Expression();

  rtl::Variant Evaluate(ExpressionScope& scope) const;

  // The functions called (IIF aside) with their argument counts, and the datasets read, so
  // that a job can refuse a template before it reads any data.
  void ForEachCall(const std::function<void(const std::string&, size_t)>& visit) const;
  void ForEachDataset(const std::function<void(const std::string&)>& visit) const;

  struct Node;

 private:
  explicit Expression(std::unique_ptr<Node> root);
  std::unique_ptr<Node> root_;
};

// Conditions: Null is false, a number is true when it is not zero; a text raises.
bool IsTrue(const rtl::Variant& v);

// The text a value prints as. Null prints nothing; `format` is a number pattern
// ("0.00", "#,##0.##") for numbers and a date pattern ("dd.mm.yyyy hh:nn") for dates.
std::string DisplayText(const rtl::Variant& v, std::string_view format);

// Text with [expression] placeholders. A bracket inside a quoted text of an expression does
// not end it.
class TextTemplate {
 public:
  // Raises ExpressionError on an unclosed placeholder or a bad expression.
  static TextTemplate Parse(std::string_view text);

  bool Empty() const { return parts_.empty(); }
  std::string Evaluate(ExpressionScope& scope, std::string_view format) const;
  void ForEachExpression(const std::function<void(const Expression&)>& visit) const;

 private:
  struct Part {
    std::string literal;
    std::unique_ptr<Expression> expr;  // null for a literal part
  };
  std::vector<Part> parts_;
};

}  // namespace report
