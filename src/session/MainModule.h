#pragma once
// The session module: one per browser session, created on the session's worker thread. It
// owns the session's database connection with its transactions and datasets, the settings
// record, and the card-terminal client.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/SignInThrottle.h"
#include "platform/db/DataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Decimal.h"
#include "platform/rtl/SteadyClock.h"
#include "platform/web/ClientInfo.h"
#include "platform/web/Session.h"
#include "platform/web/SessionContext.h"
#include "session/MainModuleBill.h"
#include "session/MainModulePrint.h"
#include "session/MainModuleStock.h"
#include "terminal/UPrivat.h"

// The session's settings, from the cookies and the settings file.
struct TPOSSetting {
  int CurrentLang = 0;
  std::string CurrentPOS;
  std::string CurrentNetID;
  int CurrrentDepot = -1;
  std::string CurrentTheme;
  bool ShowDialog = true;
  int ReportLang = 0;
  std::string Printer1;
  std::string Printer2;
  std::string IP1;
  int IPPort1 = 0;
  int Marchant1 = 0;
  std::string IP2;
  int IPPort2 = 0;
  int Marchant2 = 0;
  // The address of a reverse proxy whose X-Forwarded-For names the client ("TrustedProxy").
  std::string TrustedProxy;
};

// Names the session's connection and its four transactions, gives the transactions their
// parameters and puts them on the connection.
void SetUpSessionTransactions(db::TpFIBDatabase& webdatabase, db::TpFIBTransaction& TrRead,
                              db::TpFIBTransaction& TrWrite, db::TpFIBTransaction& DocTr,
                              db::TpFIBTransaction& LockTransaction);

class TUniMainModule : public web::SessionModule, public web::SessionContext {
 public:
  explicit TUniMainModule(web::Session& session);
  ~TUniMainModule() override;
  TUniMainModule(const TUniMainModule&) = delete;
  TUniMainModule& operator=(const TUniMainModule&) = delete;

  // Components.
  db::TpFIBDatabase webdatabase;
  db::TpFIBTransaction TrRead;
  db::TpFIBTransaction TrWrite;
  db::TpFIBTransaction DocTr;
  db::TpFIBTransaction LockTransaction;
  db::TpFIBDataSet Company;

  // Fields.
  web::TUniPlatforms uPlat = 0;
  int PaperWidth = 0;
  std::unique_ptr<TPrivat> PrivatBank;
  std::unique_ptr<TPOSSetting> POSSetting;
  std::string POSTerminalColor1;
  std::string POSTerminalColor2;
  std::string POSLumexVelmora;
  bool OldMenuStyle = false;

  void LoadSetting();
  // Opens the working connection unless it is; attempts on a database that cannot be reached
  // are spaced (MainModuleConnection.cpp).
  bool IsConnected();
  bool isapply() const;
  std::string ClientInfo() const override;

  web::Session& UniSession() const { return session_; }

  // What the shared units read of the session.
  int LanguageSlot() const override;
  std::string ApplicationType() const override { return POSLumexVelmora; }

  // ---- sign-in and shift ----
  // The signed-in user: one row of USERPRIVILAGE, kept for the session.
  db::TpFIBDataSet xf_UserName;
  // Status of the newest cash shift of this cash place and depot; runs and commits in TrWrite.
  db::TpFIBQuery xc_cashjornal_check;
  // The shift the last check found, with its depot name and payment sums.
  db::TpFIBDataSet xc_cashjornal;

  // Results of CheckCashJornal.
  static constexpr int ShiftOpen = 0;
  static constexpr int ShiftTooLong = 1;
  static constexpr int ShiftNotOpen = 2;
  static constexpr int ShiftCheckError = -1;

  // True when a user with this password (or the last four characters of it) is signed in;
  // otherwise AMess holds the reason to show (unchanged when the query itself failed). Every
  // attempt is logged; attempts from an address that keeps failing wait (TSignInThrottle).
  bool LoginCheck(const std::string& APassword, std::string& AMess);
  // The address sign-ins are counted and logged under, in its one spelling: the peer's, or,
  // when the peer is the trusted proxy, the client address the proxy forwarded.
  std::string ClientAddress() const;
  // True when the signed-in user holds the right; the row is re-read every time. A refusal
  // with ShowException shows a message box above every form of the session.
  bool checkWRights(const std::string& AValue, bool ShowException);
  // One of the Shift* codes for ReturnValue "IDCLOSE"; leaves the shift in xc_cashjornal.
  int CheckCashJornal(const std::string& ReturnValue);

