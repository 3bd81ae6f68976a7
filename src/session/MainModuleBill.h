#pragma once
// The bill engine of the session module: the bill header and rows with the rules every waiter
// screen relies on, the menu and open-bills lists, the discount and closing statements, the
// bill claim, and the display fields of the waiter and stock lists. The rules run from the
// datasets' events through one container handler.
//
// It works on the session's connection and transactions, which it takes by reference, so the
// same engine runs inside a browser session and in a test on a plain connection.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/DataSet.h"
#include "platform/db/DataSetsContainer.h"
#include "platform/db/DataSource.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Decimal.h"

// Bill and seat codes shared by the waiter screens.
inline constexpr int BillOfTableSeat = -3;  // the open bill of a table and seat in this shift
inline constexpr int CurrentBill = -1;      // the bill loaded in Doctitle
inline constexpr int NoSeat = -1;           // the bill of the whole table

// A save of a bill row (or of the bill: its header, its closing) that did not go through, with
// the waiter's message in the session's language. Nothing of the save stays in the database; the
// row or header is still being edited, except after Changed, when the row shows its stored
// values again.
class BillRowRefused : public std::runtime_error {
 public:
  enum class Reason {
    Busy,      // other sessions kept the bill's rows or header locked through every try
    Changed,   // another session changed the row since this session read it
    TooLarge,  // the quantity would carry the row's amount or the bill's total out of range
  };
  BillRowRefused(Reason why, const std::string& message)
      : std::runtime_error(message), reason(why) {}
  Reason reason;
};

class TBillEngine {
 public:
  TBillEngine(db::TpFIBDatabase& webdatabase, db::TpFIBTransaction& TrRead,
              db::TpFIBTransaction& TrWrite, db::TpFIBTransaction& DocTr,
              db::TpFIBTransaction& LockTransaction, db::TpFIBDataSet& Company);
  ~TBillEngine();
  TBillEngine(const TBillEngine&) = delete;
  TBillEngine& operator=(const TBillEngine&) = delete;

  // What the engine reads of the session, set by the session module: the language slot of
  // the settings, the current cash shift row ("idkey", "IDDEPOT") and the signed-in user's
  // row ("TEXT").
  std::function<int()> CurrentLang;
  db::TpFIBDataSet* xc_cashjornal = nullptr;
  db::TpFIBDataSet* xf_UserName = nullptr;
  // Rules of the stock row-edit datasets; the handler runs them after the bill-row rules for
  // every event but the calculation of fields.
  std::function<void(db::TDataSet&, db::TKindDataSetEvent)> StockRowRules;

  db::TDataSetsContainer DataSetsContainer1;

  // Container members.
  db::TpFIBDataSet xf_groups;
  db::TpFIBDataSet xf_menu;
  db::TpFIBDataSet Doctitle;
  db::TpFIBDataSet DocInside;
  db::TpFIBDataSet SCashTotal;
  db::TpFIBDataSet SSoldItems;
  db::TpFIBDataSet SCanceledItems;
  db::TpFIBDataSet ActiveBills;
  // The open bill to probe before opening it.
  db::TpFIBDataSet FindLockBill;

  db::TDataSource DSxf_menu;
  db::TDataSource dsDoctitle;
  db::TDataSource dsDocInside;
  db::TDataSource DSActiveBills;

  db::TpFIBQuery LockDocument;
  db::TpFIBQuery ApplyDiscount;
  db::TpFIBQuery SaveInvoice;

  // Fills the new row of ADocInside (appended when it is not inserting or editing) from the
  // current dish of AMenu; a stopped dish cancels the pending row instead.
  void FillBillRow(db::TDataSet& ADocInside, db::TDataSet& AMenu);

  // The container's handler: every event of every member dataset.
  void DataSetsContainer1DataSetEvent(db::TDataSet& DataSet, db::TKindDataSetEvent Event);
  // Gives each closed dataset of the list the session's default display formats.
  void SetDisplayFormats(const std::vector<db::TDataSet*>& DataSets);

  // Re-applies the discount of the bill in Doctitle in the database, reloads the rows and
  // the total. Errors are logged and rolled back, never raised.
  void UpdateDiscount();
  // Recomputes the bill total in the database and reloads the header. Errors reach the caller.
  void UpdateTotal();

  // Saves the row being edited in DocInside: the row, the bill's discount and its total are one
  // unit of work, run again (a few times, after a short wait) while another session holds the
  // bill's rows or header. Raises BillRowRefused with the waiter's message, or the database's
  // error; either way nothing of the save stays.
  void PostBillRow();
  // Cancels the current row of DocInside (its ISGO 2) as one unit of work with the totals, run
  // again like a save.
  void DeleteBillRow();
  // What became of a row's cancellation with a reason.
  enum class TRowCancel { Cancelled, CancelledSent, RefusedSent };
  // The row editor's cancel: the current row's reason, its ISGO 2, the bill's discount and total
  // as one unit of work, run again like a save. The unit reads the stored row locked: a row the
  // kitchen has (XF_PRINT 1, maybe sent by another waiter after this session read it) is
  // CancelledSent, or RefusedSent with nothing written when `maySent` is false. Raises
  // BillRowRefused (Busy) or the database's error, with nothing written.
  TRowCancel CancelBillRow(const std::string& reason, bool maySent);
  // Saves the header being edited (the payment, the discount card) as one unit of work, run again
  // like a row's save. With `reprice` the bill's discount and total are written in the same unit,
  // so that a discount is never stored without the rows priced by it. Raises BillRowRefused
  // (Busy) or the database's error; either way the header is still being edited.
  void PostHeader(bool reprice);
  // Closes (idsavetype 0) or cancels (1) the bill of Doctitle in the database (SaveInvoice) and
  // commits, run again while another session holds the bill's rows or header (a kitchen ticket
  // printing them); the bill is closed wholly or not at all. Raises BillRowRefused (Busy) or the
  // database's error.
  void CloseBill(int idsavetype, int idminus = 0);
  // The largest QUANTITYFACTOR the row being edited may take (in thousandths) so that its amount
  // and the bill's total stay inside the types of the bill statements.
  int64_t LargestQuantity();
  // How often a unit of work that met another session's lock is run again.
  static constexpr int kConflictRepetitions = 4;

