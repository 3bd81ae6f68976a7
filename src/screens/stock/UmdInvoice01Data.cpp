#include "screens/stock/UmdInvoice01Data.h"

#include "common/UCommonDB.h"
#include "common/ULang.h"
#include "common/ULayout.h"
#include "common/Ucommon.h"
#include "platform/rtl/Decimal.h"
#include "platform/rtl/Text.h"
#include "screens/stock/StockScreens.h"
#include "screens/stock/UfrmInv01DataEdit.h"
#include "session/MainModule.h"

using namespace web;

TmdlInvoice01Data::TmdlInvoice01Data() {
  Name = "mdlInvoice01Data";
  // A clerk taps with a thumb, often holding goods or a scanner.
  SetCls(kThumbForm);
  TitleButtons = {TitleSeparator(0), TitleButton(1, "arrow_left"), TitleButton(2, "arrow_right")};
  TUniMainModule& m = UniMainModule();

  UnimCarousel1 = new TUnimCarousel(this);
  UnimCarousel1->Name = "UnimCarousel1";
  UnimCarousel1->SetAlign(TAlign::alClient);
  UnimCarousel1->OnChange = [this](TObject* s) { UnimCarousel1Change(s); };

  UnimCarouselPage1 = new TUnimCarouselPage(UnimCarousel1);
  UnimCarouselPage1->Name = "UnimCarouselPage1";
  SearchText = NewSearchText(UnimCarouselPage1);
  SearchText->OnKeyUp = [this](TObject* s, int& k, TShiftState sh) { SearchTextKeyUp(s, k, sh); };
  SearchText->OnEnter = [this](TObject* s) { SearchTextEnter(s); };
  SearchText->OnExit = [this](TObject* s) { SearchTextExit(s); };

  SearchGrid = NewStockList(UnimCarouselPage1, "SearchGrid");
  SearchGrid->SetDataSource(&m.DSItemsSearch_Inv01);
  SearchGrid->Columns = {GridColumn("TEXT"), GridColumn("DELIVERYPRICE"), GridColumn("BARCODE")};
  SearchGrid->OnClick = [this](TObject* s) { SearchGridClick(s); };

  UnimCarouselPage2 = new TUnimCarouselPage(UnimCarousel1);
  UnimCarouselPage2->Name = "UnimCarouselPage2";
  DataGrid = NewStockList(UnimCarouselPage2, "DataGrid");
  DataGrid->SetDataSource(&m.DSDealership01Data);
  DataGrid->SetDisclosure(true);
  DataGrid->Columns = {GridColumn("TEXT"), GridColumn("DELIVERYPRICE"), GridColumn("QUANTITY")};
  // Only the disclosure icon opens a row.
  DataGrid->OnDisclose = [this](TObject* s) { DataGridClick(s); };

  UniScreenMask1 = NewSearchMask(this, SearchGrid);

  ActiveControl = SearchText;
  OnShow = [this](TObject* s) { UnimFormShow(s); };
  OnResize = [this](TObject* s) { UnimFormResize(s); };
  OnTitleButtonClick = [this](TUnimTitleButton* b) { UnimFormTitleButtonClick(b); };
}

void TmdlInvoice01Data::OpenDoc(int idkey) {
  db::TpFIBDataSet& rows = UniMainModule().Dealership01Data;
  rows.ParamByName("idkey") = idkey;
  ReopenDataSets({&rows}, false);
  // Rows added from here belong to this receipt, wherever the header list stands.
  FDocKey = idkey;
}

rtl::Variant TmdlInvoice01Data::ReceiptValue(const char* field) const {
  db::TDataSet& header = UniMainModule().Invoice01;
  const db::TField* key = header.FindField("IDKEY");
  const db::TField* f = header.FindField(field);
  if (!header.Active() || !key || !f) return {};
  for (int r = 0; r < header.RecordCount(); ++r)
    if (header.RowValue(r, *key) == rtl::Variant(FDocKey)) return header.RowValue(r, *f);
  return {};
}

void TmdlInvoice01Data::FocusSearchText() {
  ::FocusSearchText(SearchText);
}

void TmdlInvoice01Data::ShowPage(int AIdx) {
  if (AIdx == 0) {
    UnimCarousel1->ShowPage(0);
    FocusSearchText();
  } else if (AIdx == 1) {
    UnimCarousel1->ShowPage(1);
  }
}

void TmdlInvoice01Data::SetSearchGridWidths() {
  SetColumnWidths(*SearchGrid, {50, 20, 20});
}

void TmdlInvoice01Data::SetRowsGridWidths() {
  SetColumnWidths(*DataGrid, {50, 20, 15});
}

void TmdlInvoice01Data::UnimFormShow(TObject*) {
  SearchText->SetText("");
  ShowPage(0);
  SearchText->SetReadOnly(false);
  // A receipt the back office has not numbered yet, or a supplier without a name, reads as an
  // empty text.
  auto text = [this](const char* field) {
    const rtl::Variant v = ReceiptValue(field);
    return v.IsNull() ? std::string() : v.AsString();
  };
  SetCaption(text("SupplierText") + " № " + text("IDNO"));
  SearchText->SetFieldLabel(LangText("Search"));
  SetSearchGridWidths();
  const char* searchTitles[] = {"text", "costprice", "barcode"};
  for (size_t i = 0; i < SearchGrid->Columns.size(); ++i)
    SearchGrid->Columns[i].Title = LangText(searchTitles[i]);
  SetRowsGridWidths();
  const char* rowTitles[] = {"text", "costprice", "qt"};
  for (size_t i = 0; i < DataGrid->Columns.size(); ++i)
    DataGrid->Columns[i].Title = LangText(rowTitles[i]);
  FShowSizesPending = Width() == 0;
}

