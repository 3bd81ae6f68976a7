#include "screens/waiter/UmdlSale.h"

#include <vector>

#include "common/UCommonDB.h"
#include "common/ULang.h"
#include "common/ULayout.h"
#include "common/Ucommon.h"
#include "platform/rtl/Text.h"
#include "platform/web/WebApplication.h"
#include "screens/waiter/UUnimBillrow.h"
#include "screens/waiter/UmdlTables.h"
#include "screens/waiter/WaiterPictures.h"
#include "session/MainModule.h"

using namespace web;

namespace {

constexpr int kEnter = 13;
constexpr int kMinSearch = 3;
// Lower than this (px) is a phone turned sideways.
constexpr int kLowScreen = 500;
const char* const kSearchMacro = " and a.text containing ?aname";

// Pictures of the bill menu by image index; the gaps are indexes no item uses.
const char* const kBillMenuPictures[] = {"",         "",           "billprintservice", "prebill",
                                         "payment",  "cancelbill", "printclose",       "discount",
                                         "",         "more",       "divbill"};

struct MenuItemDesign {
  int MenuId;
  int ImageIndex;
  const char* Caption;
};
// In form order: the show handler addresses the items by this index.
const MenuItemDesign kBillMenuItems[] = {
    {5, 2, "TUnimMenuItem-5"}, {0, 4, "Payment"},     {1, 7, "Discount %"},
    {2, 3, "Preview Print"},   {3, 6, "Print and Close"}, {4, 5, "Cancel bill"},
    {6, 9, "TUnimMenuItem-6"}, {10, -1, "BillSum"},   {7, 10, "DivBill"},
};

std::string CashPlace() {
  return rtl::Utf8Upper(UniMainModule().POSSetting->CurrentPOS);
}

bool TreeStyle() {
  return UniMainModule().OldMenuStyle;
}

TUniGridColumn Column(const char* field, const char* alignment = "") {
  TUniGridColumn c;
  c.FieldName = field;
  c.Alignment = alignment;
  c.Html = true;
  return c;
}

}  // namespace

