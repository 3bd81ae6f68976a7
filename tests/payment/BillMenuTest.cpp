// The bill menu: the rights and print-state gates of each action, the service print with the
// rows it marks sent, print and close, cancelling the bill, and where payment leads.
#include <gtest/gtest.h>

#include <fstream>

#include "BillScreens.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Retry.h"
#include "platform/db/Transaction.h"
#include "session/MainModule.h"

namespace waitertest {
namespace {

using Strings = std::vector<std::string>;
using BillMenu = BillScreens;

// Each constant is a bill menu item's MenuId, not its position: MenuTap finds the position in its
// own table, so kPayment (0) taps "UnimMenuItem2" and kServicePrint (5) taps "UnimMenuItem1".
constexpr int kPayment = 0, kDiscount = 1, kPreBill = 2, kPrintAndClose = 3, kCancelBill = 4,
              kServicePrint = 5;

// Print and close has no visible item: its handler is called with that item.
void PrintAndClose(WaiterSession& s) {
  // Runs inside the session and passes item 4 straight to the click handler, because MenuTap can
  // only click visible items. Callers open the menu with the title button first, as both callers
  // here do.
  s.Run([](TUniMainModule&) { mdlSale().BillmenuClick(mdlSale().BillmenuItem(4)); });
}

// Bill 5001 of table 1: row 5101 sent, row 5102 new unless `unsent` is false; the pre-bill
// mark as given.
void ArrangeBill(const std::string& db, bool unsent, bool preBill) {
  // Each call rewrites only these fields of bill 5001 and its rows, so a case starts from the same
  // bill whatever the previous case stored.
  shelltest::Arrange a(db);
  // An idsave of 0 reopens the bill after an earlier case closed it (-1). xf_print1 is 1 only when
  // the case wants the pre-bill already given.
  a.Sql("update invoice03 set idsave = 0, xf_print1 = ? where idkey = 5001",
        {rtl::Variant(preBill ? 1 : 0)});
  // isgo is -1 for 5101 and 0 for the other rows. xf_print is 1 for 5101 and is 1 for the others
  // only when the parameter is 0: with unsent true the parameter is 1, so 5102 gets 0.
  a.Sql("update dealership03 set isgo = iif(idkey = 5101, -1, 0), "
        "xf_print = iif(idkey = 5101 or ? = 0, 1, 0) where idinvoice03 = 5001",
        {rtl::Variant(unsent ? 1 : 0)});
}

// One database serves every case. Each case sets the bill, the rights and the spool again, then
// checks the refusal or the action's result.
TEST_F(BillMenu, EachActionPassesItsRightsAndPrintStateGatesInOrder) {
  enum Outcome { Refused, Acts };
  const struct {
    const char* what;
    const char* password;  // Олена with the rights given, or the admin (user type 1)
    Strings rights;
    int action;
    bool unsent, preBill;
    // A case acts exactly when this is null. Otherwise it expects one box with the refusal text
    // built from this key.
    const char* refusedKey;  // the refusal shown; nullptr: none
    // Only the refused discount after the pre-bill expects the menu to stay open.
    bool menuOpen;
  } cases[] = {
      {"pre-bill without the right", kOlena, {}, kPreBill, false, false, "beforebill", false},
      {"pre-bill of unsent rows", kOlena, {"beforebill"}, kPreBill, true, false,
       "SAVEINVOICENOTPRINTED", false},
      {"pre-bill of unsent rows with the right", kOlena, {"beforebill", "SAVEINVOICENOTPRINTED"},
       kPreBill, true, false, nullptr, false},
      {"second pre-bill", kOlena, {"beforebill"}, kPreBill, false, true, "PRINTBEFOREAGAIN",
       false},
      {"second pre-bill with the right", kOlena, {"beforebill", "PRINTBEFOREAGAIN"}, kPreBill,
       false, true, nullptr, false},
      {"second pre-bill of unsent rows", kOlena, {"beforebill", "PRINTBEFOREAGAIN"}, kPreBill,
       true, true, "SAVEINVOICENOTPRINTED", false},
      {"discount without the right", kOlena, {}, kDiscount, false, false,
       "lmxresource.lmx_cash_List", false},
      {"discount after the pre-bill", kOlena, {"lmxresource.lmx_cash_List"}, kDiscount, false,
       true, "EDITAFTERPRINTINVOICE", true},
      {"discount after the pre-bill with the right",
       kOlena, {"lmxresource.lmx_cash_List", "EDITAFTERPRINTINVOICE"}, kDiscount, false, true,
       nullptr, false},
      {"cancel without the right", kOlena, {}, kCancelBill, false, false, "cancelinvoice", false},
      {"cancel", kOlena, {"cancelinvoice"}, kCancelBill, true, false, nullptr, false},
      {"cancel after the pre-bill", kOlena, {"cancelinvoice"}, kCancelBill, false, true,
       "cancelinvoiceprinted", false},
      {"cancel after the pre-bill with the right", kOlena,
       {"cancelinvoice", "cancelinvoiceprinted"}, kCancelBill, false, true, nullptr, false},
      {"print and close without the right", kOlena, {}, kPrintAndClose, false, true, "afterbill",
       false},
      {"print and close of unsent rows", kOlena, {"afterbill"}, kPrintAndClose, true, true,
       "SAVEINVOICENOTPRINTED", false},
      {"print and close without a pre-bill", kOlena, {"afterbill"}, kPrintAndClose, false, false,
       "SAVEINVOICENOTBEFOREPRINTED", false},
      {"print and close without a pre-bill with the right", kOlena,
       {"afterbill", "SAVEINVOICENOTBEFOREPRINTED"}, kPrintAndClose, false, false, nullptr,
       false},
      {"admin: second pre-bill of unsent rows", kAdmin, {}, kPreBill, true, true, nullptr, false},
      {"admin: discount after the pre-bill", kAdmin, {}, kDiscount, false, true, nullptr, false},
      {"admin: cancel after the pre-bill", kAdmin, {}, kCancelBill, true, true, nullptr, false},
      {"admin: print and close of unsent rows without a pre-bill", kAdmin, {}, kPrintAndClose,
       true, false, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ArrangeBill(db, c.unsent, c.preBill);
    SetRights("kovalolena", c.rights);
    // Empties the spool so the job counts below see only this case's print.
    Spooled();
    WaiterSession s(c.password);
    ASSERT_TRUE(OpenOrder(s, kTable1));
    // Drops the boxes shown while the order opens, so the next call returns only what the action
    // raised.
    s.TakeBoxes();
    // Print and close has no visible item, so the menu is opened and its handler is called with
    // the hidden item.
    if (c.action == kPrintAndClose) {
      s.TitleButton("mdlSale", 1);
      PrintAndClose(s);
    } else {
      MenuTap(s, c.action);
    }
    const auto boxes = s.TakeBoxes();
    const bool acts = c.refusedKey == nullptr;
    if (acts) {
      // Every refusal text has " [" before the right's text, so no "[" in any box means no refusal
      // was shown.
      for (const Box& b : boxes) EXPECT_EQ(b.text.find("["), std::string::npos) << b.text;
    } else {
      // A refusal is exactly one box, equal to the text the session builds for that key.
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, Refusal(s, c.refusedKey));
    }
    EXPECT_EQ(MenuOpen(s), c.menuOpen);
    switch (c.action) {
      case kPreBill:
        EXPECT_EQ(Jobs(kGuestPrinter).size(), acts ? 1u : 0u);
        break;
      case kPrintAndClose:
        EXPECT_EQ(Jobs(kFinalPrinter).size(), acts ? 1u : 0u);
        // An idsave of -1 marks the bill closed, while 0 means it stayed open.
        EXPECT_EQ(Sql("select idsave from invoice03 where idkey = 5001"), acts ? "-1" : "0");
        EXPECT_EQ(s.Front(), acts ? "mdlTables" : "mdlSale");
        break;
      case kDiscount:
        EXPECT_EQ(s.Front(), acts ? "BillDiscount" : "mdlSale");
        // Leaves the discount dialog with its second button so the next case starts back on the
        // sale screen.
        if (acts) s.Click("BillDiscount", "UnimBitBtn2");
        break;
      case kCancelBill: {
        // A cancel that passes its gates still asks first, so one box is expected whether it is
        // refused or confirmed.
        ASSERT_EQ(boxes.size(), 1u);
        if (acts) {
          // The question text is read inside the session so it is in the session's language.
          EXPECT_EQ(boxes[0].text, s.Run([](TUniMainModule&) { return LangText("CancelBillAsk?"); }));
          EXPECT_EQ(boxes[0].kind, "confirm");
          // Answering no leaves the bill open (idsave 0) and the waiter on the sale screen.
          s.Answer(web::mrNo);
          EXPECT_EQ(Sql("select idsave from invoice03 where idkey = 5001"), "0");
          EXPECT_EQ(s.Front(), "mdlSale");
        }
        break;
      }
    }
    // No action in this table sends rows to the kitchen, even when rows are unsent.
    EXPECT_TRUE(Jobs("Kitchen").empty());
    // The next case's session finds the bill free at once.
    if (s.Front() == "mdlSale") s.Close("mdlSale");
  }
}

TEST_F(BillMenu, DiscountWithoutAnyValidCardOnlyClosesTheMenu) {
  // Marks invalid every card whose idkey differs from its idparent, so the dialog has no valid
  // card to offer.
  shelltest::Arrange(db).Sql("update discountcard set isvalid = -1 where idkey <> idparent");
  WaiterSession s(kAndrii);
  ASSERT_TRUE(OpenOrder(s, kTable1));
  s.TakeBoxes();
  MenuTap(s, kDiscount);
  EXPECT_FALSE(MenuOpen(s));
  EXPECT_EQ(s.Front(), "mdlSale");
  EXPECT_TRUE(s.TakeBoxes().empty());
}

TEST_F(BillMenu, ItemsWithoutAnActionOnlyCloseTheMenu) {
  WaiterSession s(kAndrii);
  ASSERT_TRUE(OpenOrder(s, kTable1));
  // MenuIds with no handled action. Item 6 is given each one in turn and clicked through the
  // handler.
  for (int menuId : {6, 7, 8, 10, 42}) {
    SCOPED_TRACE(menuId);
    s.TitleButton("mdlSale", 1);
    s.Run([&](TUniMainModule&) {
      web::TUnimMenuItem* item = mdlSale().BillmenuItem(6);
      const int was = item->MenuId;
      item->MenuId = menuId;
      mdlSale().BillmenuClick(item);
      // Restores the item's MenuId so the next pass and the rest of the session see the item
      // unchanged.
      item->MenuId = was;
    });
    EXPECT_FALSE(MenuOpen(s));
    EXPECT_EQ(s.Front(), "mdlSale");
    EXPECT_TRUE(s.TakeBoxes().empty());
  }
  // Checked once after the loop: none of the five clicks spooled anything.
  EXPECT_TRUE(Jobs().empty());
}

// ---- service print

TEST_F(BillMenu, ServicePrintSendsTheNewRowsMarksThemSentAndShowsThemSent) {
  WaiterSession s(kOlena);
  ASSERT_TRUE(OpenOrder(s, kTable1));  // 5101 sent, 5102 (cappuccino, bar) not yet
  s.TitleButton("mdlSale", 3);
  // RowOf gives -1 when no row of the grid holds this text.
  const int cappuccino = RowOf(s, "mdlSale", "bGrid", "Капучино");
  ASSERT_NE(cappuccino, -1);
  // Before the print, the cappuccino's first cell has no red marking.
  EXPECT_EQ(s.Rows("mdlSale", "bGrid")[cappuccino][0].find("#FF0000"), std::string::npos);
  MenuTap(s, kServicePrint);
  // 5101 was already sent, so only the cappuccino's route, the bar, gets a ticket.
  EXPECT_EQ(Printers(), (Strings{"Bar"}));
  // Both rows of the bill are now marked sent, in idkey order.
  EXPECT_EQ(Sql("select list(xf_print, ',') from (select xf_print from dealership03 "
                "where idinvoice03 = 5001 order by idkey)"),
            "1,1");
  // The grid is refreshed after the print, so the sent row now shows the red marking.
  EXPECT_NE(s.Rows("mdlSale", "bGrid")[cappuccino][0].find("#FF0000"), std::string::npos);
  EXPECT_FALSE(MenuOpen(s));

  // Nothing new: no ticket.
  Spooled();
  // With every row sent the second tap finds nothing new and must not spool a ticket or raise a
  // box.
  MenuTap(s, kServicePrint);
  EXPECT_TRUE(Jobs().empty());
  EXPECT_TRUE(s.TakeBoxes().empty());
}

TEST_F(BillMenu, RowsWhoseTicketDidNotPrintStayUnsentUntilItPrints) {
  const fs::path ticket = Template("POSService.fr3");
  const fs::path kept = spool.parent_path() / "POSService.fr3.kept";
  // Moves the service template aside so the print fails. It is kept in the spool's parent folder
  // so it can be moved back.
  fs::rename(ticket, kept);
  WaiterSession s(kOlena);
  ASSERT_TRUE(OpenOrder(s, kTable1));
  s.TitleButton("mdlSale", 3);
  // The log size taken here lets only the lines written by this print be searched.
  const size_t log = shelltest::LogSize();
  MenuTap(s, kServicePrint);
  EXPECT_TRUE(Jobs().empty());
  const auto lines = shelltest::LogMessagesSince(log);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "File does not exists " + ticket.string()),
            lines.end())
      << ::testing::PrintToString(lines);
  // A failed ticket leaves the row unsent, so the next print still picks it up.
  EXPECT_EQ(Sql("select xf_print from dealership03 where idkey = 5102"), "0");
  const int cappuccino = RowOf(s, "mdlSale", "bGrid", "Капучино");
  EXPECT_EQ(s.Rows("mdlSale", "bGrid")[cappuccino][0].find("#FF0000"), std::string::npos);
  EXPECT_TRUE(s.TakeBoxes().empty());

