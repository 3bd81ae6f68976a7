/*
 * Lists the stock documents of one kind for the date in the picker, and opens or creates them.
 * SetDocType sets the kind. It rebuilds the list's columns from ColumnsOf and binds the kind's
 * header source. It then resets the picker to today and reopens the header dataset with that date
 * as its IDDate parameter. A tap opens the current header row: goods receipts go to the receipt
 * screen, the other kinds to the contents screen, which is given the kind before the key. The add
 * button appends a header row with defaults and shows the header dialog; an OK from it opens the
 * new document.
 */
#include "screens/stock/UmdlDocList.h"

#include <vector>

#include "common/UCommonDB.h"
#include "common/ULang.h"
#include "common/ULayout.h"
#include "platform/rtl/DateTime.h"
#include "screens/stock/StockScreens.h"
#include "screens/stock/UfrmDocList.h"
#include "screens/stock/UmdInvoice01Data.h"
#include "screens/stock/UmdlDocInside.h"
#include "session/MainModule.h"

using namespace web;

namespace {

// One list column: its dataset field, the language key of its title, and its share of the list's
// width in percent.
struct TListColumn {
  const char* Field;
  const char* TitleKey;
  int Percent;
};

// An unknown kind gets no columns, so the list stays bare and SetColumnWidths passes no widths.
// For a transfer the four shares of 20 fill 80 percent of the width.
std::vector<TListColumn> ColumnsOf(int DocType) {
  switch (DocType) {
    case DocTypeInventory:
    case DocTypeWriteOff:
      return {{"idno", "idno", 20}, {"DepotText", "iddepot", 50}, {"html_SaleAmount", "SaleAmount", 25}};
    case DocTypeTransfer:
      return {{"idno", "idno", 20},
              {"DepotTextOut", "iddepotout", 20},
              {"DepotTextIn", "iddepotin", 20},
              {"html_SaleAmount", "SaleAmount", 20}};
    case DocTypeGoodsReceipt:
      return {{"idno", "idno", 20},
              {"SupplierText", "idsupplier", 20},
              {"DepotText", "iddepot", 20},
              {"html_CostAmount", "CostAmount", 20}};
    default:
      return {};
  }
}

// A picker without a date gives a Null IDDate parameter rather than a date.
rtl::Variant DateValue(const std::optional<rtl::DateTime>& d) {
  return d ? rtl::Variant::Date(*d) : rtl::Variant();
}

}  // namespace

TmdlDocList::TmdlDocList() {
  Name = "mdlDocList";
  // A clerk taps with a thumb, often holding goods or a scanner.
  SetCls(kThumbForm);
  // Only button id 1 adds a document; a tap on any title button still refreshes the dialog's
  // lookups.
  TitleButtons = {TitleSeparator(0), TitleButton(1, "add")};

  DatePicker = new TUnimDatePicker(this);
  DatePicker->Name = "DatePicker";
  DatePicker->SetAlign(TAlign::alTop);
  // The list and the header dialog show a date alike: in the session's format.
  DatePicker->SetDateFormat(UniSession().FormatSettings().ShortDateFormat);
  DatePicker->OnChange = [this](TObject* s) { DatePickerChange(s); };

  DBListDoc = NewStockList(this, "DBListDoc");
  DBListDoc->OnClick = [this](TObject* s) { DBListDocClick(s); };

  // Attached to the form: the list is covered while any request of the screen runs.
  UniScreenMask1 = new TUniScreenMask(this);
  UniScreenMask1->Name = "UniScreenMask1";
  UniScreenMask1->SetEnabled(true);
  UniScreenMask1->SetTargetControl(DBListDoc);
  UniScreenMask1->SetAttachedControl(this);
  UniScreenMask1->SetMessage("Зачекайте будь ласка");

  OnShow = [this](TObject* s) { UnimFormShow(s); };
  OnResize = [this](TObject* s) { UnimFormResize(s); };
  OnTitleButtonClick = [this](TUnimTitleButton* b) { UnimFormTitleButtonClick(b); };
}

void TmdlDocList::SetDocType(int Value) {
  FDocType = Value;
  TStockDocuments& stock = UniMainModule().Stock;
  DBListDoc->BeginUpdate();
  DBListDoc->Columns.clear();
  DBListDoc->SetDataSource(nullptr);
  for (const TListColumn& c : ColumnsOf(Value))
    DBListDoc->Columns.push_back(GridColumn(c.Field, LangText(c.TitleKey)));
  DBListDoc->SetDataSource(stock.HeaderSourceOf(Value));
  DBListDoc->EndUpdate();
  // Every change of kind starts the list on today.
  DatePicker->SetDate(rtl::Today());
  db::TpFIBDataSet* header = stock.HeaderOf(Value);
  // A kind without a header dataset keeps the columns just built, with nothing opened.
  if (!header) return;
  header->ParamByName("IDDate") = DateValue(DatePicker->Date());
  ReopenDataSets({header}, false);
}

