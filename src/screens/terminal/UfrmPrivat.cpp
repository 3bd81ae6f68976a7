#include "screens/terminal/UfrmPrivat.h"

#include <chrono>
#include <thread>

#include "common/ULang.h"
#include "common/ULayout.h"
#include "common/Ucommon.h"
#include "platform/rtl/FormatFloat.h"
#include "platform/rtl/Text.h"
#include "session/MainModule.h"

using namespace web;

namespace {

// Targets as tall as a finger needs.
constexpr int kButtonHeight = 50;
constexpr int kFieldHeight = 50;
constexpr int kStatusHeight = 44;
// One label column for a group's two amounts, so their inputs line up also in a third of a
// turned phone.
constexpr int kLabelWidth = 45;
constexpr int kReportPauseMs = 1000;

const char kWait[] = "Зачекайте будь ласка...";
const char kFirstShareFirst[] = "Для проведення другої оплати слід провести першу";
const char kNotRecorded[] = "Оплату проведено, але не записано в рахунок: ";

// An empty amount is not 0: only a header posted here has its amounts set.
bool IsZero(const db::TField& f) {
  return !f.IsNull() && f.AsDecimal() == rtl::Decimal();
}

void InsertFirst(TUnimMemo* memo, const std::string& line) {
  memo->Lines.insert(memo->Lines.begin(), line);
}

TUnimNumberEdit* NewAmount(Component* parent, const char* name) {
  auto* e = new TUnimNumberEdit(parent);
  e->Name = name;
  e->SetAlign(TAlign::alTop);
  e->SetHeight(kFieldHeight);
  e->SetFieldLabelWidth(kLabelWidth);
  return e;
}

TUnimBitBtn* NewButton(Component* parent, const char* name, TAlign align) {
  auto* b = new TUnimBitBtn(parent);
  b->Name = name;
  b->SetAlign(align);
  b->SetHeight(kButtonHeight);
  return b;
}

}  // namespace

TfrmPrivat::TfrmPrivat() {
  Name = "frmPrivat";
  SetCls(kThumbForm);
  // The screen closes only through its close button, which posts the bill header.
  SetCloseButton(false);
  Pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  TUniMainModule& m = UniMainModule();

  // Terminal n's group: its share, the amount paid on the bill header, its pay button.
  auto group = [&](int n, TUnimFieldSet*& set, TUnimNumberEdit*& share,
                   TUnimDBNumberEdit*& paid, TUnimBitBtn*& pay, TNotifyEvent click) {
    const std::string k = std::to_string(n);
    set = new TUnimFieldSet(this);
    set->Name = "BankP" + k;
    set->SetAlign(TAlign::alTop);
    share = NewAmount(set, ("CalcPay" + k).c_str());
    share->SetReadOnly(true);
    paid = NewAmount(set, ("UnimDBNumberEdit" + k).c_str());
    paid->SetDataSource(&m.dsDoctitle);
    paid->SetDataField("BANKAMOUNT" + k);
    pay = NewButton(set, ("UnimBitBtn" + k).c_str(), TAlign::alBottom);
    pay->OnClick = std::move(click);
  };
  group(1, BankP1, CalcPay1, UnimDBNumberEdit1, UnimBitBtn1,
        [this](TObject* s) { UnimBitBtn1Click(s); });
  group(2, BankP2, CalcPay2, UnimDBNumberEdit2, UnimBitBtn2,
        [this](TObject* s) { UnimBitBtn2Click(s); });

  LogPanel = new TUnimPanel(this);
  LogPanel->Name = "LogPanel";
  LogPanel->SetAlign(TAlign::alClient);
  UnimBitBtn5 = NewButton(LogPanel, "UnimBitBtn5", TAlign::alTop);
  UnimBitBtn5->OnClick = [this](TObject* s) { UnimBitBtn5Click(s); };
  TitleLabel = new TUnimLabel(LogPanel);
  TitleLabel->Name = "TitleLabel";
  TitleLabel->SetAlign(TAlign::alTop);
  TitleLabel->SetHeight(kStatusHeight);
  TitleMemo = new TUnimMemo(LogPanel);
  TitleMemo->Name = "TitleMemo";
  TitleMemo->SetAlign(TAlign::alClient);
  // A history to read: a tap on it must not bring up the keyboard.
  TitleMemo->SetReadOnly(true);

  UnimContainerPanel1 = new TUnimContainerPanel(this);
  UnimContainerPanel1->Name = "UnimContainerPanel1";
  UnimContainerPanel1->SetAlign(TAlign::alBottom);
  UnimContainerPanel1->SetLayout("hbox");
  UnimContainerPanel1->SetHeight(kButtonStripHeight);
  UnimBitBtn3 = NewButton(UnimContainerPanel1, "UnimBitBtn3", TAlign::alNone);
  UnimBitBtn3->SetFlex(1);
  UnimBitBtn3->SetUI("action");
  UnimBitBtn3->ModalResult = mrOk;
  UnimBitBtn3->SetVisible(false);
  UnimBitBtn4 = NewButton(UnimContainerPanel1, "UnimBitBtn4", TAlign::alNone);
  UnimBitBtn4->SetFlex(1);
  UnimBitBtn4->SetUI("normal");
  UnimBitBtn4->ModalResult = mrCancel;
  UnimBitBtn4->OnClick = [this](TObject* s) { UnimBitBtn4Click(s); };

  OnCreate = [this](TObject* s) { UnimFormCreate(s); };
  OnShow = [this](TObject* s) { UnimFormShow(s); };
  OnResize = [this](TObject* s) { UnimFormResize(s); };
}