TmdlSale::TmdlSale() {
  Name = "mdlSale";
  SetCls(kThumbForm);
  SetMargins(3, 3, 3, 3);
  TitleButtons = {{4, "refresh"}, {0, "arrow_down", true}, {1, "organize"}, {2, "arrow_left"},
                  {3, "arrow_right"}};

  TUniMainModule& m = UniMainModule();
  Session& session = GetSession();
  for (const char* picture : kBillMenuPictures) {
    std::string_view png = WaiterPicture(picture);
    UniNativeImageList1.Add(
        png.empty() ? std::string() : session.App().PublishResource(std::string(png), "image/png"));
  }

  BillCarousel = new TUnimCarousel(this);
  BillCarousel->Name = "BillCarousel";
  BillCarousel->SetAlign(TAlign::alClient);

  UnimCarouselPage1 = new TUnimCarouselPage(BillCarousel);
  UnimCarouselPage1->Name = "UnimCarouselPage1";

  mDepots = new TUnimComboBox(UnimCarouselPage1);
  mDepots->Name = "mDepots";
  mDepots->SetAlign(TAlign::alTop);
  mDepots->SetFieldLabel(LangText("menusection"));
  mDepots->SetMargins(3, 3, 3, 3);
  mDepots->OnChange = [this](TObject* s) { mDepotsChange(s); };

  mgroup = new TUnimNestedList(UnimCarouselPage1);
  mgroup->Name = "mgroup";
  mgroup->SetAlign(TAlign::alTop);
  mgroup->SetHeight(180);
  mgroup->SetMargins(3, 3, 3, 3);
  mgroup->OnLeafClick = [this](TObject* s) { mgroupLeafClick(s); };

  MenuDiv = new TUnimLabel(UnimCarouselPage1);
  MenuDiv->Name = "MenuDiv";
  MenuDiv->SetAlign(TAlign::alBottom);
  MenuDiv->SetHeight(44);

  PanelMenu = new TUnimPanel(UnimCarouselPage1);
  PanelMenu->Name = "PanelMenu";
  PanelMenu->SetAlign(TAlign::alClient);

  SearchText = new TUnimEdit(PanelMenu);
  SearchText->Name = "SearchText";
  SearchText->SetAlign(TAlign::alTop);
  SearchText->SetInputType("text");
  SearchText->SetMargins(3, 3, 3, 3);
  SearchText->OnKeyUp = [this](TObject* s, int& key, TShiftState shift) {
    SearchTextKeyUp(s, key, shift);
  };
  SearchText->OnChange = [this](TObject* s) { SearchTextChange(s); };

  mGrid = new TUnimDBListGrid(PanelMenu);
  mGrid->Name = "mGrid";
  mGrid->SetAlign(TAlign::alClient);
  mGrid->SetDataSource(&m.DSxf_menu);
  mGrid->Columns = {Column("html_text"), Column("html_priceqt", "center")};
  mGrid->SetGrouping("GROUPTEXT", true);
  mGrid->SetItemHeight(50);
  mGrid->OnClick = [this](TObject* s) { mGridClick(s); };

  UnimCarouselPage3 = new TUnimCarouselPage(BillCarousel);
  UnimCarouselPage3->Name = "UnimCarouselPage3";

  BillDiv = new TUnimLabel(UnimCarouselPage3);
  BillDiv->Name = "BillDiv";
  BillDiv->SetAlign(TAlign::alBottom);
  BillDiv->SetHeight(23);

  UnimContainerPanel2 = new TUnimContainerPanel(UnimCarouselPage3);
  UnimContainerPanel2->Name = "UnimContainerPanel2";
  UnimContainerPanel2->SetAlign(TAlign::alBottom);
  UnimContainerPanel2->SetLayout("hbox");
  UnimContainerPanel2->SetHeight(39);
  UnimContainerPanel2->SetMargins(3, 3, 3, 3);

  DscFld = new TUnimDBEdit(UnimContainerPanel2);
  DscFld->Name = "DscFld";
  DscFld->SetAlign(TAlign::alLeft);
  DscFld->SetDataSource(&m.dsDoctitle);
  DscFld->SetDataField("INVOICEDISCOUNT");
  DscFld->SetReadOnly(true);
  DscFld->SetFieldLabelWidth(15);
  DscFld->SetFlex(1);

  TltFld = new TUnimDBEdit(UnimContainerPanel2);
  TltFld->Name = "TltFld";
  TltFld->SetAlign(TAlign::alClient);
  TltFld->SetDataSource(&m.dsDoctitle);
  TltFld->SetDataField("SALEAMOUNT");
  TltFld->SetReadOnly(true);
  TltFld->SetFlex(1);

  PayFld = new TUnimDBEdit(UnimCarouselPage3);
  PayFld->Name = "PayFld";
  PayFld->SetAlign(TAlign::alBottom);
  PayFld->SetDataSource(&m.dsDoctitle);
  PayFld->SetDataField("PAYTEXT");
  PayFld->SetReadOnly(true);
  PayFld->SetVisible(false);

  bGrid = new TUnimDBListGrid(UnimCarouselPage3);
  bGrid->Name = "bGrid";
  bGrid->SetAlign(TAlign::alClient);
  bGrid->SetDataSource(&m.dsDocInside);
  bGrid->SetStriped(true);
  bGrid->Columns = {Column("html_text"), Column("html_priceqt", "center"),
                    Column("Html_amount", "center")};
  bGrid->SetItemHeight(50);
  bGrid->OnClick = [this](TObject* s) { bGridClick(s); };

  UniScreenMask1 = new TUniScreenMask(this);
  UniScreenMask1->Name = "UniScreenMask1";
  UniScreenMask1->SetAttachedControl(mgroup);
  UniScreenMask1->SetEnabled(true);

  Billmenu = new TUnimMenu(this);
  Billmenu->Name = "Billmenu";
  Billmenu->SetSide("bottom");
  Billmenu->SetImages(&UniNativeImageList1);
  int n = 0;
  for (const MenuItemDesign& d : kBillMenuItems) {
    auto* item = new TUnimMenuItem(Billmenu);
    item->Name = "UnimMenuItem" + std::to_string(++n);
    item->MenuId = d.MenuId;
    item->SetCaption(d.Caption);
    item->SetImageIndex(d.ImageIndex);
  }
  Billmenu->OnClick = [this](TUnimMenuItem* item) { BillmenuClick(item); };

  OnShow = [this](TObject* s) { UnimFormShow(s); };
  OnResize = [this](TObject* s) { UnimFormResize(s); };
  OnTitleButtonClick = [this](TUnimTitleButton* b) { UnimFormTitleButtonClick(b); };
  OnCreate = [this](TObject* s) { UnimFormCreate(s); };
  OnDestroy = [this](TObject* s) { UnimFormDestroy(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { UnimFormClose(s, a); };
  m.SetReattachHandler(this, [this] { Reattached(); });
}

TmdlSale::~TmdlSale() {
  try {
    UniMainModule().SetReattachHandler(this, nullptr);
  } catch (const std::exception&) {
    // No session module: nothing holds the handler.
  }
}

void TmdlSale::Reattached() {
  if (!Showing()) return;
  TUniMainModule& m = UniMainModule();
  TUnimBillrow& editor = UnimBillrow();
  const bool editing = editor.Showing();
  const TBillEngine::TReread r = m.Bill.Reread(editing);
  if (r == TBillEngine::TReread::KeptInEditor) {
    RowsUnread = true;
    return;
  }
  if (r == TBillEngine::TReread::Kept) {
    // The new row the editor was on reached the database before the connection went: the
    // list shows it, and the editor has nothing left to save.
    if (editing) editor.Close();
    return;
  }
  if (r == TBillEngine::TReread::NoBill) return;
  Session& session = GetSession();
  session.CloseFormsAbove(*this);
  session.ShowMessage(
      r == TBillEngine::TReread::ClaimedByOther ? kBillClaimedMessage : LangText("billgone"),
      [](int) {});
  Close();
}

// ---- the bill

bool TmdlSale::OpenBill(int GIDkey, int GTable, int GChair) {
  TUniMainModule& m = UniMainModule();
  m.Doctitle.Close();
  if (GIDkey == BillOfTableSeat) {
    m.Doctitle.ParamByName("HowOpen").SetAsString(
        " and inv.xf_table=:xf_table and inv.XF_CHAIR=:XF_CHAIR");
  } else {
    m.Doctitle.ParamByName("HowOpen").SetAsString(
        " and inv.IDKey=:IDBill and inv.xf_table=:xf_table and inv.XF_CHAIR=:XF_CHAIR");
    m.Doctitle.ParamByName("idbill").SetAsInteger(GIDkey);
  }
  m.Doctitle.ParamByName("xf_table").SetAsInteger(GTable);
  m.Doctitle.ParamByName("xf_chair").SetAsInteger(GChair);
  m.Doctitle.ParamByName("idCashjornal")
      .SetAsInteger(m.xc_cashjornal.FieldByName("idkey").AsInteger());
  ReopenDataSets({&m.Doctitle, &m.DocInside}, false);
  // A header that cannot be opened, or a bill closed or moved meanwhile: nothing to show.
  const bool loaded = m.Doctitle.Active() && !m.Doctitle.FieldByName("idkey").IsNull();
  if (loaded)
    m.xf_groups.ParamByName("idinvoice").SetAsInteger(m.Doctitle.FieldByName("idkey").AsInteger());
  m.xf_menu.ParamByName("cashplace").SetAsString(CashPlace());
  m.xf_menu.ParamByName("WhereSearch").SetAsString("");
  m.xf_menu.ParamByName("idkey").SetAsInteger(-1);
  m.xf_menu.ParamByName("IDViewType").SetAsInteger(0);
  ReopenDataSets({&m.xf_menu}, false);
  ShowPage(0);
  SetCaption(loaded ? m.Doctitle.FieldByName("TableName").AsString() : std::string());
  return loaded;
}

void TmdlSale::ShowPage(int page) {
  if (page == 0) {
    HideBillMenu();
    BillCarousel->ShowPage(0);
  } else if (page == 1) {
    BillCarousel->ShowPage(1);
  }
}

void TmdlSale::HideBillMenu() {
  Billmenu->SetVisible(false);
}

void TmdlSale::bGridClick(TObject*) {
  if (Billmenu->Visible()) {
    HideBillMenu();
    return;
  }
  TUniMainModule& m = UniMainModule();
  if (!m.DocInside.Active() || m.DocInside.FieldByName("idkey").IsNull()) return;
  const db::TField& sent = m.DocInside.FieldByName("xf_print");
  // Rows already sent to the kitchen open nothing.
  if (sent.IsNull() || sent.AsInteger() != 0) return;
  UnimBillrow().UnimBitBtn3->SetVisible(true);
  EditRow();
}

void TmdlSale::EditRow() {
  UnimBillrow().ShowModal();
  if (!RowsUnread) return;
  RowsUnread = false;
  TUniMainModule& m = UniMainModule();
  if (!Showing() || !m.DocInside.Active() || m.DocInside.State() != db::dsBrowse) return;
  // The list stays as it was when it cannot be read (a lost connection is told at the end of
  // the tap).
  try {
    m.DocInside.ReopenLocate("IDKEY");
  } catch (const std::exception& e) {
    WriteLog(e.what());
  }
}

// ---- form events

void TmdlSale::UnimFormCreate(TObject*) {
  IsTreeReady = false;
}

void TmdlSale::UnimFormDestroy(TObject*) {
  TreeClear(mgroup);
}

void TmdlSale::UnimFormShow(TObject*) {
  PrepareMenu();
  RotateScreen(Width() >= Height());
  // The browser lays the form out; there is no height to nudge.
  SearchText->SetFieldLabel(LangText("Search"));
  mGrid->Columns[0].Title = LangText("text");
  mGrid->Columns[1].Title = LangText("saleprice");
  SetColumnWidths(mGrid, {"0.7", "0.25"});
  SetColumnWidths(bGrid, {"0.6", "0.2", "0.2"});
  bGrid->Columns[0].Title = LangText("text");
  bGrid->Columns[1].Title = LangText("saleprice");
  bGrid->Columns[2].Title = LangText("SALEAMOUNT");
  PayFld->SetFieldLabel("");
  DscFld->SetFieldLabel(LangText("%"));
  TltFld->SetFieldLabel(LangText("saleamount"));
  BillmenuItem(0)->SetCaption(LangText("billprintservice"));
  BillmenuItem(1)->SetCaption(LangText("billpayment"));
  BillmenuItem(5)->SetCaption(LangText("CANCELINVOICE"));
  BillmenuItem(3)->SetCaption(LangText("PRINTBEFORE"));
  BillmenuItem(2)->SetCaption(LangText("DISCOUNT"));
  BillmenuItem(1)->SetVisible(true);
  for (int hidden : {4, 6, 7, 8}) BillmenuItem(hidden)->SetVisible(false);
  PayFld->SetVisible(true);
  DscFld->SetVisible(true);
  SearchText->SetText("");
}

void TmdlSale::UnimFormResize(TObject*) {
  RotateScreen(Width() >= Height());
  mGrid->BeginUpdate();
  SetColumnWidths(mGrid, {"0.68", "0.18"});
  mGrid->EndUpdate();
  bGrid->BeginUpdate();
  SetColumnWidths(bGrid, {"0.6", "0.2", "0.2"});
  bGrid->EndUpdate();
}

void TmdlSale::RotateScreen(bool HV) {
  mgroup->BeginUpdate();
  mGrid->BeginUpdate();
  // Turned, a phone has no height to spare: the free strip at the foot gives its room to the
  // dish list (the page dots have a strip of their own).
  MenuDiv->SetVisible(!HV);
  if (HV) {
    mgroup->SetAlign(TAlign::alLeft);
    mgroup->SetWidth(ColumnWidth(Width(), "0.4"));
    // On a phone turned sideways the titles' line would leave room for two whole dishes under
    // a group's line: there the list shows no titles, as upright.
    mGrid->SetShowTitles(Height() >= kLowScreen);
  } else {
    mgroup->SetAlign(TAlign::alTop);
    mgroup->SetHeight(ColumnWidth(Height(), "0.4"));
    mGrid->SetShowTitles(false);
  }
  mGrid->EndUpdate();
  mgroup->EndUpdate();
}

void TmdlSale::SetColumnWidths(TUnimDBListGrid* grid,
                               std::initializer_list<std::string_view> fractions) {
  size_t i = 0;
  for (std::string_view f : fractions) grid->Columns[i++].Width = ColumnWidth(grid->Width(), f);
}

void TmdlSale::UnimFormTitleButtonClick(TUnimTitleButton* Sender) {
  switch (Sender->ButtonId) {
    case 1:
      Billmenu->SetVisible(true);
      break;
    case 2:
      ShowPage(0);
      break;
    case 3:
      ShowPage(1);
      break;
    case 4:
      GetSession().CallClient("_collapseAllGroups", json::array({Session::Ref(mGrid)}));
      break;
    default:
      break;
  }
}

void TmdlSale::UnimFormClose(TObject*, TCloseAction&) {
  TUniMainModule& m = UniMainModule();
  if (m.Doctitle.Active()) m.LockRecord(m.Doctitle.FieldByName("IDKey").AsInteger(), true);
  mdlTables().UpdateTables();
  mdlTables().Show();
}

// ---- the menu

void TmdlSale::PrepareMenu() {
  TUniMainModule& m = UniMainModule();
  if (TreeStyle()) {
    mDepots->SetVisible(false);
    mGrid->SetGrouping("GROUPTEXT", false);
  } else {
    mgroup->SetVisible(false);
    mDepots->SetVisible(true);
    mGrid->SetGrouping("GROUPTEXT", true);
    if (!IsTreeReady) {
      if (!DepotFill(m.DynSQL, "IDKEY", "TEXT")) {
        // Tried again at the next showing.
        mDepots->Clear();
        return;
      }
      mDepots->SetItemIndex(mDepots->Items.empty() ? -1 : 0);
      m.xf_menu.Close();
      // Without a root group there is no group to list.
      if (!mDepots->Items.empty()) SetMenuMode(mDepots->SelectedObject(), 1, nullptr);
      IsTreeReady = true;
    }
  }
  if (!IsTreeReady) {
    mgroup->BeginUpdate();
    const bool filled = TreeFill(mgroup, m.DynSQL, "IDKEY", "IDPAREN", "TEXT", nullptr);
    mgroup->EndUpdate();
    if (!filled) {
      TreeClear(mgroup);
      return;
    }
    IsTreeReady = true;
  }
}

bool TmdlSale::DepotFill(db::TDataSet& ADataset, const std::string& FieldID,
                         const std::string& FieldText) {
  ADataset.Close();
  ADataset.SetSelectSQL(TUniMainModule::DynSQLRootGroups);
  if (db::Param* p = ADataset.FindParam("cashplace")) p->SetAsString(CashPlace());
  if (!ReopenDataSets({&ADataset}, false)) return false;
  for (ADataset.First(); !ADataset.Eof(); ADataset.Next())
    mDepots->AddItem(ADataset.FieldByName(FieldText).AsString(),
                     ADataset.FieldByName(FieldID).AsInteger());
  ADataset.Close();
  return true;
}

bool TmdlSale::TreeFill(TUnimNestedList* ATreeView, db::TDataSet& ADataset,
                        const std::string& FieldID, const std::string& FieldParent,
                        const std::string& FieldText, TUnimTreeNode* ANode) {
  ADataset.Close();
  ADataset.SetSelectSQL(ANode ? TUniMainModule::DynSQLChildGroups
                              : TUniMainModule::DynSQLRootGroups);
  if (db::Param* p = ADataset.FindParam("cashplace")) p->SetAsString(CashPlace());
  if (db::Param* p = ADataset.FindParam("idkey"); p && ANode) p->SetAsInteger(ANode->Data);
  if (!ReopenDataSets({&ADataset}, false)) return false;
  std::vector<TUnimTreeNode*> added;
  for (ADataset.First(); !ADataset.Eof(); ADataset.Next())
    added.push_back(ATreeView->Add(ANode, ADataset.FieldByName(FieldText).AsString(),
                                   ADataset.FieldByName(FieldID).AsInteger()));
  // Depth first, from the last node to the first.
  for (auto it = added.rbegin(); it != added.rend(); ++it)
    if (!TreeFill(ATreeView, ADataset, FieldID, FieldParent, FieldText, *it)) return false;
  return true;
}

void TmdlSale::TreeClear(TUnimNestedList* ATreeView) {
  // The nodes hold their group ids by value: removing them releases everything.
  ATreeView->Clear();
}

void TmdlSale::SetMenuMode(std::optional<int> IDKey, int IDViewType, const std::string* search) {
  db::TpFIBDataSet& menu = UniMainModule().xf_menu;
  // What the list showed before a search: when the search's reading fails, the list goes back
  // to it, open. A menu left closed would turn the next search into the whole group, since the
  // selector style searches only an open menu.
  const char* const kept[] = {"WhereSearch", "aname", "IDKey", "IDViewType"};
  std::vector<rtl::Variant> before;
  for (const char* name : kept) {
    const db::Param* p = menu.FindParam(name);
    before.push_back(p ? p->Value() : rtl::Variant());
  }
  menu.ParamByName("cashplace").SetAsString(CashPlace());
  menu.ParamByName("WhereSearch").SetAsString(search ? kSearchMacro : "");
  // The name parameter holds no more than a name does.
  if (search) menu.ParamByName("aname").SetAsString(SearchTextCut(*search));
  if (IDKey) menu.ParamByName("IDKey").SetAsInteger(*IDKey);
  menu.ParamByName("IDViewType").SetAsInteger(IDViewType);
  if (ReopenDataSets({&menu}, false) || !search) return;
  // The macro first: it brings the name parameter in, or takes it out.
  for (size_t i = 0; i < before.size(); ++i) {
    db::Param* p = menu.FindParam(kept[i]);
    if (!p) continue;
    if (p->IsMacro() && before[i].IsNull())
      p->SetAsString("");
    else
      p->SetValue(before[i]);
  }
  ReopenDataSets({&menu}, false);
}

void TmdlSale::mDepotsChange(TObject*) {
  UniMainModule().xf_menu.Close();
  SetMenuMode(mDepots->SelectedObject(), 1, nullptr);
}

void TmdlSale::mgroupLeafClick(TObject*) {
  if (!mgroup->Selected()) return;
  SetMenuMode(mgroup->Selected()->Data, 0, nullptr);
}

void TmdlSale::SearchTextKeyUp(TObject*, int& Key, TShiftState) {
  const std::string text = rtl::Trim(SearchText->Text());
  if (rtl::Utf8Length(text) < kMinSearch || Key != kEnter) return;
  mlistupdate(SearchText->Text());
  if (TreeStyle()) {
    db::TpFIBDataSet& menu = UniMainModule().xf_menu;
    menu.Close();
    SetMenuMode(std::nullopt, 2, &text);
    SearchText->SetText("");
  }
}

void TmdlSale::mlistupdate(const std::string& str) {
  if (!TreeStyle()) {
    db::TpFIBDataSet& menu = UniMainModule().xf_menu;
    const std::string text = rtl::Trim(str);
    if (rtl::Utf8Length(text) >= kMinSearch && menu.Active())
      SetMenuMode(std::nullopt, 2, &text);
    else
      SetMenuMode(std::nullopt, 1, nullptr);
  }
  mGrid->SetFocus();
}

void TmdlSale::SearchTextChange(TObject*) {
  if (rtl::Trim(SearchText->Text()).empty()) mlistupdate("");
}

// ---- adding a dish

void TmdlSale::mGridClick(TObject*) {
  TUniMainModule& m = UniMainModule();
  if (!m.xf_menu.Active() || m.xf_menu.FieldByName("IDKey").IsNull()) return;
  const db::TField& stop = m.xf_menu.FieldByName("xf_Stop");
  if (!stop.IsNull() && stop.AsInteger() == -1) return;
  UnimBillrow().UnimBitBtn3->SetVisible(false);
  m.DocInside.Append();
  FillBillRow(m.DocInside, m.xf_menu);
  if (m.POSSetting->ShowDialog) {
    EditRow();
  } else {
    // A dish that cannot be added leaves no pending row: the next tap starts afresh.
    try {
      m.Bill.PostBillRow();
    } catch (const BillRowRefused& e) {
      m.DocInside.Cancel();
      GetSession().ShowMessage(e.what());
    } catch (...) {
      m.DocInside.Cancel();
      throw;
    }
  }
  m.xf_menu.ReopenLocate("IDKey");
}

void TmdlSale::FillBillRow(db::TDataSet& ADocInside, db::TDataSet& AMenu) {
  UniMainModule().Bill.FillBillRow(ADocInside, AMenu);
}

TmdlSale& mdlSale() {
  return FormOf<TmdlSale>();
}
