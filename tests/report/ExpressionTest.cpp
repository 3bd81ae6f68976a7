/*
 * Parses expressions into an Expression, evaluates them against a fixed ExpressionScope that
 * answers fields, variables and calls, and renders the result with DisplayText. The cases cover
 * exact arithmetic on scaled numbers, joining texts, how Null reads, IIF evaluating only the
 * branch it takes, syntax errors caught at Parse, type errors caught at evaluation, and the
 * walkers that list calls and datasets without a scope. Display formats and bracketed text
 * templates are checked last. Each evaluation builds a fresh Scope, so nothing carries over from
 * one case to the next.
 */
#include <gtest/gtest.h>

#include <map>

#include "platform/report/Expression.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Text.h"

namespace {

using report::Expression;
using report::ExpressionError;
using report::TextTemplate;
using rtl::Variant;

// Fields of one row of "Bill", a few variables and two functions; Boom() must never run.
class Scope : public report::ExpressionScope {
 public:
  // Only dataset "Bill" is known, matched with SameText, and field names are upper-cased first, so
  // "amount" and "AMOUNT" give the same value. Any other field throws, which is how
  // "Bill.\"NOPE\"" fails. PRICE is a double, not a Scaled, so "Bill.\"PRICE\" / 0" exercises
  // division by zero on a floating value.
  Variant Field(std::string_view dataset, std::string_view field) override {
    if (!rtl::SameText(dataset, "Bill")) throw ExpressionError("no dataset");
    const std::string f = rtl::AsciiUpper(field);
    if (f == "AMOUNT") return Variant(rtl::Scaled{12550, 2});  // 125.50
    if (f == "QTY") return Variant(rtl::Scaled{1500, 3});      // 1.500
    if (f == "TABLENAME") return Variant("Стіл 4");
    if (f == "NOTE") return Variant();  // Null
    if (f == "PRICE") return Variant(0.1);
    throw ExpressionError("no field");
  }
  // IDLANG is matched ignoring ASCII case, but the Cyrillic name is compared exactly with ==. An
  // unknown name throws, which makes the bare "Unknown" case fail at evaluation.
  Variant Variable(std::string_view name) override {
    if (rtl::SameText(name, "IDLANG")) return Variant(3);
    if (name == "Язык_отчета") return Variant(1);
    throw ExpressionError("unknown variable " + std::string(name));
  }
  // Boom throws std::logic_error rather than ExpressionError, so an evaluated untaken IIF branch
  // escapes Eval and fails the test. Join wraps each argument's display text in angle brackets, so
  // Join() yields the empty text. Every other name returns Null, which is why "Missing(1)" prints
  // "" and "Missing(1) + 2" prints "2".
  Variant Call(std::string_view name, const std::vector<Variant>& args) override {
    if (name == "Boom") throw std::logic_error("evaluated a branch that was not taken");
    if (name == "Join") {
      std::string s;
      for (const auto& a : args) s += "<" + report::DisplayText(a, {}) + ">";
      return Variant(s);
    }
    return Variant();  // no answer
  }
};

// Parses, evaluates against a fresh Scope, and renders with an empty format, so numbers show
// without trailing zeros (125.50 prints as "125.5").
std::string Eval(const std::string& text) {
  Scope scope;
  return report::DisplayText(Expression::Parse(text).Evaluate(scope), {});
}

// Worked example: Bill.AMOUNT * Bill.QTY is 125.50 * 1.500, computed exactly as 188.25 with no
// binary rounding. Keywords such as iif, or, and and not are accepted in any case.
TEST(ExpressionTest, EvaluatesToTheExpectedText) {
  const std::pair<const char*, const char*> cases[] = {
      // exact numbers
      {"0.1 + 0.2", "0.3"},
      {"Bill.\"AMOUNT\" * Bill.\"QTY\"", "188.25"},
      {"10 / 4", "2.5"},
      {"2 / 3", "0.6667"},        // quotient of exact numbers: four decimals
      {"0.00025 / 1", "0.0002"},  // ties to even at the fourth decimal
      {"-Bill.\"AMOUNT\"", "-125.5"},
      {"2 + 3 * 4", "14"},
      {"(2 + 3) * 4", "20"},
      {"10 - 4 - 3", "3"},
      {"9000000000 + 1", "9000000001"},
      // texts
      {"'Рахунок ' + '№' + 15", "Рахунок №15"},
      {"Bill.\"TABLENAME\" + ' / ' + Bill.\"AMOUNT\"", "Стіл 4 / 125.5"},
      {"'it''s'", "it's"},
      // Null reads as the empty text or 0
      {"Bill.\"NOTE\"", ""},
      {"Bill.\"NOTE\" + 1", "1"},
      {"Bill.\"NOTE\" + 'x'", "x"},
      {"Bill.\"NOTE\" * 5", "0"},
      {"IIF(Bill.\"NOTE\" = 0, 'zero', 'other')", "zero"},
      {"IIF(Bill.\"NOTE\" = '', 'empty', 'other')", "empty"},
      {"Missing(1)", ""},
      {"Missing(1) + 2", "2"},
      // comparisons and conditions
      {"IIF(Bill.\"AMOUNT\" > 100, 'big', 'small')", "big"},
      {"IIF(Bill.\"AMOUNT\" = 125.5, 'y', 'n')", "y"},
      {"IIF(1.50 = 1.5, 'y', 'n')", "y"},
      {"IIF('abc' < 'abd', 'y', 'n')", "y"},
      {"IIF(1 <> 1 or 2 >= 2 and not 3 <= 2, 'y', 'n')", "y"},
      {"iif(0, 'y', 'n')", "n"},
      {"IIF(1 = 1, 'taken', Boom())", "taken"},
      {"IIF(1 = 2, Boom(), 'else')", "else"},
      // variables and calls
      {"idlang", "3"},
      {"IdLang * 2", "6"},
      {"Язык_отчета", "1"},
      {"Join('a', 1 + 1, Bill.\"QTY\")", "<a><2><1.5>"},
      {"Join()", ""},
  };
  for (const auto& [text, want] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Eval(text), want);
  }
}

