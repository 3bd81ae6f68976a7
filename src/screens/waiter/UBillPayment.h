#pragma once
// The payment dialog: how the guest pays the open bill. Cash, with the amount handed over and
// the change shown at once, or card: without card-terminal colours only the mode is set, with
// them the terminal payment screen opens above the dialog with each terminal's share. Save posts
// the bill header, do not save drops the change; the bill stays open. Closes with 1 after save,
// 2 after do not save.
#include "platform/web/Controls.h"

class TBillPayment : public web::TUnimForm {
 public:
  TBillPayment();

  web::TUnimLabel* UnimLabel1;
  web::TUnimFieldSet* UnimFieldSet1;
  web::TUnimDBNumberEdit* UnimDBNumberEdit3;
  web::TUnimDBNumberEdit* UnimDBNumberEdit1;
  web::TUnimDBNumberEdit* UnimDBNumberEdit2;
  web::TUnimPanel* UnimPanel1;
  web::TUnimContainerPanel* UnimContainerPanel1;
  web::TUnimBitBtn* UnimBitBtn1;
  web::TUnimBitBtn* UnimBitBtn2;
  web::TUnimContainerPanel* UnimContainerPanel2;
  web::TUnimBitBtn* UnimBitBtn3;
  web::TUnimBitBtn* UnimBitBtn4;
  web::TUniNativeImageList UniNativeImageList1;

  void UnimFormShow(web::TObject* Sender);
  void UnimBitBtn1Click(web::TObject* Sender);
  void UnimBitBtn2Click(web::TObject* Sender);
  void UnimBitBtn3Click(web::TObject* Sender);
  void UnimBitBtn4Click(web::TObject* Sender);
  void UnimDBNumberEdit1Change(web::TObject* Sender);

 private:
  // The mode label, and the paid and change inputs shown for cash only.
  void ShowMode(bool Cash);
};

// The session's payment dialog, created on first use.
TBillPayment& BillPayment();
