/*
 * Builds the discount card dialog and handles its events, all on two datasets of the session's
 * main module: the bill header (Doctitle) and the card list (DiscountCards). The name and discount
 * inputs are bound to the header. Enter in the search box puts the text into the list's
 * WhereSearch parameter and reopens the list. A tap on a card copies its key, name and discount
 * into the header in edit, which stays unposted until save posts it or cancel drops it.
 */
#include "screens/waiter/UBillDiscount.h"

#include <algorithm>

#include "common/UCommonDB.h"
#include "common/ULang.h"
#include "common/ULayout.h"
#include "platform/rtl/Text.h"
#include "session/MainModule.h"

using namespace web;

namespace {

// Key code the search box reacts to; any other key leaves the list as it is.
constexpr int kEnter = 13;

// The text as the content of an SQL string literal.
std::string Quoted(const std::string& text) {
  std::string out;
  // Each single quote is doubled so the text cannot end the literal early: O'Neil becomes O''Neil.
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

}  // namespace

TBillDiscount::TBillDiscount() {
  Name = "BillDiscount";
  SetCls(kThumbForm);
  SetCloseButton(false);
  TUniMainModule& m = UniMainModule();

  UnimFieldSet1 = new TUnimFieldSet(this);
  UnimFieldSet1->Name = "UnimFieldSet1";
  UnimFieldSet1->SetAlign(TAlign::alTop);

  UnimDBEdit1 = new TUnimDBEdit(UnimFieldSet1);
  UnimDBEdit1->Name = "UnimDBEdit1";
  UnimDBEdit1->SetDataSource(&m.dsDoctitle);
  UnimDBEdit1->SetDataField("DISCOUNTNAME");

  UnimDBNumberEdit1 = new TUnimDBNumberEdit(UnimFieldSet1);
  UnimDBNumberEdit1->Name = "UnimDBNumberEdit1";
  UnimDBNumberEdit1->SetDataSource(&m.dsDoctitle);
  UnimDBNumberEdit1->SetDataField("INVOICEDISCOUNT");
  UnimDBNumberEdit1->SetClientConfig("inputmode", "decimal");

  UnimContainerPanel1 = new TUnimContainerPanel(this);
  UnimContainerPanel1->Name = "UnimContainerPanel1";
  UnimContainerPanel1->SetAlign(TAlign::alTop);
  UnimContainerPanel1->SetLayout("hbox");
  UnimContainerPanel1->SetHeight(kButtonStripHeight);
  UnimBitBtn1 = new TUnimBitBtn(UnimContainerPanel1);
  UnimBitBtn1->Name = "UnimBitBtn1";
  UnimBitBtn1->SetUI("action");
  UnimBitBtn1->SetFlex(1);
  UnimBitBtn1->ModalResult = mrOk;
  UnimBitBtn2 = new TUnimBitBtn(UnimContainerPanel1);
  UnimBitBtn2->Name = "UnimBitBtn2";
  UnimBitBtn2->SetUI("normal");
  UnimBitBtn2->SetFlex(1);
  UnimBitBtn2->ModalResult = mrCancel;

  UnimPanel1 = new TUnimPanel(this);
  UnimPanel1->Name = "UnimPanel1";
  UnimPanel1->SetAlign(TAlign::alClient);

  SearchText = new TUnimEdit(UnimPanel1);
  SearchText->Name = "SearchText";
  SearchText->SetAlign(TAlign::alTop);
  SearchText->SetInputType("text");
  SearchText->OnKeyUp = [this](TObject* s, int& key, TShiftState shift) {
    SearchTextKeyUp(s, key, shift);
  };

  UnimDBGrid1 = new TUnimDBListGrid(UnimPanel1);
  UnimDBGrid1->Name = "UnimDBGrid1";
  UnimDBGrid1->SetAlign(TAlign::alClient);
  UnimDBGrid1->SetDataSource(&m.DSDiscountCards);
  TUniGridColumn text;
  text.FieldName = "TEXT";
  UnimDBGrid1->Columns = {text};
  UnimDBGrid1->SetShowTitles(true);
  UnimDBGrid1->SetItemHeight(50);
  UnimDBGrid1->OnClick = [this](TObject* s) { UnimDBGrid1Click(s); };

  // The search box has the focus when the dialog opens.
  ActiveControl = SearchText;
  UnimBitBtn1->OnClick = [this](TObject* s) { UnimBitBtn1Click(s); };
  UnimBitBtn2->OnClick = [this](TObject* s) { UnimBitBtn2Click(s); };
  OnShow = [this](TObject* s) { UnimFormShow(s); };
  OnResize = [this](TObject* s) { UnimFormResize(s); };
}

void TBillDiscount::UnimFormShow(TObject* Sender) {
  SetCaption(LangText("DISCOUNT"));
  SearchText->SetText("");
  UnimDBEdit1->SetFieldLabel(LangText("cardholder"));
  UnimDBNumberEdit1->SetFieldLabel(LangText("DISCOUNT"));
  UnimBitBtn1->SetCaption(LangText("save"));
  UnimBitBtn2->SetCaption(LangText("cancel"));
  SearchText->SetFieldLabel(LangText("Search"));
  UnimDBGrid1->Columns[0].Title = LangText("clubcard");
  // The column gets its width at every show, not only when a resize event comes.
  UnimFormResize(Sender);
}

// The one column takes the list's width; the browser reports it once the dialog is shown.
void TBillDiscount::UnimFormResize(TObject*) {
  // Five pixels are left spare; a list narrower than that gives width 0 rather than a negative
  // one.
  UnimDBGrid1->Columns[0].Width = std::max(UnimDBGrid1->Width() - 5, 0);
}

void TBillDiscount::SearchTextKeyUp(TObject*, int& Key, TShiftState) {
  const std::string text = rtl::Trim(SearchText->Text());
  // Enter with an empty or all-blank box does nothing, so the list keeps the cards of the last
  // search.
  if (Key != kEnter || text.empty()) return;
  TUniMainModule& m = UniMainModule();
  // The list is closed before its parameter changes and reopened afterwards with the new filter.
  m.DiscountCards.Close();
  const std::string t = Quoted(text);
  // The filter takes an exact card number, or a holder name or phone containing the text: 123
  // matches number 123 or any name or phone with 123 in it.
  m.DiscountCards.ParamByName("WhereSearch")
      .SetAsString(" and ((b.IDDISCOUNTNO='" + t + "'" + ") or (b.text containing " + "'" + t +
                   "'" + ") or (b.PHONE containing " + "'" + t + "'" + "))");
  ReopenDataSets({&m.DiscountCards}, false);
  // The box is emptied after each search, so a second Enter straight away does nothing.
  SearchText->SetText("");
}

void TBillDiscount::UnimDBGrid1Click(TObject*) {
  TUniMainModule& m = UniMainModule();
  // With no list open, or a row without a key, the header is left untouched.
  if (!m.DiscountCards.Active() || m.DiscountCards.FieldByName("IDKey").IsNull()) return;
  // The header goes into edit here; the three copies wait for save or cancel.
  m.Doctitle.Edit();
  m.Doctitle.FieldByName("IDDISCOUNTCARD").SetValue(m.DiscountCards.FieldByName("idkey").Value());
  m.Doctitle.FieldByName("DISCOUNTNAME").SetValue(m.DiscountCards.FieldByName("Text").Value());
  m.Doctitle.FieldByName("INVOICEDISCOUNT")
      .SetValue(m.DiscountCards.FieldByName("discount").Value());
}

void TBillDiscount::UnimBitBtn1Click(TObject*) {
  // The discount and the rows it prices are stored together or not at all (another waiter's
  // print may hold the rows); a refusal keeps the dialog and the edit.
  UniMainModule().Bill.PostHeader(true);
}

void TBillDiscount::UnimBitBtn2Click(TObject*) {
  TUniMainModule& m = UniMainModule();
  // In browse state there is no pending change to drop, so Cancel is called only while the header
  // is being edited.
  if (m.Doctitle.State() != db::dsBrowse) m.Doctitle.Cancel();
}

TBillDiscount& BillDiscount() {
  return FormOf<TBillDiscount>();
}
