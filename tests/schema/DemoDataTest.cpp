// The demo data is consistent and gives the statements what the screens need: an open
// shift today, the open bills of the hall plan, the menu, routes, stock and cards; the
// schema gives new rows the values the statements test.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "DemoDb.h"
#include "Isql.h"
#include "Statements.h"

namespace schema_test {
namespace {

using fixtures::CreateDemoDatabase;
using fixtures::DemoDatabasePath;

// Gathers one column from every row into a multiset, so tests compare sets of keys without
// depending on row order but still count duplicates. A row without the column adds "?", so a
// misspelt column name fails the comparison instead of throwing. Example: rows with IDKEY 100 and
// 200 give {"100", "200"}.
std::multiset<std::string> Column(const QueryResult& q, const std::string& name) {
  std::multiset<std::string> out;
  for (const auto& r : q.rows) out.insert(r.count(name) ? r.at(name) : "?");
  return out;
}

// Runs a named statement from AllStatements against a database file. The loop does not stop at the
// first match, so if two statements shared a name the later one would be used. An unknown name
// throws std::invalid_argument, which fails the calling test. The statement's own macros are the
// defaults, and the caller's macros replace them key by key. Parameter values are SQL text, so
// strings carry their own quotes and expressions such as current_date pass through as written.
QueryResult RunStmt(const std::string& db, const std::string& statement, const Values& params,
                    const Values& macros = {}) {
  const Statement* found = nullptr;
  for (const auto& s : AllStatements())
    if (s.name == statement) found = &s;
  if (!found) throw std::invalid_argument(statement);
  Values all = found->macros;
  for (const auto& [k, v] : macros) all[k] = v;
  // Macros are expanded before parameters are bound. This lets parameters named inside macro text,
  // such as :xf_table in the HowOpen filter of the open-bill cases, be bound along with those of
  // the statement.
  std::string sql = ExpandMacros(found->sql, all);
  QueryResult q = Query(db, BindLiterals(sql, params));
  // A failed query is recorded with EXPECT rather than ASSERT and its result is still returned, so
  // callers check row counts themselves before indexing.
  EXPECT_TRUE(q.ok) << statement << "\n" << q.output;
  return q;
}

// Reads the date from the database server rather than the host, so the comparison uses the same
// clock and the same text form as the IDDATE column. With no rows it returns an empty string,
// which then fails to match a real date.
std::string Today(const std::string& db) {
  QueryResult q = Query(db, "select current_date as today from rdb$database");
  return q.rows.empty() ? "" : q.rows[0]["TODAY"];
}

// The shift check gives ShiftOpen for "kassa 1" today; the open date is a DATE, so the
// day limits work (a shift opened the day before yesterday is still open).
struct ShiftCase {
  // Added to current_date in the update; negative values lie in the past.
  int openOffset;  // days from today
  // SQL text written unquoted into iddateclose: "NULL" leaves the shift unclosed and
  // "current_date" closes it today.
  std::string closed;
  // Expected NEEDCLOSE text from xc_cashjornal_check.
  std::string needclose;
};

// gtest calls this overload to describe a failing case instead of dumping the struct's bytes.
void PrintTo(const ShiftCase& c, std::ostream* os) {
  *os << "opened " << c.openOffset << " days from today, closed " << c.closed;
}

class ShiftCheck : public ::testing::TestWithParam<ShiftCase> {};

// Each case rewrites the dates of shift 2. It therefore works on its own copy from
// CreateDemoDatabase rather than on the database at DemoDatabasePath that the read-only tests
// share.
TEST_P(ShiftCheck, GivesTheStatusOfTheNewestShift) {
  std::string db = CreateDemoDatabase();
  // The parentheses keep a negative offset as one operand, so -2 gives current_date+(-2). The row
  // changed is idkey 2, the same shift the check must return.
  auto r = Exec(db, "update cashjornal set iddateopen=current_date+(" +
                        std::to_string(GetParam().openOffset) +
                        "), iddateclose=" + GetParam().closed + " where idkey=2;");
  ASSERT_EQ(r.status, 0) << r.output;
  QueryResult q =
      RunStmt(db, "xc_cashjornal_check", {{"CASHPLACE", "'kassa 1'"}, {"IDDEPOT", "1"}});
  // Whatever state the dates give, the check yields one row for shift 2; only NEEDCLOSE changes.
  ASSERT_EQ(q.rows.size(), 1u) << q.output;
  EXPECT_EQ(q.rows[0]["NEEDCLOSE"], GetParam().needclose);
  EXPECT_EQ(q.rows[0]["IDKEY"], "2");
}

// Boundaries traced: a shift opened today or two days ago and not closed gives 0. One opened three
// days ago gives 1, so the allowed age stops between two and three days. One opened tomorrow also
// gives 1, and one closed today gives 2.
INSTANTIATE_TEST_SUITE_P(Shifts, ShiftCheck,
                         ::testing::Values(ShiftCase{0, "NULL", "0"}, ShiftCase{-2, "NULL", "0"},
                                           ShiftCase{-3, "NULL", "1"}, ShiftCase{1, "NULL", "1"},
                                           ShiftCase{0, "current_date", "2"}));

// Checks three cash places in the shared demo data. kassa 1 in depot 1 has today's open shift (0).
// Kassa 2 in depot 3 has a shift that needs closing (1). kassa 1 in depot 2 has no shift (2) and
// no key.
TEST(DemoShift, IsOpenTodayForKassa1AndOthersAreNot) {
  const std::string& db = DemoDatabasePath();
  QueryResult open =
      RunStmt(db, "xc_cashjornal_check", {{"CASHPLACE", "'kassa 1'"}, {"IDDEPOT", "1"}});
  ASSERT_EQ(open.rows.size(), 1u);
  EXPECT_EQ(open.rows[0]["NEEDCLOSE"], "0");
  EXPECT_EQ(open.rows[0]["IDDATE"], Today(db));
  QueryResult bar =
      RunStmt(db, "xc_cashjornal_check", {{"CASHPLACE", "'Kassa 2'"}, {"IDDEPOT", "3"}});
  // rows.at(0) throws on an empty result, which fails the test instead of reading past the end.
  EXPECT_EQ(bar.rows.at(0)["NEEDCLOSE"], "1");
  QueryResult none =
      RunStmt(db, "xc_cashjornal_check", {{"CASHPLACE", "'kassa 1'"}, {"IDDEPOT", "2"}});
  EXPECT_EQ(none.rows.at(0)["NEEDCLOSE"], "2");
  EXPECT_EQ(none.rows.at(0)["IDKEY"], "<null>");
  // A depot lookup for the nonexistent key -1 must give no rows.
  EXPECT_TRUE(RunStmt(db, "CheckCashJornal.depot", {{"IDKEY", "-1"}}).rows.empty());
  QueryResult shift = RunStmt(db, "xc_cashjornal.select", {{"IDKEY", "2"}});
  ASSERT_EQ(shift.rows.size(), 1u);
  // The shift's own row carries the name of its depot.
  EXPECT_EQ(shift.rows[0]["DEPOTTEXT"], "Ресторан «Смачна хата»");
}

// Sign-in: the whole password or its last four characters; the blocked user is found
// and marked, and the rights re-read does not find him.
TEST(DemoUsers, PasswordsFindTheirUsers) {
  // Each case pairs a password with the user key and IDACTIVE it must give. "5551234" and its last
  // four characters "1234" both reach user 2, and "3333" reaches user 4, the only one with
  // IDACTIVE -1.
  const std::string& db = DemoDatabasePath();
  struct Case {
    std::string password, idkey, idactive;
  };
  for (const Case& c :
       {Case{"5551234", "2", "0"}, Case{"1234", "2", "0"}, Case{"2222", "3", "0"},
        Case{"adm9000", "1", "0"}, Case{"3333", "4", "-1"}, Case{"4444", "5", "0"}}) {
    // The password is wrapped in quotes here because parameters are bound as SQL text.
    QueryResult q = RunStmt(db, "xf_UserName.select", {{"IDPASSWORD", "'" + c.password + "'"}});
    ASSERT_EQ(q.rows.size(), 1u) << c.password;
    EXPECT_EQ(q.rows[0]["IDKEY"], c.idkey) << c.password;
    EXPECT_EQ(q.rows[0]["IDACTIVE"], c.idactive) << c.password;
  }
  // A password no user has gives no row.
  EXPECT_TRUE(RunStmt(db, "xf_UserName.select", {{"IDPASSWORD", "'9999'"}}).rows.empty());
  // The rights re-read by key skips the blocked user 4 but returns user 2.
  EXPECT_TRUE(RunStmt(db, "xf_UserName.refresh", {{"OLD_IDKEY", "4"}}).rows.empty());
  EXPECT_EQ(RunStmt(db, "xf_UserName.refresh", {{"OLD_IDKEY", "2"}}).rows.size(), 1u);
}

// Each key in privilagelist ends with ascii 13. Searching for the key followed by that character
// therefore gives a nonzero position only for a whole key, and 0 when the key is absent or is only
// the start of a longer key. Ordering by idkey makes index 1 the user with the second-lowest key
// and index 4 the user with the fifth.
TEST(DemoUsers, RightsAreKeysEachFollowedByALineEnd) {
  QueryResult q = Query(DemoDatabasePath(),
                        "select idkey, position('lmxresource.vlm_res_kassalmxresource.vlm_res_mw_"
                        "sale' || ascii_char(13) in privilagelist) as sale, position("
                        "'lmxresource.lmx_invoice01' || ascii_char(13) in privilagelist) as "
                        "receipt from userprivilage order by idkey");
  // Five users, so indexes 1 and 4 below exist.
  ASSERT_EQ(q.rows.size(), 5u) << q.output;
  EXPECT_NE(q.rows[1]["SALE"], "0");  // waiter
  EXPECT_EQ(q.rows[1]["RECEIPT"], "0");
  EXPECT_EQ(q.rows[4]["SALE"], "0");  // stock clerk
  EXPECT_NE(q.rows[4]["RECEIPT"], "0");
}

// The hall plan of "kassa 1": the banquet hall is hidden, inactive tables are left out,
// and the open bills with an amount show on their tables.
TEST(DemoHallPlan, ShowsTheOpenBillsOfTheShift) {
  const std::string& db = DemoDatabasePath();
  // Of all halls, kassa 1 sees only 100 and 200.
  QueryResult halls = RunStmt(db, "xf_halls.select", {{"CASHPLACE", "'kassa 1'"}});
  EXPECT_EQ(Column(halls, "IDKEY"), (std::multiset<std::string>{"100", "200"}));

  QueryResult tables = RunStmt(db, "xf_tables.select", {{"IDKEY", "100"}, {"IDCASHJORNAL", "2"}});
  std::map<std::string, Row> byKey;
  // Rows are keyed by table so the checks below read one table each. The size check counts
  // distinct keys, so it shows exactly four tables listed for hall 100 in shift 2.
  for (const auto& r : tables.rows) byKey[r.at("IDKEY")] = r;
  ASSERT_EQ(byKey.size(), 4u) << tables.output;
  // Table 101 has one open bill of 230.000 with its waiter's name, and 102 carries two bills.
  EXPECT_EQ(byKey["101"]["SALEAMOUNT"], "230.000");
  EXPECT_EQ(byKey["101"]["USERNAME"], "Олена Коваль");
  EXPECT_EQ(byKey["101"]["COUNTBIILS"], "1");
  EXPECT_EQ(byKey["102"]["COUNTBIILS"], "2");
  EXPECT_EQ(byKey["103"]["SALEAMOUNT"], "<null>");  // its bill is closed
  // Table 103 keeps a time although its bill is closed. The cancelled reservation of 104 leaves
  // the time null and the user name as empty text, not null.
  EXPECT_EQ(byKey["103"]["IDTIME"], "23:59:00.0000");
  EXPECT_EQ(byKey["104"]["IDTIME"], "<null>");  // reservation cancelled
  EXPECT_EQ(byKey["104"]["USERNAME"], "");

  // The single-table statement reports 0.000 for table 103 where the hall plan has null, and it
  // also gives the seat count.
  QueryResult table = RunStmt(db, "xf_table.select", {{"IDKEY", "103"}, {"IDCASHJORNAL", "2"}});
  ASSERT_EQ(table.rows.size(), 1u);
  EXPECT_EQ(table.rows[0]["SALEAMOUNT"], "0.000");
  EXPECT_EQ(table.rows[0]["PLACES"], "2");
}

// A tap finds the open bill of a table and seat, or of a bill id; closed bills are not found.
struct BillCase {
  // All four fields are SQL text: the table and seat numbers, a bill key or "NULL" when the tap
  // gives none, and the IDKEY expected back, which is empty when no bill may be found.
  std::string table, seat, bill, expected;
};

void PrintTo(const BillCase& c, std::ostream* os) {
  *os << "table " << c.table << " seat " << c.seat << " bill " << c.bill;
}

class OpenBill : public ::testing::TestWithParam<BillCase> {};

TEST_P(OpenBill, IsFoundByTheHeaderAndTheClaimProbe) {
  // Builds the HowOpen filter from table and seat, adding the bill key in front when one is given.
  // The claim probe FindLockBill.select and the header Doctitle.select get the same parameters and
  // filter, and they must agree.
  const BillCase& c = GetParam();
  Values params = {{"IDCASHJORNAL", "2"},
                   {"XF_TABLE", c.table},
                   {"XF_CHAIR", c.seat},
                   {"IDBILL", c.bill},
                   {"IDLANG", "1"}};
  std::string how = " and inv.xf_table=:xf_table and inv.XF_CHAIR=:XF_CHAIR";
  if (c.bill != "NULL") how = " and inv.IDKey=:IDBill" + how;
  std::multiset<std::string> expected;
  // An empty expected text means an empty multiset, so that case demands that no row comes back.
  if (!c.expected.empty()) expected.insert(c.expected);
  EXPECT_EQ(Column(RunStmt(DemoDatabasePath(), "FindLockBill.select", params, {{"HowOpen", how}}),
                   "IDKEY"),
            expected);
  EXPECT_EQ(
      Column(RunStmt(DemoDatabasePath(), "Doctitle.select", params, {{"HowOpen", how}}), "IDKEY"),
      expected);
}

// Traced: table 102 seat 3 with bill 5003 finds 5003. With bill 5002, whose seat is 2, the
// combined filter matches nothing. Seat -1 finds 5001 on 101 and 5004 on 201 in the other hall.
// Table 103 gives nothing because its bill is closed.
INSTANTIATE_TEST_SUITE_P(
    Bills, OpenBill,
    ::testing::Values(BillCase{"101", "-1", "NULL", "5001"}, BillCase{"102", "2", "NULL", "5002"},
                      BillCase{"102", "3", "5003", "5003"}, BillCase{"102", "3", "5002", ""},
                      BillCase{"201", "-1", "NULL", "5004"}, BillCase{"103", "-1", "NULL", ""}));

TEST(DemoBills, HeaderShowsTableSeatPaymentAndCard) {
  // The refresh reads bill 5002 by OLD_IDKEY, with the table and seat parameters still passed
  // alongside.
  QueryResult q = RunStmt(DemoDatabasePath(), "Doctitle.refresh",
                          {{"IDCASHJORNAL", "2"},
                           {"XF_TABLE", "102"},
                           {"XF_CHAIR", "2"},
                           {"IDLANG", "1"},
                           {"OLD_IDKEY", "5002"}});
  ASSERT_EQ(q.rows.size(), 1u) << q.output;
  // The table name is the table's own name followed by the seat word and seat 2. The payment text,
  // card holder, bonus balance and amount to pay come from data joined to the bill.
  EXPECT_EQ(q.rows[0]["TABLENAME"], "2 Місце 2");
  EXPECT_EQ(q.rows[0]["PAYTEXT"], "Готівка");
  EXPECT_EQ(q.rows[0]["DISCOUNTNAME"], "Марія Петренко");
  EXPECT_EQ(q.rows[0]["BONUSBALANCE"], "85.000");
  EXPECT_EQ(q.rows[0]["AMOUNTTOPAY"], "215.750");
}

TEST(DemoBills, OpenBillsListHasTheBillsWithAnAmount) {
  const std::string& db = DemoDatabasePath();
  // Shift 2's open bills are 5001, 5002 and 5003. Bill 5004, which the tap cases find on table
  // 201, is not in this list. The ownBills variant keeps only 5001 and 5002.
  QueryResult all = RunStmt(db, "ActiveBills.select", {{"IDKEY", "2"}, {"IDLANG", "1"}});
  EXPECT_EQ(Column(all, "IDKEY"), (std::multiset<std::string>{"5001", "5002", "5003"}));
  QueryResult own = RunStmt(db, "ActiveBills.select.ownBills", {{"IDKEY", "2"}, {"IDLANG", "1"}});
  EXPECT_EQ(Column(own, "IDKEY"), (std::multiset<std::string>{"5001", "5002"}));
  // Only the two bills named here are checked field by field; the other rows are passed over.
  for (const auto& r : all.rows) {
    if (r.at("IDKEY") == "5003") {
      EXPECT_EQ(r.at("AMOUNTSER"), "100.000");
    }
    if (r.at("IDKEY") == "5001") {
      EXPECT_EQ(r.at("TABLENAME"), "1");  // "1 ", trimmed by isql
    }
  }
}

TEST(DemoBills, SeatsOfATableMarkOnlyBillsWithLiveRows) {
  // ChiarSQL lists the seats of table 102 with a mark for each. Vectors are compared, so the order
  // -1, 1, 2, 3, 4 is part of the check.
  QueryResult q = RunStmt(DemoDatabasePath(), "ChiarSQL",
                          {{"IDTABLE", "102"}, {"IDCASHJORNAL", "2"}, {"IDLANG", "1"}});
  std::vector<std::string> chairs, marks;
  for (const auto& r : q.rows) {
    chairs.push_back(r.at("IDCHAIR"));
    marks.push_back(r.at("IDOPENCHECK"));
  }
  EXPECT_EQ(chairs, (std::vector<std::string>{"-1", "1", "2", "3", "4"}));
  // seat 1 holds a bill whose only row is cancelled
  EXPECT_EQ(marks, (std::vector<std::string>{"0", "0", "1", "1", "0"}));
  // rows[0] is seat -1, whose text is the seat word followed by -1.
  ASSERT_FALSE(q.rows.empty());
  EXPECT_EQ(q.rows[0]["TEXT"], "Місце -1");
}

// Stored totals agree with what the total statements compute from the rows.
struct TotalCase {
  // The statement is looked up through Sql; table is where the document's stored totals live, and
  // key is the document.
  std::string statement, table;
  int key;
};

void PrintTo(const TotalCase& c, std::ostream* os) {
  *os << c.table << " " << c.key;
}

class StoredTotals : public ::testing::TestWithParam<TotalCase> {};

// Reads saleamount and costamount, runs the total statement on the document, and reads them again.
// Equal reads mean the stored totals are what the statement computes from the rows. A fresh copy
// keeps the write away from the shared database. coalesce makes a null cost and a cost of 0 read
// the same.
TEST_P(StoredTotals, MatchTheRows) {
  const TotalCase& c = GetParam();
  std::string db = CreateDemoDatabase();
  std::string read = "select saleamount, coalesce(costamount, 0) as costamount from " + c.table +
                     " where idkey=" + std::to_string(c.key);
  QueryResult before = Query(db, read);
  ASSERT_EQ(before.rows.size(), 1u) << before.output;
  // Exec gets the bound statement with a closing semicolon; its status, not a result set, reports
  // failure.
  auto r = Exec(db, BindLiterals(Sql(c.statement), {{"IDKEY", std::to_string(c.key)}}) + ";");
  ASSERT_EQ(r.status, 0) << r.output;
  QueryResult after = Query(db, read);
  // Whole rows are compared, so both columns must match in value and in text form.
  EXPECT_EQ(after.rows, before.rows);
}

// Bills 5000 to 5005, except 5004, share UpdateTotal. Each stock document type has its own total
// statement over its own table.
INSTANTIATE_TEST_SUITE_P(Documents, StoredTotals,
                         ::testing::Values(TotalCase{"UpdateTotal", "INVOICE03", 5000},
                                           TotalCase{"UpdateTotal", "INVOICE03", 5001},
                                           TotalCase{"UpdateTotal", "INVOICE03", 5002},
                                           TotalCase{"UpdateTotal", "INVOICE03", 5003},
                                           TotalCase{"UpdateTotal", "INVOICE03", 5005},
                                           TotalCase{"InvRec.total", "INVENTORY", 6001},
                                           TotalCase{"InvRec.total", "INVENTORY", 6005},
                                           TotalCase{"InvRec.total", "INVENTORY", 6006},
                                           TotalCase{"Inv05Rec.total", "INVOICE05", 6002},
                                           TotalCase{"Inv04Rec.total", "INVOICE04", 6003},
                                           TotalCase{"Inv01Rec.total", "INVOICE01", 6004}));

// New rows and headers get the values the statements test although the inserts list
// those columns with Null.
TEST(NewRecords, BillRowArrivesUnsentAndLive) {
  // Uses a fresh copy, since the test inserts and updates. The new row 20001 belongs to bill 5001:
  // 2 units at 45.
  std::string db = CreateDemoDatabase();
  Values row = {{"IDKEY", "20001"},  {"IDINVOICE03", "5001"},   {"IDCOMMODITY", "1031"},
                {"SALEPRICE", "45"}, {"SALEPRICEEXPECT", "45"}, {"SALEPRICEDOC", "45"},
                {"QUANTITY", "2"},   {"QUANTITYFACTOR", "2"},   {"QUANTITYBOX", "1"}};
  auto r = Exec(db, BindLiterals(Sql("DocInside.insert"), row) + ";");
  ASSERT_EQ(r.status, 0) << r.output;
  // These are values the insert leaves to the schema: not printed, ISGO 0 and no discount.
  // QUANTITYFROM starts equal to QUANTITY, and SALEAMOUNT is 45 × 2 = 90.000.
  QueryResult q = RunStmt(db, "DocInside.refresh", {{"OLD_IDKEY", "20001"}});
  ASSERT_EQ(q.rows.size(), 1u) << q.output;
  EXPECT_EQ(q.rows[0]["XF_PRINT"], "0");
  EXPECT_EQ(q.rows[0]["ISGO"], "0");
  EXPECT_EQ(q.rows[0]["SALEPRICEDISCOUNT"], "0.00");
  EXPECT_EQ(q.rows[0]["QUANTITYFROM"], "2.000000");  // printed on the kitchen ticket
  EXPECT_EQ(q.rows[0]["SALEAMOUNT"], "90.000");
  // Bill 5001 now has two unsent rows: the new one and row 5102, which the bar route prints in the
  // ticket test.
  EXPECT_EQ(
      Query(db, BindLiterals(Sql("BillMenu.unsentRows"), {{"IDKEY", "5001"}})).rows.at(0)["COUNT"],
      "2");
  // a changed quantity is what the ticket prints
  Values update = row;
  // QUANTITY goes to 3 while QUANTITYFROM is passed as 2. The stored QUANTITYFROM reads 3
  // afterwards, so it follows the new quantity, not the value passed.
  update["QUANTITY"] = "3";
  update["QUANTITYFROM"] = "2";
  // OLD_IDKEY selects the row the update writes.
  update["OLD_IDKEY"] = "20001";
  r = Exec(db, BindLiterals(Sql("DocInside.update"), update) + ";");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(Query(db, "select quantityfrom from dealership03 where idkey=20001")
                .rows.at(0)["QUANTITYFROM"],
            "3.000000");
}

TEST(NewRecords, BillHeaderGetsPaymentAndPrintDefaults) {
  // Two headers go in through different inserts: the short newBill one for table 104, and the full
  // column list for table 202 under key 20003, with IDPARENT kept equal to IDKEY as for the first.
  // Each header ends up with IDPARAM, XF_PRINT1 and AMOUNTAVANS2 at 0 and IDNO equal to its key.
  std::string db = CreateDemoDatabase();
  Values bill = {{"IDKEY", "20002"},
                 {"USERNAME", "'Олена Коваль'"},
                 {"IDREPL", "''"},
                 {"XF_TABLE", "104"},
                 {"XF_CHAIR", "-1"},
                 {"IDSAVE", "0"},
                 {"IDDATE", "current_date"},
                 {"IDPARENT", "20002"},
                 {"IDCOMPANY", "1"},
                 {"IDCURRENCY", "'UAH'"},
                 {"IDDEPOT", "1"},
                 {"IDCASHJORNAL", "2"},
                 {"SALEAMOUNT", "0"},
                 {"RATEAMOUNT", "1"},
                 {"IDCLASS", "1"}};
  auto r = Exec(db, BindLiterals(Sql("Doctitle.insert.newBill"), bill) + ";");
  ASSERT_EQ(r.status, 0) << r.output;
  // the full column list with the same columns Null
  bill["IDKEY"] = bill["IDPARENT"] = "20003";
  bill["XF_TABLE"] = "202";
  r = Exec(db, BindLiterals(Sql("Doctitle.insert"), bill) + ";");
  ASSERT_EQ(r.status, 0) << r.output;
  QueryResult q = Query(db,
                        "select idkey, idparam, xf_print1, amountavans2, amountback, idno from "
                        "invoice03 where idkey in (20002, 20003) order by idkey");
  ASSERT_EQ(q.rows.size(), 2u) << q.output;
  for (const auto& row : q.rows) {
    EXPECT_EQ(row.at("IDPARAM"), "0");
    EXPECT_EQ(row.at("XF_PRINT1"), "0");
    EXPECT_EQ(row.at("AMOUNTAVANS2"), "0.000");
    EXPECT_EQ(row.at("IDNO"), row.at("IDKEY"));
  }
  // AMOUNTBACK is checked only on the first header, 20002.
  EXPECT_EQ(q.rows[0]["AMOUNTBACK"], "0.000");
  // found by the header of its table and seat
  QueryResult found =
      RunStmt(db, "Doctitle.select.tableSeat",
              {{"IDCASHJORNAL", "2"}, {"XF_TABLE", "104"}, {"XF_CHAIR", "-1"}, {"IDLANG", "1"}});
  // The seat lookup of table 104 seat -1 finds the new bill alone.
  EXPECT_EQ(Column(found, "IDKEY"), (std::multiset<std::string>{"20002"}));
}

TEST(NewRecords, KeysFromTheGeneratorsAreFree) {
  // gen_id with an increment of 0 reads a generator without moving it. Each generator must already
  // be above the largest key of the tables listed for it: documentgen for the document and row
  // tables, and globalgen for discountcard, xf_depot_term and commodity. Otherwise the next value
  // could meet an existing key.
  QueryResult q = Query(
      DemoDatabasePath(),
      "select gen_id(documentgen, 0) as doc, gen_id(globalgen, 0) as glob, "
      "(select max(k) from (select max(idkey) k from invoice03 union select max(idkey) from "
      "dealership03 union select max(idkey) from xf_bonus union select max(idkey) from inventory "
      "union select max(idkey) from inventorydata union select max(idkey) from invoice01 union "
      "select max(idkey) from dealership01 union select max(idkey) from invoice04 union select "
      "max(idkey) from dealership04 union select max(idkey) from invoice05 union select "
      "max(idkey) from dealership05)) as maxdoc, "
      "(select max(k) from (select max(idkey) k from discountcard union select max(idkey) from "
      "xf_depot_term union select max(idkey) from commodity)) as maxglob from rdb$database");
  ASSERT_EQ(q.rows.size(), 1u) << q.output;
  // std::stol throws on text that is not a number, which fails the test.
  EXPECT_GT(std::stol(q.rows[0]["DOC"]), std::stol(q.rows[0]["MAXDOC"]));
  EXPECT_GT(std::stol(q.rows[0]["GLOB"]), std::stol(q.rows[0]["MAXGLOB"]));
}

TEST(NewRecords, ClaimUpdateChangesNothing) {
  // LockDocument is run on bill 5001, and every column of that bill must read the same afterwards.
  // A fresh copy is used because the statement writes.
  std::string db = CreateDemoDatabase();
  std::string read = "select * from invoice03 where idkey=5001";
  QueryResult before = Query(db, read);
  auto r = Exec(db, BindLiterals(Sql("LockDocument"), {{"IDKEY", "5001"}}) + ";");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(Query(db, read).rows, before.rows);
}

TEST(DatabaseRules, RowWithoutQuantityIsRefusedWhenTheBillIsClosed) {
  // Both updates run in one script. Row 5102's quantity goes to 0, and marking it isgo -1 must
  // then be refused with LMX_ERROR in the output. Row 5104 keeps its quantity, so the same mark on
  // it is saved. A fresh copy keeps the zeroed quantity out of the other tests.
  std::string db = CreateDemoDatabase();
  auto refused = Exec(db,
                      "update dealership03 set quantity=0 where idkey=5102;\n"
                      "update dealership03 set isgo=-1 where idkey=5102;");
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.output.find("LMX_ERROR"), std::string::npos) << refused.output;
  auto saved = Exec(db, "update dealership03 set isgo=-1 where idkey=5104;");
  EXPECT_EQ(saved.status, 0) << saved.output;
}

TEST(DatabaseRules, StockDocumentNeedsAnExistingDepot) {
  std::string db = CreateDemoDatabase();
  // The stock header with depot -1 is refused by the foreign key FK_INVENTORY_DEPOT, while the
  // same header with depot 1 is saved.
  Values doc = {{"IDKEY", "20010"},         {"IDPARENT", "20010"},   {"IDCOMPANY", "1"},
                {"IDDATE", "current_date"}, {"IDCURRENCY", "'UAH'"}, {"RATEAMOUNT", "1"},
                {"IDDEPOT", "-1"}};
  auto refused = Exec(db, BindLiterals(Sql("Inventory.insert"), doc) + ";");
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.output.find("FK_INVENTORY_DEPOT"), std::string::npos) << refused.output;
  doc["IDDEPOT"] = "1";
  auto saved = Exec(db, BindLiterals(Sql("Inventory.insert"), doc) + ";");
  EXPECT_EQ(saved.status, 0) << saved.output;
}

