// Order and cancellation tickets: the routes of the terminal, the rows of each route's group,
// the ticket texts by language slot, and the log lines of routes without rows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DemoDb.h"
#include "PrintSession.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Retry.h"
#include "platform/db/Transaction.h"

namespace print_test {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

using Strings = std::vector<std::string>;

const std::string kKitchenEmpty = "No data for printing  10 Printer Kitchen";
const std::string kBarEmpty = "No data for printing  20 Printer Bar";

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class TicketTest : public PrintTest {};

// Bill 5001 has a sent kitchen row (borsch) and a new bar row (cappuccino). Routes of
// "kassa 1": Kitchen (group 10), Bar (group 20, stored as "KASSA 1"); a route with a blank
// printer and one on a stock group are never used.
TEST_F(TicketTest, OrderTicketGoesToTheRouteOfTheNewRowsGroupInAnyTerminalNameCase) {
  for (const char* terminal : {"kassa 1", "KASSA 1", "Kassa 1"}) {
    SCOPED_TRACE(terminal);
    fs::remove_all(Spool());
    fs::remove(Folder() / "servanto.log");
    ExecSql(database_, "update dealership03 set xf_print = 0 where idkey = 5102");
    TestSession s(database_);
    s.POSSetting->CurrentNetID = terminal;
    s.OpenBill(5001);

    s.printing->ServiceBillPrn(ServiceOrder, -1);

    const auto bar = Jobs("Bar");
    ASSERT_EQ(bar.size(), 1u);
    EXPECT_EQ(Jobs().size(), 1u);
    EXPECT_THAT(Flat(bar[0]), AllOf(Shows("Замовлення"), Shows("Капучино"), Shows("Без цукру"),
                                    Not(Shows("Борщ"))));
    EXPECT_THAT(LogMessages(), ElementsAre(kKitchenEmpty));
    // The row is marked sent with its ticket out, and only that row.
    EXPECT_EQ(QueryText(database_, "select list(xf_print, ',') from (select xf_print from "
                                   "dealership03 where idinvoice03 = 5001 order by idkey)"),
              "1,1");
    EXPECT_FALSE(s.xf_prn_master.Active());
    EXPECT_FALSE(s.xf_prn_slave.Active());
  }
}

// Bill 5002 (table 2, seat 2) has a new salad row under the kitchen's group. The kitchen reads
// one language whichever phone sent the order: the title and the seat word are Ukrainian, as
// the waiter's label is.
TEST_F(TicketTest, TicketTextsAreUkrainianInEveryLanguageSlot) {
  for (int slot : {0, 1, 2, 3}) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    fs::remove_all(Spool());
    ExecSql(database_, "update dealership03 set xf_print = 0 where idkey = 5104");
    TestSession s(database_);
    s.POSSetting->CurrentLang = slot;
    s.OpenBill(5002);
    s.printing->ServiceBillPrn(ServiceOrder, -1);
    const auto kitchen = Jobs("Kitchen");
    ASSERT_EQ(kitchen.size(), 1u);
    const std::string text = Flat(kitchen[0]);
    EXPECT_THAT(text, AllOf(Shows("Замовлення"), Shows("Місце 2"), Shows("Офіціант"),
                            Shows("Цезар з куркою")));
    for (const char* w : {"Заказ", "Место", "Rendelés", "Szék", "Request", "Chair"})
      EXPECT_THAT(text, Not(Shows(w)));
  }
}

// A row prints once on every route whose group holds its item's group at any depth.
TEST_F(TicketTest, RowPrintsOnEveryRouteOfItsGroupOrAParentGroup) {
  ExecSql(database_,
          "insert into xf_depot_term (idkey, iddepot, terminalname, printername) values "
          "(6, 12, 'kassa 1', 'Grill')");
  ExecSql(database_,
          "insert into xf_depot_term (idkey, iddepot, terminalname, printername) values "
          "(7, 10, 'kassa 1', 'Kitchen 2')");
  ExecSql(database_,
          "insert into dealership03 (idkey, idinvoice03, idcommodity, saleprice, quantityfactor, "
          "quantitybox, quantity, salepriceexpect, salepricedoc, isgo, xf_print) values "
          "(5200, 5001, 1013, 165, 1, 1, 1, 165, 165, 0, 0)");
  TestSession s(database_);
  s.OpenBill(5001);

  s.printing->ServiceBillPrn(ServiceOrder, -1);

  for (const char* printer : {"Kitchen", "Kitchen 2", "Grill"}) {
    const auto jobs = Jobs(printer);
    ASSERT_EQ(jobs.size(), 1u) << printer;
    const std::string text = Flat(jobs[0]);
    EXPECT_EQ(Count(text, Squeeze("Котлета по-київськи")), 1u) << printer;
    EXPECT_THAT(text, Not(Shows("Капучино"))) << printer;
  }
  ASSERT_EQ(Jobs("Bar").size(), 1u);
  EXPECT_THAT(Flat(Jobs("Bar")[0]), Not(Shows("Котлета")));
  EXPECT_EQ(Jobs().size(), 4u);
  EXPECT_THAT(LogMessages(), IsEmpty());
}

