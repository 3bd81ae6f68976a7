#pragma once
// The row editor of inventories, transfers and write-offs: the item, its barcode and price, and
// the quantity the clerk enters; save, delete or cancel. Closes with 6 after a save, 1 after a
// delete, 2 after a cancel.
#include "platform/web/Controls.h"

class TCountEdit;

class TfrmDocInside : public web::TUnimForm {
 public:
  TfrmDocInside();

  web::TUnimFieldSet* FldSet_0;
  web::TUnimDBEdit* FldSet_0_text;
  web::TUnimDBEdit* FldSet_0_barcode;
  web::TUnimDBEdit* FldSet_0_saleprice;
  TCountEdit* FldSet_0_quantity;

  web::TUnimFieldSet* FldSet_1;
  web::TUnimDBEdit* FldSet_1_text;
  web::TUnimDBEdit* FldSet_1_barcode;
  web::TUnimDBEdit* FldSet_1_saleprice;
  TCountEdit* FldSet_1_Quantity;

  web::TUnimFieldSet* FldSet_2;
  web::TUnimDBEdit* FldSet_2_text;
  web::TUnimDBEdit* FldSet_2_barcode;
  web::TUnimDBEdit* FldSet_2_saleprice;
  TCountEdit* FldSet_2_quantity;

  web::TUnimContainerPanel* UnimContainerPanel1;
  web::TUnimBitBtn* UnimBitBtn3;
  web::TUnimBitBtn* UnimBitBtn1;
  web::TUnimBitBtn* UnimBitBtn2;

  int DocType() const { return FDocType; }
  // Shows only the field set of the kind.
  void SetDocType(int Value);

  void UnimFormCreate(web::TObject* Sender);
  void UnimFormShow(web::TObject* Sender);
  void FldSet_2_quantityKeyUp(web::TObject* Sender, int& Key, web::TShiftState Shift);
  void UnimBitBtn1Click(web::TObject* Sender);
  void UnimBitBtn2Click(web::TObject* Sender);
  void UnimBitBtn3Click(web::TObject* Sender);

 private:
  TCountEdit* QuantityEdit() const;
  int FDocType = -1;
};

// The session's row editor, created on first use.
TfrmDocInside& frmDocInside();