void TmdlInvoice01Data::UnimFormResize(TObject*) {
  if (FShowSizesPending) {
    // The first report of the sizes completes the showing, with the showing's widths.
    FShowSizesPending = false;
    SetSearchGridWidths();
    SetRowsGridWidths();
    return;
  }
  SetSearchGridWidths();
}

void TmdlInvoice01Data::UnimFormTitleButtonClick(TUnimTitleButton* Sender) {
  if (Sender->ButtonId == 1) {
    ShowPage(0);
  } else if (Sender->ButtonId == 2) {
    ShowPage(1);
    // As a swipe does: the rows as they are now.
    UnimCarousel1Change(UnimCarousel1);
  }
}

void TmdlInvoice01Data::UnimCarousel1Change(TObject*) {
  if (UnimCarousel1->ActivePageIndex() == 0) {
    FocusSearchText();
    return;
  }
  ReopenDataSets({&UniMainModule().Dealership01Data}, false);
}

void TmdlInvoice01Data::SearchTextEnter(TObject*) {
  if (!UniMainModule().isapply()) SearchText->SetReadOnly(false);
}

void TmdlInvoice01Data::SearchTextExit(TObject*) {
  if (!UniMainModule().isapply()) SearchText->SetReadOnly(true);
}

void TmdlInvoice01Data::SearchTextKeyUp(TObject*, int& Key, TShiftState) {
  const std::string text = rtl::Trim(SearchText->Text());
  if (Key != 13 || rtl::Utf8Length(text) < 2) return;
  db::TpFIBDataSet& search = UniMainModule().ItemsSearch_Inv01;
  SearchGrid->BeginUpdate();
  // The receipt's own date and company, wherever the header list stands.
  UniMainModule().Stock.SetReceiptSearch(text, ReceiptValue("IDDATE"), ReceiptValue("IDCOMPANY"));
  SearchText->SetText("");
  const bool opened = ReopenDataSets({&search}, false);
  SearchGrid->EndUpdate();
  if (!opened) return;
  if (search.FieldByName("IDCommodity").IsNull()) {
    SearchText->SetText("");
    TellNotFound(text, SearchText);
  } else if (search.RecordCount() == 1) {
    EditReceiptRow("-1");
  }
}

void TmdlInvoice01Data::SearchGridClick(TObject*) {
  db::TpFIBDataSet& search = UniMainModule().ItemsSearch_Inv01;
  if (!search.Active() || search.FieldByName("IDCommodity").IsNull()) {
    FocusSearchText();
    return;
  }
  EditReceiptRow("-1");
}

void TmdlInvoice01Data::DataGridClick(TObject*) {
  db::TpFIBDataSet& rows = UniMainModule().Dealership01Data;
  if (!rows.Active() || rows.FieldByName("IDKey").IsNull()) return;
  EditReceiptRow(rows.FieldByName("IDKey").AsString());
  // A list that failed to open again has been logged already.
  if (rows.Active() && !rows.IsEmpty()) rows.Refresh();
}

void TmdlInvoice01Data::EditReceiptRow(const std::string& RowKey) {
  TUniMainModule& m = UniMainModule();
  db::TpFIBDataSet& row = m.Inv01Rec;
  const bool isNew = RowKey == "-1";
  row.ParamByName("IDKey").SetAsString(RowKey);
  ReopenDataSets({&row}, false);
  if (!isNew && (!row.Active() || row.IsEmpty())) {
    // Another session deleted the row: editing an empty dataset would insert one without item
    // or receipt. The list drops it instead.
    ReopenDataSets({&m.Dealership01Data}, false);
    return;
  }
  if (!isNew) {
    row.Edit();
  } else {
    db::TpFIBDataSet& hit = m.ItemsSearch_Inv01;
    row.Append();
    // The hit's IDKEY is the item's key.
    CopyFieldValues(hit, row, "IDKEY", false);
    row.FieldByName("SALEPRICEDOC") = hit.FieldByName("SALEPRICES_Currency").Value();
    row.FieldByName("SALEPRICE") = hit.FieldByName("SALEPRICES_Currency").Value();
    row.FieldByName("IDInvoice01") = FDocKey;
    // The supplier's price in the item's own currency; a price of 0 starts at one kopeck.
    const db::TField& delivery = hit.FieldByName("DeliveryPrice");
    if (!delivery.IsNull() && delivery.AsDecimal() == rtl::Decimal::FromInt(0))
      row.FieldByName("DELIVERYPRICEEXPECT").SetAsString("0.01");
    else
      row.FieldByName("DELIVERYPRICEEXPECT") = delivery.Value();
    row.FieldByName("ISGO") = 1;
  }
  frmInv01DataEdit().UnimBitBtn3->SetVisible(!isNew);
  if (m.POSSetting->ShowDialog) {
    frmInv01DataEdit().ShowModal();
  } else {
    // One crate received is one, not the company's stock of the item.
    if (isNew) row.FieldByName("QUANTITY") = 1;
    row.Post();
  }
  CloseDataSetList({&m.ItemsSearch_Inv01});
  SearchText->SetText("");
  FocusSearchText();
}

TmdlInvoice01Data& mdlInvoice01Data() {
  return FormOf<TmdlInvoice01Data>();
}
