#pragma once
// The open bills of the shift (every bill, or the waiter's own, as the main menu decided) with
// table, seat, amount and waiter; a tap opens the bill in the order screen.
#include "platform/web/Controls.h"

class TmdlBills : public web::TUnimForm {
 public:
  TmdlBills();

  web::TUnimDBGrid* GridBills;

  void UnimFormShow(web::TObject* Sender);
  void UnimFormResize(web::TObject* Sender);
  void GridBillsClick(web::TObject* Sender);

 private:
  // The tapped bill is no longer there to open: the message and the list read again.
  void BillGone();
};

// The session's open-bills screen, created on first use.
TmdlBills& mdlBills();
