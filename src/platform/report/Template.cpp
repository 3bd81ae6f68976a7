/*
 * Turns an XML template into a Template with pugixml. A <report> root sets page width, margins and
 * a base text style, and its children are variables, queries with their SQL and parameters, and
 * bands of items. Loader checks as it goes: unknown elements and attributes, numbers out of range
 * and non-blank stray text all throw ReportError naming the template and the element. Items start
 * from the root's style and override what they set, and rich text is flattened into alternating
 * markup strings and text runs. ParseTemplate and LoadTemplateFile differ only in where the XML
 * comes from and how read errors are worded.
 */
#include "platform/report/Template.h"

#include <glib.h>

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <pugixml.hpp>

namespace report {

namespace {

// An empty string counts as blank.
bool Blank(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

// Text outside of text elements: white space between elements is layout of the file.
bool StrayText(const pugi::xml_node& n) {
  return (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) && !Blank(n.value());
}

// Runs of white space become one blank, as in HTML.
std::string Collapse(std::string_view s) {
  // Leading and trailing runs are kept as one blank, not dropped: "  a \n b " becomes " a b ". The
  // rich item trims the outer ones later.
  std::string out;
  bool blank = false;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      blank = true;
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  if (blank) out += ' ';
  return out;
}

class Loader {
 public:
  explicit Loader(std::string_view name) : name_(name) {}

  // With the template name and element, a message reads like "Template bill.xml: <band>: unknown
  // attribute ..."; a null node leaves the element out.
  [[noreturn]] void Fail(const pugi::xml_node& node, const std::string& what) const {
    std::string where = name_;
    if (node) where += ": <" + std::string(node.name()) + ">";
    throw ReportError("Template " + where + ": " + what);
  }

  // Refuses attributes outside `allowed`, so that a misspelt one is not silently ignored.
  void CheckAttributes(const pugi::xml_node& node,
                       std::initializer_list<std::string_view> allowed) {
    for (const auto& a : node.attributes()) {
      bool ok = false;
      // Names match exactly, letter case included.
      for (auto n : allowed) ok = ok || n == a.name();
      if (!ok) Fail(node, "unknown attribute \"" + std::string(a.name()) + "\"");
    }
  }

  // The whole value must parse as a finite number within [min, max], inclusive. "12mm" fails
  // because parsing stops before "mm", and " 12" fails because from_chars does not skip blanks. An
  // absent attribute returns def unchecked.
  double Number(const pugi::xml_node& node, const char* attr, double def, double min, double max) {
    const pugi::xml_attribute a = node.attribute(attr);
    if (!a) return def;
    const std::string_view s = a.value();
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v) || v < min || v > max)
      Fail(node, std::string("bad number in \"") + attr + "\": \"" + std::string(s) + "\"");
    return v;
  }

  // Only these exact spellings are accepted, so "Yes" or "on" fails.
  bool Flag(const pugi::xml_node& node, const char* attr, bool def) {
    const pugi::xml_attribute a = node.attribute(attr);
    if (!a) return def;
    const std::string_view s = a.value();
    if (s == "yes" || s == "true" || s == "1") return true;
    if (s == "no" || s == "false" || s == "0") return false;
    Fail(node, std::string("\"") + attr + "\" must be yes or no");
  }

  // An attribute that is present but empty counts as missing.
  std::string Required(const pugi::xml_node& node, const char* attr) {
    const pugi::xml_attribute a = node.attribute(attr);
    if (!a || !*a.value()) Fail(node, std::string("\"") + attr + "\" is missing");
    return a.value();
  }

  // The text of an element, without leading and trailing white space; no child elements.
  std::string Content(const pugi::xml_node& node) {
    std::string s;
    for (const auto& c : node.children()) {
      if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
        s += c.value();
      else if (c.type() == pugi::node_element)
        Fail(node, "unexpected element <" + std::string(c.name()) + ">");
    }
    const auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; };
    size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    return s.substr(b, e - b);
  }

  // Each absent attribute keeps the inherited value.
  void Style(const pugi::xml_node& node, TextStyle& style) {
    if (auto a = node.attribute("font")) style.font = a.value();
    style.size = Number(node, "size", style.size, 1, 200);
    style.bold = Flag(node, "bold", style.bold);
    style.italic = Flag(node, "italic", style.italic);
  }

  // Called only when "align" is present, so an empty value means left.
  Align AlignOf(const pugi::xml_node& node) {
    const std::string_view s = node.attribute("align").value();
    if (s.empty() || s == "left") return Align::Left;
    if (s == "center") return Align::Center;
    if (s == "right") return Align::Right;
    Fail(node, "\"align\" must be left, center or right");
  }