 private:
  void CreateSignIn();
  void LogSignIn(const std::string& what, const std::string& address,
                 const TSignInThrottle::Attempt& attempt);

 public:
  // ---- end sign-in and shift ----

  // ---- bill engine ----
  // Bill header and rows with their rules, menu, open bills, discount and closing, the bill
  // claim and the display fields (MainModuleBill.cpp). The names below are the engine's parts
  // under the names the screens use.
  TBillEngine Bill{webdatabase, TrRead, TrWrite, DocTr, LockTransaction, Company};
  db::TDataSetsContainer& DataSetsContainer1 = Bill.DataSetsContainer1;
  db::TpFIBDataSet& xf_groups = Bill.xf_groups;
  db::TpFIBDataSet& xf_menu = Bill.xf_menu;
  db::TpFIBDataSet& Doctitle = Bill.Doctitle;
  db::TpFIBDataSet& DocInside = Bill.DocInside;
  db::TpFIBDataSet& SCashTotal = Bill.SCashTotal;
  db::TpFIBDataSet& SSoldItems = Bill.SSoldItems;
  db::TpFIBDataSet& SCanceledItems = Bill.SCanceledItems;
  db::TpFIBDataSet& ActiveBills = Bill.ActiveBills;
  db::TpFIBDataSet& FindLockBill = Bill.FindLockBill;
  db::TDataSource& DSxf_menu = Bill.DSxf_menu;
  db::TDataSource& dsDoctitle = Bill.dsDoctitle;
  db::TDataSource& dsDocInside = Bill.dsDocInside;
  db::TDataSource& DSActiveBills = Bill.DSActiveBills;
  db::TpFIBQuery& LockDocument = Bill.LockDocument;
  db::TpFIBQuery& ApplyDiscount = Bill.ApplyDiscount;
  db::TpFIBQuery& SaveInvoice = Bill.SaveInvoice;

  void SetDisplayFormats(const std::vector<db::TDataSet*>& DataSets) {
    Bill.SetDisplayFormats(DataSets);
  }
  void UpdateDiscount() { Bill.UpdateDiscount(); }
  void UpdateTotal() { Bill.UpdateTotal(); }
  void LockRecord(int id, bool unlock) { Bill.LockRecord(id, unlock); }
  bool CheckLockBill(int bill, int table, int seat) {
    return Bill.CheckLockBill(bill, table, seat);
  }

 private:
  // Kept here so that the engine's own object needs nothing of the session module.
  void CreateBillEngine() {
    Bill.CurrentLang = [this] { return POSSetting ? POSSetting->CurrentLang : 0; };
    Bill.xc_cashjornal = &xc_cashjornal;
    Bill.xf_UserName = &xf_UserName;
  }

 public:
  // ---- end bill engine ----