  // With the template back, the same tap prints the row that stayed unsent and marks it.
  fs::rename(kept, ticket);
  MenuTap(s, kServicePrint);
  EXPECT_EQ(Printers(), (Strings{"Bar"}));
  EXPECT_EQ(Sql("select xf_print from dealership03 where idkey = 5102"), "1");
}

// One route's ticket fails, the other's prints: the failed route's row stays unsent for the next
// print and the printed route's row is sent, whether the kitchen (the first route) or the bar
// (the last) failed.
TEST_F(BillMenu, ARouteWhoseTicketFailedKeepsItsRowsUnsentWhileTheOtherRoutePrints) {
  const struct {
    const char* failing;
    const char* printing;
    const char* failedRow;   // the bill row on the failing route
    const char* printedRow;  // the one on the other route
  } cases[] = {{"Kitchen", "Bar", "5101", "5102"}, {"Bar", "Kitchen", "5102", "5101"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.failing) + " fails");
    Spooled();
    // Writes a template whose expression uses an unknown variable only when the printer name is
    // the failing route, so only that route's ticket fails.
    std::ofstream(Template("POSService.fr3"))
        << "<report><band><text>[IIF(GetTableFieldValue('xf_prn_master', 'PRINTERNAME') = '"
        << c.failing << "', NoSuchVariable, 'ticket')]</text></band></report>";
    // Borsch (kitchen) and cappuccino (bar) both new.
    shelltest::Arrange(db).Sql("update dealership03 set xf_print = 0 where idinvoice03 = 5001");
    WaiterSession s(kOlena);
    ASSERT_TRUE(OpenOrder(s, kTable1));
    s.TitleButton("mdlSale", 3);
    MenuTap(s, kServicePrint);
    EXPECT_EQ(Printers(), (Strings{c.printing}));
    // The failed route's row stays 0 and the printed route's row becomes 1.
    EXPECT_EQ(Sql(std::string("select xf_print from dealership03 where idkey = ") + c.failedRow),
              "0");
    EXPECT_EQ(Sql(std::string("select xf_print from dealership03 where idkey = ") + c.printedRow),
              "1");
    EXPECT_TRUE(s.TakeBoxes().empty());
  }
}

