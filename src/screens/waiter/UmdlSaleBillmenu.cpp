// The order screen's bill menu: the new rows to the kitchen, payment, the discount card, the
// pre-bill, print and close, cancelling the bill; and the closing and cancelling of the bill.
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "common/UCommonDB.h"
#include "common/ULang.h"
#include "platform/rtl/Text.h"
#include "screens/waiter/UBillDiscount.h"
#include "screens/waiter/UBillPayment.h"
#include "screens/terminal/UfrmPrivat.h"
#include "screens/waiter/UmdlSale.h"
#include "session/MainModule.h"

using namespace web;

namespace {

const std::string kRights = "lmxresource.lmx_ff_users_r_chapter1lmxresource.lmx_ff_users_r_";

bool Right(const std::string& key) {
  return UniMainModule().checkWRights(kRights + key, true);
}

// The header's pre-bill mark (empty counts as not printed).
int PreBillMark() {
  return UniMainModule().Doctitle.FieldByName("XF_PRINT1").AsInteger();
}

int BillKey() {
  return UniMainModule().Doctitle.FieldByName("IDKEY").AsInteger();
}

bool Blank(const std::string& s) {
  return rtl::Trim(s).empty();
}

}  // namespace

void TmdlSale::BillmenuClick(TUnimMenuItem* Sender) {
  switch (Sender->MenuId) {
    case 0:
      BillPaymentAction();
      break;
    case 1:
      DiscountAction();
      break;
    case 2:
      PreBillAction();
      break;
    case 3:
      PrintAndCloseAction();
      break;
    case 4:
      CancelBillAction();
      break;
    case 5:
      ServicePrintAction();
      break;
    default:
      HideBillMenu();
      break;
  }
}

int TmdlSale::UnsentRows() {
  TUniMainModule& m = UniMainModule();
  return m.webdatabase
      .QueryValueWithParams(
          "Select count(idkey) from Dealership03 a where a.isgo<>2 and a.xf_print=0 and "
          "a.idinvoice03=?idkey",
          {m.Doctitle.FieldByName("IDKEY").Value()})
      .AsInteger();
}

// ---- payment

void TmdlSale::CardShare(int N, bool Configured) {
  TUniMainModule& m = UniMainModule();
  TfrmPrivat& screen = frmPrivat();
  std::optional<double> amount;
  if (Configured) {
    m.BankSQL.ParamByName("IDKey").SetAsInteger(BillKey());
    m.BankSQL.ParamByName("BankMacro")
        .SetAsString(" and dea.idcolor in (" +
                     (N == 1 ? m.POSTerminalColor1 : m.POSTerminalColor2) + ")");
    // A failed open is in the log; the terminal then has no share.
    if (ReopenDataSets({&m.BankSQL}, false) && !m.BankSQL.FieldByName("amount").IsNull())
      amount = m.BankSQL.FieldByName("amount").AsFloat();
  }
  (N == 1 ? screen.CalcPay1 : screen.CalcPay2)->SetValue(amount.value_or(0));
  (N == 1 ? screen.BankP1 : screen.BankP2)->SetVisible(amount.has_value());
}

void TmdlSale::BillPaymentAction() {
  HideBillMenu();
  TUniMainModule& m = UniMainModule();
  const TPOSSetting& s = *m.POSSetting;
  if (Blank(s.IP2) && Blank(s.IP1)) {
    BillPayment().ShowModal();
    return;
  }
  CardShare(1, !Blank(s.IP1) && !Blank(m.POSTerminalColor1));
  CardShare(2, !Blank(s.IP2) && !Blank(m.POSTerminalColor2));
  TfrmPrivat& screen = frmPrivat();
  if (!screen.BankP2->Visible() && !screen.BankP1->Visible()) return;
  m.Doctitle.Edit();
  m.Doctitle.FieldByName("AMOUNTBACK").SetAsInteger(0);
  m.Doctitle.FieldByName("IDPARAM").SetAsInteger(1);
  screen.Show();
}

