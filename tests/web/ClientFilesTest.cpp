// The page names its client files under a version that changes with them, so the browser asks
// for them all at once and keeps them for good; the modules come joined in one script; the
// page brings its first form, so it shows without waiting for a poll.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <regex>
#include <set>

#include "AppTest.h"
#include "platform/web/ClientFiles.h"
#include "platform/web/Compress.h"

namespace webtest {
namespace {

namespace fs = std::filesystem;

// The client addresses a page shell names (href and src under /c/).
std::set<std::string> ClientAddresses(const std::string& shell) {
  static const std::regex kRef(R"re((?:href|src)="(/c/[^"]+)")re");
  std::set<std::string> out;
  for (std::sregex_iterator m(shell.begin(), shell.end(), kRef), e; m != e; ++m)
    out.insert((*m)[1].str());
  return out;
}

std::string VersionOf(const std::string& address) {
  return address.substr(3, address.find('/', 3) - 3);
}

// The operations the page shell carries in its settings.
json ShellOps(const std::string& shell) {
  size_t at = shell.find("<script id=\"cfg\" type=\"application/json\">");
  if (at == std::string::npos) return nullptr;
  at = shell.find('>', at) + 1;
  json cfg = json::parse(shell.substr(at, shell.find("</script>", at) - at), nullptr, false);
  return cfg.is_object() && cfg.contains("ops") ? cfg["ops"] : json(nullptr);
}

TEST_F(AppTest, ThePageNamesItsClientFilesUnderOneVersionAndTheBrowserKeepsThem) {
  app.RegisterLoginForm<MainT>();
  Page p = Open();
  std::set<std::string> refs = ClientAddresses(p.shell.body);
  ASSERT_FALSE(refs.empty());
  std::string version = VersionOf(*refs.begin());
  EXPECT_TRUE(std::regex_match(version, std::regex("[0-9a-f]{16}")));
  std::set<std::string> named;
  for (auto& r : refs) {
    SCOPED_TRACE(r);
    EXPECT_EQ(VersionOf(r), version);
    named.insert(r.substr(4 + version.size()));
    Reply plain = Http(port, "GET", r);
    EXPECT_EQ(plain.status, 200);
    EXPECT_EQ(plain.headers["cache-control"], "public, max-age=31536000, immutable");
    // Compressed ahead, the same text once unpacked.
    Reply packed = Http(port, "GET", r, "", {{"Accept-Encoding", "gzip"}});
    if (packed.headers["content-encoding"] == "gzip")
      EXPECT_EQ(web::Decompress(packed.body, web::Encoding::Gzip), plain.body);
    else
      EXPECT_LE(plain.body.size(), 512u);
  }
  // One script, no module after it: the code comes in one round trip.
  EXPECT_EQ(named,
            (std::set<std::string>{"all.js", "base.css", "favicon.svg", "themes/neptune.css"}));
  EXPECT_NE(p.shell.body.find("<script type=\"module\" src=\"/c/" + version + "/all.js\">"),
            std::string::npos);
  Reply joined = Http(port, "GET", "/c/" + version + "/all.js");
  EXPECT_EQ(joined.headers["content-type"], "text/javascript; charset=utf-8");
  EXPECT_FALSE(
      std::regex_search(joined.body, std::regex("^(import|export)\\b", std::regex::multiline)));
  // Every module of the client once, those it imports before it, app.js last.
  std::vector<std::string> order;
  static const std::regex kMark(R"(^// ([\w/.-]+\.js)\nconst m\d+ = )", std::regex::multiline);
  for (std::sregex_iterator m(joined.body.begin(), joined.body.end(), kMark), e; m != e; ++m)
    order.push_back((*m)[1].str());
  std::set<std::string> modules{"app.js", "core.js"};
  for (auto& f : fs::directory_iterator(std::string(SERVANTO_CLIENT_DIR) + "/controls"))
    modules.insert("controls/" + f.path().filename().string());
  EXPECT_EQ(std::set<std::string>(order.begin(), order.end()), modules);
  EXPECT_EQ(order.size(), modules.size());
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.front(), "core.js");
  EXPECT_EQ(order.back(), "app.js");
  auto place = [&](const char* rel) {
    return std::find(order.begin(), order.end(), rel) - order.begin();
  };
  EXPECT_LT(place("controls/box.js"), place("controls/form.js"));
  EXPECT_LT(place("controls/field.js"), place("controls/msgbox.js"));

  // A page of another version (loaded before the program was replaced) still gets the file,
  // only not for good.
  Reply old = Http(port, "GET", "/c/0000000000000000/all.js");
  EXPECT_EQ(old.status, 200);
  EXPECT_EQ(old.headers["cache-control"], "no-cache");
  EXPECT_EQ(old.body, joined.body);
  for (std::string bad :
       {std::string("/c/x"), "/c/" + version + "/", "/c/" + version + "/../CMakeLists.txt",
        "/c/" + version + "/nothing.js", "/c/" + version + "/controls"})
    EXPECT_EQ(Http(port, "GET", bad).status, 404) << bad;
}

// The version is the same from run to run of the same files and moves when any of them does.
TEST(ClientFiles, TheVersionChangesWithAnyClientFileAndOnlyThen) {
  fs::path dir = fs::temp_directory_path() / ("servanto-client-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::copy(SERVANTO_CLIENT_DIR, dir, fs::copy_options::recursive);
  auto version = [&] {
    web::ClientFiles files;
    files.Read(dir.string() + "/", 512);
    return files.Version();
  };
  std::string first = version();
  EXPECT_EQ(version(), first);
  std::ofstream(dir / "controls" / "label.js", std::ios::app) << "// changed\n";
  std::string changed = version();
  EXPECT_NE(changed, first);
  std::ofstream(dir / "themes" / "ios.css", std::ios::app) << "/* changed */\n";
  EXPECT_NE(version(), changed);
  // A folder without the client's code still serves its styles and pictures.
  fs::remove(dir / "app.js");
  web::ClientFiles partial;
  partial.Read(dir.string() + "/", 512);
  EXPECT_NE(partial.Find("base.css"), nullptr);
  EXPECT_EQ(partial.Find("all.js"), nullptr);
  fs::remove_all(dir);
}

using Modules = std::map<std::string, std::string>;

std::string Join(const Modules& modules) {
  return web::JoinModules("a.js", [&](const std::string& rel, std::string& text) {
    auto it = modules.find(rel);
    if (it == modules.end()) return false;
    text = it->second;
    return true;
  });
}

TEST(JoinModules, EachModuleRunsOnceAfterWhatItImportsWithItsOwnNames) {
  std::string out = Join({
      {"a.js",
       "import { b, same as fromB } from './lib/b.js';\n"
       "import {\n  c,\n  same,\n} from './c.js';\n"
       "export async function go() { return b() + c; }\n"
       "export default go;\n"},
      {"lib/b.js",
       "import { d } from '../d.js';\n"
       "export function b() { return d; }\n"
       "export const same = 'b';\n"},
      {"c.js",
       "import { d } from './d.js';\n"
       "export class c {}\n"
       "export const same = 'c';\n"},
      {"d.js", "const own = 1;\nexport const d = own;\n"},
  });
  std::vector<std::string> order;
  static const std::regex kMark(R"(^// ([\w/.]+)\n)", std::regex::multiline);
  for (std::sregex_iterator m(out.begin(), out.end(), kMark), e; m != e; ++m)
    order.push_back((*m)[1].str());
  // As the browser runs them: depth first in the order of the imports, each once.
  EXPECT_EQ(order, (std::vector<std::string>{"d.js", "lib/b.js", "c.js", "a.js"}));
  for (const char* want :
       {"const m0 = (() => {\nconst own = 1;\nconst d = own;\nreturn { d };\n})();\n",
        "const { d } = m0;\nfunction b() { return d; }\nconst same = 'b';\nreturn { b, same };",
        "const { b, same: fromB } = m1;\n", "const { c, same } = m2;\n",
        "async function go() { return b() + c; }\nreturn { go };"})
    EXPECT_NE(out.find(want), std::string::npos) << want << "\n---\n" << out;
  EXPECT_EQ(out.find("default"), std::string::npos);
}

TEST(JoinModules, CommentLinesAndIndentationGoUnlessATextRunsOverLines) {
  struct Case {
    const char* what;
    const char* module;
    const char* body;
  } cases[] = {
      {"plain code", "// why\nfunction f() {\n  // how\n\n  return 1; // kept\n}\n",
       "function f() {\nreturn 1; // kept\n}\n"},
      {"a template literal over lines", "const t = `a\n  // b\n`;\n  // c\n",
       "const t = `a\n  // b\n`;\n  // c\n"},
      {"template literals within their lines", "  const t = `a`;\n  // c\n", "const t = `a`;\n"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Join({{"a.js", c.module}}),
              std::string("// a.js\nconst m0 = (() => {\n") + c.body + "return {  };\n})();\n");
  }
}

TEST(JoinModules, WhatItCannotJoinStopsTheStartNamingTheLine) {
  struct Case {
    const char* what;
    Modules modules;
    const char* error;
  } cases[] = {
      {"a default import",
       {{"a.js", "import b from './b.js';\n"}, {"b.js", ""}},
       "client module a.js, line 1: only named imports are joined"},
      {"a namespace import",
       {{"a.js", "\nimport * as b from './b.js';\n"}, {"b.js", ""}},
       "client module a.js, line 2: only named imports are joined"},
      {"an import for its effects",
       {{"a.js", "import './b.js';\n"}, {"b.js", ""}},
       "client module a.js, line 1: only named imports are joined"},
      {"an export of a variable",
       {{"a.js", "export let n = 1;\n"}},
       "client module a.js, line 1: only exported functions, classes and constants are joined"},
      {"an export list",
       {{"a.js", "const n = 1;\nexport { n };\n"}},
       "client module a.js, line 2: only exported functions, classes and constants are joined"},
      {"a cycle",
       {{"a.js", "import { b } from './b.js';\n"},
        {"b.js", "const x = 1;\nimport { a } from './a.js';\nexport const b = 1;\n"}},
       "client module b.js, line 2: imports a.js, which imports it back"},
      {"a missing module",
       {{"a.js", "import { b } from './gone.js';\n"}},
       "client module a.js, line 1: imports gone.js, not found"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      Join(c.modules);
      ADD_FAILURE() << "joined";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

TEST_F(AppTest, ThePageBringsItsFirstFormAndThePollOnlyWhatFollows) {
  // A loaded machine may take longer than the usual wait to make the form; the page waiting
  // for it is what this test is about, not how long the wait is.
  app.ShellWait = std::chrono::seconds(30);
  app.RegisterLoginForm<MainT>();
  Start();
  Page p(port);
  json ops = ShellOps(p.shell.body);
  ASSERT_TRUE(ops.is_array());
  bool formMade = false, shown = false;
  long long last = 0;
  for (auto& op : ops) {
    EXPECT_EQ(op["n"], last + 1);
    last = op["n"];
    formMade = formMade || (op["op"] == "new" && op["c"]["k"] == "form");
    shown = shown || op["op"] == "show";
  }
  EXPECT_TRUE(formMade);
  EXPECT_TRUE(shown);
  // The poll that acknowledges them brings nothing again; a tap's patch comes as before.
  p.applied = last;
  p.ops = ops.get<std::vector<json>>();
  EXPECT_TRUE(p.Poll().empty());
  p.Click("count");
  EXPECT_TRUE(p.WaitProp("label", "text", "count 1"));
}

// A session module that asks the user something while it is made.
class AskingModule : public web::SessionModule {
 public:
  explicit AskingModule(web::Session& s) {
    int r = s.MessageDlg("Printer not found, go on?", web::mtConfirmation, web::mbYes | web::mbNo);
    P().Add("answered " + std::to_string(r));
  }
};

TEST_F(AppTest, AQuestionAskedWhileTheSessionIsMadeComesWithThePage) {
  app.ShadowTimeout = std::chrono::seconds(3);  // a page never shown would end there
  app.RegisterSessionModule([](web::Session& s) -> std::unique_ptr<web::SessionModule> {
    return std::make_unique<AskingModule>(s);
  });
  app.RegisterLoginForm<MainT>();
  Start();
  Page p(port);
  json ops = ShellOps(p.shell.body);
  ASSERT_TRUE(ops.is_array());
  auto box = std::find_if(ops.begin(), ops.end(), [](const json& op) { return op["op"] == "msg"; });
  ASSERT_NE(box, ops.end());
  EXPECT_EQ((*box)["text"], "Printer not found, go on?");
  p.applied = ops.back()["n"];
  p.ops = ops.get<std::vector<json>>();
  p.Event((*box)["id"], "answer", {{"btn", web::mrYes}});
  EXPECT_FALSE(p.WaitOp("show").is_null());
  EXPECT_TRUE(P().Has("answered " + std::to_string(web::mrYes)));
}

// A session module slow to make, as one whose database attachment waits behind a hundred
// others: it sets the page's look, perhaps its loading text, then waits.
class SlowModule : public web::SessionModule {
 public:
  SlowModule(web::Session& s, bool saysLoading, std::shared_future<void> go,
             std::atomic<bool>& made) {
    s.SetTouchTheme("material");
    s.SetBigControls(true);
    if (saysLoading) s.SetLoadingMessage("Connecting to the database");
    go.wait();
    made = true;
  }
};

TEST_F(AppTest, APageWhoseModuleIsSlowGetsItsShellOnceTheLoadingTextIsSetAndTheFormByPoll) {
  struct Case {
    bool saysLoading;
    bool early;  // the shell comes before the module is made, without a form
  } cases[] = {{true, true}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saysLoading ? "loading text set" : "no loading text");
    P().Clear();
    web::WebApplication slow;
    ConfigureTestApp(slow);
    std::promise<void> go;
    std::shared_future<void> gone = go.get_future().share();
    std::atomic<bool> made{false};
    slow.RegisterSessionModule([&](web::Session& s) -> std::unique_ptr<web::SessionModule> {
      return std::make_unique<SlowModule>(s, c.saysLoading, gone, made);
    });
    slow.RegisterLoginForm<MainT>();
    unsigned short at = slow.Start();
    // Without an early shell the page waits for the module, made once this lets it go.
    std::thread release([&] {
      std::this_thread::sleep_for(std::chrono::seconds(2));
      go.set_value();
    });
    Page p(at);
    bool madeAtShell = made;
    json ops = ShellOps(p.shell.body);
    EXPECT_EQ(p.shell.status, 200);
    EXPECT_EQ(madeAtShell, !c.early);
    // Either way the shell has the module's look.
    EXPECT_NE(p.shell.body.find("theme-material size-big"), std::string::npos);
    if (c.early) {
      EXPECT_NE(p.shell.body.find(">Connecting to the database</div>"), std::string::npos);
      EXPECT_TRUE(ops.is_array() && ops.empty());
    } else {
      ASSERT_TRUE(ops.is_array());
      EXPECT_FALSE(ops.empty());
    }
    // The login form comes by poll, numbered from the first, and takes taps.
    json shown = p.WaitOp("show");
    EXPECT_FALSE(shown.is_null());
    ASSERT_FALSE(p.ops.empty());
    EXPECT_EQ(p.ops.front()["n"], 1);
    p.Click("count");
    EXPECT_TRUE(p.WaitProp("label", "text", "count 1"));
    release.join();
    slow.Stop();
  }
}

}  // namespace
}  // namespace webtest