// Parse alone must throw here, before any scope exists. Field names must be quoted (Bill.AMOUNT is
// refused), comparisons do not chain, IIF needs three arguments, and number literals that are too
// large or carry too many decimals for an exact number are refused.
TEST(ExpressionTest, SyntaxErrorsAreRefused) {
  const char* cases[] = {"",
                         "1 +",
                         "(1",
                         "'open",
                         "Bill.AMOUNT",
                         "Bill.",
                         "1 = 2 = 3",
                         "IIF(1, 2)",
                         "1 # 2",
                         "and",
                         "f(1,",
                         "1 2",
                         "99999999999999999999",
                         "0.1234567890123456789"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_THROW(Expression::Parse(text), ExpressionError);
  }
}

// These parse but fail on evaluation. EXPECT_ANY_THROW does not check the exception type: some
// errors come from the evaluator, others (Bill.NOPE, Unknown) from Scope throwing ExpressionError.
// A text condition in IIF and ordering a text against a number are both refused.
TEST(ExpressionTest, ValuesThatDoNotFitTheOperationFail) {
  const char* cases[] = {
      "'a' - 1", "1 / 0",         "1.5 / 0.0", "Bill.\"PRICE\" / 0", "'a' < 1", "IIF('yes', 1, 2)",
      "-'a'",    "Bill.\"NOPE\"", "Unknown"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_ANY_THROW(Eval(text));
  }
}

// Both walkers run on the parsed tree without evaluating it, so both IIF branches are visited. IIF
// itself is not reported as a call, since the map holds only A and B, each keyed to its argument
// count. Datasets are reported in the order they appear.
TEST(ExpressionTest, ListsCallsAndDatasetsForChecksBeforeAJob) {
  const Expression e = Expression::Parse("IIF(A(1, 2) > 0, Bill.\"X\", B()) + Rows.\"Y\"");
  std::map<std::string, size_t> calls;
  std::vector<std::string> datasets;
  e.ForEachCall([&](const std::string& n, size_t argc) { calls[n] = argc; });
  e.ForEachDataset([&](const std::string& n) { datasets.push_back(n); });
  EXPECT_EQ(calls, (std::map<std::string, size_t>{{"A", 2}, {"B", 0}}));
  EXPECT_EQ(datasets, (std::vector<std::string>{"Bill", "Rows"}));
}

// "0.00" keeps two decimals, while an empty format drops trailing zeros. "#,##0.00" groups
// thousands with a space. Null prints as empty even with a numeric format, and a text ignores a
// numeric format.
TEST(ExpressionTest, DisplayFormats) {
  const rtl::DateTime stamp = rtl::EncodeDateTime({2024, 3, 9, 14, 5, 0, 0});
  const struct {
    Variant value;
    const char* format;
    const char* want;
  } cases[] = {
      {Variant(rtl::Scaled{12550, 2}), "0.00", "125.50"},
      {Variant(rtl::Scaled{12550, 2}), "", "125.5"},
      {Variant(1234567), "#,##0.00", "1 234 567.00"},
      {Variant(0.125), "0.00", "0.13"},
      {Variant(), "0.00", ""},
      {Variant("text"), "0.00", "text"},
      {Variant::TimeStamp(stamp), "dd.mm.yyyy hh:nn", "09.03.2024 14:05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(report::DisplayText(c.value, c.format), c.want);
  }
}

// Each [ ... ] is an expression whose value is formatted with "0.00", so "[1][2]" becomes "1.00"
// followed by "2.00". Brackets inside a quoted string do not open or close a placeholder, as the
// Join case shows.
TEST(TextTemplateTest, FillsPlaceholders) {
  const std::pair<const char*, const char*> cases[] = {
      {"Стіл: [Bill.\"TABLENAME\"], сума [Bill.\"AMOUNT\"]", "Стіл: Стіл 4, сума 125.50"},
      {"no placeholders", "no placeholders"},
      {"[Join('a]b', '[')]", "<a]b><[>"},
      {"[1][2]", "1.002.00"},
      {"", ""},
  };
  for (const auto& [text, want] : cases) {
    SCOPED_TRACE(text);
    Scope scope;
    EXPECT_EQ(TextTemplate::Parse(text).Evaluate(scope, "0.00"), want);
  }
}

// An unclosed placeholder, an empty one and one holding a bad expression are all rejected by
// TextTemplate::Parse.
TEST(TextTemplateTest, RefusesUnclosedOrBadPlaceholders) {
  for (const char* text : {"Total [1 + ", "[Join('a]", "[]", "x [1 +] y"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(TextTemplate::Parse(text), ExpressionError);
  }
}

}  // namespace
