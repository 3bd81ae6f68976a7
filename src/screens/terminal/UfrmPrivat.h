#pragma once
// The terminal payment screen: the card shares of the open bill paid on one or two card
// terminals. Each terminal's group shows its share, the amount paid and its pay button; the
// log panel shows the terminal's progress live, with a stop button while a payment runs.
// The callers (the bill menu, the payment dialog) set the shares, the groups' visibility and
// the bill header in edit before they show it.
#include <functional>
#include <string>

#include "platform/web/Controls.h"

class TfrmPrivat : public web::TUnimForm {
 public:
  TfrmPrivat();

  web::TUnimFieldSet* BankP1;
  web::TUnimNumberEdit* CalcPay1;
  web::TUnimDBNumberEdit* UnimDBNumberEdit1;
  web::TUnimBitBtn* UnimBitBtn1;
  web::TUnimFieldSet* BankP2;
  web::TUnimNumberEdit* CalcPay2;
  web::TUnimDBNumberEdit* UnimDBNumberEdit2;
  web::TUnimBitBtn* UnimBitBtn2;
  web::TUnimPanel* LogPanel;
  web::TUnimBitBtn* UnimBitBtn5;
  web::TUnimLabel* TitleLabel;
  web::TUnimMemo* TitleMemo;
  web::TUnimContainerPanel* UnimContainerPanel1;
  web::TUnimBitBtn* UnimBitBtn3;
  web::TUnimBitBtn* UnimBitBtn4;

  void UnimFormCreate(web::TObject* Sender);
  void UnimFormShow(web::TObject* Sender);
  void UnimFormResize(web::TObject* Sender);
  void UnimBitBtn1Click(web::TObject* Sender);
  void UnimBitBtn2Click(web::TObject* Sender);
  void UnimBitBtn4Click(web::TObject* Sender);
  void UnimBitBtn5Click(web::TObject* Sender);

  // Reports of a payment: Idx 0 start and 2 end (the screen's own), 1 from the card-terminal
  // client. Max is not used.
  void PrivatBankProgress(int Idx, int Max, const std::string& Title, const std::string& Mess);
  void PrivatBankError(const std::string& ErrTitle, const std::string& ErrMess, bool ErrShow);
  void ErrorDialogClosed(int AResult);

  // The pause after each progress report (1000 ms), so the waiter can read each status. Tests
  // and the benchmark put in one that costs nothing.
  std::function<void(int ms)> Pause;

 private:
  // Pays terminal N's share: the question, the purchase and the store, with the start and
  // end reports.
  void PayTerminal(int N);
  // The terminal charged the card: log it, then store it on the bill header.
  void StorePayment(int N, double Share, const std::string& Details);
  void SetPaying(bool Paying);
};

// The session's terminal payment screen, created on first use.
TfrmPrivat& frmPrivat();