// Another session holds the bill's new row through every try of the print's claim (in its own
// unit of work on the row): nothing prints, nothing is marked, and the waiter is told.
TEST_F(BillMenu, ServicePrintWhoseRowsAnotherSessionKeepsPrintsNothingAndSaysSo) {
  db::Database other;
  other.DatabaseName = db;
  other.DBParams = {"user_name=SYSDBA", "lc_ctype=UTF8"};
  other.Open();
  db::Transaction tr(&other);
  tr.TRParams = {"read_committed", "rec_version", "nowait"};
  tr.StartTransaction();
  db::Query hold(&other, &tr);
  // A no-op update in an open transaction locks row 5102 for the other connection until rollback.
  hold.SetSQL("update dealership03 set salepricediscount = salepricediscount where idkey = 5102");
  hold.ExecQuery();
  // Clears the backoff hook when the test leaves by any path, so later tests wait normally.
  struct RestoreBackoff {
    ~RestoreBackoff() { db::SetConflictBackoff(nullptr); }
  } restore;
  // The hook does nothing, so each retry of the claim runs at once and the test does not wait.
  db::SetConflictBackoff([](int) {});
  WaiterSession s(kOlena);
  ASSERT_TRUE(OpenOrder(s, kTable1));
  const std::string busy = s.Run([](TUniMainModule&) { return LangText("ticketsbusy"); });
  MenuTap(s, kServicePrint);
  // Exactly one text, the translated "ticketsbusy" message, and nothing else.
  EXPECT_EQ(s.TakeTexts(), (Strings{busy}));
  EXPECT_TRUE(Jobs().empty());
  EXPECT_EQ(Sql("select xf_print from dealership03 where idkey = 5102"), "0");
  // Releasing the lock lets the next tap claim the row, print to the bar and mark it sent.
  tr.Rollback();
  MenuTap(s, kServicePrint);
  EXPECT_EQ(Printers(), (Strings{"Bar"}));
  EXPECT_EQ(Sql("select xf_print from dealership03 where idkey = 5102"), "1");
}

