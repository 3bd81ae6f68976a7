#include "screens/waiter/UmdlBills.h"

#include "common/UCommonDB.h"
#include "common/ULang.h"
#include "common/ULayout.h"
#include "screens/waiter/UmdlSale.h"
#include "session/MainModule.h"

using namespace web;

namespace {

constexpr int kRowHeight = 50;

TUniGridColumn Column(const char* field) {
  TUniGridColumn c;
  c.FieldName = field;
  return c;
}

}  // namespace

TmdlBills::TmdlBills() {
  Name = "mdlBills";
  SetCls(kThumbForm);

  GridBills = new TUnimDBGrid(this);
  GridBills->Name = "GridBills";
  GridBills->SetAlign(TAlign::alClient);
  GridBills->SetDataSource(&UniMainModule().DSActiveBills);
  GridBills->SetItemHeight(kRowHeight);
  GridBills->SetShowTitles(true);
  GridBills->Columns = {Column("TABLENAME"), Column("XF_CHAIR"), Column("html_saleamount"),
                        Column("USERNAME")};
  GridBills->OnClick = [this](TObject* s) { GridBillsClick(s); };

  OnShow = [this](TObject* s) { UnimFormShow(s); };
  OnResize = [this](TObject* s) { UnimFormResize(s); };
}

void TmdlBills::UnimFormShow(TObject* Sender) {
  UnimFormResize(Sender);
  GridBills->Columns[0].Title = LangText("table");
  GridBills->Columns[1].Title = LangText("chiar");
  GridBills->Columns[2].Title = LangText("saleamount");
  GridBills->Columns[3].Title = LangText("waitername");
}

void TmdlBills::UnimFormResize(TObject*) {
  const int w = GridBills->Width();
  GridBills->Columns[0].Width = ColumnWidth(w, "0.3");
  GridBills->Columns[1].Width = ColumnWidth(w, "0.2");
  GridBills->Columns[2].Width = ColumnWidth(w, "0.25");
  GridBills->Columns[3].Width = ColumnWidth(w, "0.25");
}

void TmdlBills::GridBillsClick(TObject*) {
  TUniMainModule& m = UniMainModule();
  if (!m.ActiveBills.Active() || m.ActiveBills.FieldByName("idkey").IsNull()) return;
  const int id = m.ActiveBills.FieldByName("IDKEY").AsInteger();
  // A bill without a table cannot be opened by table and seat.
  if (m.ActiveBills.FieldByName("XF_TABLE").IsNull()) {
    GetSession().ShowMessage(LangText("billgone"), [](int) {});
    return;
  }
  const int table = m.ActiveBills.FieldByName("XF_TABLE").AsInteger();
  const int seat = m.ActiveBills.FieldByName("XF_CHAIR").AsInteger();
  if (!m.CheckLockBill(id, table, seat)) {
    GetSession().ShowMessage(kBillClaimedMessage, [](int) {});
    return;
  }
  if (mdlSale().OpenBill(id, table, seat))
    mdlSale().Show();
  else
    BillGone();
}

void TmdlBills::BillGone() {
  GetSession().ShowMessage(LangText("billgone"), [](int) {});
  ReopenDataSets({&UniMainModule().ActiveBills}, false);
}

TmdlBills& mdlBills() {
  return FormOf<TmdlBills>();
}
