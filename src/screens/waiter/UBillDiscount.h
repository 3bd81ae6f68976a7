#pragma once
// The discount card dialog: the bill's card and discount, a card found by its number, the
// holder's name or the phone and put on the bill with a tap, or a discount typed. Save posts the
// bill header (the bill engine then reprices the rows); cancel drops the change. Closes with 1
// after save, 2 after cancel.
#include "platform/web/Controls.h"

class TBillDiscount : public web::TUnimForm {
 public:
  TBillDiscount();

  web::TUnimFieldSet* UnimFieldSet1;
  web::TUnimDBEdit* UnimDBEdit1;
  web::TUnimDBNumberEdit* UnimDBNumberEdit1;
  web::TUnimContainerPanel* UnimContainerPanel1;
  web::TUnimBitBtn* UnimBitBtn1;
  web::TUnimBitBtn* UnimBitBtn2;
  web::TUnimPanel* UnimPanel1;
  web::TUnimEdit* SearchText;
  web::TUnimDBListGrid* UnimDBGrid1;

  void UnimFormShow(web::TObject* Sender);
  void UnimFormResize(web::TObject* Sender);
  void SearchTextKeyUp(web::TObject* Sender, int& Key, web::TShiftState Shift);
  void UnimDBGrid1Click(web::TObject* Sender);
  void UnimBitBtn1Click(web::TObject* Sender);
  void UnimBitBtn2Click(web::TObject* Sender);
};

// The session's discount card dialog, created on first use.
TBillDiscount& BillDiscount();
