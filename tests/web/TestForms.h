#pragma once
// Forms and a session module for the loopback tests; every handler notes what it did.
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "WebTestSupport.h"
#include "platform/web/Controls.h"
#include "platform/web/Session.h"
#include "platform/web/WebApplication.h"

namespace webtest {

using namespace web;

class Probe {
 public:
  void Add(const std::string& s) {
    std::lock_guard lk(mu_);
    log_.push_back(s);
  }
  std::vector<std::string> Log() {
    std::lock_guard lk(mu_);
    return log_;
  }
  int Count(const std::string& s) {
    std::lock_guard lk(mu_);
    int n = 0;
    for (auto& l : log_) n += l == s;
    return n;
  }
  bool Has(const std::string& s) { return Count(s) > 0; }
  int IndexOf(const std::string& s) {
    std::lock_guard lk(mu_);
    for (size_t i = 0; i < log_.size(); ++i)
      if (log_[i] == s) return static_cast<int>(i);
    return -1;
  }
  bool WaitFor(const std::string& s, int ms = 5000) {
    for (int i = 0; i < ms / 10; ++i) {
      if (Has(s)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Has(s);
  }
  void Clear() {
    std::lock_guard lk(mu_);
    log_.clear();
  }
  std::string value;  // an id handed from a handler to the test

 private:
  std::mutex mu_;
  std::vector<std::string> log_;
};

inline Probe& P() {
  static Probe p;
  return p;
}

class TestModule : public SessionModule {
 public:
  explicit TestModule(Session& s) {
    s.SetTouchTheme(s.Cookie("_theme"));
    s.SetBigControls(s.Cookie("_view") == "1");
    s.SetLoadingMessage("Wait <please> & see");
    // The accessor reaches the module while it is still being made.
    P().Add(&SessionModuleOf<TestModule>() == this ? "accessor ok" : "accessor wrong");
    P().Add("module create lang=" + s.Cookie("_Lang") +
            " ios=" + std::to_string((s.Platforms() & upiOS) != 0) + " ip=" + s.RemoteAddress());
  }
  ~TestModule() override { P().Add("module destroy"); }
};

class Dialog : public TUnimForm {
 public:
  Dialog() {
    SetCaption("Dialog");
    SetDesignSize(300, 200);
    auto* ok = new TUnimButton(this);
    ok->Name = "dlgOk";
    ok->ModalResult = mrOk;
    auto* yes = new TUnimButton(this);
    yes->Name = "dlgYes";
    yes->ModalResult = mrYes;
    auto* box = new TUnimButton(this);
    box->Name = "dlgBox";
    box->OnClick = [](TObject*) {
      int r = UniSession().MessageDlg("inner", mtInformation, mbOK);
      P().Add("inner answered " + std::to_string(r));
    };
    auto* keepBtn = new TUnimButton(this);
    keepBtn->Name = "dlgKeep";
    keepBtn->OnClick = [this](TObject*) {
      keep = true;
      Close();
    };
    note = new TUnimEdit(this);
    note->Name = "dlgNote";
    auto* say = new TUnimButton(this);
    say->Name = "dlgSay";
    say->OnClick = [this](TObject*) { P().Add("note " + note->Text()); };
    OnClose = [this](TObject*, TCloseAction& action) {
      if (keep) {
        keep = false;
        action = TCloseAction::caNone;
        P().Add("close refused");
        Close();  // asking again from inside OnClose does nothing
      } else {
        P().Add("closing");
      }
    };
    OnDestroy = [](TObject*) { P().Add("dialog destroy"); };
  }
  bool keep = false;
  TUnimEdit* note;
};

class Unshown : public TUnimForm {
 public:
  Unshown() {
    button = new TUnimButton(this);
    button->OnClick = [](TObject*) { P().Add("unshown clicked"); };
  }
  TUnimButton* button;
};

class MainT : public TUnimForm {
 public:
  MainT() {
    SetCaption("Main");
    label = new TUnimLabel(this);
    label->Name = "label";
    edit = new TUnimEdit(this);
    edit->Name = "edit";
    edit->OnKeyUp = [this](TObject*, int& key, TShiftState) {
      if (key == 13) label->SetCaption("typed " + edit->Text());
    };
    // A scanner's search: Enter takes the code and clears the text for the next one.
    scan = new TUnimEdit(this);
    scan->Name = "scan";
    scan->OnKeyUp = [this](TObject*, int& key, TShiftState) {
      if (key != 13) return;
      P().Add("scanned " + scan->Text());
      scan->SetText("");
    };
    // A scanner's search whose code opens an editor; the text clears once the editor closes.
    scanEdit = new TUnimEdit(this);
    scanEdit->Name = "scanEdit";
    scanEdit->OnKeyUp = [this](TObject*, int& key, TShiftState) {
      if (key != 13) return;
      const std::string code = scanEdit->Text();
      P().Add("editing " + code);
      Dialog& editor = FormOf<Dialog>();
      editor.note->SetFocus();
      editor.ShowModal();
      P().Add("edited " + code);
      scanEdit->SetText("");
      scanEdit->SetFocus();
    };
    view.fields = {"NAME", "CODE", "HTML"};
    view.rows = {{"Tea", "1", "<font color=\"#FF0000\">1</font>"},
                 {"Cake <b>", "2", ""},
                 {"Soup & bread", "3", ""}};
    view.readOnly = {"CODE"};
    view.html = {"HTML"};
    list = new TUnimDBListGrid(this);
    list->Name = "list";
    list->Columns.resize(2);
    list->Columns[0].FieldName = "NAME";
    list->Columns[0].Title = "Name";
    list->Columns[1].FieldName = "HTML";
    list->Columns[1].Title = "Qty";
    list->SetDataSource(&view);
    list->OnClick = [this](TObject*) {
      P().Add("tap current=" + std::to_string(view.current) + " " + view.ViewFieldText("NAME"));
    };
    menu.fields = {"NAME", "PRICE", "GRP"};
    menu.rows = MenuRows(500);
    menuList = new TUnimDBListGrid(this);
    menuList->Name = "menu";
    menuList->Columns.resize(2);
    menuList->Columns[0].FieldName = "NAME";
    menuList->Columns[1].FieldName = "PRICE";
    menuList->SetGrouping("GRP", true);
    menuList->SetDataSource(&menu);
    menuList->OnClick = [this](TObject*) { P().Add("menu tap " + menu.ViewFieldText("NAME")); };
    // Changes the menu's rows as the edit's text says: "change I", "insert I", "remove I",
    // "reread" (another row set, same rows) or "other" (another row set).
    Button("menudo", [this] {
      std::string cmd = edit->Text();
      int i = cmd.find(' ') == std::string::npos ? 0 : std::stoi(cmd.substr(cmd.find(' ') + 1));
      if (cmd.rfind("change", 0) == 0) menu.rows[i][1] = "changed";
      if (cmd.rfind("insert", 0) == 0)
        menu.rows.insert(menu.rows.begin() + i, {"new dish", "1", menu.rows[i][2]});
      if (cmd.rfind("remove", 0) == 0) menu.rows.erase(menu.rows.begin() + i);
      if (cmd == "reread") ++menu.rowSet;
      if (cmd == "other") {
        menu.rows = MenuRows(3);
        ++menu.rowSet;
      }
      ++menu.version;
    });
    stock.fields = {"NAME"};
    for (int i = 0; i < 10000; ++i) stock.rows.push_back({"item " + std::to_string(i)});
    auto* stockList = new TUnimDBListGrid(this);
    stockList->Name = "stock";
    stockList->Columns.resize(1);
    stockList->Columns[0].FieldName = "NAME";
    stockList->SetDataSource(&stock);
    stockList->OnClick = [this](TObject*) {
      P().Add("stock tap " + std::to_string(stock.current) + " " + stock.ViewFieldText("NAME"));
    };
    // "change I", "insert I", or "search I": another row set standing on row I.
    Button("stockdo", [this] {
      std::string cmd = edit->Text();
      int i = std::stoi(cmd.substr(cmd.find(' ') + 1));
      if (cmd.rfind("change", 0) == 0) stock.rows[i][0] = "changed";
      if (cmd.rfind("insert", 0) == 0) stock.rows.insert(stock.rows.begin() + i, {"new item"});
      if (cmd.rfind("search", 0) == 0) {
        for (auto& r : stock.rows) r[0] = "found " + r[0];
        stock.current = i;
        ++stock.rowSet;
      }
      ++stock.version;
    });
    auto* dbedit = new TUnimDBEdit(this);
    dbedit->Name = "dbedit";
    dbedit->SetDataSource(&view);
    dbedit->SetDataField("NAME");
    auto* code = new TUnimDBEdit(this);
    code->Name = "code";
    code->SetDataSource(&view);
    code->SetDataField("CODE");
    num = new TUnimNumberEdit(this);
    num->Name = "num";
    num->SetDecimals(2);
    note = new TUnimMemo(this);
    note->Name = "note";
    note->SetMaxLength(5);
    // Texts the server replaces: a password, a read-only text, one left empty.
    auto* pass = new TUnimEdit(this);
    pass->Name = "pass";
    pass->SetPasswordChar('*');
    auto* fixed = new TUnimEdit(this);
    fixed->Name = "fixed";
    fixed->SetText("fixed");
    fixed->SetReadOnly(true);
    auto* blank = new TUnimEdit(this);
    blank->Name = "blank";
    Button("fill", [this, pass, fixed, blank] {
      edit->SetText("x");
      note->Lines = {"x"};
      num->SetValue(2);
      pass->SetText("");
      fixed->SetText("y");
      blank->SetText("z");
    });
    Button("inputs", [this] {
      P().Add("inputs " + std::to_string(num->Value().value_or(-1)) + " " + note->Text());
    });
    Button("state", [this] {
      const char* st[] = {"inactive", "browse", "edit", "insert"};
      P().Add(std::string("state ") + st[static_cast<int>(view.state)] + " " +
              view.ViewFieldText("NAME") + " code " + view.ViewFieldText("CODE"));
    });
    Button("count", [this] {
      P().Add("count");
      label->SetCaption("count " + std::to_string(P().Count("count")));
    });
    Button("modal", [this] {
      struct Unwound {
        ~Unwound() { P().Add("modal handler left"); }
      } guard;
      P().Add("modal start");
      int r = FormOf<Dialog>().ShowModal();
      P().Add("modal " + std::to_string(r));
      label->SetCaption("modal " + std::to_string(r));
    });
    Button("prompt", [this] {
      std::string v = "default";
      int r = UniSession().Prompt("Reason?", v, true);
      label->SetCaption("prompt " + std::to_string(r) + " " + v);
    });
    Button("shortprompt", [this] {
      std::string v = "ab";
      int r = UniSession().Prompt("Why?", v, false, mtConfirmation, mbOK | mbCancel, 4);
      label->SetCaption("short " + std::to_string(r) + " " + v);
    });
    Button("confirm", [this] {
      UniSession().MessageDlg("Sure?", mtConfirmation, mbYes | mbNo, [this](int r) {
        label->SetCaption("confirmed " + std::to_string(r));
      });
      label->SetCaption("asked");
    });
    Button("sync", [this] {
      stop = false;
      for (int i = 0; i < 500 && !stop; ++i) {
        label->SetCaption("step " + std::to_string(i));
        UniSession().Synchronize();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      P().Add(stop ? "sync stopped" : "sync ran out");
      label->SetCaption(stop ? "stopped" : "ran out");
    });
    Button("stop", [this] {
      stop = true;
      P().Add("stop");
    });
    Button("slow", [] {
      P().Add("slow started");
      for (int i = 0; i < 60; ++i) {
        UniSession().Synchronize();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      P().Add("slow finished");
    });
    Button("fail", [] { throw std::runtime_error("boom <b>"); });
    Button("restart", [] {
      UniSession().SetCookie("_theme", "ios", rtl::EncodeDate(2030, 1, 1));
      UniSession().Restart();
      P().Add("after restart call");
    });
    Button("unshown", [] { P().value = FormOf<Unshown>().button->Id(); });
    Button("gone", [] { P().Add("gone clicked"); })->SetVisible(false);
    Button("off", [] { P().Add("off clicked"); })->SetEnabled(false);
    Button("breakview", [this] {
      view.failRows = true;
      ++view.version;
    });
    OnDestroy = [](TObject*) { P().Add("main destroy"); };
    OnResize = [this](TObject*) {
      P().Add("resize " + std::to_string(Width()) + " " + std::to_string(Height()) + " " +
              std::to_string(list->Width()));
    };
    OnScreenResize = [](TObject*, int W, int H) {
      P().Add("screen " + std::to_string(W) + " " + std::to_string(H));
    };
    OnReady = [](TObject*) { P().Add("ready"); };
  }
  TUnimButton* Button(const char* name, std::function<void()> f) {
    auto* b = new TUnimButton(this);
    b->Name = name;
    b->SetCaption(name);
    b->OnClick = [f](TObject*) { f(); };
    return b;
  }

  TUnimLabel* label;
  TUnimEdit* edit;
  TUnimEdit* scan;
  TUnimEdit* scanEdit;
  // Dish I of a grouped menu: fifty dishes a group.
  static std::vector<std::vector<std::string>> MenuRows(int n) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < n; ++i)
      rows.push_back({"dish " + std::to_string(i), std::to_string(10 + i % 7) + ".50",
                      "group " + std::to_string(i / 50)});
    return rows;
  }

  TUnimDBListGrid* list;
  TUnimDBListGrid* menuList;
  MemoryView menu, stock;
  TUnimNumberEdit* num;
  TUnimMemo* note;
  MemoryView view;
  bool stop = false;
};

class LoginT : public TUnimForm {
 public:
  LoginT() {
    auto* ok = new TUnimButton(this);
    ok->Name = "loginOk";
    ok->ModalResult = mrOk;
    auto* cancel = new TUnimButton(this);
    cancel->Name = "loginCancel";
    cancel->ModalResult = mrCancel;
  }
};

// A loopback application serving the client files, with the test session module.
inline void ConfigureTestApp(web::WebApplication& app) {
  app.FrameworkFilesRoot = std::string(SERVANTO_CLIENT_DIR) + "/";
  app.BindAddress = "127.0.0.1";
  app.Port = 0;
  app.RegisterSessionModule([](Session& s) -> std::unique_ptr<SessionModule> {
    return std::make_unique<TestModule>(s);
  });
}

}  // namespace webtest
