#pragma once
// The row editor of goods receipts: the item and its barcode, the supplier's expected price,
// the sale price and the quantity the clerk enters; save after a plausibility test, delete or
// cancel. Closes with 1 after a save or a delete, 2 after a cancel.
#include "platform/web/Controls.h"

class TCountEdit;

class TfrmInv01DataEdit : public web::TUnimForm {
 public:
  TfrmInv01DataEdit();

  web::TUnimFieldSet* UnimFieldSet1;
  web::TUnimDBEdit* UnimDBEdit1;
  web::TUnimDBEdit* UnimDBEdit2;
  web::TUnimDBNumberEdit* UnimDBNumberEdit1;
  web::TUnimDBNumberEdit* UnimDBNumberEdit3;
  TCountEdit* UnimDBNumberEdit2;

  web::TUnimContainerPanel* UnimContainerPanel1;
  web::TUnimBitBtn* UnimBitBtn3;
  web::TUnimBitBtn* UnimBitBtn1;
  web::TUnimBitBtn* UnimBitBtn2;

  void UnimFormCreate(web::TObject* Sender);
  void UnimFormShow(web::TObject* Sender);
  void UnimBitBtn1Click(web::TObject* Sender);
  void UnimBitBtn2Click(web::TObject* Sender);
  void UnimBitBtn3Click(web::TObject* Sender);
};

// The session's receipt row editor, created on first use.
TfrmInv01DataEdit& frmInv01DataEdit();
