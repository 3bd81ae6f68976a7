#include "screens/stock/UfrmDocList.h"

#include <vector>

#include "common/ULang.h"
#include "common/ULayout.h"
#include "screens/stock/StockScreens.h"
#include "session/MainModule.h"

using namespace web;

namespace {

// Labels stand above their controls, which take the dialog's whole width: on a phone a depot's
// or a supplier's name shows in full.
void LabelOnTop(TUnimField* f) {
  f->SetFieldLabelAlign("top");
}

TUnimFieldSet* NewFieldSet(Component* parent, const char* name) {
  auto* f = new TUnimFieldSet(parent);
  f->Name = name;
  f->SetAlign(TAlign::alTop);
  return f;
}

TUnimDBDatePicker* NewDate(TUnimFieldSet* set, const char* name, db::TDataSource* source) {
  auto* d = new TUnimDBDatePicker(set);
  d->Name = name;
  d->SetAlign(TAlign::alTop);
  // The list and the header dialog show a date alike: in the session's format.
  d->SetDateFormat(UniSession().FormatSettings().ShortDateFormat);
  d->SetDataSource(source);
  d->SetDataField("IDDATE");
  LabelOnTop(d);
  return d;
}

TUnimDBLookupComboBox* NewLookup(TUnimFieldSet* set, const char* name, db::TDataSource* source,
                                 const char* field, db::TDataSource* list) {
  auto* l = new TUnimDBLookupComboBox(set);
  l->Name = name;
  l->SetAlign(TAlign::alTop);
  l->SetDataSource(source);
  l->SetDataField(field);
  l->SetListSource(list);
  l->ListField = "TEXT";
  l->KeyField = "IDKEY";
  LabelOnTop(l);
  return l;
}

TUnimDBMemo* NewMemo(TUnimFieldSet* set, const char* name, db::TDataSource* source) {
  auto* m = new TUnimDBMemo(set);
  m->Name = name;
  m->SetAlign(TAlign::alTop);
  m->SetDataSource(source);
  m->SetDataField("DESCRIPTION");
  LabelOnTop(m);
  return m;
}

// The list shows a row with this key.
bool Listed(db::TDataSet& list, const rtl::Variant& key) {
  const db::TField* id = list.FindField("IDKEY");
  if (!id || key.IsNull()) return false;
  for (int r = 0; r < list.RecordCount(); ++r)
    if (list.RowValue(r, *id) == key) return true;
  return false;
}

}  // namespace

TfrmDocList::TfrmDocList() {
  Name = "frmDocList";
  // A clerk taps with a thumb, often holding goods or a scanner.
  SetCls(kThumbForm);
  // Only the dialog's own buttons close it: a close that bypassed Cancel would leave the
  // appended header in insert state.
  SetCloseButton(false);
  // As tall as its fields, which a long name makes taller; a lower screen scrolls it.
  SetDesignSize(480, 0);
  SetScrollable(true);
  TUniMainModule& m = UniMainModule();

  FldSet_0 = NewFieldSet(this, "FldSet_0");
  FldSet_0_Date = NewDate(FldSet_0, "FldSet_0_Date", &m.DSInventory);
  FldSet_0_Depot = NewLookup(FldSet_0, "FldSet_0_Depot", &m.DSInventory, "IDDEPOT", &m.dsDepots);
  FldSet_0_description = NewMemo(FldSet_0, "FldSet_0_description", &m.DSInventory);

  FldSet_1 = NewFieldSet(this, "FldSet_1");
  FldSet_1_date = NewDate(FldSet_1, "FldSet_1_date", &m.dsInvoice05);
  FldSet_1_depotin =
      NewLookup(FldSet_1, "FldSet_1_depotin", &m.dsInvoice05, "IDDEPOTIN", &m.dsDepots);
  FldSet_1_depotout =
      NewLookup(FldSet_1, "FldSet_1_depotout", &m.dsInvoice05, "IDDEPOTOUT", &m.dsDepotsAdd);
  FldSet_1_description = NewMemo(FldSet_1, "FldSet_1_description", &m.dsInvoice05);

  FldSet_2 = NewFieldSet(this, "FldSet_2");
  FldSet_2_Date = NewDate(FldSet_2, "FldSet_2_Date", &m.DSInvoice04);
  FldSet_2_Depot = NewLookup(FldSet_2, "FldSet_2_Depot", &m.DSInvoice04, "IDDEPOT", &m.dsDepots);
  FldSet_2_Description = NewMemo(FldSet_2, "FldSet_2_Description", &m.DSInvoice04);

  FldSet_4 = NewFieldSet(this, "FldSet_4");
  FldSet_4_Date = NewDate(FldSet_4, "FldSet_4_Date", &m.DSInvoice01);
  FldSet_4_depot = NewLookup(FldSet_4, "FldSet_4_depot", &m.DSInvoice01, "IDDEPOT", &m.dsDepots);
  FldSet_4_Supplier =
      NewLookup(FldSet_4, "FldSet_4_Supplier", &m.DSInvoice01, "IDSUPPLIER", &m.DSSupplier);
  FldSet_4_Supplier->SetClearButton(true);
  FldSet_4_Description = NewMemo(FldSet_4, "FldSet_4_Description", &m.DSInvoice01);

  TDialogButtons buttons = NewDialogButtons(this);
  UnimContainerPanel1 = buttons.Panel;
  UnimBitBtn3 = buttons.Delete;
  UnimBitBtn1 = buttons.Save;
  UnimBitBtn2 = buttons.Cancel;
  UnimBitBtn3->SetCaption("deleterow");
  UnimBitBtn3->SetVisible(false);
  UnimBitBtn1->SetCaption("save");
  UnimBitBtn1->OnClick = [this](TObject* s) { UnimBitBtn1Click(s); };
  UnimBitBtn2->SetCaption("cancel");
  UnimBitBtn2->ModalResult = mrCancel;
  UnimBitBtn2->OnClick = [this](TObject* s) { UnimBitBtn2Click(s); };

  OnShow = [this](TObject* s) { UnimFormShow(s); };
}