TEST(DatabaseRules, HiddenPlacesAreStoredUpperCase) {
  // Adds a hidden entry for hall 200 under 'Kassa 1' in mixed case. The lookup with lower-case
  // 'kassa 1' then hides hall 200 too, leaving only 100, so the mixed-case entry still matches.
  std::string db = CreateDemoDatabase();
  auto r = Exec(db,
                "insert into xf_menu_pos (idkey, idmasterkey, cashplace) values (9, 200, "
                "'Kassa 1');");
  ASSERT_EQ(r.status, 0) << r.output;
  QueryResult halls = RunStmt(db, "xf_halls.select", {{"CASHPLACE", "'kassa 1'"}});
  EXPECT_EQ(Column(halls, "IDKEY"), (std::multiset<std::string>{"100"}));
}

// The menu of "kassa 1": stopped, inactive, blocked-group and hidden-group dishes are
// left out; the schedule's price applies.
TEST(DemoMenu, ListsTheDishesOfAGroup) {
  // Asks for group 10 on view type 1 for bill 5001, which lists ten dishes.
  const std::string& db = DemoDatabasePath();
  Values kitchen = {
      {"CASHPLACE", "'KASSA 1'"}, {"IDKEY", "10"}, {"IDVIEWTYPE", "1"}, {"IDINVOICE", "5001"}};
  QueryResult q = RunStmt(db, "xf_menu.select", kitchen);
  EXPECT_EQ(Column(q, "IDKEY"),
            (std::multiset<std::string>{"1001", "1002", "1003", "1011", "1012", "1013", "1014",
                                        "1021", "1022", "1023"}));
  // Field checks on three dishes: the schedule's price of 85.000 and the group text for 1001, a
  // fractional box of 0.250 for 1014, and the discount lock for 1022.
  for (const auto& r : q.rows) {
    if (r.at("IDKEY") == "1001") {
      EXPECT_EQ(r.at("SALEPRICE"), "85.000");
      EXPECT_EQ(r.at("QUANTITYBILL"), "2.000000");
      EXPECT_EQ(r.at("QUANTITYFACTOR"), "1.000");
      EXPECT_EQ(r.at("GROUPTEXT"), "11 Перші страви");
    }
    if (r.at("IDKEY") == "1014") {
      EXPECT_EQ(r.at("QUANTITYBOX"), "0.250");
    }
    if (r.at("IDKEY") == "1022") {
      EXPECT_EQ(r.at("LOCKDISCOUNT"), "-1");
    }
  }
  Values all = kitchen;
  // Key -1 with view type 0 lists all 18 dishes the place may see.
  all["IDKEY"] = "-1";
  all["IDVIEWTYPE"] = "0";
  EXPECT_EQ(RunStmt(db, "xf_menu.select", all).rows.size(), 18u);
  // The search reuses the all-dishes values with view type 2. One fragment is upper case and one
  // lower case, and each finds exactly one dish.
  Values search = all;
  search["IDVIEWTYPE"] = "2";
  search["ANAME"] = "'КАПУЧ'";
  EXPECT_EQ(Column(RunStmt(db, "xf_menu.select.search", search), "IDKEY"),
            (std::multiset<std::string>{"1032"}));
  search["ANAME"] = "'деруни'";
  EXPECT_EQ(Column(RunStmt(db, "xf_menu.select.search", search), "IDKEY"),
            (std::multiset<std::string>{"1012"}));
}

