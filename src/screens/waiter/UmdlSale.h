#pragma once
// The order screen: a carousel whose first page is the menu (root-group selector or group tree,
// a name search, the dishes with the quantity already on the bill) and whose second page is the
// bill (rows, discount, total, payment type), with the slide-up bill menu. A dish tap adds a
// row; a tap on a row not yet sent to the kitchen opens the row editor. Closing releases the
// bill and returns to the hall plan.
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/DataSet.h"
#include "platform/web/Controls.h"

class TmdlSale : public web::TUnimForm {
 public:
  TmdlSale();
  ~TmdlSale() override;

  web::TUnimCarousel* BillCarousel;
  web::TUnimCarouselPage* UnimCarouselPage1;
  web::TUnimComboBox* mDepots;
  web::TUnimNestedList* mgroup;
  web::TUnimPanel* PanelMenu;
  web::TUnimEdit* SearchText;
  web::TUnimDBListGrid* mGrid;
  web::TUnimLabel* MenuDiv;
  web::TUnimCarouselPage* UnimCarouselPage3;
  web::TUnimDBListGrid* bGrid;
  web::TUnimDBEdit* PayFld;
  web::TUnimContainerPanel* UnimContainerPanel2;
  web::TUnimDBEdit* DscFld;
  web::TUnimDBEdit* TltFld;
  web::TUnimLabel* BillDiv;
  web::TUniScreenMask* UniScreenMask1;
  web::TUnimMenu* Billmenu;
  web::TUniNativeImageList UniNativeImageList1;

  // Opens a bill (BillOfTableSeat: the open bill of the table and seat, created when there is
  // none) and turns the screen to the menu page. True when Doctitle holds a bill; callers
  // show the screen only then.
  bool OpenBill(int GIDkey, int GTable, int GChair);
  // 0: the menu page, bill menu hidden; 1: the bill page; other values nothing.
  void ShowPage(int page);
  void HideBillMenu();
  // Landscape (true): the group tree left beside the list, list titles shown; portrait: the
  // tree on top, no titles.
  void RotateScreen(bool HV);

  // Menu controls.
  // Append the root groups to mDepots / the groups below ANode (all when none) to the tree;
  // false when a group statement failed (the log holds it).
  bool DepotFill(db::TDataSet& ADataset, const std::string& FieldID, const std::string& FieldText);
  bool TreeFill(web::TUnimNestedList* ATreeView, db::TDataSet& ADataset, const std::string& FieldID,
                const std::string& FieldParent, const std::string& FieldText,
                web::TUnimTreeNode* ANode);
  void TreeClear(web::TUnimNestedList* ATreeView);
  void mlistupdate(const std::string& str);
  // Fills a new row of ADocInside from the current dish of AMenu.
  void FillBillRow(db::TDataSet& ADocInside, db::TDataSet& AMenu);

  void UnimFormCreate(web::TObject* Sender);
  void UnimFormDestroy(web::TObject* Sender);
  void UnimFormShow(web::TObject* Sender);
  void UnimFormResize(web::TObject* Sender);
  void UnimFormTitleButtonClick(web::TUnimTitleButton* Sender);
  void UnimFormClose(web::TObject* Sender, web::TCloseAction& Action);
  void bGridClick(web::TObject* Sender);
  void mGridClick(web::TObject* Sender);
  void mDepotsChange(web::TObject* Sender);
  void mgroupLeafClick(web::TObject* Sender);
  void SearchTextKeyUp(web::TObject* Sender, int& Key, web::TShiftState Shift);
  void SearchTextChange(web::TObject* Sender);

  // ---- the bill menu (UmdlSaleBillmenu.cpp)
  // A tapped item of Billmenu, by its MenuId.
  void BillmenuClick(web::TUnimMenuItem* Sender);
  // Closes (0) or cancels (1) the open bill, posting its header first; false with the error's
  // box when the database refused.
  bool SaveBill(int idsavetype);
  // The answer to the cancel question; Yes cancels the bill, sends the cancellation tickets and
  // leaves the screen.
  void CancelBillConfirmed(int AResult);
  // The card share of terminal N (1 or 2) on the terminal screen, from the bill's live rows of
  // the terminal's colours: a share shows the terminal's field set; no share (no such rows, the
  // sum could not be read, or a terminal the caller skips: Configured false) is 0 with the set
  // hidden, so every bill starts from its own shares.
  void CardShare(int N, bool Configured);

  // After the session's connection was made again: the bill shown is read again with its
  // claim; a bill gone or claimed by another session meanwhile closes the screen to the hall
  // plan with the message a table tap would give. An open row editor stays with what the
  // waiter typed; the rows under it are read once it closes.
  void Reattached();

  web::TUnimMenuItem* BillmenuItem(int index) const {
    return static_cast<web::TUnimMenuItem*>(Billmenu->Child(index));
  }

 private:
  // The menu controls of the configured style, filled once per session.
  void PrepareMenu();
  // Reopens the dish list in a mode: group id (none: unchanged), mode, search text (none: no
  // search).
  void SetMenuMode(std::optional<int> IDKey, int IDViewType, const std::string* search);
  void SetColumnWidths(web::TUnimDBListGrid* grid,
                       std::initializer_list<std::string_view> fractions);

  // The bill menu's actions.
  void BillPaymentAction();
  void DiscountAction();
  void PreBillAction();
  void PrintAndCloseAction();
  void CancelBillAction();
  void ServicePrintAction();
  // Runs the print of a bill just closed or cancelled, then hides the menu and closes the
  // screen, also when the print raises.
  void PrintAndLeave(const std::function<void()>& Print);
  // The count of the bill's live rows not yet sent to the kitchen.
  int UnsentRows();
  // Shows the row editor on the current row; the rows it kept from being read again are read
  // once it closes.
  void EditRow();

  bool IsTreeReady = false;
  bool RowsUnread = false;
};

// The message of a bill another session holds (the tables, the open bills, the order screen
// after a lost connection).
inline constexpr const char* kBillClaimedMessage = "Помилка! Інший користувач редагує дані!";

// The session's order screen, created on first use.
TmdlSale& mdlSale();
