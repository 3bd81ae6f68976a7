#include "screens/waiter/UBillPayment.h"

#include "common/ULang.h"
#include "common/ULayout.h"
#include "common/Ucommon.h"
#include "platform/rtl/Decimal.h"
#include "platform/rtl/Text.h"
#include "platform/web/WebApplication.h"
#include "screens/terminal/UfrmPrivat.h"
#include "screens/waiter/UmdlSale.h"
#include "screens/waiter/WaiterPictures.h"
#include "session/MainModule.h"

using namespace web;

namespace {

// One label column for the three amounts, wide enough for the longest label of every
// language on a phone, so their inputs line up.
constexpr int kAmountLabelWidth = 40;

// The dialog's pictures by image index; 2 is not used.
const char* const kPictures[] = {"cash", "card", "", "save", "notsave"};

// A number of the header; empty counts as 0.
rtl::Decimal Amount(const char* field) {
  const db::TField& f = UniMainModule().Doctitle.FieldByName(field);
  return f.IsNull() ? rtl::Decimal() : f.AsDecimal();
}

TUnimBitBtn* PictureButton(TUnimContainerPanel* parent, const char* name,
                           const TUniNativeImageList* images, int image) {
  auto* b = new TUnimBitBtn(parent);
  b->Name = name;
  b->SetFlex(1);
  b->SetIconAlign("top");
  b->SetCls("custom64Glyph");
  b->SetImages(images);
  b->SetImageIndex(image);
  return b;
}

TUnimDBNumberEdit* AmountEdit(TUnimFieldSet* parent, const char* name, const char* field) {
  auto* e = new TUnimDBNumberEdit(parent);
  e->Name = name;
  e->SetDataSource(&UniMainModule().dsDoctitle);
  e->SetDataField(field);
  e->SetFieldLabelWidth(kAmountLabelWidth);
  return e;
}

}  // namespace

TBillPayment::TBillPayment() {
  Name = "BillPayment";
  SetCls(kThumbForm);
  SetCloseButton(false);
  // A turned phone is lower than the dialog: its amounts scroll.
  SetScrollable(true);
  Session& session = GetSession();
  for (const char* picture : kPictures) {
    std::string_view png = WaiterPicture(picture);
    UniNativeImageList1.Add(
        png.empty() ? std::string() : session.App().PublishResource(std::string(png), "image/png"));
  }

  UnimLabel1 = new TUnimLabel(this);
  UnimLabel1->Name = "UnimLabel1";
  UnimLabel1->SetAlign(TAlign::alTop);
  UnimLabel1->SetAlignment("center");
  UnimLabel1->SetHeight(44);
  UnimLabel1->SetFontBold(true);

  UnimFieldSet1 = new TUnimFieldSet(this);
  UnimFieldSet1->Name = "UnimFieldSet1";
  UnimFieldSet1->SetAlign(TAlign::alTop);
  UnimDBNumberEdit3 = AmountEdit(UnimFieldSet1, "UnimDBNumberEdit3", "AMOUNTTOPAY");
  UnimDBNumberEdit3->SetReadOnly(true);
  UnimDBNumberEdit3->SetFontBold(true);
  UnimDBNumberEdit3->SetFontColor(clRed);
  UnimDBNumberEdit1 = AmountEdit(UnimFieldSet1, "UnimDBNumberEdit1", "AMOUNTPAY");
  UnimDBNumberEdit1->SetClientConfig("inputmode", "decimal");
  UnimDBNumberEdit1->SetDecimals(2);
  UnimDBNumberEdit1->SetClientConfig("inputType", "any");
  UnimDBNumberEdit1->OnChange = [this](TObject* s) { UnimDBNumberEdit1Change(s); };
  UnimDBNumberEdit2 = AmountEdit(UnimFieldSet1, "UnimDBNumberEdit2", "AMOUNTBACK");
  UnimDBNumberEdit2->SetReadOnly(true);
  UnimDBNumberEdit2->SetFontBold(true);
  UnimDBNumberEdit2->SetFontColor(clHighlight);

  UnimPanel1 = new TUnimPanel(this);
  UnimPanel1->Name = "UnimPanel1";
  UnimPanel1->SetAlign(TAlign::alClient);

  UnimContainerPanel1 = new TUnimContainerPanel(UnimPanel1);
  UnimContainerPanel1->Name = "UnimContainerPanel1";
  UnimContainerPanel1->SetAlign(TAlign::alTop);
  UnimContainerPanel1->SetLayout("hbox");
  UnimContainerPanel1->SetHeight(110);
  UnimBitBtn1 = PictureButton(UnimContainerPanel1, "UnimBitBtn1", &UniNativeImageList1, 0);
  UnimBitBtn2 = PictureButton(UnimContainerPanel1, "UnimBitBtn2", &UniNativeImageList1, 1);

  // Save and cancel are docked at the dialog's foot: a turned phone scrolls the amounts and
  // the payment kinds above them, never the buttons off the screen.
  UnimContainerPanel2 = new TUnimContainerPanel(this);
  UnimContainerPanel2->Name = "UnimContainerPanel2";
  UnimContainerPanel2->SetAlign(TAlign::alBottom);
  UnimContainerPanel2->SetLayout("hbox");
  UnimContainerPanel2->SetHeight(110);
  UnimBitBtn3 = PictureButton(UnimContainerPanel2, "UnimBitBtn3", &UniNativeImageList1, 3);
  UnimBitBtn3->ModalResult = mrOk;
  UnimBitBtn4 = PictureButton(UnimContainerPanel2, "UnimBitBtn4", &UniNativeImageList1, 4);
  UnimBitBtn4->ModalResult = mrCancel;

  UnimBitBtn1->OnClick = [this](TObject* s) { UnimBitBtn1Click(s); };
  UnimBitBtn2->OnClick = [this](TObject* s) { UnimBitBtn2Click(s); };
  UnimBitBtn3->OnClick = [this](TObject* s) { UnimBitBtn3Click(s); };
  UnimBitBtn4->OnClick = [this](TObject* s) { UnimBitBtn4Click(s); };
  OnShow = [this](TObject* s) { UnimFormShow(s); };
}