  // The bill claim. unlock: release; else take the bill `id` (CurrentBill: the one in
  // Doctitle). Failures release the claim and are not reported.
  void LockRecord(int id, bool unlock);
  // Probes the open bill of a table and seat (bill BillOfTableSeat) or the given bill: true
  // when it may be opened. Ends any claim the session held.
  bool CheckLockBill(int bill, int table, int seat);
  // What became of the bill in Doctitle when the connection was made again.
  // KeptInEditor: kept, and the row editor stays on its row, whose rows were not read again.
  enum class TReread { NoBill, Kept, KeptInEditor, Gone, ClaimedByOther };
  // After the connection was made again: checks that the bill is still open, takes its claim
  // again (when OP16 is on), and reads its header (a pending edit stays), its rows and the
  // menu's quantities again. keepPendingRow: an editor is open on the current row. A pending
  // new row whose key is already stored (its insert did reach the database before the answer
  // was lost) is dropped, and the rows are read again; one not stored stays only with an
  // editor open. While the editor stays, the rows are not read again under it: what the
  // waiter typed goes to the row as it was shown, and its save is checked against the
  // database. Nothing more is read of a bill gone or claimed.
  TReread Reread(bool keepPendingRow);
  // Events of the session's write transactions (TrWrite, DocTr): the claim is released while
  // they run and taken again when they end.
  void DocTrBeforeStart(db::TpFIBTransaction& Sender);
  void DocTrAfterEnd(db::TpFIBTransaction& Sender, db::EndAction Action, bool Force);

  // Display fields of the lists (calculation handlers).
  void xf_menuCalcFields(db::TDataSet& DataSet);
  void DocInsideCalcFields(db::TDataSet& DataSet);
  void ChiarSQLCalcFields(db::TDataSet& DataSet);
  void ActiveBillsCalcFields(db::TDataSet& DataSet);
  void SCashTotalCalcFields(db::TDataSet& DataSet);
  void SSoldItemsCalcFields(db::TDataSet& DataSet);
  void SCanceledItemsCalcFields(db::TDataSet& DataSet);
  void ItemsSearch_InvCalcFields(db::TDataSet& DataSet);
  void OnFBCalcFields(db::TDataSet& DataSet);

 private:
  void CreateDataSets();
  int LangSlot() const;
  db::TField& ShiftField(const char* name) const;
  rtl::Variant UserDisplayName() const;
  bool ClaimEnabled() const;
  void ReleaseClaim();

  void DoctitleRules(db::TKindDataSetEvent Event);
  void DocInsideRules(db::TKindDataSetEvent Event);
  void DoctitleNewRecord();
  void DoctitleAfterOpen();
  void DoctitleBeforePost();
  void DocInsideBeforePost();
  // Parts of a bill row's save: the refusal of a quantity too large, the check that nobody
  // changed the row since it was read (in DocTr, with the row locked), and the discount and
  // total statements in the row's transaction.
  void CheckQuantity(const rtl::Decimal& quantity);
  void CheckRowUnchanged();
  void TotalInRowTransaction();
  // The row's entered quantity (QUANTITYFACTOR) is its QUANTITY times a box of more than 0.
  bool EnteredTimesBox();
  // The refusals of a row's save, in the session's language; `largest` as LargestQuantity.
  BillRowRefused Busy();
  BillRowRefused BillBusy();
  BillRowRefused TooLarge(int64_t largest);
  // Post with the retries of a unit of work; what a failed try began is rolled back.
  void PostRetrying(db::TDataSet& ds);

  db::TpFIBDatabase& webdatabase_;
  db::TpFIBTransaction& TrRead_;
  db::TpFIBTransaction& TrWrite_;
  db::TpFIBTransaction& DocTr_;
  db::TpFIBTransaction& LockTransaction_;
  db::TpFIBDataSet& Company_;
  // The bill row's unit of work (DocTr, committed with the row) and its reads.
  db::TpFIBQuery RowDiscount_;
  db::TpFIBQuery RowTotal_;
  db::TpFIBQuery RowStored_;
  db::TpFIBQuery OtherRows_;
  // The reason of a row's cancellation, in its unit of work.
  db::TpFIBQuery RowReason_;
  // Write transactions whose start released a claim, to take it again when they end.
  std::vector<db::TpFIBTransaction*> released_;
};

// Wraps text in the red marking of the lists; empty text stays empty.
std::string MarkRed(const std::string& text);