TEST(DemoMenu, GroupListsLeaveOutBlockedAndHiddenGroups) {
  const std::string& db = DemoDatabasePath();
  // The root groups for KASSA 1 are 10 and 20. Under group 10, group 15 shows for KASSA 2 but not
  // for KASSA 1.
  EXPECT_EQ(Column(RunStmt(db, "DynSQL.rootGroups", {{"CASHPLACE", "'KASSA 1'"}}), "IDKEY"),
            (std::multiset<std::string>{"10", "20"}));
  EXPECT_EQ(Column(RunStmt(db, "DynSQL.childGroups", {{"CASHPLACE", "'KASSA 1'"}, {"IDKEY", "10"}}),
                   "IDKEY"),
            (std::multiset<std::string>{"11", "12", "13"}));
  EXPECT_EQ(Column(RunStmt(db, "DynSQL.childGroups", {{"CASHPLACE", "'KASSA 2'"}, {"IDKEY", "10"}}),
                   "IDKEY"),
            (std::multiset<std::string>{"11", "12", "13", "15"}));
}

// Ticket routes of "kassa 1" and the rows each route prints.
TEST(DemoTickets, RoutesSplitTheNewRowsByGroup) {
  const std::string& db = DemoDatabasePath();
  // The routes of terminal kassa 1 go to depots 10 and 20. Bar route 20 prints bill 5001's one
  // unsent row, 5102, with quantity 1, while kitchen route 10 has nothing left for that bill.
  EXPECT_EQ(Column(RunStmt(db, "xf_prn_master.select", {{"TERMINALNAME", "'kassa 1'"}}), "IDDEPOT"),
            (std::multiset<std::string>{"10", "20"}));
  Values bar = {{"IDKEY", "5001"}, {"IDDEPOT", "20"}, {"IDLANG", "1"}};
  QueryResult q = RunStmt(db, "xf_prn_slave.select", bar);
  ASSERT_EQ(q.rows.size(), 1u) << q.output;
  EXPECT_EQ(q.rows[0]["IDKEY"], "5102");
  EXPECT_EQ(q.rows[0]["QUANTITY"], "1.000000");
  EXPECT_EQ(q.rows[0]["PAPERNAME"], "Замовлення");
  Values kitchen = {{"IDKEY", "5001"}, {"IDDEPOT", "10"}, {"IDLANG", "1"}};
  EXPECT_TRUE(RunStmt(db, "xf_prn_slave.select", kitchen).rows.empty());  // already sent
  Values course = {{"IDKEY", "5003"}, {"IDDEPOT", "10"}, {"IDLANG", "3"}};
  // The FilterPrint macro replaces the row filter with one for rows where xf_print is 1 and isgo
  // is not 2. Bill 5003's row then comes back, with its names in language 3.
  QueryResult sent = RunStmt(db, "xf_prn_slave.select", course,
                             {{"FilterPrint", "dea.isgo<>2 and dea.xf_print=1"}});
  ASSERT_EQ(sent.rows.size(), 1u) << sent.output;
  EXPECT_EQ(sent.rows[0]["ARRAYNAME"], "Serving dishes № 2");
  EXPECT_EQ(sent.rows[0]["TABLENAME"], "2 Chair 3");
}

