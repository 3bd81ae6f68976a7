#include "screens/shell/Mainm.h"

#include <algorithm>
#include <string>

#include "common/UCommonDB.h"
#include "common/ULang.h"
#include "common/Ucommon.h"
#include "platform/web/WebApplication.h"
#include "screens/shell/ShellPictures.h"
#include "screens/stock/UmdlDocList.h"
#include "screens/stock/UmdlPriceChecker.h"
#include "screens/waiter/UmdlBills.h"
#include "screens/waiter/UmdlTables.h"
#include "session/MainModule.h"

using namespace web;

namespace {

const char* const kSaleRight = "lmxresource.vlm_res_kassalmxresource.vlm_res_mw_sale";
const char* const kNotOwnerRight =
    "lmxresource.lmx_ff_users_r_chapter1lmxresource.lmx_ff_users_r_NOTOWNERTABLE";

// Picture of each image-list index; the gaps are indexes no button uses.
const char* const kIcons[] = {"tables",    "",          "openbills", "",          "",
                              "inventory", "invoice01", "invoice05", "invoice04", "pricecheck"};

// Collapses the groups of a grouped list a few rows at a time, so that a long menu folds up
// without one long stall of the page.
const char* const kCollapseScript =
    "window._collapseAllGroups = function (list) {\n"
    "  var total = list.count();\n"
    "  var index = 0;\n"
    "  list.mask('Collapsing groups...');\n"
    "  var step = function () {\n"
    "    if (index >= total) {\n"
    "      list.unmask();\n"
    "      return;\n"
    "    }\n"
    "    list.scrollTo(0, index * 60);\n"
    "    setTimeout(function () {\n"
    "      list.groups().forEach(function (g) {\n"
    "        if (!g.collapsed) g.collapse();\n"
    "      });\n"
    "      index += 5;\n"
    "      step();\n"
    "    }, 150);\n"
    "  };\n"
    "  step();\n"
    "};\n";

TUnimContainerPanel* NewPanel(Component* parent, const char* name, int height, bool hbox) {
  auto* p = new TUnimContainerPanel(parent);
  p->Name = name;
  p->SetAlign(TAlign::alTop);
  p->SetHeight(height);
  if (hbox) p->SetLayout("hbox");
  return p;
}

}  // namespace

TMainmForm::TMainmForm() {
  Name = "MainmForm";
  SetCaption("MainmForm");
  SetCloseButton(false);
  SetClientScript(kCollapseScript);
  // The stock panels are taller than a phone turned sideways: the menu scrolls, so that every
  // button can be reached.
  SetScrollable(true);

  Session& session = GetSession();
  UniImageList1.Width = 64;
  UniImageList1.Height = 64;
  for (const char* icon : kIcons) {
    std::string_view png = ShellPicture(icon);
    UniImageList1.Add(png.empty() ? std::string()
                                  : session.App().PublishResource(std::string(png), "image/png"));
  }

  UnimContainerPanel1 = NewPanel(this, "UnimContainerPanel1", 270, false);
  UnimBitBtn1 =
      NewButton(UnimContainerPanel1, "UnimBitBtn1", 0, "tables", &TMainmForm::UnimBitBtn1Click);
  UnimBitBtn3 =
      NewButton(UnimContainerPanel1, "UnimBitBtn3", 2, "openbills", &TMainmForm::UnimBitBtn3Click);

  UnimContainerPanel2 = NewPanel(this, "UnimContainerPanel2", 144, true);
  InvList = NewButton(UnimContainerPanel2, "InvList", 5, "inventory", &TMainmForm::InvListClick);
  Inv01List =
      NewButton(UnimContainerPanel2, "Inv01List", 6, "invoice01", &TMainmForm::Inv01ListClick);

  UnimContainerPanel3 = NewPanel(this, "UnimContainerPanel3", 144, true);
  UnimBitBtn2 =
      NewButton(UnimContainerPanel3, "UnimBitBtn2", 7, "invoice05", &TMainmForm::UnimBitBtn2Click);
  UnimBitBtn4 =
      NewButton(UnimContainerPanel3, "UnimBitBtn4", 8, "invoice04", &TMainmForm::UnimBitBtn4Click);

  UnimContainerPanel4 = NewPanel(this, "UnimContainerPanel4", 144, true);
  UnimBitBtn5 =
      NewButton(UnimContainerPanel4, "UnimBitBtn5", 9, "pricecheck", &TMainmForm::UnimBitBtn5Click);

  OnCreate = [this](TObject* s) { UnimFormCreate(s); };
  OnShow = [this](TObject* s) { UnimFormShow(s); };
  OnResize = [this](TObject* s) { UnimFormResize(s); };
}

// The three rows of stock buttons are 144 px high; a phone turned sideways is lower than that
// with its title bar, so there they share the height it has (down to a row that still holds a
// button's picture and caption) and every button shows without scrolling.
void TMainmForm::UnimFormResize(TObject*) {
  constexpr int kRow = 144, kLowestRow = 108, kBar = 50;
  if (Height() <= 0) return;  // not measured yet
  const int row = std::clamp((Height() - kBar) / 3, kLowestRow, kRow);
  for (TUnimContainerPanel* p : {UnimContainerPanel2, UnimContainerPanel3, UnimContainerPanel4})
    p->SetHeight(row);
}