void TBillPayment::ShowMode(bool Cash) {
  UnimLabel1->SetCaption(LangText(Cash ? "Cash" : "Creditcard"));
  UnimDBNumberEdit1->SetVisible(Cash);
  UnimDBNumberEdit2->SetVisible(Cash);
}

void TBillPayment::UnimFormShow(TObject*) {
  SetCaption(LangText("billpayment"));
  // An empty payment type counts as cash; types other than cash and card keep the last mode.
  const int param = UniMainModule().Doctitle.FieldByName("IDParam").AsInteger();
  if (param == 0 || param == 1) ShowMode(param == 0);
  UnimBitBtn1->SetCaption(LangText("Cash"));
  UnimBitBtn2->SetCaption(LangText("Creditcard"));
  UnimDBNumberEdit3->SetFieldLabel(LangText("billsaleamount"));
  UnimDBNumberEdit1->SetFieldLabel(LangText("billpaymentamount"));
  UnimDBNumberEdit2->SetFieldLabel(LangText("billpaymentreturn"));
  UnimBitBtn3->SetCaption(LangText("save"));
  UnimBitBtn4->SetCaption(LangText("notsave"));
}

void TBillPayment::UnimBitBtn1Click(TObject*) {
  ShowMode(true);
  db::TpFIBDataSet& h = UniMainModule().Doctitle;
  h.Edit();
  h.FieldByName("IDCREDITCARD").Clear();
  h.FieldByName("IDPARAM").SetAsInteger(0);
}

void TBillPayment::UnimBitBtn2Click(TObject*) {
  TUniMainModule& m = UniMainModule();
  db::TpFIBDataSet& h = m.Doctitle;
  if (rtl::Trim(m.POSTerminalColor1).empty() && rtl::Trim(m.POSTerminalColor2).empty()) {
    ShowMode(false);
    h.Edit();
    h.FieldByName("AMOUNTBACK").SetAsInteger(0);
    h.FieldByName("IDPARAM").SetAsInteger(1);
    h.FieldByName("IDCREDITCARD").SetAsString("Visa");
    return;
  }
  h.Edit();
  h.FieldByName("AMOUNTBACK").SetAsInteger(0);
  h.FieldByName("IDPARAM").SetAsInteger(1);
  // The addresses are not looked at here, and the screen shows even with no share: it stands
  // above this dialog, which stays open beneath it.
  mdlSale().CardShare(1, !rtl::Trim(m.POSTerminalColor1).empty());
  mdlSale().CardShare(2, !rtl::Trim(m.POSTerminalColor2).empty());
  frmPrivat().Show();
}

void TBillPayment::UnimDBNumberEdit1Change(TObject*) {
  db::TpFIBDataSet& h = UniMainModule().Doctitle;
  if (h.State() == db::dsBrowse) h.Edit();
  // The change is counted from the amount to pay as the waiter and the bill show it.
  rtl::Decimal d = rtl::RoundHalfAway(Amount("AMOUNTTOPAY"), 2);
  if (d < rtl::Decimal()) d = -d;
  const db::TField& paid = h.FieldByName("AMOUNTPAY");
  // An empty advance counts as 0, so cash always shows its change.
  if (!paid.IsNull() && paid.AsDecimal() > d)
    h.FieldByName("AMOUNTBACK").SetAsDecimal(paid.AsDecimal() - d - Amount("AMOUNTAVANS2"));
  else
    h.FieldByName("AMOUNTBACK").SetAsInteger(0);
}

void TBillPayment::UnimBitBtn3Click(TObject*) {
  // Another waiter's save may hold the header a moment; a refusal keeps the dialog and the edit.
  UniMainModule().Bill.PostHeader(false);
}

void TBillPayment::UnimBitBtn4Click(TObject*) {
  TUniMainModule& m = UniMainModule();
  db::TpFIBDataSet& h = m.Doctitle;
  if (h.State() == db::dsBrowse) return;
  try {
    h.Cancel();
  } catch (const std::exception& e) {
    // The edit is dropped before the cancel's rules recompute the bill, so the dialog closes
    // whatever they met (a database that cannot be reached is told once for the tap).
    if (!m.ConnectionTrouble(e)) throw;
    WriteLog(e.what());
  }
}

TBillPayment& BillPayment() {
  return FormOf<TBillPayment>();
}