// Stock of the restaurant today: the procedure's items and the items without movements
// make up the catalogue between them.
TEST(DemoStock, InventorySearchCoversEveryStockItemOnce) {
  const std::string& db = DemoDatabasePath();
  // Asks for depot 1 with scheme 67 as of today; the date is passed as SQL text.
  Values p = {{"IDDEPOT", "1"}, {"IDSCHEME", "67"}, {"IDDATE", "current_date"}};
  QueryResult q = RunStmt(db, "ItemsSearch_Inv.select", p);
  // A multiset is compared, so each key's count matters: 2011 must appear in exactly two rows and
  // every other item in one.
  EXPECT_EQ(Column(q, "IDCOMMODITY"),
            (std::multiset<std::string>{"2001", "2002", "2003", "2011", "2011", "2012", "2013",
                                        "2021", "2022", "2023", "2024", "2025", "2026", "2027",
                                        "2028", "2029", "2031", "2032"}));
  // The barcode and weight variants each narrow the list to one item; the weighed item 2031 shows
  // 4.35.
  EXPECT_EQ(Column(RunStmt(db, "ItemsSearch_Inv.select.barcode", p), "IDCOMMODITY"),
            (std::multiset<std::string>{"2002"}));
  QueryResult weight = RunStmt(db, "ItemsSearch_Inv.select.weight", p);
  ASSERT_EQ(weight.rows.size(), 1u) << weight.output;
  EXPECT_EQ(weight.rows[0]["IDCOMMODITY"], "2031");
  EXPECT_EQ(weight.rows[0]["QUANTITY"], "4.350000");
}

