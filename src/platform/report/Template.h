#pragma once
// The template file: an XML document read with pugixml into a page model. Loading checks the
// document's structure (elements, attributes, numbers); expressions are compiled later, when
// a job is prepared.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace report {

// Loading and printing failures; they reach the caller of the job.
class ReportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Align { Left, Center, Right };

struct TextStyle {
  std::string font;  // fontconfig family
  double size = 0;   // points
  bool bold = false;
  bool italic = false;
};

struct Item {
  enum class Kind { Text, Rich, Barcode, Line, Row } kind = Kind::Text;
  double width = 0;  // mm inside a row; 0 shares the rest of the row
  Align align = Align::Left;
  TextStyle style;
  // Text: the text with [expression] placeholders. Barcode: its data, same form.
  std::string text;
  std::string format;  // number or date pattern of the placeholders
  bool wrap = true;
  // Rich: Pango markup pieces; markup[i] comes before the text piece texts[i].
  std::vector<std::string> markup;
  std::vector<std::string> texts;
  // Barcode.
  std::string symbology;
  double height = 0;  // mm of the bars
  double module = 0;  // mm of one module
  bool showText = true;
  // Line.
  bool dashed = false;
  // Row: cells side by side.
  std::vector<Item> cells;
};

struct Band {
  std::string dataset;  // empty: printed once
  std::string visible;  // condition; empty: always
  std::vector<Item> items;
};

struct Query {
  std::string name;
  std::string sql;
  std::vector<std::pair<std::string, std::string>> params;  // name, expression
};

struct Variable {
  std::string name;
  std::string value;  // expression
};

struct Template {
  double width = 80;  // mm of the paper
  double left = 4, right = 4, top = 2, bottom = 4;
  TextStyle style{"DejaVu Sans", 9, false, false};
  std::vector<Variable> variables;
  std::vector<Query> queries;
  std::vector<Band> bands;
};

// Both raise ReportError naming the file and what is wrong.
Template LoadTemplateFile(const std::string& path);
Template ParseTemplate(std::string_view xml, std::string_view name);

}  // namespace report
