#pragma once
// The header of a new stock document: day, depot or depots, supplier and note, edited on the
// row the document list has appended. Closes with 1 after saving, 2 after dropping the row.
#include "platform/web/Controls.h"

class TfrmDocList : public web::TUnimForm {
 public:
  TfrmDocList();

  web::TUnimFieldSet* FldSet_0;
  web::TUnimDBDatePicker* FldSet_0_Date;
  web::TUnimDBLookupComboBox* FldSet_0_Depot;
  web::TUnimDBMemo* FldSet_0_description;

  web::TUnimFieldSet* FldSet_1;
  web::TUnimDBDatePicker* FldSet_1_date;
  web::TUnimDBLookupComboBox* FldSet_1_depotin;
  web::TUnimDBLookupComboBox* FldSet_1_depotout;
  web::TUnimDBMemo* FldSet_1_description;

  web::TUnimFieldSet* FldSet_2;
  web::TUnimDBDatePicker* FldSet_2_Date;
  web::TUnimDBLookupComboBox* FldSet_2_Depot;
  web::TUnimDBMemo* FldSet_2_Description;

  web::TUnimFieldSet* FldSet_4;
  web::TUnimDBDatePicker* FldSet_4_Date;
  web::TUnimDBLookupComboBox* FldSet_4_depot;
  web::TUnimDBLookupComboBox* FldSet_4_Supplier;
  web::TUnimDBMemo* FldSet_4_Description;

  web::TUnimContainerPanel* UnimContainerPanel1;
  web::TUnimBitBtn* UnimBitBtn3;
  web::TUnimBitBtn* UnimBitBtn1;
  web::TUnimBitBtn* UnimBitBtn2;

  int DocType() const { return FDocType; }
  // Shows only the field set of the kind.
  void SetDocType(int Value);

  void UnimFormShow(web::TObject* Sender);
  void UnimBitBtn1Click(web::TObject* Sender);
  void UnimBitBtn2Click(web::TObject* Sender);

 private:
  // The first control whose value the lists would not show, or nullptr when all may be saved.
  web::TUnimField* FirstFieldAtFault();
  int FDocType = -1;
};

// The session's header dialog, created on first use.
TfrmDocList& frmDocList();