// The stock lists need documents of another day and of another depot; the searches need
// names holding markup characters and an apostrophe, and an 8-digit barcode from "29".
TEST(DemoStock, InventoriesOfTwoDaysAndTwoDepots) {
  const std::string& db = DemoDatabasePath();
  QueryResult today = RunStmt(db, "Inventory.select", {{"IDDATE", "current_date"}});
  std::map<std::string, std::string> depots;
  // Keyed by document number with the depot name as value, so today's two documents and their two
  // depots are checked at once. Because the date is SQL text, current_date - 1 selects yesterday.
  for (const auto& r : today.rows) depots[r.at("IDNO")] = r.at("DEPOTTEXT");
  EXPECT_EQ(depots, (std::map<std::string, std::string>{{"ІН-6001", "Ресторан «Смачна хата»"},
                                                        {"ІН-6006", "Центральний склад"}}));
  QueryResult yesterday = RunStmt(db, "Inventory.select", {{"IDDATE", "current_date - 1"}});
  EXPECT_EQ(Column(yesterday, "IDNO"), (std::multiset<std::string>{"ІН-6005"}));
}

TEST(DemoStock, StockedGoodsWithAwkwardNamesAndAnEan8From29) {
  const std::string& db = DemoDatabasePath();
  Values p = {{"IDDEPOT", "1"}, {"IDSCHEME", "67"}, {"IDDATE", "current_date"}};
  struct Case {
    std::string macro, key, text;
  };
  // Each case passes its filter as SearchMacro, with the apostrophe doubled inside the SQL
  // literal. The barcode case matches either Code1 or Barcode.
  for (const Case& c : {Case{" and ( a.Text containing 'м''ят')", "2023", "Чай м'ятний 20 пак."},
                        Case{" and ( a.Text containing '&')", "2024", "Кава & вершки <10 пак.>"},
                        Case{" and ( a.Code1='29000012' or  A.Barcode='29000012')", "2025",
                             "Сіль кухонна 1 кг"}}) {
    // Stocked: found also where only stocked goods are listed.
    QueryResult q = RunStmt(db, "ItemsSearch_Inv.select", p,
                            {{"SearchMacro", c.macro}, {"EmptyRem", " and 1=0"}});
    ASSERT_EQ(q.rows.size(), 1u) << c.macro << q.output;
    EXPECT_EQ(q.rows[0]["IDCOMMODITY"], c.key);
    EXPECT_EQ(q.rows[0]["TEXT"], c.text);
  }
}