void TfrmPrivat::UnimFormCreate(TObject*) {
  for (TUnimNumberEdit* e : {CalcPay1, CalcPay2, UnimDBNumberEdit1, UnimDBNumberEdit2}) {
    e->SetClientConfig("inputmode", "decimal");
    e->SetClientConfig("decimals", 2);
    e->SetClientConfig("inputType", "any");
  }
}

void TfrmPrivat::UnimFormShow(TObject*) {
  SetCaption("Zavove 24");
  BankP1->SetTitle(LangText("Pay3") + " 1");
  BankP2->SetTitle(LangText("Pay3") + " 2");
  CalcPay1->SetFieldLabel(LangText("Pay1"));
  CalcPay2->SetFieldLabel(LangText("Pay1"));
  UnimDBNumberEdit1->SetFieldLabel(LangText("Pay2"));
  UnimDBNumberEdit2->SetFieldLabel(LangText("Pay2"));
  UnimBitBtn1->SetCaption(LangText("Pay3"));
  UnimBitBtn2->SetCaption(LangText("Pay3"));
  UnimBitBtn3->SetCaption(LangText("save"));
  UnimBitBtn4->SetCaption(LangText("cancel"));
  UnimBitBtn5->SetCaption(LangText("notsave"));
  LogPanel->SetVisible(true);
  UnimBitBtn5->SetVisible(false);
  TitleMemo->Lines.clear();
  TitleLabel->SetCaption("");
  UnimFormResize(this);
}

// Upright, the groups stand above the log. A turned phone has no height for that: they stand
// beside the log, each a third of the width.
void TfrmPrivat::UnimFormResize(TObject*) {
  const bool turned = Width() > Height();
  for (TUnimFieldSet* group : {BankP1, BankP2}) {
    group->SetAlign(turned ? TAlign::alLeft : TAlign::alTop);
    group->SetWidth(turned ? Width() / 3 : 0);
  }
}

// ---- reports of a payment

void TfrmPrivat::PrivatBankProgress(int Idx, int, const std::string& Title,
                                    const std::string& Mess) {
  TPrivat& bank = *UniMainModule().PrivatBank;
  if (Idx == 0) {
    TitleMemo->Lines.clear();
    UnimBitBtn5->SetVisible(true);
    bank.OnError([this](const std::string& t, const std::string& m, bool s) {
      PrivatBankError(t, m, s);
    });
    bank.OnProgress([this](int i, int mx, const std::string& t, const std::string& m) {
      PrivatBankProgress(i, mx, t, m);
    });
    // Lets the stop button reach a terminal that reports nothing.
    bank.OnIdle([] { UniSession().Synchronize(); });
    SetPaying(true);
    InsertFirst(TitleMemo, kWait);
  } else if (Idx == 1) {
    if (!rtl::Trim(Mess).empty()) InsertFirst(TitleMemo, Mess);
    UnimBitBtn5->SetVisible(true);
  } else if (Idx == 2) {
    UnimBitBtn5->SetVisible(false);
    bank.OnError(nullptr);
    bank.OnProgress(nullptr);
    bank.OnIdle(nullptr);
    SetPaying(false);
  }
  TitleLabel->SetCaption(Title);
  UniSession().Synchronize();
  Pause(kReportPauseMs);
}

void TfrmPrivat::PrivatBankError(const std::string& ErrTitle, const std::string& ErrMess,
                                 bool ErrShow) {
  if (!ErrShow) return;
  if (!rtl::Trim(ErrMess).empty())
    InsertFirst(TitleMemo, ErrTitle + " " + ErrMess);
  else if (!rtl::Trim(ErrTitle).empty())
    InsertFirst(TitleMemo, ErrTitle);
  UnimBitBtn5->SetVisible(false);
  UniSession().ShowMessage(ErrMess, [this](int r) { ErrorDialogClosed(r); });
  UniSession().Synchronize();
}

void TfrmPrivat::ErrorDialogClosed(int) {}

// Taps queued during a payment run inside it: the pay and close buttons take none of them
// (a close would also end the screen in the middle of the payment). The stop stays live.
void TfrmPrivat::SetPaying(bool Paying) {
  for (TUnimBitBtn* b : {UnimBitBtn1, UnimBitBtn2, UnimBitBtn4}) b->SetEnabled(!Paying);
}