  // ---- stock documents ----
  // Inventories, transfers, write-offs and goods receipts: headers, depot and supplier lists,
  // rows, row-edit datasets, the item search and the row rules (MainModuleStock.cpp). The
  // names below are the part's datasets under the names the stock screens use.
  TStockDocuments Stock{webdatabase, TrRead, TrWrite, Bill};
  db::TpFIBDataSet& Inventory = Stock.Inventory;
  db::TpFIBDataSet& Invoice05 = Stock.Invoice05;
  db::TpFIBDataSet& Invoice04 = Stock.Invoice04;
  db::TpFIBDataSet& Invoice01 = Stock.Invoice01;
  db::TpFIBDataSet& Depots = Stock.Depots;
  db::TpFIBDataSet& DepotsAdd = Stock.DepotsAdd;
  db::TpFIBDataSet& Supplier = Stock.Supplier;
  db::TpFIBDataSet& InventoryData = Stock.InventoryData;
  db::TpFIBDataSet& Dealership05Data = Stock.Dealership05Data;
  db::TpFIBDataSet& Dealership04Data = Stock.Dealership04Data;
  db::TpFIBDataSet& InvRec = Stock.InvRec;
  db::TpFIBDataSet& Inv05Rec = Stock.Inv05Rec;
  db::TpFIBDataSet& Inv04Rec = Stock.Inv04Rec;
  db::TpFIBDataSet& Inv01Rec = Stock.Inv01Rec;
  db::TpFIBDataSet& ItemsSearch_Inv = Stock.ItemsSearch_Inv;
  db::TpFIBDataSet& Dealership01Data = Stock.Dealership01Data;
  db::TpFIBDataSet& ItemsSearch_Inv01 = Stock.ItemsSearch_Inv01;
  db::TDataSource& DSInventory = Stock.DSInventory;
  db::TDataSource& dsInvoice05 = Stock.dsInvoice05;
  db::TDataSource& DSInvoice04 = Stock.DSInvoice04;
  db::TDataSource& DSInvoice01 = Stock.DSInvoice01;
  db::TDataSource& dsDepots = Stock.dsDepots;
  db::TDataSource& dsDepotsAdd = Stock.dsDepotsAdd;
  db::TDataSource& DSSupplier = Stock.DSSupplier;
  db::TDataSource& DSInventoryData = Stock.DSInventoryData;
  db::TDataSource& DSDealership05Data = Stock.DSDealership05Data;
  db::TDataSource& DSDealership04Data = Stock.DSDealership04Data;
  db::TDataSource& DSInvRec = Stock.DSInvRec;
  db::TDataSource& DSInv05Rec = Stock.DSInv05Rec;
  db::TDataSource& DSInv04Rec = Stock.DSInv04Rec;
  db::TDataSource& DSInv01Rec = Stock.DSInv01Rec;
  db::TDataSource& DSItemsSearch_Inv = Stock.DSItemsSearch_Inv;
  db::TDataSource& DSDealership01Data = Stock.DSDealership01Data;
  db::TDataSource& DSItemsSearch_Inv01 = Stock.DSItemsSearch_Inv01;
  // ---- end stock documents ----

  // ---- printing ----
  // Guest bills, kitchen and bar tickets, and what templates ask of the session
  // (MainModulePrint.cpp).
  db::TpFIBDataSet xf_prn_master;
  db::TpFIBDataSet xf_prn_slave;
  db::TpFIBDataSet xf_depot_printers;
  db::TDataSource DSxf_depot_printers;
  TfrxDBDataset frxOptions;
  TfrxDBDataset fr_xf_prn_master;

  std::string ReportsFolder() const { return Printing->ReportsFolder(); }
  bool PrintReportFile(const std::string& FileName, const std::string& PrinterName) {
    return Printing->PrintReportFile(FileName, PrinterName);
  }
  // A pre-bill whose mark other sessions kept out through every try says so
  // (`prebillnotmarked`).
  void PrintReport(int aIndex, int AValue);
  // The tickets; when other sessions kept the rows through every try the waiter is told
  // (`ticketsbusy`) and the result is false.
  bool ServiceBillPrn(int AIdx, int aIDKey);
  std::optional<rtl::Variant> ReportGetValue(std::string_view VarName) const {
    return Printing->ReportGetValue(VarName);
  }
  std::optional<rtl::Variant> ReportUserFunction(std::string_view MethodName,
                                                 const std::vector<rtl::Variant>& Params) const {
    return Printing->ReportUserFunction(MethodName, Params);
  }
  // The printing itself, for its seams.
  TSessionPrinting& SessionPrinting() { return *Printing; }

 private:
  void CreatePrinting();
  std::unique_ptr<TSessionPrinting> Printing;

 public:
  // ---- end printing ----

  // ---- hall plan and seats ----
  // The halls of this cash place, their tables with the state of their open bills, one table
  // for a tap, the seats of a table, and the work dataset of the menu-group fills
  // (MainModuleTables.cpp). None of them is edited.
  db::TpFIBDataSet xf_halls;
  db::TDataSource DSxf_halls;
  // Detail of DSxf_halls: the tables of the current hall.
  db::TpFIBDataSet xf_tables;
  db::TDataSource dsxf_tables;
  db::TpFIBDataSet xf_table;
  // The waiter of the open bill of one table and seat (parameters IDCashJornal, IDKey,
  // XF_CHAIR): the owner check of a tap looks at the seat the waiter chose.
  db::TpFIBDataSet xf_tableseat;
  // Seats of a table, the whole table first; html_text marks a seat with an open bill.
  db::TpFIBDataSet ChiarSQL;
  db::TDataSource DSChiarSQL;
  // No statement of its own: the menu-group fills put one of these in.
  db::TpFIBDataSet DynSQL;
  static const char* const DynSQLRootGroups;
  static const char* const DynSQLChildGroups;

