/*
 * Loads the page's scripts, styles and icons from a directory tree into memory, keyed by their
 * slash-separated path relative to the root. When app.js is present, its named imports are joined
 * into one script: Joiner visits modules depth-first, so each dependency is written before its
 * importer, each wrapped in a function whose result is held in a constant m<i>. A 64-bit FNV-1a
 * hash over the names and bytes of all kept files, the joined script included, gives the version.
 * Files over a size limit also get a gzip copy. Each Read clears and refills the table that Find
 * looks up.
 */
#include "platform/web/ClientFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/rtl/Text.h"
#include "platform/web/Compress.h"

namespace web {

namespace {

namespace fs = std::filesystem;

// Binary mode keeps line endings as they are, so the hash and the client see the file's exact
// bytes; false only when the file cannot be opened.
bool ReadWhole(const fs::path& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  text = ss.str();
  return true;
}

// FNV-1a, 64 bits: the same from run to run for the same files.
void Fnv(uint64_t& h, std::string_view bytes) {
  for (unsigned char c : bytes) {
    // Xor before multiply is the 1a order; the caller starts h at the offset basis.
    h ^= c;
    h *= 0x100000001b3ull;
  }
}

// The code, styles and icons the page runs on; pictures and the rest stay under /cgi/.
bool IsClientFile(const std::string& rel) {
  std::string ext = fs::path(rel).extension().string();
  // The compare is case-sensitive, so a file named APP.JS is left out.
  return ext == ".js" || ext == ".css" || ext == ".svg";
}

// One join's state: index numbers each finished module, so a module imported twice is written once
// and both importers bind the same m<i>; open holds the modules on the current import path; out
// gathers the wrapped modules in finish order.
struct Joiner {
  const std::function<bool(const std::string&, std::string&)>& read;
  std::map<std::string, size_t> index;  // module -> its place in the joined script
  std::set<std::string> open;           // modules whose imports are being followed
  std::string out;

  [[noreturn]] static void Refuse(const std::string& rel, size_t line, const std::string& why) {
    throw std::runtime_error("client module " + rel + ", line " + std::to_string(line) + ": " +
                             why);
  }

  // `{ a, b as c }` of an import as the destructuring `{ a, b: c }`.
  static std::string Bindings(const std::string& names, const std::string& rel, size_t line) {
    // Example: " a, b as c " splits into " a" and " b as c ", which become "a" and "b: c", giving
    // "{ a, b: c }".
    static const std::regex kName(R"(\s*([A-Za-z_$][\w$]*)(?:\s+as\s+([A-Za-z_$][\w$]*))?\s*)");
    std::string out;
    std::stringstream ss(names);
    for (std::string item; std::getline(ss, item, ',');) {
      if (rtl::Trim(item).empty()) continue;  // a trailing comma
      std::smatch m;
      if (!std::regex_match(item, m, kName)) Refuse(rel, line, "cannot read the import of " + item);
      out += (out.empty() ? "" : ", ") + m[1].str() + (m[2].matched ? ": " + m[2].str() : "");
    }
    return "{ " + out + " }";
  }

