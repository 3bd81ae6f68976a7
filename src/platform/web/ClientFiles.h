#pragma once
// The browser's files, read once at start. Their addresses carry a version (a hash of them
// all), so the browser may keep them for good; the modules are joined into one script, so the
// page's code comes in one request instead of a round trip per level of imports.
#include <functional>
#include <map>
#include <string>

namespace web {

// The Content-Type of a served file, by its name's extension.
const char* ContentType(const std::string& path);

struct ClientFile {
  std::string bytes;
  std::string gzip;  // empty when too small to be worth it
  std::string type;
};

class ClientFiles {
 public:
  // The one script the page loads: every module `app.js` needs, in one file.
  static constexpr const char* kJoined = "all.js";

  // Reads every .js, .css and .svg file under `root` (ending in "/") and joins the modules
  // from app.js, when there is one. Throws std::runtime_error naming the file and line of a
  // module the join cannot take.
  void Read(const std::string& root, size_t compressAbove);
  const std::string& Version() const { return version_; }
  // The file of that relative name, or null.
  const ClientFile* Find(const std::string& rel) const;

 private:
  std::string version_;
  std::map<std::string, ClientFile> files_;
};

// Joins ES modules into one module script that runs them as the browser would: each module
// once, after those it imports, in the order of its imports; each body in a function of its
// own, so their top-level names stay apart; comment lines and indentation left out, unless a
// text of the module runs over lines. Takes named imports (`import { a, b as c } from
// './x.js';`) and exports of declarations (`export function|class|const`; `export default
// Name;` is dropped); anything else, an import cycle or a missing module throws. `read` puts
// a module's text, by its relative name, in `text`, or answers false.
std::string JoinModules(const std::string& entry,
                        const std::function<bool(const std::string& rel, std::string& text)>& read);

}  // namespace web
