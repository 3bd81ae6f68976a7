/*
 * Builds and refreshes the hall plan and handles a tap on a table. FillHalls walks the halls list
 * in order and ties each hall to the tab page at the same index through a scroll box named after
 * the hall. It reuses or adds one button per table and frees buttons and pages no longer listed.
 * ShowTableState styles a button from the tables list's current row. TableClick asks for a seat
 * when needed, checks ownership in MayWorkOn, then claims the bill and opens it on the order
 * screen.
 */
#include "screens/waiter/UmdlTables.h"

#include <set>

#include "common/UCommonDB.h"
#include "common/ULayout.h"
#include "common/Ucommon.h"
#include "platform/rtl/Text.h"
#include "screens/waiter/UmdlChiar.h"
#include "screens/waiter/UmdlSale.h"
#include "session/MainModule.h"
#include "session/MainModuleTables.h"

using namespace web;

namespace {

// Side in pixels of a table button, applied only when AddElement creates one.
constexpr int kTableSize = 80;
constexpr int kFootHeight = 35;

// The right asked for in MayWorkOn when the seat's open bill belongs to another user.
const char* const kNotOwnerRight =
    "lmxresource.lmx_ff_users_r_chapter1lmxresource.lmx_ff_users_r_NOTOWNERTABLE";

// The scroll box's name is how FindHall and AddHall recognise which hall a page holds: hall 7
// gives HallScr7.
std::string BoxName(int hall) {
  return "HallScr" + std::to_string(hall);
}

}  // namespace

TmdlTables::TmdlTables() {
  Name = "mdlTables";
  SetCls(kThumbForm);

  Halls = new TUnimTabPanel(this);
  Halls->Name = "Halls";
  Halls->SetAlign(TAlign::alClient);
  Halls->SetMargins(4, 4, 4, 4);
  Halls->OnChange = [this](TObject* s) { HallsChange(s); };

  // A table tap may take a moment (seat list, bill claim, opening the bill): the whole plan
  // waits under the mask.
  UniScreenMask1 = new TUniScreenMask(this);
  UniScreenMask1->Name = "UniScreenMask1";
  UniScreenMask1->SetAttachedControl(this);
}

void TmdlTables::UpdateTables() {
  TUniMainModule& m = UniMainModule();
  m.PrepareTables();
  if (!ReopenDataSets({&m.xf_halls, &m.xf_tables}, false)) {
    GetSession().ShowMessage(m.FailureText("hallsnotopened"), [](int) {});
  } else {
    // A hall's tables are read as the list moves to it: one that cannot be read (the server
    // stopping half-way) leaves the plan as far as it came, and the way out still leads here.
    try {
      FillHalls();
    } catch (const std::exception& e) {
      WriteLog("ReOpen DataSet " + m.xf_tables.Name + " " + e.what());
      GetSession().ShowMessage(m.FailureText("hallsnotopened"), [](int) {});
    }
  }
  // The first hall is shown after every refresh, even when the pages were built only part-way;
  // with no page at all the caption stays as it was.
  Halls->SetActivePageIndex(0);
  if (TUnimPage* active = Halls->ActivePage()) SetCaption(active->Caption());
  ReopenDataSets({&m.xf_halls}, false);
}