// ---- print and close

TEST_F(BillMenu, PrintAndCloseClosesTheBillPrintsTheFinalBillAndLeavesTheScreen) {
  WaiterSession s(kAndrii);
  ASSERT_TRUE(OpenOrder(s, kTable1));
  s.TitleButton("mdlSale", 1);
  PrintAndClose(s);
  EXPECT_EQ(Sql("select idsave from invoice03 where idkey = 5001"), "-1");
  // Closing marks every row of the bill -1 as well as the header.
  EXPECT_EQ(Sql("select list(isgo, ',') from dealership03 where idinvoice03 = 5001"), "-1,-1");
  EXPECT_EQ(Printers(), (Strings{kFinalPrinter}));
  EXPECT_EQ(s.Front(), "mdlTables");
  EXPECT_FALSE(s.Showing("mdlSale"));
  EXPECT_TRUE(s.TakeBoxes().empty());
}

TEST_F(BillMenu, ClosingTheDatabaseRefusesKeepsTheBillOpenAndTheScreen) {
  // A row with quantity 0 makes the database refuse the close with the message checked below.
  shelltest::Arrange(db).Sql("update dealership03 set quantity = 0 where idkey = 5102");
  WaiterSession s(kAndrii);
  ASSERT_TRUE(OpenOrder(s, kTable1));
  s.TakeBoxes();
  s.TitleButton("mdlSale", 1);
  PrintAndClose(s);
  const Strings texts = s.TakeTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("Рядок рахунку без кількості не може бути збережений"),
            std::string::npos)
      << texts[0];
  EXPECT_EQ(Sql("select idsave from invoice03 where idkey = 5001"), "0");
  // Both rows keep their states (5101 -1, 5102 0), and nothing prints.
  EXPECT_EQ(Sql("select list(isgo, ',') from (select isgo from dealership03 "
                "where idinvoice03 = 5001 order by idkey)"),
            "-1,0");
  EXPECT_TRUE(Jobs().empty());
  EXPECT_EQ(s.Front(), "mdlSale");
}