TEST_F(TicketTest, CancelledRowTicketOnlyForARowThatHadBeenSent) {
  // Borsch (5101) was sent to the kitchen; cappuccino (5102) never was.
  ExecSql(database_, "update dealership03 set isgo = 2 where idkey in (5101, 5102)");
  ExecSql(database_, "update dealership03 set xf_reason = 'Гість відмовився' where idkey = 5101");
  ExecSql(database_,
          "insert into dealership03 (idkey, idinvoice03, idcommodity, saleprice, quantityfactor, "
          "quantitybox, quantity, salepriceexpect, salepricedoc, isgo, xf_print) values "
          "(5200, 5001, 1041, 40, 1, 1, 1, 40, 40, 0, 0)");
  TestSession s(database_);
  s.OpenBill(5001);

  s.printing->ServiceBillPrn(ServiceCancelRow, 5102);
  EXPECT_THAT(Jobs(), IsEmpty());
  EXPECT_THAT(LogMessages(), ElementsAre(kKitchenEmpty, kBarEmpty));

  fs::remove(Folder() / "servanto.log");
  s.printing->ServiceBillPrn(ServiceCancelRow, 5101);
  const auto kitchen = Jobs("Kitchen");
  ASSERT_EQ(kitchen.size(), 1u);
  EXPECT_EQ(Jobs().size(), 1u);
  EXPECT_THAT(Flat(kitchen[0]),
              AllOf(Shows("Скасування замовлення"), Shows("Борщ український з пампушками"),
                    Shows("Гість відмовився")));
  EXPECT_THAT(LogMessages(), ElementsAre(kBarEmpty));
}

// The sent cutlet of bill 5003 is cancelled; another writer (a save's discount statement) holds
// its row when its cancellation ticket goes. Released while the ticket waits, the ticket prints
// and the row is marked told; kept through every try, nothing prints and the row stays to be
// told with the whole bill's cancellation. Either way the kitchen reads the cancellation once.
TEST_F(TicketTest, CancellationTicketPrintsOnceWhileAnotherWriterHoldsTheRow) {
  const std::string cutlet = Squeeze("Котлета по-київськи");
  for (const bool released : {true, false}) {
    SCOPED_TRACE(released ? "released" : "held throughout");
    database_ = fixtures::CreateDemoDatabase("UTF8");
    fs::remove_all(Spool());
    ExecSql(database_, "update dealership03 set isgo = 2 where idkey = 5105");
    TestSession s(database_);
    s.OpenBill(5003);
    db::Database other;
    other.DatabaseName = database_;
    other.DBParams = {"user_name=SYSDBA", "lc_ctype=UTF8"};
    other.Open();
    db::Transaction tr(&other);
    tr.TRParams = {"read_committed", "rec_version", "nowait"};
    tr.StartTransaction();
    db::Query hold(&other, &tr);
    hold.SetSQL("update dealership03 set salepricediscount = salepricediscount where idkey = 5105");
    hold.ExecQuery();
    struct RestoreBackoff {
      ~RestoreBackoff() { db::SetConflictBackoff(nullptr); }
    } restore;
    db::SetConflictBackoff([&](int) {
      if (released && tr.Active()) tr.Commit();
    });

    bool busy = false;
    try {
      s.printing->ServiceBillPrn(ServiceCancelRow, 5105);
    } catch (const db::DbError& e) {
      busy = e.IsLockConflict();
    }
    EXPECT_EQ(busy, !released);
    if (tr.Active()) tr.Rollback();
    EXPECT_EQ(QueryText(database_, "select xf_print from dealership03 where idkey = 5105"),
              released ? "2" : "1");

    ExecSql(database_, "update dealership03 set isgo = 2 where idinvoice03 = 5003");
    s.printing->ServiceBillPrn(ServiceCancelBill, -1);
    size_t told = 0;
    for (const fs::path& job : Jobs("Kitchen")) told += Count(Flat(job), cutlet);
    EXPECT_EQ(told, 1u);
    EXPECT_EQ(QueryText(database_, "select xf_print from dealership03 where idkey = 5105"), "2");
  }
}

