#include "screens/shell/mWaiterLogin.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "common/ULang.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Text.h"
#include "platform/web/WebApplication.h"
#include "screens/shell/ShellPictures.h"
#include "session/MainModule.h"

using namespace web;

namespace {

constexpr int kPanelWidth = 341;
constexpr int kPanelHeight = 465;

// A cookie that should hold a number; anything else is an error, worded as the conversion's.
int CookieNumber(const std::string& text) {
  int v;
  if (!rtl::TryStrToInt(text, v))
    throw std::invalid_argument("'" + text + "' is not a valid integer value");
  return v;
}

void ShowPicture(TUnimImage* image, const char* name) {
  std::string bytes(ShellPicture(name));
  if (!ReadJpegInfo(bytes)) throw std::runtime_error(std::string("JPEG error: ") + name);
  image->SetUrl(image->GetSession().App().PublishResource(std::move(bytes), "image/jpeg"));
}

TUnimSelect* NewSelect(Component* parent, const char* name, std::vector<std::string> items,
                       int marginTop) {
  auto* s = new TUnimSelect(parent);
  s->Name = name;
  s->Items = std::move(items);
  s->SetAlign(TAlign::alTop);
  s->SetFieldLabelAlign("top");
  s->SetMargins(marginTop, 7, 7, 7);
  return s;
}

}  // namespace

TUnimWaiterLogin::TUnimWaiterLogin() {
  Name = "UnimWaiterLogin";
  SetCloseButton(false);
  SetScrollable(true);

  UnimScrollBox1 = new TUnimScrollBox(this);
  UnimScrollBox1->Name = "UnimScrollBox1";
  UnimScrollBox1->SetAlign(TAlign::alClient);

  UnimTabPanel1 = new TUnimTabPanel(UnimScrollBox1);
  UnimTabPanel1->Name = "UnimTabPanel1";
  UnimTabPanel1->SetWidth(kPanelWidth);
  UnimTabPanel1->SetHeight(kPanelHeight);

  // Sign-in tab: picture, password, the two buttons; version and client lines at the foot.
  UnimTabSheet1 = new TUnimTabSheet(UnimTabPanel1);
  UnimTabSheet1->Name = "UnimTabSheet1";
  UnimTabSheet1->SetCaption("Login");

  UnimImage1 = new TUnimImage(UnimTabSheet1);
  UnimImage1->Name = "UnimImage1";
  UnimImage1->SetAlign(TAlign::alTop);
  UnimImage1->SetWidth(76);
  UnimImage1->SetHeight(72);
  UnimImage1->SetMargins(12, 0, 6, (kPanelWidth - 76) / 2);
  UnimImage1->SetStretch(true);
  UnimImage1->SetTransparent(true);

  mPassword = new TUnimEdit(UnimTabSheet1);
  mPassword->Name = "mPassword";
  mPassword->SetAlign(TAlign::alTop);
  mPassword->SetPasswordChar('*');
  mPassword->SetFieldLabel("password");
  mPassword->SetFieldLabelAlign("top");
  mPassword->OnKeyUp = [this](TObject* s, int& k, TShiftState sh) { mPasswordKeyUp(s, k, sh); };

  BLogin = new TUnimButton(UnimTabSheet1);
  BLogin->Name = "BLogin";
  BLogin->SetAlign(TAlign::alTop);
  BLogin->SetUI("action");
  BLogin->SetCaption("enter");
  BLogin->OnClick = [this](TObject* s) { BLoginClick(s); };

  BCancel = new TUnimButton(UnimTabSheet1);
  BCancel->Name = "BCancel";
  BCancel->SetAlign(TAlign::alTop);
  BCancel->SetUI("decline");
  BCancel->SetCaption("cancel");
  BCancel->ModalResult = mrCancel;

  uniClientInfo = new TUnimLabel(UnimTabSheet1);
  uniClientInfo->Name = "uniClientInfo";
  uniClientInfo->SetAlign(TAlign::alBottom);
  uniClientInfo->SetAlignment("center");

  Llogourl = new TUnimLabel(UnimTabSheet1);
  Llogourl->Name = "Llogourl";
  Llogourl->SetAlign(TAlign::alBottom);
  Llogourl->SetAlignment("center");

  // Settings tab: a picture strip on the left, the three choices and the save button.
  UnimTabSheet2 = new TUnimTabSheet(UnimTabPanel1);
  UnimTabSheet2->Name = "UnimTabSheet2";
  UnimTabSheet2->SetCaption("Setting");

  UnimPanel1 = new TUnimPanel(UnimTabSheet2);
  UnimPanel1->Name = "UnimPanel1";
  UnimPanel1->SetAlign(TAlign::alLeft);
  UnimPanel1->SetWidth(85);

  UnimImage2 = new TUnimImage(UnimPanel1);
  UnimImage2->Name = "UnimImage2";
  UnimImage2->SetAlign(TAlign::alTop);
  UnimImage2->SetHeight(240);
  UnimImage2->SetStretch(true);

  UnimPanel2 = new TUnimPanel(UnimTabSheet2);
  UnimPanel2->Name = "UnimPanel2";
  UnimPanel2->SetAlign(TAlign::alClient);

  UnimSelectLang = NewSelect(UnimPanel2, "UnimSelectLang",
                             {"Русский (не поддерживается)", "Українська", "Magyar", "English"}, 7);
  UnimSelectLang->SetFieldLabel("language");
  UnimSelectTheme =
      NewSelect(UnimPanel2, "UnimSelectTheme", {"triton", "ios", "material", "neptune"}, 7);
  UnimSelectTheme->SetFieldLabel("Theme");
  UnimSelectMode = NewSelect(UnimPanel2, "UnimSelectMode", {"Normal", "Big"}, 7);
  UnimSelectMode->SetFieldLabel("FONTVIEW");

  BSave = new TUnimButton(UnimPanel2);
  BSave->Name = "BSave";
  BSave->SetAlign(TAlign::alTop);
  BSave->SetMargins(15, 7, 7, 7);
  BSave->SetCaption("save");
  BSave->OnClick = [this](TObject* s) { BSaveClick(s); };

  OnCreate = [this](TObject* s) { UnimLoginFormCreate(s); };
  OnShow = [this](TObject* s) { UnimLoginFormShow(s); };
  OnScreenResize = [this](TObject* s, int W, int H) { UnimLoginFormScreenResize(s, W, H); };
}