// ---- buttons

void TfrmPrivat::UnimBitBtn1Click(TObject*) {
  PayTerminal(1);
}

void TfrmPrivat::UnimBitBtn2Click(TObject*) {
  TUniMainModule& m = UniMainModule();
  if (IsZero(m.Doctitle.FieldByName("BANKAMOUNT1")) && CalcPay1->Value().value_or(0) > 0) {
    UniSession().ShowMessage(kFirstShareFirst);
    return;
  }
  PayTerminal(2);
}

void TfrmPrivat::PayTerminal(int N) {
  TUniMainModule& m = UniMainModule();
  const double share = (N == 1 ? CalcPay1 : CalcPay2)->Value().value_or(0);
  const db::TField& bill = m.Doctitle.FieldByName("IDKEY");
  if (share > 0 && !bill.IsNull() && m.BankResultHeld(bill.AsInteger(), N)) {
    // The card was charged already; its result waits for the database.
    UniSession().ShowMessage(LangText("BANKRESULTHELD"));
    return;
  }
  try {
    if (share > 0 && IsZero(m.Doctitle.FieldByName("BANKAMOUNT" + std::to_string(N))) &&
        UniSession().MessageDlg(
            "Провести платіж на суму " + rtl::FormatFloat("#,##0.00", share) + "?",
            mtConfirmation, mbYes | mbNo) == mrYes) {
      PrivatBankProgress(0, 0, "", "");
      const int merchant = N == 1 ? m.POSSetting->Marchant1 : m.POSSetting->Marchant2;
      std::string details;
      if (m.PrivatBank->_PosPurchas(N, merchant, 0, share, details))
        StorePayment(N, share, details);
    }
  } catch (...) {
    // The stop button and the client's hooks must not outlive the payment.
    PrivatBankProgress(2, 0, "", "");
    throw;
  }
  PrivatBankProgress(2, 0, "", "");
}

void TfrmPrivat::StorePayment(int N, double Share, const std::string& Details) {
  TUniMainModule& m = UniMainModule();
  const std::string n = std::to_string(N);
  db::TField& text = m.Doctitle.FieldByName("BANKTEXT" + n);
  const rtl::Decimal paid = rtl::Decimal::FromDouble(Share);
  const std::string payment = "bill " + m.Doctitle.FieldByName("IDKEY").AsString() +
                              ", terminal " + n + ", amount " + paid.ToString();
  // The card is charged: the log holds the payment before anything on the header can fail.
  WriteLog("Card payment " + payment + ": " + Details);
  // The whole text is in the log; the column takes what it holds.
  const std::string stored =
      text.Size() > 0 ? rtl::Utf8Left(Details, static_cast<size_t>(text.Size())) : Details;
  try {
    if (m.Doctitle.State() == db::dsBrowse) m.Doctitle.Edit();
    text.SetAsString(stored);
    m.Doctitle.FieldByName("BANKAMOUNT" + n).SetAsDecimal(paid);
    // Another waiter's save may hold the header a moment: waited out as a save is.
    m.Bill.PostHeader(false);
  } catch (const std::exception& e) {
    // The edit keeps the payment, so that its pay button asks nothing and Close posts again;
    // the session holds it too, and stores it as soon as the database takes it (whatever
    // becomes of the edit).
    WriteLog("Card payment not stored " + payment + ": " + e.what());
    m.HoldBankResult(m.Doctitle.FieldByName("IDKEY").AsInteger(), N, paid, stored);
    UniSession().ShowMessage(kNotRecorded + m.ErrorText(e),
                             [this](int r) { ErrorDialogClosed(r); });
  }
  UnimBitBtn5->SetVisible(false);
  TPrivat& bank = *m.PrivatBank;
  bank.OnError(nullptr);
  bank.OnProgress(nullptr);
  bank.OnIdle(nullptr);
}

void TfrmPrivat::UnimBitBtn4Click(TObject*) {
  TUniMainModule& m = UniMainModule();
  m.StoreHeldBankResults();
  m.Bill.PostHeader(false);
  if (IsZero(m.Doctitle.FieldByName("BANKAMOUNT1")) &&
      IsZero(m.Doctitle.FieldByName("BANKAMOUNT2"))) {
    m.Doctitle.Edit();
    m.Doctitle.FieldByName("AMOUNTBACK").SetAsInteger(0);
    m.Doctitle.FieldByName("IDPARAM").SetAsInteger(0);
    m.Bill.PostHeader(false);
  }
}

void TfrmPrivat::UnimBitBtn5Click(TObject*) {
  UniMainModule().PrivatBank->WhileWork(false);
}

TfrmPrivat& frmPrivat() {
  return FormOf<TfrmPrivat>();
}