// A mode without a template prints nothing, even with rows under the filter of the call
// before; only the routes without rows are logged.
TEST_F(TicketTest, ModeWithoutTemplatePrintsNothing) {
  TestSession s(database_);
  s.OpenBill(5001);
  s.printing->ServiceBillPrn(2, -1);
  EXPECT_THAT(Jobs(), IsEmpty());
  EXPECT_THAT(LogMessages(), ElementsAre(kKitchenEmpty));

  // After a cancellation call, the cancellation filter stays in force.
  s.printing->ServiceBillPrn(ServiceCancelBill, -1);
  fs::remove(Folder() / "servanto.log");
  s.printing->ServiceBillPrn(7, -1);
  EXPECT_THAT(Jobs(), IsEmpty());
  EXPECT_THAT(LogMessages(), ElementsAre(kKitchenEmpty, kBarEmpty));
}

// Bill 5003 (table 2, seat 3): a cutlet of course 2 for the kitchen and a bar row, both sent.
TEST_F(TicketTest, CancelledBillTicketsListTheSentRowsOfEachRoute) {
  TestSession s(database_);
  s.POSSetting->CurrentLang = 3;
  s.OpenBill(5003);
  // The bill is cancelled after it was opened; the rows the session holds stay.
  ExecSql(database_, "update dealership03 set isgo = 2 where idinvoice03 = 5003");

  s.printing->ServiceBillPrn(ServiceCancelBill, -1);

  const auto kitchen = Jobs("Kitchen");
  ASSERT_EQ(kitchen.size(), 1u);
  // Sent from an English session, the ticket still reads in the kitchen's one language.
  EXPECT_THAT(Flat(kitchen[0]), AllOf(Shows("Скасування замовлення"), Shows("Котлета по-київськи"),
                                      Shows("Подача страв № 2"), Shows("2 Місце 3")));
  ASSERT_EQ(Jobs("Bar").size(), 1u);
  EXPECT_THAT(Flat(Jobs("Bar")[0]), Not(Shows("Котлета")));
  EXPECT_THAT(LogMessages(), IsEmpty());
}

TEST_F(TicketTest, NoRowsOrNoRoutesPrintAndLogNothing) {
  const struct {
    const char* what;
    int bill;
    std::string terminal;
  } cases[] = {
      {"bill without rows", 5004, "kassa 1"},
      {"terminal without routes", 5001, "kassa 9"},
  };
  for (const auto& c : cases) {
    TestSession s(database_);
    s.POSSetting->CurrentNetID = c.terminal;
    s.OpenBill(c.bill);
    s.printing->ServiceBillPrn(ServiceOrder, -1);
    EXPECT_THAT(Jobs(), IsEmpty()) << c.what;
    EXPECT_THAT(LogMessages(), IsEmpty()) << c.what;
  }
  TestSession closed(database_);
  closed.printing->ServiceBillPrn(ServiceOrder, -1);
  EXPECT_THAT(Jobs(), IsEmpty());
  EXPECT_THAT(LogMessages(), IsEmpty());
}

TEST_F(TicketTest, BillWithoutTableGivesATableNameStartingWithABlank) {
  WriteTemplate("POSService.fr3",
                "<report><band><text>table=&lt;[GetTableFieldValue('xf_prn_slave', "
                "'TABLENAME')]&gt;</text></band></report>");
  ExecSql(
      database_,
      "insert into invoice03 (idkey, idparent, idcompany, iddate, idcurrency, rateamount, "
      "username, iddepot, idcashjornal, saleamount, idsave, idclass, xf_table, xf_chair) values "
      "(5300, 5300, 1, current_date, 'UAH', 1, 'Олена Коваль', 1, 2, 40, 0, 1, 0, -1)");
  ExecSql(database_,
          "insert into dealership03 (idkey, idinvoice03, idcommodity, saleprice, quantityfactor, "
          "quantitybox, quantity, salepriceexpect, salepricedoc, isgo, xf_print) values "
          "(5301, 5300, 1041, 40, 1, 1, 1, 40, 40, 0, 0)");
  TestSession s(database_);
  s.OpenBill(5300);
  s.printing->ServiceBillPrn(ServiceOrder, -1);
  const auto bar = Jobs("Bar");
  ASSERT_EQ(bar.size(), 1u);
  EXPECT_THAT(Text(bar[0]), ::testing::HasSubstr("table=< >"));
}

TEST_F(TicketTest, MissingTicketTemplateIsLoggedAndTheOtherRoutesGoOn) {
  fs::remove(Folder() / "POSReports/56/POSService.fr3");
  ExecSql(database_, "update dealership03 set xf_print = 0 where idkey = 5101");
  TestSession s(database_);
  s.OpenBill(5001);
  s.printing->ServiceBillPrn(ServiceOrder, -1);
  const std::string line =
      "File does not exists " + Folder().string() + "/POSReports/56/POSService.fr3";
  EXPECT_THAT(LogMessages(), ElementsAre(line, line));
  EXPECT_THAT(Jobs(), IsEmpty());
}