TEST(DemoStock, ReceiptSearchConvertsPricesAndSumsCompanyStock) {
  const std::string& db = DemoDatabasePath();
  Values p = {{"IDCURRENCY", "'UAH'"}, {"IDDATE", "current_date"}, {"IDCOMPANY", "1"}};
  // Asks for the receipt goods of company 1 in UAH as of today, keyed by item.
  QueryResult q = RunStmt(db, "ItemsSearch_Inv01.select", p);
  std::map<std::string, Row> byKey;
  for (const auto& r : q.rows) byKey[r.at("IDKEY")] = r;
  // Goods outside the menu's groups only: no dishes, no packaging, not the juice kept in a
  // menu group.
  std::set<std::string> keys;
  // Keys are taken from the map, so a key returned twice still counts once here.
  for (const auto& [key, row] : byKey) keys.insert(key);
  EXPECT_EQ(keys, (std::set<std::string>{"2001", "2002", "2003", "2011", "2012", "2013", "2021",
                                         "2022", "2023", "2024", "2025", "2026", "2027", "2029",
                                         "2031", "2032"}))
      << q.output;
  // 2022's prices come converted to the document currency. 2001's QUANTITY of 117 is its stock
  // summed over the company's depots.
  EXPECT_EQ(byKey["2022"]["SALEPRICES_CURRENCY"], "806.400");
  EXPECT_EQ(byKey["2022"]["DELIVERYPRICE_CURRENCY"], "551.250");
  EXPECT_EQ(byKey["2001"]["SALEPRICEDOC"], "42.500");
  EXPECT_EQ(byKey["2001"]["QUANTITY"], "117.000000");
  EXPECT_EQ(byKey["2003"]["QUANTITY"], "40.000000");
  EXPECT_EQ(byKey["2013"]["IDMEASUREFACTOR"], "1.00000");
}