  // Rich text keeps its markup elements; each text run between them may hold placeholders.
  void RichContent(const pugi::xml_node& node, Item& item, std::string& markup) {
    for (const auto& c : node.children()) {
      if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
        item.markup.push_back(std::move(markup));
        item.texts.push_back(Collapse(c.value()));
        markup.clear();
      } else if (c.type() == pugi::node_element) {
        markup += '<';
        markup += c.name();
        for (const auto& a : c.attributes()) {
          // Attribute values are escaped, while element and attribute names are copied as written.
          char* v = g_markup_escape_text(a.value(), -1);
          markup += ' ';
          markup += a.name();
          markup += "=\"";
          markup += v;
          markup += '"';
          g_free(v);
        }
        markup += '>';
        RichContent(c, item, markup);
        markup += "</";
        markup += c.name();
        markup += '>';
      }
    }
  }

  // Items copy the base style and then apply their own attributes. A row may not hold rows, since
  // its cells are parsed with inRow true. A row takes no attributes and returns before align,
  // style and width are read.
  Item ParseItem(const pugi::xml_node& node, const TextStyle& base, bool inRow) {
    Item item;
    item.style = base;
    const std::string_view tag = node.name();
    if (tag == "text") {
      CheckAttributes(node, {"width", "align", "font", "size", "bold", "italic", "format", "wrap"});
      item.kind = Item::Kind::Text;
      item.text = Content(node);
      item.format = node.attribute("format").value();
      item.wrap = Flag(node, "wrap", true);
    } else if (tag == "rich") {
      CheckAttributes(node, {"width", "align", "font", "size", "bold", "italic"});
      item.kind = Item::Kind::Rich;
      std::string markup;
      RichContent(node, item, markup);
      // The closing markup gets an empty text so that markup and texts stay the same length, which
      // DrawItem relies on.
      item.markup.push_back(std::move(markup));
      item.texts.emplace_back();
      // The blanks that start and end the whole text are indentation of the file.
      for (auto& t : item.texts) {
        if (t.empty()) continue;
        if (t[0] == ' ') t.erase(0, 1);
        break;
      }
      for (auto it = item.texts.rbegin(); it != item.texts.rend(); ++it) {
        if (it->empty()) continue;
        if (it->back() == ' ') it->pop_back();
        break;
      }
    } else if (tag == "barcode") {
      CheckAttributes(node, {"width", "align", "type", "height", "module", "text", "font", "size"});
      item.kind = Item::Kind::Barcode;
      item.symbology = Required(node, "type");
      item.text = Content(node);
      // Defaults in mm: bars 10 high and modules 0.33 wide. A barcode is centred unless the
      // template says otherwise.
      item.height = Number(node, "height", 10, 1, 200);
      item.module = Number(node, "module", 0.33, 0.05, 5);
      item.showText = Flag(node, "text", true);
      item.align = Align::Center;
    } else if (tag == "line") {
      CheckAttributes(node, {"width", "dashed"});
      item.kind = Item::Kind::Line;
      item.dashed = Flag(node, "dashed", false);
    } else if (tag == "row" && !inRow) {
      CheckAttributes(node, {});
      item.kind = Item::Kind::Row;
      for (const auto& c : node.children()) {
        if (StrayText(c)) Fail(node, "text outside of a <text> element");
        if (c.type() == pugi::node_element) item.cells.push_back(ParseItem(c, base, true));
      }
      return item;
    } else {
      Fail(node, "unknown element here");
    }
    // Applied after the kind's defaults, so a barcode's align attribute overrides Center.
    if (node.attribute("align")) item.align = AlignOf(node);
    Style(node, item.style);
    item.width = Number(node, "width", 0, 0, 1000);
    // A width of 0 means the cell shares the row's free room, so only cells in a row may set it.
    if (item.width > 0 && !inRow) Fail(node, "\"width\" is only for the cells of a <row>");
    return item;
  }

  // Works in mm against the printable width. Fixed cells may not exceed it, with a small allowance
  // for float sums, and when any cell shares the rest they must leave some room. For example,
  // width 80 with margins 4 and 4 gives 72: fixed 40+32 passes alone but fails with a shared cell.
  void CheckRow(const pugi::xml_node& band, const Item& row, const Template& t) {
    if (row.kind != Item::Kind::Row) return;
    double fixed = 0;
    bool shared = false;
    for (const auto& c : row.cells) {
      fixed += c.width;
      shared = shared || c.width == 0;
    }
    const double room = t.width - t.left - t.right;
    if (fixed > room + 1e-9 || (shared && fixed >= room))
      Fail(band, "the cells of a <row> are wider than the printable width");
  }

  Template Parse(const pugi::xml_document& doc) {
    const pugi::xml_node root = doc.document_element();
    if (std::string_view(root.name()) != "report") Fail(root, "the root element must be <report>");
    CheckAttributes(root,
                    {"width", "left", "right", "top", "bottom", "font", "size", "bold", "italic"});
    Template t;
    t.width = Number(root, "width", t.width, 20, 1000);
    t.left = Number(root, "left", t.left, 0, 100);
    t.right = Number(root, "right", t.right, 0, 100);
    t.top = Number(root, "top", t.top, 0, 100);
    t.bottom = Number(root, "bottom", t.bottom, 0, 100);
    // At least 5 mm must remain: width 58 with margins summing to 53 fails.
    if (t.left + t.right >= t.width - 5) Fail(root, "the margins leave no room to print");
    // The root style becomes the base of every item in every band.
    Style(root, t.style);
    for (const auto& node : root.children()) {
      if (StrayText(node)) Fail(root, "text outside of a band");
      if (node.type() != pugi::node_element) continue;
      const std::string_view tag = node.name();
      if (tag == "variable") {
        CheckAttributes(node, {"name", "value"});
        // Variables, queries and bands keep the order of the file; duplicate query names are
        // checked by the report at preparation.
        t.variables.push_back({Required(node, "name"), Required(node, "value")});
      } else if (tag == "query") {
        CheckAttributes(node, {"name"});
        Query q;
        q.name = Required(node, "name");
        for (const auto& c : node.children()) {
          if (StrayText(c)) Fail(node, "text outside of <sql>");
          if (c.type() != pugi::node_element) continue;
          if (std::string_view(c.name()) == "sql") {
            CheckAttributes(c, {});
            q.sql = Content(c);
          } else if (std::string_view(c.name()) == "param") {
            CheckAttributes(c, {"name", "value"});
            q.params.emplace_back(Required(c, "name"), Required(c, "value"));
          } else {
            Fail(c, "unknown element here");
          }
        }
        // With several <sql> elements the last one wins, and a query without one is refused.
        if (q.sql.empty()) Fail(node, "<sql> is missing");
        t.queries.push_back(std::move(q));
      } else if (tag == "band") {
        CheckAttributes(node, {"dataset", "visible"});
        Band b;
        // pugixml gives "" for an absent attribute, so an empty dataset or visible means none.
        b.dataset = node.attribute("dataset").value();
        b.visible = node.attribute("visible").value();
        for (const auto& c : node.children()) {
          if (StrayText(c)) Fail(node, "text outside of a <text> element");
          if (c.type() == pugi::node_element) b.items.push_back(ParseItem(c, t.style, false));
        }
        for (size_t i = 0; i < b.items.size(); ++i) CheckRow(node, b.items[i], t);
        t.bands.push_back(std::move(b));
      } else {
        Fail(node, "unknown element here");
      }
    }
    return t;
  }

  std::string name_;
};

// Blank text is kept: between the elements of rich text it is a word space.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata;

}  // namespace

// Malformed XML is reported with pugixml's description and the byte offset.
Template ParseTemplate(std::string_view xml, std::string_view name) {
  pugi::xml_document doc;
  const pugi::xml_parse_result r =
      doc.load_buffer(xml.data(), xml.size(), kParseOptions, pugi::encoding_utf8);
  if (!r)
    throw ReportError("Template " + std::string(name) + ": " + r.description() + " at offset " +
                      std::to_string(r.offset));
  return Loader(name).Parse(doc);
}

// A missing or unreadable file is told apart from malformed XML. Messages name the full path,
// while Report names the job by file name only.
Template LoadTemplateFile(const std::string& path) {
  pugi::xml_document doc;
  const pugi::xml_parse_result r = doc.load_file(path.c_str(), kParseOptions, pugi::encoding_utf8);
  if (r.status == pugi::status_file_not_found || r.status == pugi::status_io_error)
    throw ReportError("Template " + path + ": cannot be read");
  if (!r)
    throw ReportError("Template " + path + ": " + r.description() + " at offset " +
                      std::to_string(r.offset));
  return Loader(path).Parse(doc);
}

}  // namespace report
