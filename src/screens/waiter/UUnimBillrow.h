#pragma once
// The bill-row editor: the quantity and comment of one row of the open bill, saved or dropped,
// or the row cancelled with a reason (and, for a row already sent, a cancellation ticket to the
// kitchen). The caller puts the bill rows on the row and shows the delete button only for an
// existing row. Closes with 1 after a save or a cancellation, 2 after cancel.
#include <string>
#include <string_view>

#include "platform/web/Controls.h"

class TUnimBillrow : public web::TUnimForm {
 public:
  TUnimBillrow();

  web::TUnimFieldSet* UnimFieldSet1;
  web::TUnimDBEdit* UnimDBEdit2;
  web::TUnimDBNumberEdit* UnimDBNumberEdit1;
  web::TUnimDBNumberEdit* UnimDBNumberEdit2;
  web::TUnimDBMemo* UnimDBMemo1;
  web::TUnimContainerPanel* UnimContainerPanel1;
  web::TUnimBitBtn* UnimBitBtn3;
  web::TUnimBitBtn* UnimBitBtn1;
  web::TUnimBitBtn* UnimBitBtn2;

  void UnimFormCreate(web::TObject* Sender);
  void UnimFormShow(web::TObject* Sender);
  void UnimFormReady(web::TObject* Sender);
  void UnimFormResize(web::TObject* Sender);
  void UnimBitBtn1Click(web::TObject* Sender);
  void UnimBitBtn2Click(web::TObject* Sender);
  void UnimBitBtn3Click(web::TObject* Sender);
};

// The reason of a row cancellation as the statement takes it: the answer as typed with every
// single quote removed, at most the 50 characters the column holds (whole characters).
std::string CancelReason(std::string_view answer);

// The session's row editor, created on first use.
TUnimBillrow& UnimBillrow();