// A routes statement that the database refuses: the error is logged by the reopen and
// reaches the caller; the datasets are left closed.
TEST_F(TicketTest, RoutesThatCannotBeOpenedEndTheCallWithTheError) {
  TestSession s(database_);
  s.POSSetting->CurrentNetID = std::string(300, 'k');
  s.OpenBill(5001);
  EXPECT_THROW(s.printing->ServiceBillPrn(ServiceOrder, -1), db::DbError);
  const auto log = LogMessages();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_THAT(log[0], testing::StartsWith("ReOpen DataSet xf_prn_master "));
  EXPECT_THAT(Jobs(), IsEmpty());
  EXPECT_FALSE(s.xf_prn_master.Active());
}

// A row is marked sent only when the kitchen or the bar really got its ticket, and the caller
// learns whether every ticket printed.
TEST_F(TicketTest, RowsAreMarkedSentWhenTheirTicketPrintedAndTheCallerLearnsIt) {
  const struct {
    const char* what;
    int bill;
    std::string terminal;
    const char* brokenTemplate;  // nullptr: the shipped one; "": removed; else this text
    bool printed;
  } cases[] = {
      {"the bar's ticket printed, the kitchen had no rows", 5001, "kassa 1", nullptr, true},
      {"bill without rows", 5004, "kassa 1", nullptr, true},
      {"terminal without routes", 5001, "kassa 9", nullptr, true},
      {"template missing", 5001, "kassa 1", "", false},
      {"template that cannot be prepared", 5001, "kassa 1",
       "<report><band><text>[NoSuchVariable]</text></band></report>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Spool());
    const fs::path shipped = Folder() / "POSReports/56/POSService.fr3";
    fs::copy_file(fs::path(fixtures::RepoRoot()) / "reports/POSReports/56/POSService.fr3", shipped,
                  fs::copy_options::overwrite_existing);
    if (c.brokenTemplate && !*c.brokenTemplate)
      fs::remove(shipped);
    else if (c.brokenTemplate)
      WriteTemplate("POSService.fr3", c.brokenTemplate);
    ExecSql(database_, "update dealership03 set xf_print = 0 where idkey = 5102");
    TestSession s(database_);
    s.POSSetting->CurrentNetID = c.terminal;
    s.OpenBill(c.bill);
    EXPECT_EQ(s.printing->ServiceBillPrn(ServiceOrder, -1), c.printed);
    const bool ticket = c.printed && c.bill == 5001 && c.terminal == "kassa 1";
    EXPECT_EQ(Jobs().size(), ticket ? 1u : 0u);
    // A terminal without routes has no ticket to wait for: its rows count as sent.
    const bool sent = c.bill == 5001 && (ticket || c.terminal == "kassa 9");
    EXPECT_EQ(QueryText(database_, "select xf_print from dealership03 where idkey = 5102"),
              sent ? "1" : "0");
  }
}

// A ticket that fails to prepare on one route only, the kitchen (the first route) or the bar
// (the last): the call reports the failure whichever route printed after it, and only the
// printed route's row is marked sent.
TEST_F(TicketTest, OneRouteFailingFailsTheCallWhileTheOtherRoutePrints) {
  for (const std::string failing : {"Kitchen", "Bar"}) {
    // Borsch goes to the kitchen again, beside the bar's new cappuccino.
    ExecSql(database_, "update dealership03 set xf_print = 0 where idinvoice03 = 5001");
    SCOPED_TRACE(failing + " fails");
    const std::string printing = failing == "Kitchen" ? "Bar" : "Kitchen";
    fs::remove_all(Spool());
    const std::string route = "GetTableFieldValue('xf_prn_master', 'PRINTERNAME')";
    WriteTemplate("POSService.fr3", "<report><band><text>[IIF(" + route + " = '" + failing +
                                        "', NoSuchVariable, 'ticket')]</text></band></report>");
    TestSession s(database_);
    s.OpenBill(5001);
    EXPECT_FALSE(s.printing->ServiceBillPrn(ServiceOrder, -1));
    EXPECT_THAT(Jobs(failing), IsEmpty());
    EXPECT_EQ(Jobs(printing).size(), 1u);
    // Borsch 5101 is the kitchen's row, cappuccino 5102 the bar's.
    EXPECT_EQ(QueryText(database_, "select list(xf_print, ',') from (select xf_print from "
                                   "dealership03 where idinvoice03 = 5001 order by idkey)"),
              failing == "Kitchen" ? "0,1" : "1,0");
  }
}

}  // namespace
}  // namespace print_test