  // Parameters of the hall plan: the cash place and the current shift.
  void PrepareTables();

 private:
  void CreateTables();

 public:
  // ---- end hall plan and seats ----

  // ---- bill menu ----
  // The card share of the open bill for one terminal's colours, and the discount cards the
  // discount dialog finds (MainModuleBillMenu.cpp). Neither is in the dataset-event container.
  // One row, column amount: the rows of bill "idkey" that are not cancelled, narrowed by the
  // macro BankMacro (" and dea.idcolor in (...)"); empty when no row qualifies.
  db::TpFIBDataSet BankSQL;
  // Cards with the discount of their kind, narrowed by the macro WhereSearch; nothing in the
  // system writes them.
  db::TpFIBDataSet DiscountCards;
  db::TDataSource DSDiscountCards;

 private:
  void CreateBillMenu();

 public:
  // ---- end bill menu ----

  // ---- lost connection ----
  // Before each event that runs a handler the connection is probed, unless it answered within
  // the last second and the event follows the one before within a fifth of a second (a burst:
  // a round trip per event is what a flooding page would cost the server; a tap after a pause
  // is always probed). One found lost (by the probe or by a failed call) is made again there
  // with the same settings, and the parts that show database state read it again through their
  // reattach handlers. While the database cannot be reached, attach attempts are spaced a
  // second apart for the whole program, and an event that needed it gets one message
  // (DBUNREACHABLE) instead of the client's text. (MainModuleConnection.cpp)
  void BeforeEvent() override;
  void AfterEvent() override;
  std::string ErrorText(const std::exception& e) override;
  // True when the error means the database cannot be reached now.
  bool ConnectionTrouble(const std::exception& e) const;
  // The message of a failure that a screen reports itself (its work failed and logged why):
  // the one outage message when the database cannot be reached, else the text of `key` from
  // the language table.
  std::string FailureText(std::string_view key);
  // Makes the connection again when it was lost; true when the database answers. A new
  // attachment stores the held bank results, then runs the reattach handlers.
  bool EnsureConnection();
  // The handler of `owner` (a screen) run after the connection was made again; nullptr
  // removes it.
  void SetReattachHandler(const void* owner, std::function<void()> handler);

  // A card payment the terminal approved that could not be stored on its bill: it stays with
  // the session and is stored as soon as the database takes it (each event, the terminal
  // screen's close, the session's end). The log line of the payment is the record of last
  // resort.
  void HoldBankResult(int bill, int terminal, rtl::Decimal amount, const std::string& text);
  bool BankResultHeld(int bill, int terminal) const;
  bool HasHeldBankResults() const { return !held_.empty(); }
  // Stores what the database takes now; true when nothing is held any more. A bill that
  // already holds the terminal's amount is not written again.
  bool StoreHeldBankResults();

 private:
  struct HeldBankResult {
    int Bill;
    int Terminal;
    rtl::Decimal Amount;
    std::string Text;
    std::string LastError;
  };
  // One event the user sent, and the events run inside it while a modal form it showed waits.
  struct EventFrame {
    uint64_t begin;     // lost calls counted when it began
    uint64_t lostUses;  // the count it is measured against: its probe's and inner events' out
    bool shown;         // the one message was shown for it
  };
  bool StoreHeldBankResult(HeldBankResult& r);
  // The database cannot be reached: the connection is known lost, this event's calls met it,
  // or it no longer answers (asked once more).
  bool DatabaseUnreachable();
  // DBUNREACHABLE, counted as the event's one message.
  std::string UnreachableText();
  std::vector<std::pair<const void*, std::function<void()>>> reattach_;
  std::vector<HeldBankResult> held_;
  std::vector<EventFrame> frames_;
  bool reattachFailing_ = false;
  rtl::SteadyTime lastEventEnd_{};  // of the last event the module prepared for

 public:
  // ---- end lost connection ----

 private:
  void UniGUIMainModuleCreate();
  void UniGUIMainModuleDestroy();

  web::Session& session_;
};

// The session module of the browser session that the calling thread serves.
TUniMainModule& UniMainModule();
