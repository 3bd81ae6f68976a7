#pragma once
// The main menu: large icon buttons for the waiter (tables, open bills) or the stock clerk
// (stock document lists, price checker), chosen by the application type. Each button applies
// the rights test; the waiter buttons also the cash-shift check. The form also carries the
// page-wide script `_collapseAllGroups` that the order screen calls on its menu list.
#include "platform/web/Controls.h"

class TMainmForm : public web::TUnimForm {
 public:
  TMainmForm();

  web::TUniImageList UniImageList1;
  web::TUnimContainerPanel* UnimContainerPanel1;
  web::TUnimBitBtn* UnimBitBtn1;
  web::TUnimBitBtn* UnimBitBtn3;
  web::TUnimContainerPanel* UnimContainerPanel2;
  web::TUnimBitBtn* InvList;
  web::TUnimBitBtn* Inv01List;
  web::TUnimContainerPanel* UnimContainerPanel3;
  web::TUnimBitBtn* UnimBitBtn2;
  web::TUnimBitBtn* UnimBitBtn4;
  web::TUnimContainerPanel* UnimContainerPanel4;
  web::TUnimBitBtn* UnimBitBtn5;

  void UnimFormCreate(web::TObject* Sender);
  void UnimFormShow(web::TObject* Sender);
  void UnimFormResize(web::TObject* Sender);
  void UnimBitBtn1Click(web::TObject* Sender);
  void UnimBitBtn3Click(web::TObject* Sender);
  void InvListClick(web::TObject* Sender);
  void Inv01ListClick(web::TObject* Sender);
  void UnimBitBtn2Click(web::TObject* Sender);
  void UnimBitBtn4Click(web::TObject* Sender);
  void UnimBitBtn5Click(web::TObject* Sender);

 private:
  // The cash-shift check of the waiter buttons; true when the shift is open, otherwise the
  // reason has been shown.
  bool CashShiftGate();
  web::TUnimBitBtn* NewButton(web::Component* parent, const char* name, int image,
                              const char* caption, void (TMainmForm::*click)(web::TObject*));
};

// The session's main menu, created on first use.
TMainmForm& MainmForm();

// Unit start-up: files the form as the application's main form.
void MainmUnitInit();
