#pragma once
// The goods search of the stock screens: a search text for codes, names and barcodes (a
// scanner types into it and ends with Enter) over the list of matching items with price, stock
// and colour. On a document's contents screen a found item becomes a row of the document; in
// the price checker the list only shows.
#include "platform/web/Controls.h"

class TSearchFrame : public web::TUniFrame {
 public:
  explicit TSearchFrame(web::Component* parent);

  web::TUnimEdit* SearchText;
  web::TUnimDBListGrid* SearchGrid;
  web::TUniScreenMask* UniScreenMask1;

  // The host's kind (0 to 3), written by the host.
  int DocType = 0;
  // The open document, written by the host with the kind: new rows belong to it.
  int DocKey = 0;

  void FrameShow();
  // The column widths of FrameShow alone.
  void FrameShowWidths();
  void FrameResize();
  // 0 adds the current hit as a new row of the open document; a row key opens that row.
  void AddToInside(int AIdx);
  // Gives the search text the focus, ready for the next scan.
  void FocusSearchText();

  void SearchTextKeyUp(web::TObject* Sender, int& Key, web::TShiftState Shift);
  void SearchTextEnter(web::TObject* Sender);
  void SearchTextExit(web::TObject* Sender);
  void SearchGridClick(web::TObject* Sender);
};
