/*
 * Builds the row editor of inventories, transfers and write-offs as three field sets, one per
 * kind, each bound to that kind's row data source. Only the set that SetDocType picks is shown.
 * The caller puts the kind's row dataset into edit or insert state and calls SetDocType before
 * ShowModal. The caption, the focused quantity and every button act on whatever RowEditOf returns
 * for the stored kind. Save posts and closes with mrYes, Cancel closes with mrCancel, and Delete
 * reloads the row list and closes with mrOk.
 */
#include "screens/stock/UfrmDocInside.h"

#include "common/UCommonDB.h"
#include "common/ULang.h"
#include "common/ULayout.h"
#include "screens/stock/StockScreens.h"
#include "session/MainModule.h"

using namespace web;

namespace {

// Item, barcode and price are bound but read-only: only the quantity is edited here.
TUnimDBEdit* NewReadOnlyEdit(TUnimFieldSet* set, const char* name, db::TDataSource* source,
                             const char* field) {
  auto* e = NewBoundEdit<TUnimDBEdit>(set, name, source, field);
  e->SetReadOnly(true);
  return e;
}

}  // namespace

TfrmDocInside::TfrmDocInside() {
  Name = "frmDocInside";
  // A clerk taps with a thumb, often holding goods or a scanner.
  SetCls(kThumbForm);
  // Only the editor's own buttons close it, so a new row never stays in insert state.
  SetCloseButton(false);
  // As tall as its fields, which a long name makes taller; a lower screen scrolls it.
  SetDesignSize(480, 0);
  SetScrollable(true);
  TUniMainModule& m = UniMainModule();

  // Each kind's set: item, barcode and price as they are, and the quantity.
  struct TSet {
    // These members are references, so each assignment in the loop fills the form's own member.
    // The rows differ only in names, data source and quantity field, which is QuantityInDepot for
    // the inventory set and QUANTITY for the others.
    TUnimFieldSet*& Set;
    const char* Name;
    db::TDataSource* Source;
    TUnimDBEdit*& Text;
    TUnimDBEdit*& Barcode;
    TUnimDBEdit*& Price;
    TCountEdit*& Quantity;
    const char* QuantityName;
    const char* QuantityField;
  } sets[] = {
      {FldSet_0, "FldSet_0", &m.DSInvRec, FldSet_0_text, FldSet_0_barcode, FldSet_0_saleprice,
       FldSet_0_quantity, "FldSet_0_quantity", "QuantityInDepot"},
      {FldSet_1, "FldSet_1", &m.DSInv05Rec, FldSet_1_text, FldSet_1_barcode, FldSet_1_saleprice,
       FldSet_1_Quantity, "FldSet_1_Quantity", "QUANTITY"},
      {FldSet_2, "FldSet_2", &m.DSInv04Rec, FldSet_2_text, FldSet_2_barcode, FldSet_2_saleprice,
       FldSet_2_quantity, "FldSet_2_quantity", "QUANTITY"},
  };
  for (TSet& s : sets) {
    s.Set = new TUnimFieldSet(this);
    s.Set->Name = s.Name;
    s.Set->SetAlign(TAlign::alTop);
    const std::string prefix = std::string(s.Name) + "_";
    s.Text = NewReadOnlyEdit(s.Set, (prefix + "text").c_str(), s.Source, "TEXT");
    s.Barcode = NewReadOnlyEdit(s.Set, (prefix + "barcode").c_str(), s.Source, "BARCODE");
    s.Price = NewReadOnlyEdit(s.Set, (prefix + "saleprice").c_str(), s.Source, "SALEPRICE");
    s.Quantity = new TCountEdit(s.Set);
    s.Quantity->Name = s.QuantityName;
    s.Quantity->SetAlign(TAlign::alTop);
    s.Quantity->SetDataSource(s.Source);
    s.Quantity->SetDataField(s.QuantityField);
    // All three quantity fields share this one handler, so Enter saves whichever kind is shown.
    s.Quantity->OnKeyUp = [this](TObject* o, int& k, TShiftState sh) {
      FldSet_2_quantityKeyUp(o, k, sh);
    };
    LayOutEditorFields(s.Text, {s.Barcode, s.Price, s.Quantity});
  }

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

void TfrmDocInside::SetDocType(int Value) {
  FDocType = Value;
  // Any other kind, such as DocTypeGoodsReceipt, hides all three sets, and QuantityEdit then
  // returns nullptr.
  FldSet_0->SetVisible(Value == DocTypeInventory);
  FldSet_1->SetVisible(Value == DocTypeTransfer);
  FldSet_2->SetVisible(Value == DocTypeWriteOff);
}

TCountEdit* TfrmDocInside::QuantityEdit() const {
  switch (FDocType) {
    case DocTypeInventory:
      return FldSet_0_quantity;
    case DocTypeTransfer:
      return FldSet_1_Quantity;
    case DocTypeWriteOff:
      return FldSet_2_quantity;
    // This includes the initial -1, before SetDocType has run; callers test for nullptr.
    default:
      return nullptr;
  }
}

void TfrmDocInside::UnimFormCreate(TObject*) {
  for (TCountEdit* q : {FldSet_0_quantity, FldSet_1_Quantity, FldSet_2_quantity}) {
    // All three fields get the same settings, whichever kind is later shown.
    q->SetDecimals(TStockDocuments::QuantityEditDecimals);
    q->SetClientConfig("inputType", "any");
  }
}

void TfrmDocInside::UnimFormShow(TObject*) {
  UnimBitBtn3->SetCaption(LangText("deleterow"));
  UnimBitBtn1->SetCaption(LangText("save"));
  UnimBitBtn2->SetCaption(LangText("cancel"));
  for (TUnimField* f : {FldSet_0_text, FldSet_1_text, FldSet_2_text})
    f->SetFieldLabel(LangText("text"));
  for (TUnimField* f : {FldSet_0_barcode, FldSet_1_barcode, FldSet_2_barcode})
    f->SetFieldLabel(LangText("barcode"));
  for (TUnimField* f : {FldSet_0_saleprice, FldSet_1_saleprice, FldSet_2_saleprice})
    f->SetFieldLabel(LangText("salepricedoc"));
  for (TUnimField* f : {FldSet_0_quantity, FldSet_1_Quantity, FldSet_2_quantity})
    f->SetFieldLabel(LangText("qt"));
  // The caption reads "edit" only for a row in edit state, as after AddToInside with a row key. An
  // appended row, or no dataset for the kind, reads "new".
  db::TDataSet* row = UniMainModule().Stock.RowEditOf(FDocType);
  SetCaption(LangText(row && row->State() == db::dsEdit ? "edit" : "new"));
  for (TCountEdit* q : {FldSet_0_quantity, FldSet_1_Quantity, FldSet_2_quantity}) q->Forget();
  // Selected, so that a typed count replaces the prefilled one.
  if (TCountEdit* q = QuantityEdit()) q->SetFocus(true);
}

void TfrmDocInside::FldSet_2_quantityKeyUp(TObject* Sender, int& Key, TShiftState) {
  if (Key == 13) UnimBitBtn1Click(Sender);
}

void TfrmDocInside::UnimBitBtn1Click(TObject*) {
  db::TDataSet* row = UniMainModule().Stock.RowEditOf(FDocType);
  // With no dataset, or one in browse state, there is nothing to post, and the editor stays open
  // without a result.
  if (!row || row->State() == db::dsBrowse) return;
  // A quantity that CheckTyped refuses keeps the editor open with the row unposted.
  if (TCountEdit* q = QuantityEdit(); q && !q->CheckTyped()) return;
  try {
    row->Post();
  } catch (const std::exception& e) {
    // The row stays as it is, for the clerk to correct or cancel.
    GetSession().ShowMessage(e.what(), [](int) {});
    return;
  }
  SetModalResult(mrYes);
}

void TfrmDocInside::UnimBitBtn2Click(TObject*) {
  db::TDataSet* row = UniMainModule().Stock.RowEditOf(FDocType);
  // This drops an appended row or unsaved edits; a row already in browse state is left alone.
  if (row && row->State() != db::dsBrowse) row->Cancel();
  SetModalResult(mrCancel);
}

void TfrmDocInside::UnimBitBtn3Click(TObject*) {
  TStockDocuments& stock = UniMainModule().Stock;
  db::TpFIBDataSet* row = stock.RowEditOf(FDocType);
  if (!row) return;
  // The kind's row list is reloaded so that it no longer shows the deleted row.
  row->Delete();
  ReopenDataSets({stock.RowsOf(FDocType)}, false);
  SetModalResult(mrOk);
}

TfrmDocInside& frmDocInside() {
  return FormOf<TfrmDocInside>();
}
