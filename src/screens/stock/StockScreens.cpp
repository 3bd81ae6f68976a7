#include "screens/stock/StockScreens.h"

#include <algorithm>

#include "common/ULang.h"
#include "platform/db/Field.h"
#include "platform/rtl/Text.h"
#include "platform/web/Session.h"

const char* CaptionKeyOf(int DocType) {
  const TStockKindNames* names = TStockDocuments::NamesOf(DocType);
  return names ? names->CaptionKey : "";
}

int ColumnWidth(int gridWidth, int percent) {
  long long scaled = static_cast<long long>(gridWidth) * percent;
  long long whole = scaled / 100, rest = scaled % 100;
  if (rest > 50 || (rest == 50 && whole % 2 != 0)) ++whole;
  return static_cast<int>(whole);
}

web::TUnimTitleButton TitleButton(int ButtonId, const std::string& IconCls) {
  web::TUnimTitleButton b;
  b.ButtonId = ButtonId;
  b.IconCls = IconCls;
  return b;
}

web::TUnimTitleButton TitleSeparator(int ButtonId) {
  web::TUnimTitleButton b;
  b.ButtonId = ButtonId;
  b.Separator = true;
  return b;
}

web::TUniGridColumn GridColumn(const std::string& FieldName, const std::string& Title) {
  web::TUniGridColumn c;
  c.FieldName = FieldName;
  c.Title = Title;
  return c;
}

web::TUnimDBListGrid* NewStockList(web::Component* parent, const char* name) {
  auto* l = new web::TUnimDBListGrid(parent);
  l->Name = name;
  l->SetAlign(web::TAlign::alClient);
  l->SetShowTitles(true);
  l->SetItemHeight(50);
  return l;
}

web::TUnimEdit* NewSearchText(web::Component* parent) {
  auto* t = new web::TUnimEdit(parent);
  t->Name = "SearchText";
  t->SetAlign(web::TAlign::alTop);
  t->SetReadOnly(true);
  t->SetFieldLabel("Search");
  t->SetTakesScans(true);
  return t;
}

void FocusSearchText(web::TUnimEdit* text) {
  text->SetReadOnly(false);
  text->SetFocus();
}

std::string StockText(const char* key, const std::string& arg) {
  std::string text = LangText(key);
  if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, arg);
  return text;
}

void TCountEdit::WriteBound(const web::json& v) {
  std::string text = ClientText(v);
  std::replace(text.begin(), text.end(), ',', '.');
  rtl::Scaled count;
  if (!rtl::Trim(text).empty() && !db::ParseScaled(text, count)) {
    // Each key of a code typed here brings the text so far: one message, at the save.
    refused_ = ClientText(v);
    return;
  }
  refused_.clear();
  web::TUnimDBNumberEdit::WriteBound(text);
}

void TCountEdit::Sync() {
  // The text as typed stays until the save answers it, rather than the row's count replacing
  // it under the clerk's fingers.
  if (!refused_.empty())
    TUnimField::SetValue(refused_);
  else
    web::TUnimDBNumberEdit::Sync();
}

bool TCountEdit::CheckTyped() {
  if (refused_.empty()) return true;
  const std::string typed = rtl::Utf8Left(refused_, 40);
  refused_.clear();
  GetSession().ShowMessage(StockText("stocknotacount", typed), [](int) {});
  SetFocus(true);
  return false;
}

void TellNotFound(const std::string& text, web::TUnimEdit* search) {
  search->GetSession().ShowMessage(StockText("stocknotfound", text),
                                   [search](int) { FocusSearchText(search); });
}

web::TUniScreenMask* NewSearchMask(web::Component* parent, web::TUnimDBListGrid* list) {
  auto* m = new web::TUniScreenMask(parent);
  m->Name = "UniScreenMask1";
  m->SetEnabled(true);
  m->SetTargetControl(list);
  m->SetMessage("Зачекайте будь ласка");
  return m;
}

void LayOutEditorFields(web::TUnimEdit* name, std::initializer_list<web::TUnimField*> others) {
  name->SetFieldLabelAlign("top");
  name->SetWordWrap(true);
  for (web::TUnimField* f : others) f->SetFieldLabelWidth(35);
}

namespace {

web::TUnimBitBtn* NewDialogButton(web::Component* parent, const char* name, const char* ui) {
  auto* b = new web::TUnimBitBtn(parent);
  b->Name = name;
  b->SetUI(ui);
  b->SetFlex(1);
  return b;
}

}  // namespace

TDialogButtons NewDialogButtons(web::TUnimForm* form) {
  auto* panel = new web::TUnimContainerPanel(form);
  panel->Name = "UnimContainerPanel1";
  panel->SetAlign(web::TAlign::alBottom);
  panel->SetLayout("hbox");
  panel->SetHeight(60);
  return {panel, NewDialogButton(panel, "UnimBitBtn3", "decline"),
          NewDialogButton(panel, "UnimBitBtn1", "action"),
          NewDialogButton(panel, "UnimBitBtn2", "normal")};
}