// ---- discount card

void TmdlSale::DiscountAction() {
  TUniMainModule& m = UniMainModule();
  const rtl::Variant card = m.webdatabase.QueryValue(
      "Select first 1 idkey from discountcard where idkey<>idparent and ISVALID=0");
  if (card.IsNull() || !m.checkWRights("lmxresource.lmx_cash_List", true)) {
    HideBillMenu();
    return;
  }
  // The one refusal that leaves the menu open.
  if (PreBillMark() != 0 && !Right("EDITAFTERPRINTINVOICE")) return;
  HideBillMenu();
  BillDiscount().ShowModal();
  ReopenDataSets({&m.DocInside}, false);
}

// ---- pre-bill

void TmdlSale::PreBillAction() {
  bool r = Right("beforebill");
  if (r && UnsentRows() > 0) r = Right("SAVEINVOICENOTPRINTED");
  if (r && PreBillMark() != 0) r = Right("PRINTBEFOREAGAIN");
  if (r) UniMainModule().PrintReport(PrintPreBill, 0);
  HideBillMenu();
}

// ---- print and close

void TmdlSale::PrintAndCloseAction() {
  bool r = Right("afterbill");
  if (r && UnsentRows() > 0) r = Right("SAVEINVOICENOTPRINTED");
  if (r && PreBillMark() == 0) r = Right("SAVEINVOICENOTBEFOREPRINTED");
  if (r) r = SaveBill(0);
  if (!r) {
    HideBillMenu();
    return;
  }
  PrintAndLeave([] { UniMainModule().PrintReport(PrintFinalBill, 0); });
}

// ---- cancel bill

void TmdlSale::CancelBillAction() {
  bool r = Right("cancelinvoice");
  if (r && PreBillMark() == 1) r = Right("cancelinvoiceprinted");
  if (r)
    GetSession().MessageDlg(LangText("CancelBillAsk?"), mtConfirmation, mbYes | mbNo,
                            [this](int AResult) { CancelBillConfirmed(AResult); });
  HideBillMenu();
}

void TmdlSale::CancelBillConfirmed(int AResult) {
  if (AResult != mrYes) return;
  // A bill the database would not cancel stays open and listed; the tickets still go.
  SaveBill(1);
  PrintAndLeave([] { UniMainModule().ServiceBillPrn(ServiceCancelBill, -1); });
}

// The bill is closed or cancelled: whatever the printer does, the screen leaves it, so that no
// new row lands on a bill that is no longer open. A printing error still reaches the error box.
void TmdlSale::PrintAndLeave(const std::function<void()>& Print) {
  try {
    Print();
  } catch (...) {
    HideBillMenu();
    Close();
    throw;
  }
  HideBillMenu();
  Close();
}

// ---- service print

void TmdlSale::ServicePrintAction() {
  TUniMainModule& m = UniMainModule();
  // The print takes the bill's unsent rows from the database, whatever this screen shows, and
  // marks sent exactly those whose ticket printed; the others go with the next service print.
  m.ServiceBillPrn(ServiceOrder, -1);
  ReopenDataSets({&m.DocInside}, false);
  HideBillMenu();
}

// ---- closing and cancelling

bool TmdlSale::SaveBill(int idsavetype) {
  TUniMainModule& m = UniMainModule();
  m.Bill.PostHeader(false);
  // Run again while another waiter's print or save holds the bill's rows; held through every
  // try, the bill stays open and the waiter is told in words, never the engine's.
  try {
    m.Bill.CloseBill(idsavetype);
    return true;
  } catch (const BillRowRefused& e) {
    GetSession().ShowMessage(e.what(), [](int) {});
    return false;
  } catch (const std::exception& e) {
    if (m.DocTr.Active()) m.DocTr.Rollback();
    GetSession().ShowMessage(m.ErrorText(e), [](int) {});
    return false;
  }
}