void TUnimWaiterLogin::UnimLoginFormCreate(TObject*) {
  SetCaption(LangText("LoginForm"));
  // The pictures go out as they are; their headers are checked here, once per form.
  ShowPicture(UnimImage1, "login");
  ShowPicture(UnimImage2, "setting");
}

void TUnimWaiterLogin::UnimLoginFormShow(TObject*) {
  Session& session = GetSession();
  try {
    UnimTabPanel1->SetActivePageIndex(0);
    std::string theme = session.Cookie("_theme");
    UnimSelectTheme->SetText(theme.empty() ? "neptune" : theme);
    std::string lang = session.Cookie("_Lang");
    UnimSelectLang->SetItemIndex(lang.empty() ? 1 : CookieNumber(lang));
    std::string view = session.Cookie("_view");
    UnimSelectMode->SetItemIndex(view.empty() ? 0 : CookieNumber(view));

    SetCaption(LangText("LoginForm"));
    Llogourl->SetCaptionHtml(LangText("velmorabiz"));
    Llogourl->SetWidth(UnimTabPanel1->Width());
    UnimTabSheet1->SetCaption(LangText("Login"));
    mPassword->SetFieldLabel(LangText("password"));
    BLogin->SetCaption(LangText("enter"));
    BCancel->SetCaption(LangText("cancel"));
    UnimTabSheet2->SetCaption(LangText("Setting"));
    UnimSelectTheme->SetFieldLabel(LangText("Theme"));
    UnimSelectLang->SetFieldLabel(LangText("language"));
    UnimSelectMode->SetFieldLabel(LangText("FONTVIEW"));
    uniClientInfo->SetWidth(UnimTabPanel1->Width());
    uniClientInfo->SetCaptionHtml(LangText("GetClientInfo"));
    BSave->SetCaption(LangText("save"));
    mPassword->SetFocus();
  } catch (const std::exception& e) {
    // A cookie that is not a number stops the remaining steps. The error is shown here rather
    // than raised: a raise out of the login form's show would leave the session unable to
    // reach the main menu.
    session.MessageDlg(e.what(), mtError, mbOK, [](int) {});
  }
}

void TUnimWaiterLogin::UnimLoginFormScreenResize(TObject*, int W, int H) {
  // Halves go to the even number (the default rounding mode). On a screen smaller than the
  // panel it starts at the edge, and the scroll box scrolls to the rest: a negative place
  // would put the tabs or the password out of reach.
  const auto place = [](int screen, int size) {
    return std::max(0, static_cast<int>(std::nearbyint(screen / 2.0 - size / 2.0)));
  };
  UnimTabPanel1->SetLeft(place(W, UnimTabPanel1->Width()));
  UnimTabPanel1->SetTop(place(H, UnimTabPanel1->Height()));
  // A screen lower than the panel (a turned phone): the settings' labels go beside their
  // choices, so that Save stays on the screen below them.
  const bool low = H < kPanelHeight;
  for (TUnimSelect* s : {UnimSelectLang, UnimSelectTheme, UnimSelectMode}) {
    s->SetFieldLabelAlign(low ? "left" : "top");
    s->SetFieldLabelWidth(low ? 35 : 0);
  }
}

void TUnimWaiterLogin::mPasswordKeyUp(TObject* Sender, int& Key, TShiftState) {
  if (Key == 13) BLoginClick(Sender);
}

void TUnimWaiterLogin::BLoginClick(TObject*) {
  std::string Message;
  if (UniMainModule().LoginCheck(mPassword->Text(), Message)) {
    SetModalResult(mrOk);
    return;
  }
  mPassword->SetText("");
  mPassword->SetFocus();
  // The box takes the focus while it stands; closing it gives the focus back for the next try.
  GetSession().ShowMessage(Message, [this](int) { mPassword->SetFocus(); });
}

void TUnimWaiterLogin::BSaveClick(TObject*) {
  Session& session = GetSession();
  const rtl::DateTime expires = rtl::IncDay(rtl::Today(), 40);
  session.SetCookie("_theme", UnimSelectTheme->Text(), expires, "/");
  session.SetCookie("_lang", std::to_string(UnimSelectLang->ItemIndex()), expires, "/");
  session.SetCookie("_view", std::to_string(UnimSelectMode->ItemIndex()), expires, "/");
  UnimTabPanel1->SetActivePageIndex(0);
  session.Restart();
}

void mWaiterLoginUnitInit() {
  RegisterLoginFormClass<TUnimWaiterLogin>();
}
