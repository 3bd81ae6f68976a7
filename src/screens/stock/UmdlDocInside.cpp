/*
 * Shows the rows of one stock document and adds rows to it. The kind is set first through
 * SetDocType, then the document through OpenDoc; OpenDoc picks the rows dataset by the stored
 * kind, so the order matters. A carousel holds two pages. The first is the search frame, which
 * turns hits into rows of the document. The second is the rows grid, bound to the kind's rows
 * source. Going to the rows page, by swipe or by the right title button, reopens the rows. A tap
 * on a row hands its key to the search frame's AddToInside.
 */
#include "screens/stock/UmdlDocInside.h"

#include "common/UCommonDB.h"
#include "common/ULang.h"
#include "common/ULayout.h"
#include "screens/stock/StockScreens.h"
#include "session/MainModule.h"

using namespace web;

TmdlDocInside::TmdlDocInside() {
  Name = "mdlDocInside";
  // A clerk taps with a thumb, often holding goods or a scanner.
  SetCls(kThumbForm);
  TitleButtons = {TitleSeparator(0), TitleButton(1, "arrow_left"), TitleButton(2, "arrow_right")};

  UnimCarousel1 = new TUnimCarousel(this);
  UnimCarousel1->Name = "UnimCarousel1";
  UnimCarousel1->SetAlign(TAlign::alClient);
  UnimCarousel1->OnChange = [this](TObject* s) { UnimCarousel1Change(s); };

  UnimCarouselPage1 = new TUnimCarouselPage(UnimCarousel1);
  UnimCarouselPage1->Name = "UnimCarouselPage1";
  SearchFrame1 = new TSearchFrame(UnimCarouselPage1);
  SearchFrame1->Name = "SearchFrame1";
  SearchFrame1->SetAlign(TAlign::alClient);

  UnimCarouselPage2 = new TUnimCarouselPage(UnimCarousel1);
  UnimCarouselPage2->Name = "UnimCarouselPage2";
  DataGrid = NewStockList(UnimCarouselPage2, "DataGrid");
  DataGrid->OnClick = [this](TObject* s) { DataGridClick(s); };

  OnShow = [this](TObject* s) { UnimFormShow(s); };
  OnResize = [this](TObject* s) { UnimFormResize(s); };
  OnTitleButtonClick = [this](TUnimTitleButton* b) { UnimFormTitleButtonClick(b); };
}

void TmdlDocInside::SetDocType(int Value) {
  FDocType = Value;
  SearchFrame1->DocType = Value;
  DataGrid->BeginUpdate();
  DataGrid->Columns.clear();
  DataGrid->SetDataSource(nullptr);
  // Only kinds from inventory to write-off get columns and a source; any other kind, the initial
  // -1 among them, leaves the grid empty and unbound.
  if (Value >= DocTypeInventory && Value <= DocTypeWriteOff) {
    // Inventory shows the depot's quantity field; every other kind in the range shows the row's
    // own quantity field.
    const char* quantity = Value == DocTypeInventory ? "html_QUANTITYINDEPOT" : "html_QUANTITY";
    DataGrid->Columns = {GridColumn("html_text", LangText("text")),
                         GridColumn("html_saleprice", LangText("saleprice")),
                         GridColumn(quantity, LangText("qt"))};
    DataGrid->SetDataSource(UniMainModule().Stock.RowsSourceOf(Value));
  }
  DataGrid->EndUpdate();
}

void TmdlDocInside::OpenDoc(int idkey) {
  // A kind without a rows dataset gets a null here; the search frame still receives the kind and
  // the key below.
  if (db::TpFIBDataSet* rows = UniMainModule().Stock.RowsOf(FDocType)) {
    rows->ParamByName("idkey") = idkey;
    ReopenDataSets({rows}, false);
  }
  SearchFrame1->DocType = FDocType;
  // Rows added from here belong to this document, wherever the header list stands.
  FDocKey = idkey;
  SearchFrame1->DocKey = idkey;
}

void TmdlDocInside::ShowPage(int AIdx) {
  if (AIdx == 0) {
    UnimCarousel1->ShowPage(0);
    SearchFrame1->FocusSearchText();
  } else if (AIdx == 1) {
    UnimCarousel1->ShowPage(1);
  }
}

void TmdlDocInside::SetRowsGridWidths() {
  SetColumnWidths(*DataGrid, {50, 20, 15});
}

void TmdlDocInside::UnimFormShow(TObject*) {
  ShowPage(0);
  SearchFrame1->FrameShow();
  // The same range as in SetDocType: a kind outside it has no columns to title and no caption key
  // to show.
  if (FDocType >= DocTypeInventory && FDocType <= DocTypeWriteOff) {
    SetRowsGridWidths();
    const char* titles[] = {"text", "saleprice", "qt"};
    for (size_t i = 0; i < DataGrid->Columns.size(); ++i)
      DataGrid->Columns[i].Title = LangText(titles[i]);
    SetCaption(LangText(CaptionKeyOf(FDocType)));
  }
  // A zero width means the layout has not run yet, so the first resize takes over the widths this
  // showing would have set.
  FShowSizesPending = Width() == 0;
}

void TmdlDocInside::UnimFormResize(TObject*) {
  if (FShowSizesPending) {
    // The first report of the sizes completes the showing, with the showing's widths.
    FShowSizesPending = false;
    SearchFrame1->FrameShowWidths();
    if (FDocType >= DocTypeInventory && FDocType <= DocTypeWriteOff) SetRowsGridWidths();
    return;
  }
  // After the first report, a resize only lets the search frame lay itself out again; the rows
  // grid keeps its widths.
  SearchFrame1->FrameResize();
}

void TmdlDocInside::UnimFormTitleButtonClick(TUnimTitleButton* Sender) {
  if (Sender->ButtonId == 1) {
    ShowPage(0);
  } else if (Sender->ButtonId == 2) {
    ShowPage(1);
    // As a swipe does: the rows as they are now, not as of the last swipe.
    UnimCarousel1Change(UnimCarousel1);
  }
}

void TmdlDocInside::UnimCarousel1Change(TObject*) {
  if (UnimCarousel1->ActivePageIndex() == 0) {
    SearchFrame1->FocusSearchText();
    return;
  }
  // The rows page is reopened on every arrival, so rows added from the search page show up.
  if (db::TDataSet* rows = UniMainModule().Stock.RowsOf(FDocType)) ReopenDataSets({rows}, false);
}

void TmdlDocInside::DataGridClick(TObject*) {
  db::TDataSet* rows = UniMainModule().Stock.RowsOf(FDocType);
  // Nothing opens without a rows dataset, with a closed one, or when the current row has no key,
  // as on an empty list.
  if (!rows || !rows->Active() || rows->FieldByName("IDKey").IsNull()) return;
  // The row editor is reached through the search frame, with the row's key in place of a search
  // hit.
  SearchFrame1->AddToInside(rows->FieldByName("IDKey").AsInteger());
  // A list that failed to open again has been logged already.
  if (rows->Active()) rows->Refresh();
}

TmdlDocInside& mdlDocInside() {
  return FormOf<TmdlDocInside>();
}
