/*
 * Runs the goods search of the stock screens. Enter in the search text fills the session's search
 * dataset for the current depot. On a document kind, a single hit, or a tap on a hit, becomes a
 * row of the open document. The host sets DocType and DocKey before use. AddToInside fills that
 * kind's row dataset, then either shows it in the row editor or posts it with a quantity of one.
 */
#include "screens/stock/USearchFrame.h"

#include "common/UCommonDB.h"
#include "common/ULang.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Text.h"
#include "screens/stock/StockScreens.h"
#include "screens/stock/UfrmDocInside.h"
#include "session/MainModule.h"

using namespace web;

TSearchFrame::TSearchFrame(Component* parent) : TUniFrame(parent) {
  Name = "SearchFrame";
  TUniMainModule& m = UniMainModule();

  SearchText = NewSearchText(this);
  SearchText->OnKeyUp = [this](TObject* s, int& k, TShiftState sh) { SearchTextKeyUp(s, k, sh); };
  SearchText->OnEnter = [this](TObject* s) { SearchTextEnter(s); };
  SearchText->OnExit = [this](TObject* s) { SearchTextExit(s); };

  // FrameShow titles the grid's four columns by index, so its title list must keep this column
  // order.
  SearchGrid = NewStockList(this, "SearchGrid");
  SearchGrid->SetDataSource(&m.DSItemsSearch_Inv);
  for (const char* field : {"html_text", "html_saleprice", "html_quantity", "html_idcolor"})
    SearchGrid->Columns.push_back(GridColumn(field));
  SearchGrid->OnClick = [this](TObject* s) { SearchGridClick(s); };

  UniScreenMask1 = NewSearchMask(this, SearchGrid);
}

void TSearchFrame::FrameShow() {
  SearchText->SetText("");
  SearchText->SetReadOnly(false);
  SearchText->SetFieldLabel(LangText("Search"));
  FrameShowWidths();
  const char* titles[] = {"text", "saleprice", "qt", "idcolor"};
  for (size_t i = 0; i < SearchGrid->Columns.size(); ++i)
    SearchGrid->Columns[i].Title = LangText(titles[i]);
}

void TSearchFrame::FrameShowWidths() {
  SetColumnWidths(*SearchGrid, {50, 20, 15, 15});
}

void TSearchFrame::FrameResize() {
  SetColumnWidths(*SearchGrid, {50, 30, 20});
}

void TSearchFrame::FocusSearchText() {
  ::FocusSearchText(SearchText);
}

void TSearchFrame::SearchTextKeyUp(TObject*, int& Key, TShiftState) {
  // The text is trimmed before the length test: " a " is ignored, while " ab " searches for "ab".
  const std::string text = rtl::Trim(SearchText->Text());
  if (Key != 13 || rtl::Utf8Length(text) < 2) return;
  // Kinds outside DocTypeInventory..DocTypePriceCheck never search, so an unset kind leaves the
  // list as it is.
  if (DocType < DocTypeInventory || DocType > DocTypePriceCheck) return;
  TUniMainModule& m = UniMainModule();
  db::TpFIBDataSet& search = m.ItemsSearch_Inv;
  SearchGrid->BeginUpdate();
  CloseDataSetList({&search});
  // The search is set up while the dataset is closed, from the kind, the trimmed text and the
  // current depot.
  m.Stock.SetItemsSearch(DocType, text, m.POSSetting->CurrrentDepot);
  // The text is already in the local copy, so clearing it here leaves the field empty for the next
  // scan.
  SearchText->SetText("");
  const bool opened = ReopenDataSets({&search}, false);
  SearchGrid->EndUpdate();
  // The price checker only lists hits. A null IDCommodity means nothing matched. Exactly one hit
  // is added without a tap, and two or more stay listed for the clerk to pick.
  if (!opened || DocType == DocTypePriceCheck) return;
  if (search.FieldByName("IDCommodity").IsNull())
    TellNotFound(text, SearchText);
  else if (search.RecordCount() == 1)
    AddToInside(0);
}

void TSearchFrame::SearchTextEnter(TObject*) {
  if (!UniMainModule().isapply()) SearchText->SetReadOnly(false);
}

void TSearchFrame::SearchTextExit(TObject*) {
  if (!UniMainModule().isapply()) SearchText->SetReadOnly(true);
}

void TSearchFrame::SearchGridClick(TObject*) {
  // A null IDCommodity means there is no hit under the tap, so focus goes back to the search text.
  if (UniMainModule().ItemsSearch_Inv.FieldByName("IDCommodity").IsNull()) {
    FocusSearchText();
    return;
  }
  if (DocType >= DocTypeInventory && DocType <= DocTypeWriteOff) AddToInside(0);
}

void TSearchFrame::AddToInside(int AIdx) {
  if (DocType < DocTypeInventory || DocType > DocTypeWriteOff) return;
  TUniMainModule& m = UniMainModule();
  db::TpFIBDataSet& row = *m.Stock.RowEditOf(DocType);
  // AIdx 0 becomes the parameter -1 before the Append below. A row key such as 57 is passed
  // unchanged and loads that row for editing.
  row.ParamByName("IDKey") = AIdx == 0 ? -1 : AIdx;
  ReopenDataSets({&row}, false);
  if (AIdx != 0 && row.Active() && row.IsEmpty()) {
    // Another session deleted the row: editing an empty dataset would insert one without item
    // or document. The list drops it instead.
    ReopenDataSets({m.Stock.RowsOf(DocType)}, false);
    return;
  }
  if (AIdx != 0) {
    row.Edit();
  } else {
    row.Append();
    // The new row takes every field of the hit except IDKEY, then the open document's key in the
    // kind's key field.
    CopyFieldValues(m.ItemsSearch_Inv, row, "IDKEY", false);
    row.FieldByName(TStockDocuments::NamesOf(DocType)->DocKeyField) = DocKey;
    if (DocType == DocTypeInventory)
      row.FieldByName("QUANTITYINDEPOT") = m.ItemsSearch_Inv.FieldByName("QUANTITY").Value();
    if (DocType == DocTypeTransfer)
      row.FieldByName("SalePriceMove") = row.FieldByName("SalePrice").Value();
    if (DocType != DocTypeInventory) row.FieldByName("ISGO") = -1;
    row.FieldByName("CostPrice") = 0;
    row.FieldByName("IDSCHEME") = StockSearchScheme;
    if (DocType == DocTypeInventory)
      row.FieldByName("LASTCREATE") = rtl::Variant::TimeStamp(rtl::Now());
  }
  TfrmDocInside& editor = frmDocInside();
  editor.UnimBitBtn3->SetVisible(AIdx > 0);
  editor.SetDocType(DocType);
  // Without the dialog only new rows are saved at once: a tap on a row is there to look at it
  // or to change it, never to overwrite its count.
  if (m.POSSetting->ShowDialog || AIdx != 0) {
    editor.ShowModal();
  } else {
    row.FieldByName(TStockDocuments::NamesOf(DocType)->QuantityField) = 1;
    row.Post();
  }
  // Both paths end by emptying the hit list and the text, with the focus back on the text, ready
  // for the next scan.
  CloseDataSetList({&m.ItemsSearch_Inv});
  SearchText->SetText("");
  FocusSearchText();
}