// What the receipt rows start from: a delivery price of 0 and an empty one, and an item no
// depot has moved, each found by its barcode; the juice of a menu group is a stock item of the
// depot but never a receipt's.
TEST(DemoStock, GoodsForReceiptRowsEdgeCases) {
  const std::string& db = DemoDatabasePath();
  Values p = {{"IDCURRENCY", "'UAH'"}, {"IDDATE", "current_date"}, {"IDCOMPANY", "1"}};
  struct Case {
    std::string barcode, key, deliveryPrice, quantity;
  };
  // Each case finds one item by barcode: 2026 with a delivery price of 0.000, 2027 with none, and
  // 2029, which no depot has moved, with no quantity.
  for (const Case& c : {Case{"4820000000147", "2026", "0.000", "50.000000"},
                        Case{"4820000000154", "2027", "<null>", "12.000000"},
                        Case{"4820000000178", "2029", "15.400", "<null>"}}) {
    QueryResult q = RunStmt(db, "ItemsSearch_Inv01.select", p,
                            {{"SearchMacro", " and ( A.Barcode='" + c.barcode + "')"}});
    ASSERT_EQ(q.rows.size(), 1u) << c.barcode << q.output;
    EXPECT_EQ(q.rows[0]["IDKEY"], c.key);
    EXPECT_EQ(q.rows[0]["DELIVERYPRICE"], c.deliveryPrice) << c.key;
    EXPECT_EQ(q.rows[0]["QUANTITY"], c.quantity) << c.key;
  }
  // The juice barcode finds nothing among receipt goods, while the depot search restricted to
  // stocked goods finds it as 2028.
  const Values juice = {{"SearchMacro", " and ( A.Barcode='4820000000161')"}};
  EXPECT_TRUE(RunStmt(db, "ItemsSearch_Inv01.select", p, juice).rows.empty());
  Values depot = {{"IDDEPOT", "1"}, {"IDSCHEME", "67"}, {"IDDATE", "current_date"}};
  Values stocked = juice;
  stocked["EmptyRem"] = " and 1=0";
  EXPECT_EQ(Column(RunStmt(db, "ItemsSearch_Inv.select", depot, stocked), "IDCOMMODITY"),
            (std::multiset<std::string>{"2028"}));
}