void TfrmDocList::SetDocType(int Value) {
  FDocType = Value;
  FldSet_0->SetVisible(Value == DocTypeInventory);
  FldSet_1->SetVisible(Value == DocTypeTransfer);
  FldSet_2->SetVisible(Value == DocTypeWriteOff);
  FldSet_4->SetVisible(Value == DocTypeGoodsReceipt);
}

void TfrmDocList::UnimFormShow(TObject*) {
  for (TUnimField* date : {FldSet_0_Date, FldSet_1_date, FldSet_2_Date, FldSet_4_Date})
    date->SetFieldLabel(LangText("iddate"));
  for (TUnimField* depot : {FldSet_0_Depot, FldSet_2_Depot, FldSet_4_depot})
    depot->SetFieldLabel(LangText("iddepot"));
  FldSet_1_depotin->SetFieldLabel(LangText("iddepotin"));
  FldSet_1_depotout->SetFieldLabel(LangText("iddepotout"));
  FldSet_4_Supplier->SetFieldLabel(LangText("idsupplier"));
  for (TUnimField* memo :
       {FldSet_0_description, FldSet_1_description, FldSet_2_Description, FldSet_4_Description})
    memo->SetFieldLabel(LangText("description"));

  const char* key = CaptionKeyOf(FDocType);
  if (*key) SetCaption(LangText(key));
  SetCaption(LangText("new") + " (" + Caption() + ")");

  UnimBitBtn3->SetCaption(LangText("deleterow"));
  UnimBitBtn1->SetCaption(LangText("save"));
  UnimBitBtn2->SetCaption(LangText("cancel"));
}

TUnimField* TfrmDocList::FirstFieldAtFault() {
  TUniMainModule& m = UniMainModule();
  db::TDataSet& header = *m.Stock.HeaderOf(FDocType);
  // The list joins the header with its depots and supplier: a value they do not list would
  // save a document that no list ever shows. The date comes first, then the lookups in the
  // order the dialog shows them.
  struct Check {
    TUnimField* Control;
    db::TDataSet* List;  // nullptr: the value must only be set
  };
  std::vector<Check> checks;
  switch (FDocType) {
    case DocTypeInventory:
      checks = {{FldSet_0_Date, nullptr}, {FldSet_0_Depot, &m.Depots}};
      break;
    case DocTypeTransfer:
      checks = {{FldSet_1_date, nullptr},
                {FldSet_1_depotin, &m.Depots},
                {FldSet_1_depotout, &m.DepotsAdd}};
      break;
    case DocTypeWriteOff:
      checks = {{FldSet_2_Date, nullptr}, {FldSet_2_Depot, &m.Depots}};
      break;
    case DocTypeGoodsReceipt:
      checks = {{FldSet_4_Date, nullptr},
                {FldSet_4_depot, &m.Depots},
                {FldSet_4_Supplier, &m.Supplier}};
      break;
  }
  for (const Check& c : checks) {
    const rtl::Variant& value = header.FieldByName(c.Control->DataField()).Value();
    if (c.List ? !Listed(*c.List, value) : value.IsNull()) return c.Control;
  }
  return nullptr;
}

void TfrmDocList::UnimBitBtn1Click(TObject*) {
  db::TDataSet* header = UniMainModule().Stock.HeaderOf(FDocType);
  if (header && header->State() != db::dsBrowse) {
    if (TUnimField* fault = FirstFieldAtFault()) {
      fault->SetFocus();
      return;
    }
    header->Post();
  }
  SetModalResult(mrOk);
}

void TfrmDocList::UnimBitBtn2Click(TObject*) {
  db::TDataSet* header = UniMainModule().Stock.HeaderOf(FDocType);
  if (header && header->State() != db::dsBrowse) header->Cancel();
}

TfrmDocList& frmDocList() {
  return FormOf<TfrmDocList>();
}
