#pragma once
// The contents of one goods receipt: a search page whose hits become rows of the receipt with
// the supplier's expected price, the sale price in hryvnias and the quantity, and the page of
// its rows, where the disclosure icon opens a row in the receipt's row editor.
#include <string>

#include "platform/rtl/Variant.h"
#include "platform/web/Controls.h"

class TmdlInvoice01Data : public web::TUnimForm {
 public:
  TmdlInvoice01Data();

  web::TUnimCarousel* UnimCarousel1;
  web::TUnimCarouselPage* UnimCarouselPage1;
  web::TUnimEdit* SearchText;
  web::TUnimDBListGrid* SearchGrid;
  web::TUnimCarouselPage* UnimCarouselPage2;
  web::TUnimDBListGrid* DataGrid;
  web::TUniScreenMask* UniScreenMask1;

  // Lists the receipt's rows; its new rows, its search date and company come from it.
  void OpenDoc(int idkey);
  // The open receipt.
  int DocKey() const { return FDocKey; }
  // 0: the search page with the focus in the search text; 1: the rows page.
  void ShowPage(int AIdx);
  // "-1" adds the current hit as a new row; another text is the key of a row to edit.
  void EditReceiptRow(const std::string& RowKey);

  void UnimFormShow(web::TObject* Sender);
  void UnimFormResize(web::TObject* Sender);
  void UnimFormTitleButtonClick(web::TUnimTitleButton* Sender);
  void UnimCarousel1Change(web::TObject* Sender);
  void SearchTextKeyUp(web::TObject* Sender, int& Key, web::TShiftState Shift);
  void SearchTextEnter(web::TObject* Sender);
  void SearchTextExit(web::TObject* Sender);
  void SearchGridClick(web::TObject* Sender);
  void DataGridClick(web::TObject* Sender);

 private:
  // A column of the open receipt's header row; Null when the list no longer holds it.
  rtl::Variant ReceiptValue(const char* field) const;
  void SetSearchGridWidths();
  void SetRowsGridWidths();
  void FocusSearchText();
  int FDocKey = 0;
  // The sizes were unknown when the form was shown: their first report belongs to showing.
  bool FShowSizesPending = false;
};

// The session's goods receipt screen, created on first use.
TmdlInvoice01Data& mdlInvoice01Data();