void TmdlDocList::SetColumnWidths() {
  std::vector<int> percents;
  for (const TListColumn& c : ColumnsOf(FDocType)) percents.push_back(c.Percent);
  ::SetColumnWidths(*DBListDoc, percents);
}

void TmdlDocList::UnimFormShow(TObject*) {
  DatePicker->SetFieldLabel(LangText("iddate"));
  if (db::TpFIBDataSet* header = UniMainModule().Stock.HeaderOf(FDocType))
    ReopenDataSets({header}, false);
  // An empty caption key leaves the caption unchanged.
  if (*CaptionKeyOf(FDocType)) SetCaption(LangText(CaptionKeyOf(FDocType)));
  SetColumnWidths();
  FShowSizesPending = Width() == 0;
}

void TmdlDocList::UnimFormResize(TObject*) {
  if (FShowSizesPending) {
    // The first report of the sizes completes the showing: its widths, its caption.
    FShowSizesPending = false;
    SetColumnWidths();
    return;
  }
  // Later resizes set the caption again; inventory then takes the plural key rather than its
  // CaptionKeyOf key.
  const char* key = FDocType == DocTypeInventory ? "inventories" : CaptionKeyOf(FDocType);
  if (*key) SetCaption(LangText(key));
  SetColumnWidths();
}

void TmdlDocList::DatePickerChange(TObject*) {
  db::TpFIBDataSet* header = UniMainModule().Stock.HeaderOf(FDocType);
  if (!header) return;
  header->ParamByName("IDDate") = DateValue(DatePicker->Date());
  ReopenDataSets({header}, true);
}

void TmdlDocList::DBListDocClick(TObject*) {
  OpenByClick();
}

void TmdlDocList::OpenByClick() {
  db::TpFIBDataSet* header = UniMainModule().Stock.HeaderOf(FDocType);
  // A closed list, or a kind without a header dataset, ignores the tap; an empty list gives a Null
  // key and is ignored too.
  if (!header || !header->Active()) return;
  const db::TField& key = header->FieldByName("IDKey");
  if (key.IsNull()) return;
  OpenDocument(key.AsInteger());
}

void TmdlDocList::OpenDocument(int IDKey) {
  // Goods receipts have their own screen, which opens on its search page.
  if (FDocType == DocTypeGoodsReceipt) {
    mdlInvoice01Data().OpenDoc(IDKey);
    mdlInvoice01Data().ShowPage(0);
    mdlInvoice01Data().Show();
    return;
  }
  // Kind before key: OpenDoc picks the rows dataset by the kind already set.
  mdlDocInside().SetDocType(FDocType);
  mdlDocInside().OpenDoc(IDKey);
  mdlDocInside().Show();
}

void TmdlDocList::UnimFormTitleButtonClick(TUnimTitleButton* Sender) {
  TUniMainModule& m = UniMainModule();
  // Depots and suppliers are reopened first, so the defaults below read their current rows.
  ReopenDataSets({&m.Depots, &m.Supplier, &m.DepotsAdd}, false);
  if (Sender->ButtonId != 1 || !m.Stock.HeaderOf(FDocType)) return;
  db::TpFIBDataSet& header = *m.Stock.HeaderOf(FDocType);
  header.Append();
  // The dialog's date may move the new document out of the listed day, and the list with it:
  // its own key is what opens afterwards.
  const int newKey = header.FieldByName("IDKEY").AsInteger();
  // The new document takes the listed day, which is the value of the IDDate parameter.
  header.FieldByName("IDDATE") = header.ParamByName("IDDate").Value();
  // A transfer takes the clerk's depot as its outgoing depot; the other kinds take it as their
  // only depot.
  header.FieldByName(FDocType == DocTypeTransfer ? "IDDEPOTOUT" : "IDDEPOT") =
      m.POSSetting->CurrrentDepot;
  if (FDocType == DocTypeGoodsReceipt)
    header.FieldByName("IDSUPPLIER") = m.Supplier.FieldByName("IDKEY").Value();
  header.FieldByName("IDCOMPANY") = m.Depots.FieldByName("IDCOMPANY").Value();
  // A new document is its own parent.
  header.FieldByName("IDPARENT") = header.FieldByName("IDKEY").Value();
  // New documents start in hryvnias at a rate of 1.
  header.FieldByName("IDCURRENCY") = "UAH";
  header.FieldByName("RATEAMOUNT") = 1;
  if (FDocType == DocTypeGoodsReceipt) header.FieldByName("IDSAVE") = 0;
  frmDocList().SetDocType(FDocType);
  // Only an OK opens the document, by the key read right after the append.
  if (frmDocList().ShowModal() == mrOk) OpenDocument(newKey);
}

TmdlDocList& mdlDocList() {
  return FormOf<TmdlDocList>();
}