  size_t Visit(const std::string& rel, const std::string& from, size_t fromLine) {
    if (auto it = index.find(rel); it != index.end()) return it->second;
    // A module still open is an ancestor on the current path, so a imports b imports a is refused
    // at b's import line instead of recursing without end.
    if (open.count(rel)) Refuse(from, fromLine, "imports " + rel + ", which imports it back");
    std::string text;
    if (!read(rel, text))
      Refuse(from, fromLine, from.empty() ? "not found" : "imports " + rel + ", not found");
    open.insert(rel);
    static const std::regex kImport(R"(import\s*\{([^}]*)\}\s*from\s*'([^']+)'\s*;\s*)");
    static const std::regex kExport(
        R"(export\s+((?:async\s+)?function\*?|class|const)\s+([A-Za-z_$][\w$]*)([\s\S]*))");
    static const std::regex kDefault(R"(export\s+default\s+[A-Za-z_$][\w$]*\s*;\s*)");
    std::string body;
    std::vector<std::string> exports;
    // Comment lines and indentation are bytes a phone waits for. They go only where no text
    // runs over lines (a template literal: a line with an odd number of backquotes).
    bool terse = true;
    {
      // A single line with an odd count of backquotes turns trimming off for the whole module.
      std::istringstream scan(text);
      for (std::string line; terse && std::getline(scan, line);)
        terse = std::count(line.begin(), line.end(), '`') % 2 == 0;
    }
    std::istringstream in(text);
    size_t n = 0;
    for (std::string line; std::getline(in, line);) {
      ++n;
      size_t at = n;
      // Only import and export at the first column are rewritten; indented ones are copied like
      // other code.
      if (line.rfind("import", 0) == 0) {
        // An import may run over several lines, up to its semicolon.
        for (std::string more; line.find(';') == std::string::npos && std::getline(in, more); ++n)
          line += "\n" + more;
        std::smatch m;
        if (!std::regex_match(line, m, kImport)) Refuse(rel, at, "only named imports are joined");
        // Example: in ui/list.js, './row.js' resolves to ui/row.js and '../util.js' to util.js.
        std::string dep =
            (fs::path(rel).parent_path() / m[2].str()).lexically_normal().generic_string();
        size_t i = Visit(dep, rel, at);
        // Example: import { a, b as c } from './x.js' with x numbered 2 becomes "const { a, b: c }
        // = m2;".
        body += "const " + Bindings(m[1].str(), rel, at) + " = m" + std::to_string(i) + ";\n";
      } else if (line.rfind("export", 0) == 0) {
        std::smatch m;
        if (std::regex_match(line, kDefault)) continue;  // every import names what it takes
        if (!std::regex_match(line, m, kExport))
          Refuse(rel, at, "only exported functions, classes and constants are joined");
        exports.push_back(m[2].str());
        // Example: "export async function f(x) {" becomes "async function f(x) {" and f goes into
        // the module's returned object.
        body += m[1].str() + " " + m[2].str() + m[3].str() + "\n";
      } else if (!terse) {
        body += line + "\n";
      } else if (size_t from = line.find_first_not_of(" \t\r");
                 from != std::string::npos && line.compare(from, 2, "//") != 0) {
        body += line.substr(from) + "\n";
      }
    }
    open.erase(rel);
    // The number is taken after all dependencies finish, so numbers follow output order and each
    // m<i> is defined before any use.
    size_t i = index.size();
    index[rel] = i;
    std::string names;
    for (auto& e : exports) names += (names.empty() ? "" : ", ") + e;
    out += "// " + rel + "\nconst m" + std::to_string(i) + " = (() => {\n" + body + "return { " +
           names + " };\n})();\n";
    return i;
  }
};

}  // namespace

std::string JoinModules(const std::string& entry,
                        const std::function<bool(const std::string&, std::string&)>& read) {
  Joiner j{read, {}, {}, {}};
  j.Visit(entry, "", 0);
  return std::move(j.out);
}

void ClientFiles::Read(const std::string& root, size_t compressAbove) {
  std::error_code ec;
  std::vector<std::string> names;
  // A directory error ends the walk quietly with the names found so far.
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    std::string rel = it->path().lexically_relative(root).generic_string();
    // Any path part that begins with a dot, at the start or after a slash, hides the file.
    if (it->is_regular_file(ec) && IsClientFile(rel) && rel.find("/.") == std::string::npos &&
        rel.front() != '.')
      names.push_back(rel);
  }
  std::sort(names.begin(), names.end());
  files_.clear();
  for (auto& rel : names) {
    ClientFile f;
    // An unreadable file is skipped, not reported.
    if (!ReadWhole(fs::path(root) / rel, f.bytes)) continue;
    f.type = ContentType(rel);
    files_[rel] = std::move(f);
  }
  if (files_.count("app.js")) {
    std::string joined = JoinModules("app.js", [&](const std::string& rel, std::string& text) {
      auto it = files_.find(rel);
      // Imports resolve only to .js files already loaded, never to the disk directly.
      if (it == files_.end() || fs::path(rel).extension() != ".js") return false;
      text = it->second.bytes;
      return true;
    });
    files_[kJoined] = ClientFile{std::move(joined), "", ContentType(kJoined)};
  }
  // The version covers what is sent, the joined script too: another way of joining is
  // another script.
  uint64_t h = 0xcbf29ce484222325ull;
  for (auto& [rel, f] : files_) {
    Fnv(h, rel);
    // The zero byte separates name from content, so "ab"+"c" and "a"+"bc" hash differently.
    Fnv(h, std::string_view("\0", 1));
    Fnv(h, f.bytes);
  }
  char hex[17];
  // Sixteen lowercase hex digits, zero-padded, plus the terminator fill the 17 bytes.
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  version_ = hex;
  // Compressed once, as small as zlib makes them: they are sent many times.
  for (auto& [rel, f] : files_)
    if (f.bytes.size() > compressAbove) f.gzip = Compress(f.bytes, Encoding::Gzip, 9);
}

// Suffix match is case-sensitive; an unknown suffix gets application/octet-stream.
const char* ContentType(const std::string& path) {
  auto ends = [&](const char* ext) {
    size_t n = std::strlen(ext);
    return path.size() >= n && path.compare(path.size() - n, n, ext) == 0;
  };
  if (ends(".js")) return "text/javascript; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".png")) return "image/png";
  if (ends(".jpg") || ends(".jpeg")) return "image/jpeg";
  if (ends(".ico")) return "image/x-icon";
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".json")) return "application/json; charset=utf-8";
  if (ends(".woff2")) return "font/woff2";
  return "application/octet-stream";
}

const ClientFile* ClientFiles::Find(const std::string& rel) const {
  auto it = files_.find(rel);
  // The pointer stays valid only until the next Read clears the table.
  return it == files_.end() ? nullptr : &it->second;
}

}  // namespace web