TUnimBitBtn* TMainmForm::NewButton(Component* parent, const char* name, int image,
                                   const char* caption, void (TMainmForm::*click)(TObject*)) {
  auto* b = new TUnimBitBtn(parent);
  b->Name = name;
  b->SetCaption(caption);
  b->SetFlex(1);
  b->SetIconAlign("top");
  b->SetCls("custom64Glyph");
  b->SetImages(&UniImageList1);
  b->SetImageIndex(image);
  b->OnClick = [this, click](TObject* s) { (this->*click)(s); };
  return b;
}

void TMainmForm::UnimFormCreate(TObject*) {}

void TMainmForm::UnimFormShow(TObject*) {
  TUniMainModule& m = UniMainModule();
  SetCaption(m.xf_UserName.Active() ? m.xf_UserName.FieldByName("Text").AsString() : "");
  UnimBitBtn1->SetCaption(LangText("tables"));
  UnimBitBtn3->SetCaption(LangText("openbills"));
  InvList->SetCaption(LangText("inventory"));
  Inv01List->SetCaption(LangText("invoice01"));
  UnimBitBtn2->SetCaption(LangText("invoice05"));
  UnimBitBtn4->SetCaption(LangText("invoice04"));
  UnimBitBtn5->SetCaption(LangText("pricecheck"));
  UnimContainerPanel1->SetVisible(LangText("apptype") == "velmora");
  UnimContainerPanel2->SetVisible(LangText("apptype") == "lumex");
  UnimContainerPanel3->SetVisible(LangText("apptype") == "lumex");
  UnimContainerPanel4->SetVisible(LangText("apptype") == "lumex");
}

bool TMainmForm::CashShiftGate() {
  TUniMainModule& m = UniMainModule();
  switch (m.CheckCashJornal("IDCLOSE")) {
    case TUniMainModule::ShiftOpen:
      return true;
    case TUniMainModule::ShiftCheckError:
      GetSession().ShowMessage(m.FailureText("Error"), [](int) {});
      break;
    case TUniMainModule::ShiftTooLong:
      GetSession().ShowMessage(LangText("opensaleshiftistoolong"), [](int) {});
      break;
    case TUniMainModule::ShiftNotOpen:
      GetSession().ShowMessage(LangText("opensaleshiftnotfound"), [](int) {});
      break;
    default:
      break;
  }
  return false;
}

void TMainmForm::UnimBitBtn1Click(TObject*) {
  if (!UniMainModule().checkWRights(kSaleRight, true)) return;
  if (!CashShiftGate()) return;
  mdlTables().UpdateTables();
  mdlTables().Show();
}

void TMainmForm::UnimBitBtn3Click(TObject*) {
  TUniMainModule& m = UniMainModule();
  if (!m.checkWRights(kSaleRight, true)) return;
  if (!CashShiftGate()) return;
  m.ActiveBills.ParamByName("IDKey").SetAsInteger(m.xc_cashjornal.FieldByName("idkey").AsInteger());
  m.ActiveBills.ParamByName("IDLang").SetAsInteger(m.POSSetting->CurrentLang);
  // Without the right to see every bill, only those under the waiter's own name.
  m.ActiveBills.ParamByName("FILTER1").SetAsString(
      m.checkWRights(kNotOwnerRight, false)
          ? std::string()
          : " and Inv.USERNAME=" + QuoteText(m.xf_UserName.FieldByName("text").AsString(), '\''));
  ReopenDataSets({&m.ActiveBills}, false);
  mdlBills().SetCaption(LangText("openbills"));
  mdlBills().Show();
}

void TMainmForm::InvListClick(TObject*) {
  if (!UniMainModule().checkWRights("lmxresource.lmx_invoiceinv", true)) return;
  mdlDocList().SetDocType(DocTypeInventory);
  mdlDocList().Show();
}

void TMainmForm::Inv01ListClick(TObject*) {
  if (!UniMainModule().checkWRights("lmxresource.lmx_invoice01", true)) return;
  mdlDocList().SetDocType(DocTypeGoodsReceipt);
  mdlDocList().Show();
}

void TMainmForm::UnimBitBtn2Click(TObject*) {
  if (!UniMainModule().checkWRights("lmxresource.lmx_invoice05", true)) return;
  mdlDocList().SetDocType(DocTypeTransfer);
  mdlDocList().Show();
}

void TMainmForm::UnimBitBtn4Click(TObject*) {
  if (!UniMainModule().checkWRights("lmxresource.lmx_invoice04", true)) return;
  mdlDocList().SetDocType(DocTypeWriteOff);
  mdlDocList().Show();
}

void TMainmForm::UnimBitBtn5Click(TObject*) {
  // No rights test and no shift test.
  mdlPriceChecker().UpdateThisForm();
  mdlPriceChecker().Show();
}

TMainmForm& MainmForm() {
  return FormOf<TMainmForm>();
}

void MainmUnitInit() {
  RegisterMainFormClass<TMainmForm>();
}
