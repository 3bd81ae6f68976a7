// A page of forms that uses every control kind, for the browser tests. Prints the port it
// listens on, then serves until stdin closes or it gets SIGTERM/SIGINT.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "WebTestSupport.h"
#include "platform/web/Controls.h"
#include "platform/web/Session.h"
#include "platform/web/WebApplication.h"

using namespace web;

namespace {

std::string g_jpeg;  // a small picture made at start

void MakeJpeg(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = 76;
  c.image_height = 72;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(76 * 3);
  for (int y = 0; y < 72; ++y) {
    for (int x = 0; x < 76; ++x) {
      row[x * 3] = static_cast<unsigned char>(x * 3);
      row[x * 3 + 1] = static_cast<unsigned char>(y * 3);
      row[x * 3 + 2] = 200;
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
}

// Theme and size from the cookies, as the system's session module does.
class PageModule : public SessionModule {
 public:
  explicit PageModule(Session& s) {
    s.SetTouchTheme(s.Cookie("_theme"));
    std::string v = s.Cookie("_view");
    s.SetBigControls(!v.empty() && v != "0");
    s.SetLoadingMessage("Зачекайте...");
    // "_slow" stands for a database attachment that takes that many milliseconds.
    std::string slow = s.Cookie("_slow");
    if (!slow.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(slow.c_str())));
  }
};

class Dialog : public TUnimForm {
 public:
  Dialog() {
    SetCaption("Dialog <1>");
    SetDesignSize(320, 220);
    SetCloseButton(false);
    auto* text = new TUnimLabel(this);
    text->SetCaption("Choose");
    auto* bar = new TUnimContainerPanel(this);
    bar->SetAlign(TAlign::alBottom);
    bar->SetLayout("hbox");
    bar->SetHeight(56);
    auto* ok = new TUnimBitBtn(bar);
    ok->Name = "dlgOk";
    ok->SetCaption("OK");
    ok->SetUI("action");
    ok->ModalResult = mrOk;
    auto* cancel = new TUnimBitBtn(bar);
    cancel->Name = "dlgCancel";
    cancel->SetCaption("Cancel");
    cancel->SetUI("decline");
    cancel->ModalResult = mrCancel;
  }
};

// A dialog as tall as its fields: a design width and no height.
class TallDialog : public TUnimForm {
 public:
  TallDialog() {
    SetCaption("Fields");
    SetDesignSize(320, 0);
    SetScrollable(true);
    for (int i = 1; i <= 6; ++i) {
      auto* e = new TUnimEdit(this);
      e->Name = "tall" + std::to_string(i);
      e->SetAlign(TAlign::alTop);
    }
    auto* bar = new TUnimContainerPanel(this);
    bar->SetAlign(TAlign::alBottom);
    bar->SetHeight(56);
    auto* ok = new TUnimBitBtn(bar);
    ok->Name = "tallOk";
    ok->SetCaption("OK");
    ok->ModalResult = mrOk;
  }
};

class Gallery : public TUnimForm {
 public:
  Gallery() {
    SetCaption("Gallery");
    SetClientScript("window.markList = (list, text) => { list.el.dataset.marked = text; };");
    SetCloseButton(false);
    TitleButtons = {{1, "refresh", false, true}, {2, "add", true, true}};
    OnTitleButtonClick = [this](TUnimTitleButton* b) {
      Say("title " + std::to_string(b->ButtonId));
    };
    icons.Add("/cgi/favicon.svg");

    auto* head = new TUnimPanel(this);
    head->SetAlign(TAlign::alTop);
    status = new TUnimLabel(head);
    status->Name = "status";
    status->SetCaption("<b>not bold</b> & co");
    auto* red = new TUnimLabel(head);
    red->Name = "red";
    red->SetCaptionHtml("<font color=\"#FF0000\">red</font>");
    auto* foot = new TUnimLabel(this);
    foot->Name = "foot";
    foot->SetAlign(TAlign::alBottom);
    foot->SetHeight(23);
    foot->SetAlignment("center");
    foot->SetCaption("footer");

    tabs = new TUnimTabPanel(this);
    tabs->Name = "tabs";
    tabs->SetAlign(TAlign::alClient);
    tabs->OnChange = [this](TObject*) { Say("tab " + tabs->ActivePage()->Caption()); };
    Inputs(new TUnimTabSheet(tabs));
    Lists(new TUnimTabSheet(tabs));
    Dialogs(new TUnimTabSheet(tabs));
    Pictures(new TUnimTabSheet(tabs));
    Menu(new TUnimTabSheet(tabs));
    Stock(new TUnimTabSheet(tabs));
    tabs->SetActivePageIndex(0);

    menu = new TUnimMenu(this);
    menu->Name = "menu";
    menu->SetImages(&icons);
    for (int i = 0; i < 3; ++i) {
      auto* it = new TUnimMenuItem(menu);
      it->Name = "item" + std::to_string(i);
      it->SetCaption("Item " + std::to_string(i));
      it->MenuId = 10 + i;
      it->SetImageIndex(0);
    }
    menu->OnClick = [this](TUnimMenuItem* it) {
      menu->SetVisible(false);
      Say("menu " + std::to_string(it->MenuId));
    };
  }

  void Say(const std::string& s) { status->SetCaption(s); }

  TUnimButton* Button(Component* parent, const char* name, std::function<void()> f) {
    auto* b = new TUnimButton(parent);
    b->Name = name;
    b->SetCaption(name);
    b->OnClick = [f](TObject*) { f(); };
    return b;
  }

  void Inputs(TUnimTabSheet* page) {
    page->SetCaption("Inputs");
    auto* fs = new TUnimFieldSet(page);
    fs->SetTitle("Person & <co>");
    name = new TUnimEdit(fs);
    name->Name = "name";
    name->SetFieldLabel("Name");
    name->OnKeyUp = [this](TObject*, int& key, TShiftState) {
      if (key == 13) Say("enter " + name->Text());
    };
    // A scanner's search: Enter looks the code up for a while, then clears the text.
    auto* code = new TUnimEdit(fs);
    code->Name = "code";
    code->SetFieldLabel("Code");
    // Codes a scanner types into the amount, or with no input focused, come here.
    code->SetTakesScans(true);
    code->OnKeyUp = [this, code](TObject*, int& key, TShiftState) {
      if (key != 13) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      scanned += (scanned.empty() ? "" : " ") + code->Text();
      Say("scanned " + scanned);
      code->SetText("");
    };
    auto* pass = new TUnimEdit(fs);
    pass->Name = "pass";
    pass->SetFieldLabel("Password");
    pass->SetFieldLabelAlign("top");
    pass->SetPasswordChar('*');
    memo = new TUnimMemo(fs);
    memo->Name = "memo";
    memo->Lines = {"first line"};
    num = new TUnimNumberEdit(fs);
    num->Name = "num";
    num->SetFieldLabel("Amount");
    num->SetDecimals(2);
    num->SetClientConfig("inputmode", "decimal");
    auto* comment = new TUnimMemo(fs);
    comment->Name = "comment";
    comment->SetMaxLength(10);
    sel = new TUnimSelect(fs);
    sel->Name = "sel";
    sel->SetFieldLabel("Theme");
    sel->Items = {"neptune", "triton", "ios", "material"};
    sel->SetItemIndex(0);
    combo = new TUnimComboBox(fs);
    combo->Name = "combo";
    combo->SetFieldLabel("Depot");
    combo->AddItem("Kitchen", 7);
    combo->AddItem("Bar", 9);
    combo->SetItemIndex(0);
    combo->OnChange = [this](TObject*) { Say("depot " + std::to_string(combo->SelectedObject())); };
    date = new TUnimDatePicker(fs);
    date->Name = "date";
    date->SetFieldLabel("Day");
    date->SetDateFormat("dd.MM.yyyy");
    date->SetDate(rtl::EncodeDate(2026, 3, 7));
    date->OnChange = [this](TObject*) {
      auto d = date->Date();
      Say(d ? "date " + rtl::FormatDateTime("dd.mm.yyyy", *d) : "date none");
    };
    auto* dbedit = new TUnimDBEdit(fs);
    dbedit->Name = "dbname";
    dbedit->SetFieldLabel("Dish");
    dbedit->SetDataSource(&view);
    dbedit->SetDataField("NAME");
    auto* lookup = new TUnimDBLookupComboBox(fs);
    lookup->Name = "lookup";
    lookup->SetFieldLabel("Supplier");
    lookup->SetClearButton(true);
    lookup->SetDataSource(&view);
    lookup->SetDataField("SUPP");
    lookup->SetListSource(&suppliers);
    auto* item = new TUnimEdit(fs);
    item->Name = "item";
    item->SetFieldLabel("Item");
    item->SetReadOnly(true);
    item->SetWordWrap(true);
    item->SetText("Борошно пшеничне вищого ґатунку 2 кг 4820000000031 (мішок паперовий)");
    Button(page, "setnum", [this] { num->SetValue(1.2345); });
    // A handler that takes its time, then hands the focus to the amount.
    Button(page, "focusnum", [this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(600));
      num->SetFocus(true);
      Say("focus asked " + std::to_string(++focusAsked));
    });
    Button(page, "echo", [this] {
      Say("echo " + name->Text() + "|" + memo->Text() + "|" +
          (num->Value() ? std::to_string(*num->Value()) : "-") + "|" + sel->Text() + "|" +
          view.ViewFieldText("NAME") + "|" + view.ViewFieldText("SUPP"));
    });
  }

  void Lists(TUnimTabSheet* page) {
    page->SetCaption("Lists");
    page->SetLayout("hbox");
    view.fields = {"NAME", "QTY", "GROUPTEXT", "SUPP"};
    view.html = {"QTY"};
    view.rows = {{"Tea", "<font color=\"#FF0000\">2</font>", "Drinks", "1"},
                 {"<img src=x onerror=\"window.pwned=1\">", "1", "Drinks", ""},
                 {"Soup & bread", "1", "Food", "2"}};
    suppliers.fields = {"IDKEY", "TEXT"};
    suppliers.rows = {{"1", "Milk & Co"}, {"2", "Bakery <1>"}};
    auto* search = new TUnimEdit(page);
    search->Name = "search";
    // As a menu search does: Enter hands the focus to the list, which closes the keyboard.
    search->OnKeyUp = [this](TObject*, int& key, TShiftState) {
      if (key == 13) grid->SetFocus();
    };
    grid = new TUnimDBListGrid(page);
    grid->Name = "grid";
    grid->SetDataSource(&view);
    grid->Columns.resize(2);
    grid->Columns[0].FieldName = "NAME";
    grid->Columns[0].Title = "Dish";
    grid->Columns[1].FieldName = "QTY";
    grid->Columns[1].Title = "Qty";
    grid->Columns[1].Alignment = "center";
    grid->Columns[1].Width = 60;
    grid->SetShowTitles(true);
    grid->SetItemHeight(50);
    grid->SetStriped(true);
    grid->SetGrouping("GROUPTEXT", true);
    grid->SetDisclosure(true);
    grid->OnClick = [this](TObject*) { Say("tapped " + view.ViewFieldText("NAME")); };
    grid->OnDisclose = [this](TObject*) { Say("disclosed " + view.ViewFieldText("NAME")); };
    auto* tree = new TUnimNestedList(page);
    tree->Name = "tree";
    auto* drinks = tree->Add(nullptr, "Drinks");
    tree->Add(drinks, "Tea", 101);
    tree->Add(drinks, "Coffee <hot>", 102);
    tree->Add(nullptr, "Bread", 103);
    tree->OnLeafClick = [this, tree](TObject*) {
      Say("leaf " + std::to_string(tree->Selected()->Data) + " " + tree->Selected()->Text);
    };
  }

  void Dialogs(TUnimTabSheet* page) {
    page->SetCaption("Dialogs");
    Button(page, "modal", [this] { Say("modal " + std::to_string(FormOf<Dialog>().ShowModal())); });
    Button(page, "tall", [this] { Say("tall " + std::to_string(FormOf<TallDialog>().ShowModal())); });
    Button(page, "msg", [this] {
      UniSession().ShowMessage("Помилка! <b>not bold</b>");
      Say("msg done");
    });
    Button(page, "prompt", [this] {
      std::string v;
      int r = UniSession().Prompt("Reason?", v, true);
      std::string flat = v;
      for (char& c : flat)
        if (c == '\n') c = '/';
      Say("prompt " + std::to_string(r) + " " + flat);
    });
    Button(page, "shortprompt", [this] {
      std::string v;
      int r = UniSession().Prompt("Why?", v, true, mtConfirmation, mbOK | mbCancel, 5);
      Say("short " + std::to_string(r) + " " + v);
    });
    Button(page, "confirm", [this] {
      UniSession().MessageDlg("Sure?", mtConfirmation, mbYes | mbNo,
                              [this](int r) { Say("confirm " + std::to_string(r)); });
    });
    stopBtn = Button(page, "stopBtn", [this] { stop = true; });
    stopBtn->SetVisible(false);
    Button(page, "progress", [this] {
      stop = false;
      stopBtn->SetVisible(true);
      for (int i = 0; i < 300 && !stop; ++i) {
        Say("step " + std::to_string(i));
        UniSession().Synchronize();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      stopBtn->SetVisible(false);
      Say(stop ? "stopped" : "ran out");
    });
    Button(page, "showmenu", [this] { menu->SetVisible(true); });
    Button(page, "calljs", [this] {
      UniSession().CallClient("markList", {Session::Ref(grid), "marked <ok>"});
    });
    auto* mask = new TUniScreenMask(this);
    mask->SetAttachedControl(Button(
        page, "slowload", [] { std::this_thread::sleep_for(std::chrono::milliseconds(800)); }));
    mask->SetTargetControl(grid);
    mask->SetMessage("Зачекайте будь ласка");
    Button(page, "restart", [] {
      UniSession().SetCookie("_theme", "material", rtl::IncDay(rtl::Today(), 40));
      UniSession().Restart();
    });
  }

  void Pictures(TUnimTabSheet* page) {
    page->SetCaption("Pictures");
    auto* car = new TUnimCarousel(page);
    car->Name = "carousel";
    car->SetAlign(TAlign::alClient);
    car->OnChange = [this, car](TObject*) {
      Say("page " + std::to_string(car->ActivePageIndex()));
    };
    auto* p1 = new TUnimCarouselPage(car);
    auto* img = new TUnimImage(p1);
    img->Name = "picture";
    img->LoadFromFile(g_jpeg);
    img->SetWidth(img->Picture().width);
    img->SetHeight(img->Picture().height);
    auto* row = new TUnimContainerPanel(p1);
    row->SetLayout("hbox");
    row->SetHeight(60);
    auto* a = Button(row, "flex1", [] {});
    a->SetFlex(1);
    auto* b = Button(row, "flex2", [] {});
    b->SetFlex(2);
    b->SetBadgeText("3");
    b->SetFontBold(true);
    b->SetFontColor(clRed);
    auto* iconBtn = Button(row, "iconbtn", [] {});
    iconBtn->SetImages(&icons);
    iconBtn->SetImageIndex(0);
    iconBtn->SetIconAlign("top");
    iconBtn->SetCls("custom64Glyph");
    auto* p2 = new TUnimCarouselPage(car);
    // A hall plan with 50 px of room beyond its furthest table; a tap on table 0 moves table 5
    // 400 px right and 600 px down, as a plan changed meanwhile does.
    auto* sb = new TUnimScrollBox(p2);
    sb->Name = "hall";
    sb->SetAlign(TAlign::alClient);
    sb->SetScrollIndicators(true);
    sb->SetScrollWidth(50);
    std::vector<TUnimButton*> tables;
    for (int i = 0; i < 6; ++i) {
      auto* t = Button(sb, ("table" + std::to_string(i)).c_str(), [] {});
      t->SetLeft(10 + (i % 3) * 90);
      t->SetTop(10 + (i / 3) * 90);
      t->SetWidth(80);
      t->SetHeight(80);
      t->Tag = i;
      tables.push_back(t);
    }
    for (auto* t : tables)
      t->OnClick = [this, far = tables[5]](TObject* s) {
        if (s->Tag == 0) {
          far->SetLeft(far->Left() + 400);
          far->SetTop(far->Top() + 600);
        }
        Say("table " + std::to_string(s->Tag));
      };
    // A bill's rows on the last page: scrolling them must not flip the page.
    auto* p3 = new TUnimCarouselPage(car);
    billRows.fields = {"NAME"};
    for (int i = 0; i < 40; ++i) billRows.rows.push_back({"Bill row " + std::to_string(i)});
    auto* bill = new TUnimDBListGrid(p3);
    bill->Name = "billrows";
    bill->SetAlign(TAlign::alClient);
    bill->Columns.resize(1);
    bill->Columns[0].FieldName = "NAME";
    bill->SetDataSource(&billRows);
  }

  // A waiter's menu: 500 dishes in groups of 25; a tap adds one to the dish's quantity, as an
  // order does, and only that row changes.
  void Menu(TUnimTabSheet* page) {
    page->SetCaption("Menu");
    dishes.fields = {"NAME", "QTY", "GRP"};
    for (int i = 0; i < 500; ++i)
      dishes.rows.push_back({"Dish " + std::to_string(i), "", "Group " + std::to_string(i / 25)});
    auto* bar = new TUnimContainerPanel(page);
    bar->SetAlign(TAlign::alTop);
    bar->SetLayout("hbox");
    bar->SetHeight(50);
    Button(bar, "othermenu", [this] {
      for (auto& r : dishes.rows) r[1] = "";
      std::reverse(dishes.rows.begin(), dishes.rows.end());
      ++dishes.rowSet;
      ++dishes.version;
    });
    auto* list = new TUnimDBListGrid(page);
    list->Name = "dishes";
    list->SetAlign(TAlign::alClient);
    list->SetDataSource(&dishes);
    list->Columns.resize(2);
    list->Columns[0].FieldName = "NAME";
    list->Columns[1].FieldName = "QTY";
    list->Columns[1].Width = 60;
    list->SetItemHeight(50);
    list->SetGrouping("GRP", true);
    list->OnClick = [this](TObject*) {
      std::string& q = dishes.rows[dishes.current][1];
      q = std::to_string(q.empty() ? 1 : std::stoi(q) + 1);
      ++dishes.version;
      Say("ordered " + dishes.rows[dishes.current][0] + " " + q);
    };
  }

  // A stock clerk's search: 10 000 items, some names long enough to wrap.
  void Stock(TUnimTabSheet* page) {
    page->SetCaption("Stock");
    goods.fields = {"NAME", "QTY"};
    for (int i = 0; i < 10000; ++i)
      goods.rows.push_back({"Item " + std::to_string(i) +
                                (i % 7 == 3 ? " Молоко пастеризоване 2,5% 900 г 4820000123457" : ""),
                            std::to_string(i % 13)});
    auto* search = Button(page, "newsearch", [this] {
      for (auto& r : goods.rows) r[0] = "Found " + r[0];
      goods.current = 0;
      ++goods.rowSet;
      ++goods.version;
    });
    search->SetAlign(TAlign::alTop);
    // Another row set, standing on a row far down.
    Button(page, "findat", [this] {
      for (auto& r : goods.rows) r[0] = "At " + r[0];
      goods.current = 5000;
      ++goods.rowSet;
      ++goods.version;
    })->SetAlign(TAlign::alTop);
    auto* list = new TUnimDBListGrid(page);
    list->Name = "goods";
    list->SetAlign(TAlign::alClient);
    list->SetDataSource(&goods);
    list->Columns.resize(2);
    list->Columns[0].FieldName = "NAME";
    list->Columns[1].FieldName = "QTY";
    list->Columns[1].Width = 50;
    list->Columns[1].Alignment = "right";
    list->SetStriped(true);
    list->OnClick = [this](TObject*) { Say("picked " + goods.rows[goods.current][0]); };
  }

  TUniImageList icons;
  webtest::MemoryView view, suppliers, dishes, goods, billRows;
  TUnimLabel* status;
  TUnimEdit* name;
  TUnimMemo* memo;
  TUnimNumberEdit* num;
  int focusAsked = 0;
  std::string scanned;
  TUnimSelect* sel;
  TUnimComboBox* combo;
  TUnimDatePicker* date;
  TUnimTabPanel* tabs;
  TUnimDBListGrid* grid;
  TUnimMenu* menu;
  TUnimButton* stopBtn;
  bool stop = false;
};

}  // namespace

int main(int argc, char** argv) {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  g_jpeg =
      (std::filesystem::temp_directory_path() / ("testpage-" + std::to_string(getpid()) + ".jpg"))
          .string();
  MakeJpeg(g_jpeg);
  WebApplication app;
  app.FrameworkFilesRoot = std::string(SERVANTO_CLIENT_DIR) + "/";
  app.Title = "Test page";
  app.ExtLocale = "ukr";
  app.BindAddress = "127.0.0.1";
  app.Port = argc > 1 ? static_cast<unsigned short>(std::atoi(argv[1])) : 0;
  app.CustomCSS = ".list-group { background-color: #1985D0; color: #ffffff; }";
  app.ServerMessages.InvalidSessionMessage = "Час очікування вичерпано. Сесія закрита.";
  app.ConnectionFailureRecovery.ErrorMessage = "Помилка з`єднання";
  app.ConnectionFailureRecovery.RetryMessage = "Повторна спроба...";
  app.RegisterSessionModule(
      [](Session& s) -> std::unique_ptr<SessionModule> { return std::make_unique<PageModule>(s); });
  app.RegisterLoginForm<Gallery>();
  std::printf("%u\n", app.Start());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&stop, &sig);
  app.Stop();
  std::filesystem::remove(g_jpeg);
  return 0;
}