void TmdlTables::FillHalls() {
  TUniMainModule& m = UniMainModule();
  // Counts the halls handled so far, which is also the index of the page the current hall must sit
  // on.
  int page = 0;
  m.xf_halls.First();
  while (!m.xf_halls.Eof()) {
    const int hall = m.xf_halls.FieldByName("IDKEY").AsInteger();
    const bool existing = FindHall(Halls, page, hall);
    TUnimScrollBox* box = AddHall(Halls, page, hall, m.xf_halls.FieldByName("TEXT").AsString());
    // Pages built for halls 3 then 5, with a list now starting at hall 5: page 0 has no HallScr5,
    // so AddHall returns null. Every page is freed and the walk restarts from index 0, where each
    // hall gets a new page and a box, so the loop ends.
    if (!box) {
      // The halls no longer come as they did when the pages were built: build them again.
      Halls->FreeChildren();
      page = 0;
      m.xf_halls.First();
      continue;
    }
    // Only a newly made box is filled between BeginUpdate and EndUpdate and given its layout
    // below; a reused box keeps the layout it got when it was made.
    if (!existing) {
      box->BeginUpdate();
      box->SetScrollIndicators(true);
    }
    std::set<int> listed;
    for (m.xf_tables.First(); !m.xf_tables.Eof(); m.xf_tables.Next()) {
      const int id = m.xf_tables.FieldByName("IDKEY").AsInteger();
      const std::string text = m.xf_tables.FieldByName("TEXT").AsString();
      const int x = m.xf_tables.FieldByName("TabLeft").AsInteger();
      const int y = m.xf_tables.FieldByName("TabTop").AsInteger();
      TUnimButton* button = AddElement(box, id, text, x, y);
      // A table moved since the button was made stands where it is now.
      button->SetLeft(x);
      button->SetTop(y);
      ShowTableState(button, text);
      listed.insert(id);
    }
    // A table no longer listed (deactivated, moved to another hall) cannot be tapped.
    for (size_t i = box->ChildCount(); i-- > 0;) {
      // Walking from the last child backwards keeps the indices still to visit valid while buttons
      // are freed; children that are not buttons are passed over.
      auto* b = dynamic_cast<TUnimButton*>(box->Child(i));
      if (b && !listed.count(b->Tag)) b->Free();
    }
    if (!existing) {
      box->SetAlign(TAlign::alClient);
      box->SetScrollIndicators(true);
      box->SetScrollWidth(50);
      box->EndUpdate();
    }
    ++page;
    m.xf_halls.Next();
  }
  // Halls gone from the end of the list take their pages with them.
  while (Halls->PageCount() > page) Halls->Pages(Halls->PageCount() - 1)->Free();
}

// Reads SaleAmount, XF_PRINT1 and Username from the tables list's current row, not from the
// button, so it must run while the cursor is on that table. A positive amount makes the caption
// bold, green when XF_PRINT1 is above zero and red otherwise, with the amount and user name in the
// badge. Zero or less restores the plain black table text.
void TmdlTables::ShowTableState(TUnimButton* Button, const std::string& Text) {
  TUniMainModule& m = UniMainModule();
  const db::TField& amount = m.xf_tables.FieldByName("SaleAmount");
  if (amount.AsFloat() > 0) {
    Button->SetFontBold(true);
    Button->SetFontColor(m.xf_tables.FieldByName("XF_PRINT1").AsInteger() > 0 ? clGreen : clRed);
    Button->SetBadgeText(amount.AsString() + " " + m.xf_tables.FieldByName("Username").AsString());
  } else {
    Button->SetBadgeText("");
    Button->SetCaption(Text);
    Button->SetFontColor(clBlack);
    Button->SetFontBold(false);
  }
}

void TmdlTables::TableClick(TObject* Sender) {
  auto* button = dynamic_cast<TUnimButton*>(Sender);
  if (!button) return;
  TUniMainModule& m = UniMainModule();
  const int shift = m.xc_cashjornal.FieldByName("idkey").AsInteger();
  const int table = button->Tag;
  int seat = NoSeat;
  m.xf_table.ParamByName("IDCashJornal").SetAsInteger(shift);
  m.xf_table.ParamByName("IDKey").SetAsInteger(table);
  ReopenDataSets({&m.xf_table}, false);
  // A seat is asked only for a table with more than one place. Cancelling the seat dialog drops
  // the tap; with OK the seat is the seat list's current row.
  if (m.xf_table.Active() && m.xf_table.FieldByName("places").AsInteger() > 1) {
    mdlChiar().SetCaption(button->Caption());
    m.ChiarSQL.ParamByName("idtable").SetAsInteger(table);
    m.ChiarSQL.ParamByName("idcashjornal").SetAsInteger(shift);
    m.ChiarSQL.ParamByName("idlang").SetAsInteger(m.POSSetting->CurrentLang);
    ReopenDataSets({&m.ChiarSQL}, false);
    if (mdlChiar().ShowModal() != mrOk) return;
    seat = m.ChiarSQL.FieldByName("IDCHAIR").AsInteger();
  }
  // The owner is the waiter of the bill of the seat chosen, not of any bill of the table.
  if (!MayWorkOn(table, seat)) return;
  bool opened = false;
  // free is the claim result, and opened turns true only if the open callback ran and OpenBill
  // succeeded. A claimed seat gives the claimed message, an opened bill shows the order screen,
  // and anything else shows the failure text.
  const bool free = OpenTableSeatAlone(
      shift, table, seat, [&] { return m.CheckLockBill(BillOfTableSeat, table, seat); },
      [&] { opened = mdlSale().OpenBill(BillOfTableSeat, table, seat); });
  if (!free)
    GetSession().ShowMessage(kBillClaimedMessage, [](int) {});
  else if (opened)
    mdlSale().Show();
  else
    GetSession().ShowMessage(m.FailureText("billnotopened"), [](int) {});
}

