#pragma once
// The contents of one inventory, transfer or write-off: a search page whose hits become rows of
// the document, and the page of its rows, where a tap opens a row in the row editor.
#include "platform/web/Controls.h"
#include "screens/stock/USearchFrame.h"

class TmdlDocInside : public web::TUnimForm {
 public:
  TmdlDocInside();

  web::TUnimCarousel* UnimCarousel1;
  web::TUnimCarouselPage* UnimCarouselPage1;
  TSearchFrame* SearchFrame1;
  web::TUnimCarouselPage* UnimCarouselPage2;
  web::TUnimDBListGrid* DataGrid;

  int DocType() const { return FDocType; }
  // The open document.
  int DocKey() const { return FDocKey; }
  // Sets the kind here and in the search frame, and the rows grid's columns and source.
  void SetDocType(int Value);
  // Lists the document's rows; its new rows go to this document.
  void OpenDoc(int idkey);
  // 0: the search page with the focus in the search text; 1: the rows page.
  void ShowPage(int AIdx);

  void UnimFormShow(web::TObject* Sender);
  void UnimFormResize(web::TObject* Sender);
  void UnimFormTitleButtonClick(web::TUnimTitleButton* Sender);
  void UnimCarousel1Change(web::TObject* Sender);
  void DataGridClick(web::TObject* Sender);

 private:
  void SetRowsGridWidths();
  int FDocType = -1;
  int FDocKey = 0;
  // The sizes were unknown when the form was shown: their first report belongs to showing.
  bool FShowSizesPending = false;
};

// The session's contents screen, created on first use.
TmdlDocInside& mdlDocInside();