// ---- cancel bill

TEST_F(BillMenu, ConfirmedCancelCancelsTheBillTellsTheKitchenAndLeavesTheScreen) {
  WaiterSession s(kAndrii);
  ASSERT_TRUE(OpenOrder(s, kTable1));
  s.TakeBoxes();
  MenuTap(s, kCancelBill);
  EXPECT_EQ(s.Front(), "mdlSale");
  EXPECT_EQ(s.TakeBoxes().size(), 1u);
  EXPECT_TRUE(Jobs().empty());
  // Confirming the question is what cancels. Before it nothing was stored or printed.
  s.Answer(web::mrYes);
  // A cancelled bill and its rows carry 2.
  EXPECT_EQ(Sql("select idsave from invoice03 where idkey = 5001"), "2");
  EXPECT_EQ(Sql("select list(isgo, ',') from dealership03 where idinvoice03 = 5001"), "2,2");
  // Only the row the kitchen had been told of gets a cancellation ticket.
  EXPECT_EQ(Printers(), (Strings{"Kitchen"}));
  EXPECT_EQ(s.Front(), "mdlTables");
  EXPECT_TRUE(s.TakeTexts().empty());
}

TEST_F(BillMenu, CancelTheDatabaseRefusesStillLeavesTheScreenWithTheBillOpen) {
  // The trigger refuses any update that sets idsave to 2, so the cancel fails in the database.
  shelltest::Arrange(db).Sql(
      "create trigger refuse_cancel for invoice03 before update as begin "
      "if (new.idsave = 2) then exception lmx_error 'Скасування заборонено'; end");
  WaiterSession s(kAndrii);
  ASSERT_TRUE(OpenOrder(s, kTable1));
  s.TakeBoxes();
  MenuTap(s, kCancelBill);
  s.TakeBoxes();
  s.Answer(web::mrYes);
  const Strings texts = s.TakeTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("Скасування заборонено"), std::string::npos) << texts[0];
  // The refused cancel leaves the header and rows as they were.
  EXPECT_EQ(Sql("select idsave from invoice03 where idkey = 5001"), "0");
  EXPECT_EQ(Sql("select list(isgo, ',') from (select isgo from dealership03 "
                "where idinvoice03 = 5001 order by idkey)"),
            "-1,0");
  EXPECT_TRUE(Jobs().empty());
  // Unlike a refused close, a refused cancel still returns the waiter to the tables screen.
  EXPECT_EQ(s.Front(), "mdlTables");
}

// ---- payment

TEST_F(BillMenu, PaymentWithoutTerminalAddressesOpensThePaymentDialog) {
  // Terminal colours are set, but no terminal addresses are, so payment opens the dialog.
  Settings({{"POSTerminalColor1", "1"}, {"POSTerminalColor2", "2"}});
  WaiterSession s(kAndrii);
  ASSERT_TRUE(OpenOrder(s, kTable1));
  MenuTap(s, kPayment);
  EXPECT_FALSE(MenuOpen(s));
  EXPECT_EQ(s.Front(), "BillPayment");
  // The dialog's fourth button leaves it and returns to the sale screen.
  s.Click("BillPayment", "UnimBitBtn4");
  EXPECT_EQ(s.Front(), "mdlSale");
}

}  // namespace
}  // namespace waitertest
