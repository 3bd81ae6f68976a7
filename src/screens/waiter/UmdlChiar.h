#pragma once
// The seat choice: the seats of a table, the whole table first, each marked when it has an
// open bill with live rows. The caller fills the seat list, shows the dialog and, after
// "save" (result 1), reads the seat of the list's current row.
#include "platform/web/Controls.h"

class TmdlChiar : public web::TUnimForm {
 public:
  TmdlChiar();

  web::TUnimDBListGrid* UnimDBGrid1;
  web::TUnimContainerPanel* UnimContainerPanel1;
  web::TUnimBitBtn* UnimBitBtn1;
  web::TUnimBitBtn* UnimBitBtn2;

  void UnimFormShow(web::TObject* Sender);
  void UnimFormResize(web::TObject* Sender);
};

// The session's seat choice, created on first use.
TmdlChiar& mdlChiar();