bool TmdlTables::MayWorkOn(int Table, int Seat) {
  TUniMainModule& m = UniMainModule();
  m.xf_tableseat.ParamByName("IDCashJornal").SetValue(m.xc_cashjornal.FieldByName("idkey").Value());
  m.xf_tableseat.ParamByName("IDKey").SetAsInteger(Table);
  m.xf_tableseat.ParamByName("XF_CHAIR").SetAsInteger(Seat);
  ReopenDataSets({&m.xf_tableseat}, false);
  // An empty owner lets anyone work; it comes from a seat without an open bill or from a list that
  // failed to open. A user name that matches, compared without regard to case, is accepted too.
  const std::string owner =
      m.xf_tableseat.Active() ? m.xf_tableseat.FieldByName("USERNAME").AsString() : std::string();
  if (owner.empty() || rtl::SameText(owner, m.xf_UserName.FieldByName("text").AsString()))
    return true;
  return m.checkWRights(kNotOwnerRight, true);
}

void TmdlTables::HallsChange(TObject*) {
  if (TUnimPage* active = Halls->ActivePage()) SetCaption(active->Caption());
}

bool TmdlTables::FindHall(TUnimTabPanel* AParent, int APage, int ATag) {
  if (APage < 0 || APage >= AParent->PageCount()) return false;
  return AParent->Pages(APage)->FindComponent(BoxName(ATag)) != nullptr;
}

TUnimScrollBox* TmdlTables::AddHall(TUnimTabPanel* AParent, int APage, int ATag,
                                    const std::string& ACaption) {
  // An index inside the pages only ever returns that page's box; a page of another hall yields
  // null and never a new page. A new sheet is made only past the last page.
  if (APage >= 0 && APage < AParent->PageCount())
    return dynamic_cast<TUnimScrollBox*>(AParent->Pages(APage)->FindComponent(BoxName(ATag)));
  auto* page = new TUnimTabSheet(AParent);
  page->SetCaption(ACaption);
  page->Tag = ATag;
  auto* foot = new TUnimLabel(page);
  foot->SetAlign(TAlign::alBottom);
  foot->SetHeight(kFootHeight);
  auto* box = new TUnimScrollBox(page);
  box->Name = BoxName(ATag);
  box->SetLeft(0);
  box->SetTop(0);
  return box;
}

TUnimButton* TmdlTables::AddElement(TUnimScrollBox* AParent, int IDKey, const std::string& Text,
                                    int X, int Y) {
  // Matches by Tag equal to the table key. A found button keeps its size, caption and handler, so
  // FillHalls sets its position afterwards.
  for (size_t i = AParent->ChildCount(); i-- > 0;) {
    auto* b = dynamic_cast<TUnimButton*>(AParent->Child(i));
    if (b && b->Tag == IDKey) return b;
  }
  auto* b = new TUnimButton(AParent);
  b->SetWidth(kTableSize);
  b->SetHeight(kTableSize);
  b->Tag = IDKey;
  b->SetCaption(Text);
  b->SetLeft(X);
  b->SetTop(Y);
  b->OnClick = [this](TObject* s) { TableClick(s); };
  return b;
}

TmdlTables& mdlTables() {
  return FormOf<TmdlTables>();
}