TEST(DemoCards, CardSearchAndValidCard) {
  const std::string& db = DemoDatabasePath();
  // Both card statements run with no parameters. The list holds cards 601, 602 and 611, and the
  // search variant finds one card with a 5.00 discount.
  QueryResult cards = RunStmt(db, "DiscountCards.select", {});
  EXPECT_EQ(Column(cards, "IDKEY"), (std::multiset<std::string>{"601", "602", "611"}));
  QueryResult found = RunStmt(db, "DiscountCards.select.search", {});
  ASSERT_EQ(found.rows.size(), 1u);
  EXPECT_EQ(found.rows[0]["DISCOUNT"], "5.00");
  // BillMenu.validCard is read through Sql, run without binding, and must give one row.
  EXPECT_EQ(Query(db, Sql("BillMenu.validCard")).rows.size(), 1u);
}

// The database may also be created with WIN1251 as its own character set.
TEST(CreateDb, Win1251DatabaseHoldsTheUkrainianTexts) {
  // Builds a new database with WIN1251 as its character set. It reads back the set name and the
  // company name, which must equal the text written in this source.
  std::string db = CreateDemoDatabase("WIN1251");
  QueryResult q = Query(db,
                        "select (select rdb$character_set_name from rdb$database) as cs, text "
                        "from company");
  ASSERT_EQ(q.rows.size(), 1u) << q.output;
  EXPECT_EQ(q.rows[0]["CS"], "WIN1251");
  EXPECT_EQ(q.rows[0]["TEXT"], "ТОВ «Смачна хата»");
}

TEST(CreateDb, RefusesToReplaceAFileOrAnUnknownCharset) {
  // Runs the creation script directly on the existing demo file, where it must exit nonzero and
  // say "exists". For a new temporary path with the unknown set KOI8R it must exit with status 2.
  // Paths are shell-quoted because they become part of a command line.
  std::string script = fixtures::ShellQuote(fixtures::RepoRoot() + "/db/create-db.sh");
  auto exists = fixtures::RunCommand(script + " " + fixtures::ShellQuote(DemoDatabasePath()));
  EXPECT_NE(exists.status, 0);
  EXPECT_NE(exists.output.find("exists"), std::string::npos) << exists.output;
  auto charset = fixtures::RunCommand(script + " " +
                                      fixtures::ShellQuote(fixtures::TempPath("x.fdb")) + " KOI8R");
  EXPECT_EQ(charset.status, 2) << charset.output;
}

}  // namespace
}  // namespace schema_test
