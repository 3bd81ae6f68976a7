#include "screens/waiter/UUnimBillrow.h"

#include <exception>

#include "common/ULang.h"
#include "common/ULayout.h"
#include "common/Ucommon.h"
#include "platform/rtl/Text.h"
#include "session/MainModule.h"

using namespace web;

namespace {

const std::string kRights = "lmxresource.lmx_ff_users_r_chapter1lmxresource.lmx_ff_users_r_";
// What the columns hold.
constexpr int kCommentLength = 500;
constexpr int kReasonLength = 50;

bool Right(const char* right, bool showRefusal) {
  return UniMainModule().checkWRights(kRights + right, showRefusal);
}

bool RowSent() {
  const db::TField& f = UniMainModule().DocInside.FieldByName("xf_print");
  return !f.IsNull() && f.AsInteger() == 1;
}

bool StoredSent(int row) {
  const rtl::Variant v = UniMainModule().webdatabase.QueryValueWithParams(
      "select xf_print from dealership03 where idkey=?idkey", {rtl::Variant(row)});
  return !v.IsNull() && v.AsInteger() == 1;
}

bool PreBillPrinted() {
  const db::TField& f = UniMainModule().Doctitle.FieldByName("XF_PRINT1");
  return !f.IsNull() && f.AsInteger() != 0;
}

TUnimBitBtn* NewButton(Component* parent, const char* name, const char* ui) {
  auto* b = new TUnimBitBtn(parent);
  b->Name = name;
  b->SetUI(ui);
  b->SetFlex(1);
  return b;
}

}  // namespace

std::string CancelReason(std::string_view answer) {
  std::string reason;
  for (char c : answer)
    if (c != '\'') reason += c;
  return rtl::Utf8Left(reason, kReasonLength);
}

TUnimBillrow::TUnimBillrow() {
  Name = "UnimBillrow";
  SetCls(kThumbForm);
  SetCloseButton(false);
  TUniMainModule& m = UniMainModule();

  UnimFieldSet1 = new TUnimFieldSet(this);
  UnimFieldSet1->Name = "UnimFieldSet1";
  UnimFieldSet1->SetAlign(TAlign::alClient);
  // A turned phone is lower than the inputs: they scroll, the buttons below stay in reach.
  UnimFieldSet1->SetScrollable(true);

  UnimDBEdit2 = new TUnimDBEdit(UnimFieldSet1);
  UnimDBEdit2->Name = "UnimDBEdit2";
  UnimDBEdit2->SetDataSource(&m.dsDocInside);
  UnimDBEdit2->SetDataField("TEXT");
  UnimDBEdit2->SetReadOnly(true);

  UnimDBNumberEdit1 = new TUnimDBNumberEdit(UnimFieldSet1);
  UnimDBNumberEdit1->Name = "UnimDBNumberEdit1";
  UnimDBNumberEdit1->SetDataSource(&m.dsDocInside);
  UnimDBNumberEdit1->SetDataField("SALEPRICEEXPECT");
  UnimDBNumberEdit1->SetReadOnly(true);

  UnimDBNumberEdit2 = new TUnimDBNumberEdit(UnimFieldSet1);
  UnimDBNumberEdit2->Name = "UnimDBNumberEdit2";
  UnimDBNumberEdit2->SetDataSource(&m.dsDocInside);
  UnimDBNumberEdit2->SetDataField("QUANTITYFACTOR");
  // A numeric keypad with a decimal key on touch devices.
  UnimDBNumberEdit2->SetClientConfig("inputmode", "decimal");

  UnimDBMemo1 = new TUnimDBMemo(UnimFieldSet1);
  UnimDBMemo1->Name = "UnimDBMemo1";
  UnimDBMemo1->SetDataSource(&m.dsDocInside);
  UnimDBMemo1->SetDataField("XF_DESCRIPTIOM");
  UnimDBMemo1->SetMaxLength(kCommentLength);

  UnimContainerPanel1 = new TUnimContainerPanel(this);
  UnimContainerPanel1->Name = "UnimContainerPanel1";
  UnimContainerPanel1->SetAlign(TAlign::alBottom);
  UnimContainerPanel1->SetLayout("hbox");
  UnimContainerPanel1->SetHeight(kButtonStripHeight);
  UnimBitBtn3 = NewButton(UnimContainerPanel1, "UnimBitBtn3", "decline");
  UnimBitBtn1 = NewButton(UnimContainerPanel1, "UnimBitBtn1", "action");
  UnimBitBtn2 = NewButton(UnimContainerPanel1, "UnimBitBtn2", "normal");
  UnimBitBtn2->ModalResult = mrCancel;

  UnimBitBtn1->OnClick = [this](TObject* s) { UnimBitBtn1Click(s); };
  UnimBitBtn2->OnClick = [this](TObject* s) { UnimBitBtn2Click(s); };
  UnimBitBtn3->OnClick = [this](TObject* s) { UnimBitBtn3Click(s); };
  OnCreate = [this](TObject* s) { UnimFormCreate(s); };
  OnShow = [this](TObject* s) { UnimFormShow(s); };
  OnReady = [this](TObject* s) { UnimFormReady(s); };
  OnResize = [this](TObject* s) { UnimFormResize(s); };
}

void TUnimBillrow::UnimFormCreate(TObject*) {
  if (UniMainModule().isapply()) return;
  UnimDBNumberEdit2->SetClientConfig("decimals", 6);
  UnimDBNumberEdit2->SetClientConfig("inputType", "any");
}

