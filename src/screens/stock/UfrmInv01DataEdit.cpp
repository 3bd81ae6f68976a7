#include "screens/stock/UfrmInv01DataEdit.h"

#include "common/UCommonDB.h"
#include "common/ULang.h"
#include "common/ULayout.h"
#include "platform/rtl/Decimal.h"
#include "screens/stock/StockScreens.h"
#include "session/MainModule.h"

using namespace web;

TfrmInv01DataEdit::TfrmInv01DataEdit() {
  Name = "frmInv01DataEdit";
  // A clerk taps with a thumb, often holding goods or a scanner.
  SetCls(kThumbForm);
  // Only the editor's own buttons close it, so a new row never stays in insert state.
  SetCloseButton(false);
  // As tall as its fields, which a long name makes taller; a lower screen scrolls it.
  SetDesignSize(480, 0);
  SetScrollable(true);

  db::TDataSource* row = &UniMainModule().DSInv01Rec;
  UnimFieldSet1 = new TUnimFieldSet(this);
  UnimFieldSet1->Name = "UnimFieldSet1";
  UnimFieldSet1->SetAlign(TAlign::alTop);
  UnimDBEdit1 = NewBoundEdit<TUnimDBEdit>(UnimFieldSet1, "UnimDBEdit1", row, "TEXT");
  UnimDBEdit1->SetReadOnly(true);
  UnimDBEdit2 = NewBoundEdit<TUnimDBEdit>(UnimFieldSet1, "UnimDBEdit2", row, "BARCODE");
  UnimDBEdit2->SetReadOnly(true);
  UnimDBNumberEdit1 =
      NewBoundEdit<TUnimDBNumberEdit>(UnimFieldSet1, "UnimDBNumberEdit1", row, "DELIVERYPRICEEXPECT");
  UnimDBNumberEdit3 =
      NewBoundEdit<TUnimDBNumberEdit>(UnimFieldSet1, "UnimDBNumberEdit3", row, "SALEPRICEDOC");
  UnimDBNumberEdit2 = NewBoundEdit<TCountEdit>(UnimFieldSet1, "UnimDBNumberEdit2", row, "QUANTITY");
  LayOutEditorFields(UnimDBEdit1, {UnimDBEdit2, UnimDBNumberEdit1, UnimDBNumberEdit3, UnimDBNumberEdit2});

  TDialogButtons buttons = NewDialogButtons(this);
  UnimContainerPanel1 = buttons.Panel;
  UnimBitBtn3 = buttons.Delete;
  UnimBitBtn1 = buttons.Save;
  UnimBitBtn2 = buttons.Cancel;
  UnimBitBtn3->OnClick = [this](TObject* s) { UnimBitBtn3Click(s); };
  UnimBitBtn1->OnClick = [this](TObject* s) { UnimBitBtn1Click(s); };
  UnimBitBtn2->OnClick = [this](TObject* s) { UnimBitBtn2Click(s); };

  OnCreate = [this](TObject* s) { UnimFormCreate(s); };
  OnShow = [this](TObject* s) { UnimFormShow(s); };
}

void TfrmInv01DataEdit::UnimFormCreate(TObject*) {
  const std::initializer_list<TUnimDBNumberEdit*> edits = {UnimDBNumberEdit1, UnimDBNumberEdit3,
                                                            UnimDBNumberEdit2};
  for (TUnimDBNumberEdit* e : edits) {
    e->SetDecimals(2);
    e->SetClientConfig("inputType", "any");
  }
}

void TfrmInv01DataEdit::UnimFormShow(TObject*) {
  UnimBitBtn3->SetCaption(LangText("deleterow"));
  UnimBitBtn1->SetCaption(LangText("save"));
  UnimBitBtn2->SetCaption(LangText("cancel"));
  UnimDBEdit1->SetFieldLabel(LangText("text"));
  UnimDBEdit2->SetFieldLabel(LangText("barcode"));
  UnimDBNumberEdit1->SetFieldLabel(LangText("costprice"));
  UnimDBNumberEdit3->SetFieldLabel(LangText("salepricedoc"));
  UnimDBNumberEdit2->SetFieldLabel(LangText("qt"));
  SetCaption(LangText(UniMainModule().Inv01Rec.State() == db::dsEdit ? "edit" : "new"));
  UnimDBNumberEdit2->Forget();
  // Selected, so that a typed quantity replaces the prefilled one.
  UnimDBNumberEdit2->SetFocus(true);
}

void TfrmInv01DataEdit::UnimBitBtn1Click(TObject*) {
  db::TpFIBDataSet& row = UniMainModule().Inv01Rec;
  const rtl::Decimal zero = rtl::Decimal::FromInt(0);
  auto value = [&row](const char* field) -> const db::TField& { return row.FieldByName(field); };
  if (!UnimDBNumberEdit2->CheckTyped()) return;
  // The first value out of bounds gets the focus; nothing else tells the clerk.
  if (value("DELIVERYPRICEEXPECT").IsNull() || !(value("DELIVERYPRICEEXPECT").AsDecimal() > zero)) {
    UnimDBNumberEdit1->SetFocus();
    return;
  }
  if (value("SALEPRICEDOC").IsNull() || value("SALEPRICEDOC").AsDecimal() < zero) {
    UnimDBNumberEdit3->SetFocus();
    return;
  }
  if (value("QUANTITY").IsNull() || !(value("QUANTITY").AsDecimal() > zero)) {
    UnimDBNumberEdit2->SetFocus();
    return;
  }
  // A refused post goes to the error box and the row stays as it is.
  row.Post();
  SetModalResult(mrOk);
}

void TfrmInv01DataEdit::UnimBitBtn2Click(TObject*) {
  db::TpFIBDataSet& row = UniMainModule().Inv01Rec;
  if (row.State() != db::dsBrowse) row.Cancel();
  SetModalResult(mrCancel);
}

void TfrmInv01DataEdit::UnimBitBtn3Click(TObject*) {
  TUniMainModule& m = UniMainModule();
  m.Inv01Rec.Delete();
  ReopenDataSets({&m.Dealership01Data}, false);
  SetModalResult(mrOk);
}

TfrmInv01DataEdit& frmInv01DataEdit() {
  return FormOf<TfrmInv01DataEdit>();
}