void TUnimBillrow::UnimFormShow(TObject*) {
  TUniMainModule& m = UniMainModule();
  SetCaption("№ " + m.Doctitle.FieldByName("idno").AsString() + " " +
             m.Doctitle.FieldByName("tablename").AsString());
  UnimFieldSet1->SetTitle(LangText("editrow"));
  UnimDBEdit2->SetFieldLabel(LangText("text"));
  UnimDBNumberEdit1->SetFieldLabel(LangText("saleprice"));
  UnimDBNumberEdit2->SetFieldLabel(LangText("qt"));
  UnimBitBtn3->SetCaption(LangText("deleterow"));
  UnimBitBtn1->SetCaption(LangText("save"));
  UnimBitBtn2->SetCaption(LangText("cancel"));

  bool q = Right("edititem", false);
  if (q && RowSent()) q = Right("editprinted", false);
  if (q && PreBillPrinted()) q = Right("EDITAFTERPRINTINVOICE", false);
  UnimDBNumberEdit2->SetReadOnly(!q);

  bool c = q;
  if (RowSent()) c = Right("editprinted", false);
  if (c && PreBillPrinted()) c = Right("EDITAFTERPRINTINVOICE", false);
  UnimDBMemo1->SetReadOnly(!c);
  UnimFormResize(this);
}

// Upright, a phone has no width for a label beside a dish's name: the labels stand above the
// inputs, which take the whole width. Turned, they stand beside them in one column.
void TUnimBillrow::UnimFormResize(TObject*) {
  const std::string align = Width() < Height() ? "top" : "";
  UnimDBEdit2->SetFieldLabelAlign(align);
  UnimDBNumberEdit1->SetFieldLabelAlign(align);
  UnimDBNumberEdit2->SetFieldLabelAlign(align);
}

void TUnimBillrow::UnimFormReady(TObject*) {
  if (!UnimBitBtn3->Visible()) UnimDBNumberEdit2->SetFocus(true);
}

void TUnimBillrow::UnimBitBtn1Click(TObject*) {
  TUniMainModule& m = UniMainModule();
  bool ok = true;
  const db::TField& quantity = m.DocInside.FieldByName("QUANTITYFACTOR");
  if (quantity.IsNull() || quantity.AsDecimal() <= rtl::Decimal()) {
    UnimDBNumberEdit2->SetFocus();
    ok = false;
  }
  if (m.DocInside.FieldByName("IDCOMMODITY").AsString().empty()) {
    UnimDBNumberEdit2->SetFocus();
    ok = false;
  }
  if (!ok) return;
  if (m.DocInside.State() == db::dsBrowse) return;
  try {
    m.Bill.PostBillRow();
  } catch (const BillRowRefused& e) {
    // Nothing was written: the waiter corrects the quantity (or edits the row as it now
    // stands) and saves again, or leaves.
    GetSession().ShowMessage(e.what());
    UnimDBNumberEdit2->SetFocus();
    return;
  } catch (const std::exception& e) {
    if (m.DocInside.State() != db::dsBrowse) {
      GetSession().ShowMessage(m.ErrorText(e));
      return;
    }
    // Raised after the row was stored: the save is done, only a list was not read again.
    WriteLog(e.what());
  }
  try {
    m.Doctitle.Refresh();
  } catch (const std::exception& e) {
    WriteLog(e.what());
  }
  SetModalResult(mrOk);
}

void TUnimBillrow::UnimBitBtn2Click(TObject*) {
  TUniMainModule& m = UniMainModule();
  if (m.DocInside.State() != db::dsBrowse) m.DocInside.Cancel();
  SetModalResult(mrCancel);
}

void TUnimBillrow::UnimBitBtn3Click(TObject*) {
  TUniMainModule& m = UniMainModule();
  const int id = m.DocInside.FieldByName("IDKey").AsInteger();
  // Another waiter may have sent the row since this screen read it: the right to cancel a dish
  // the kitchen has goes by the database.
  bool r = Right("cancelitem", true);
  if (r && (RowSent() || StoredSent(id))) r = Right("cancelprinted", true);
  if (r && PreBillPrinted()) r = Right("EDITAFTERPRINTINVOICE", false);
  if (!r) return;

  std::string answer;
  if (GetSession().Prompt(LangText("CANCELITEM"), answer, true, mtConfirmation, mbOK | mbCancel,
                          kReasonLength) != mrOk ||
      rtl::Trim(answer).empty())
    return;
  // The reason, the cancel and the totals are one unit, run again while another waiter's print
  // or save holds the row or the bill. It looks at the row as stored once more: it may have been
  // sent while the reason was typed.
  TBillEngine::TRowCancel done;
  try {
    done = m.Bill.CancelBillRow(CancelReason(answer), Right("cancelprinted", false));
  } catch (const BillRowRefused& e) {
    GetSession().ShowMessage(e.what());
    return;
  }
  if (done == TBillEngine::TRowCancel::RefusedSent) {
    Right("cancelprinted", true);  // the refusal
    return;
  }
  // The cancellation ticket and the mark that the kitchen was told are one unit, so the ticket
  // prints once; a failure leaves the row to the whole bill's cancellation.
  if (done == TBillEngine::TRowCancel::CancelledSent) m.ServiceBillPrn(ServiceCancelRow, id);
  SetModalResult(mrOk);
}

TUnimBillrow& UnimBillrow() {
  return FormOf<TUnimBillrow>();
}
