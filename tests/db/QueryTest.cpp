/*
 * Runs db::Query and db::DataSet against the test database: named and repeated parameters, macros
 * that splice text into a statement, execute blocks, auto-commit and auto-start rules, the round
 * trip of blob, date, time, scaled and character values, and the rerun of a statement whose fetch
 * failed. The fixture connects with the WIN1251 character set, empties HDR and inserts rows with
 * keys 1, 2 and 3, so every test starts from the same data. All queries in a test share one
 * no-wait write transaction, and the fixture ends none of it. A test that must see its writes
 * through the connection's own QueryValue commits first.
 */
#include <gtest/gtest.h>

#include <functional>

#include "TestDb.h"
#include "platform/db/DataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

namespace {

using rtl::Variant;

class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d = testdb::Connect("WIN1251");
    d->ExecSQL("delete from HDR");
    d->ExecSQL("insert into HDR (IDKEY, TEXT, PRICE) values (1, 'one', 1.5)");
    d->ExecSQL("insert into HDR (IDKEY, TEXT, PRICE) values (2, 'two', 2.25)");
    d->ExecSQL("insert into HDR (IDKEY, TEXT, PRICE) values (3, 'three', 3)");
    tr = std::make_unique<db::Transaction>(d.get());
    tr->TRParams = {"write", "read_committed", "rec_version", "nowait"};
  }
  // Members are destroyed in reverse order, so tr goes before the connection it was made on.
  std::unique_ptr<db::Database> d;
  std::unique_ptr<db::Transaction> tr;
};

// The fixture's rows and transaction are the ones set up in SetUp above.
TEST_F(QueryTest, NamedParametersAndMacros) {
  db::Query q(d.get(), tr.get());
  // Names match without regard to case, so :Id and ?id are one parameter. With id 1 and Id2 3, the
  // condition is IDKEY=1 or IDKEY=3 or IDKEY=1, which gives {1, 3}. The @@Extra%...@ macro keeps
  // its default text "and 1=1" until it is set.
  q.SetSQL(
      "select IDKEY from HDR where (IDKEY=:Id or IDKEY=?ID2 or IDKEY=?id) @@Extra%and 1=1@ "
      "order by IDKEY");
  q.ParamByName("id").SetAsInteger(1);
  q.ParamByName("Id2").SetAsInteger(3);
  q.ExecQuery();
  std::vector<int> got;
  for (; !q.Eof(); q.Next()) got.push_back(q.FieldByName("idkey").AsInteger());
  EXPECT_EQ(got, (std::vector<int>{1, 3}));

  // The macro's text replaces it (bringing a parameter of its own); empty text removes it.
  q.ParamByName("EXTRA").SetAsString(" and TEXT <> :skip");
  // skip exists only because the macro text just set brings it. Rows 1 and 3 minus TEXT 'one'
  // leave row 3 alone.
  q.ParamByName("skip").SetAsString("one");
  q.ExecQuery();
  EXPECT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldByName("IDKEY").AsInteger(), 3);
  q.ParamByName("extra").SetAsString("and 1=0");
  q.ExecQuery();
  EXPECT_TRUE(q.Eof());
  // Empty macro text drops the condition, so rows 1 and 3 come back again.
  q.ParamByName("extra").SetAsString("");
  q.ExecQuery();
  EXPECT_EQ(q.RecordCount(), 2);
  // ParamByName raises on an unknown name, where FindParam at the end returns nullptr.
  EXPECT_THROW(q.ParamByName("nothing"), db::DbError);
  // Preparing alone checks the text against the database and describes the result.
  q.ParamByName("extra").SetAsString("and NO_SUCH_COLUMN = 1");
  EXPECT_THROW(q.Prepare(), db::DbError);
  q.ParamByName("extra").SetAsString("");
  q.Prepare();
  // Prepare fetches nothing, so the field list is known while Eof already holds.
  ASSERT_EQ(q.Fields().size(), 1u);
  EXPECT_TRUE(q.Eof());
  // Clearing the macro removed the parameter its text had brought.
  EXPECT_EQ(q.FindParam("skip"), nullptr);
}

TEST_F(QueryTest, ExecuteBlockRunsExecutableAndSelectable) {
  db::Query exec(d.get(), tr.get());
  // Only the header's :IDDEPOT and ?CashPlace are parameters. The body's :IDDEPOT and :cashplace
  // are block variables. With iddepot 2, count(*) of keys up to 2 gives 2, and upper('kassa 1')
  // matches 'KASSA 1', so needclose is 0.
  exec.SetSQL(
      "execute block (IDDEPOT integer = :IDDEPOT, CASHPLACE varchar(50) = ?CashPlace)\n"
      "returns (idkey integer, needclose integer, amount numeric(15,3))\n"
      "as declare variable LCount integer;\n"
      "begin\n"
      "  select count(*) from HDR where IDKEY <= :IDDEPOT into :LCount;\n"
      "  idkey = :LCount; needclose = iif(upper(:cashplace) = 'KASSA 1', 0, 2);\n"
      "  amount = 12.345;\n"
      "  suspend;\n"
      "end");
  exec.ParamByName("iddepot").SetAsInteger(2);
  exec.ParamByName("CASHPLACE").SetAsString("kassa 1");
  exec.ExecQuery();
  ASSERT_FALSE(exec.Eof());
  EXPECT_EQ(exec.FieldByName("IDKEY").AsInteger(), 2);
  EXPECT_EQ(exec.FieldByName("needclose").AsInteger(), 0);
  // numeric(15,3) comes back exact as Scaled {12345, 3}, that is 12.345, not as a float.
  EXPECT_EQ(exec.FieldByName("AMOUNT").Value(), Variant(rtl::Scaled{12345, 3}));
  // The block suspends once, so the second fetch reaches the end.
  exec.Next();
  EXPECT_TRUE(exec.Eof());

  db::Query sel(d.get(), tr.get());
  sel.SetSQL(
      "execute block (places integer = :places) returns (idchair smallint, text varchar(20))\n"
      "as declare variable i integer;\n"
      "begin i = 1; while (i <= :places) do begin idchair = :i; text = 'Місце ' || :i; "
      "suspend; i = i + 1; end end");
  // With places 3 the loop suspends three times. One Next moves to the second row, whose text is
  // "Місце 2" and is readable through WIN1251.
  sel.ParamByName("PLACES").SetAsInteger(3);
  sel.ExecQuery();
  EXPECT_EQ(sel.RecordCount(), 3);
  sel.Next();
  EXPECT_EQ(sel.FieldByName("text").AsString(), "Місце 2");

  // A block without outputs just runs, in the query's transaction.
  db::Query run(d.get(), tr.get());
  // With no returns clause there are no fields and Eof holds at once. The update becomes visible
  // to QueryValue only after the Commit below.
  run.SetSQL(
      "execute block (k integer = :k) as begin update HDR set TEXT = 'ran' where IDKEY = :k; end");
  run.ParamByName("K").SetAsInteger(3);
  run.ExecQuery();
  EXPECT_TRUE(run.Eof());
  EXPECT_EQ(run.Fields().size(), 0u);
  tr->Commit();
  EXPECT_EQ(d->QueryValue("select TEXT from HDR where IDKEY=3").AsString(), "ran");
}

TEST_F(QueryTest, AutoCommitAndStartRules) {
  db::Query q(d.get(), tr.get());
  q.SetSQL("update HDR set TEXT='x' where IDKEY=:k");
  q.ParamByName("k").SetAsInteger(1);
  // After a successful run, AutoCommit ends the transaction, which is why InTransaction is false
  // next.
  q.AutoCommit = true;
  q.ExecQuery();
  EXPECT_EQ(q.RowsAffected(), 1);
  EXPECT_FALSE(tr->InTransaction());
  // With the transaction ended and auto-start off, ExecQuery raises instead of starting one.
  q.AutoStartTransaction = false;
  EXPECT_THROW(q.ExecQuery(), db::DbError);
  // A failed run leaves the transaction for the caller to end.
  q.AutoStartTransaction = true;
  // Moving key 1 to 2 collides with the existing row 2.
  q.SetSQL("update HDR set IDKEY=2 where IDKEY=:k");
  q.ParamByName("k").SetAsInteger(1);
  EXPECT_THROW(q.ExecQuery(), db::DbError);
  EXPECT_TRUE(tr->InTransaction());
  tr->Rollback();
}

TEST_F(QueryTest, BlobsAndValueKinds) {
  db::Query w(d.get(), tr.get());
  w.SetSQL(
      "update HDR set NOTE=:note, PIC=:pic, IDDATE=:d, STAMP=:s, T=:t, AMOUNT=:a, QTY=:q, "
      "BIG=:b, CODE=:c where IDKEY=1");
  // The text is longer than 65535 bytes and ends in Cyrillic text that WIN1251 can hold.
  std::string big(70000, 'x');
  big += "Жовтий";
  // Zero bytes and 255 check that binary data passes unchanged rather than as text.
  const rtl::Bytes pic = {0, 1, 2, 255, 0, 'J'};
  // A leap day with a fractional second checks that both survive the timestamp round trip.
  const rtl::DateTime stamp = rtl::EncodeDateTime({2024, 2, 29, 23, 59, 58, 123});
  w.ParamByName("note").SetAsString(big);
  w.ParamByName("pic").SetValue(Variant(pic));
  w.ParamByName("d").SetValue(Variant::Date(rtl::EncodeDate(1858, 11, 17)));
  w.ParamByName("s").SetValue(Variant::TimeStamp(stamp));
  w.ParamByName("t").SetValue(Variant::Time(rtl::EncodeTime(10, 30, 0)));
  // Scaled {-123456789, 6} is -123.456789, as the AsString check below expects.
  w.ParamByName("a").SetValue(Variant(rtl::Scaled{-123456789, 6}));
  w.ParamByName("q").SetAsFloat(0.5);
  w.ParamByName("b").SetAsInt64(9000000000LL);
  w.ParamByName("c").SetAsString("ab");
  w.ExecQuery();
  tr->Commit();

  db::Query r(d.get(), tr.get());
  r.SetSQL(
      "select NOTE, PIC, IDDATE, STAMP, T, AMOUNT, QTY, BIG, CODE, MARK from HDR where IDKEY=1");
  r.ExecQuery();
  EXPECT_EQ(r.FieldByName("NOTE").AsString(), big);
  // A text blob is typed Memo, while the binary PIC is typed Blob.
  EXPECT_EQ(r.FieldByName("NOTE").DataType(), db::FieldType::Memo);
  EXPECT_EQ(r.FieldByName("PIC").Value().AsBytes(), pic);
  EXPECT_EQ(r.FieldByName("PIC").DataType(), db::FieldType::Blob);
  EXPECT_EQ(r.FieldByName("IDDATE").AsDateTime(), rtl::EncodeDate(1858, 11, 17));
  EXPECT_EQ(r.FieldByName("STAMP").AsDateTime(), stamp);
  EXPECT_EQ(r.FieldByName("T").Value().Type(), rtl::VarType::Time);
  EXPECT_EQ(r.FieldByName("AMOUNT").Value(), Variant(rtl::Scaled{-123456789, 6}));
  EXPECT_EQ(r.FieldByName("AMOUNT").AsString(), "-123.456789");
  EXPECT_EQ(r.FieldByName("QTY").AsFloat(), 0.5);
  EXPECT_EQ(r.FieldByName("BIG").AsInt64(), 9000000000LL);
  EXPECT_EQ(r.FieldByName("CODE").AsString(), "ab");  // CHAR padding is not data
  // MARK was never written, so it is null, and its accessors give an empty string and 0 instead of
  // raising.
  EXPECT_TRUE(r.FieldByName("MARK").IsNull());
  EXPECT_EQ(r.FieldByName("MARK").AsString(), "");
  EXPECT_EQ(r.FieldByName("MARK").AsInteger(), 0);
  tr->Commit();
}

}  // namespace

namespace {

// A select whose fetch fails (the row with IDKEY z divides by zero) leaves no cursor open
// behind it: the same prepared statement runs again, for every caller of the layer. A cursor
// left open made the next run fail with "Attempt to reopen an open cursor".
TEST_F(QueryTest, AStatementWhoseFetchFailedHalfWayRunsAgain) {
  // Rows are read in key order. With z 2, row 1 gives -6 and row 2 divides by zero half-way
  // through the fetch. With z 0, the rows give 6/1, 6/2 and 6/3, that is 6, 3, 2.
  const std::string sql = "select 6 / (IDKEY - cast(:z as integer)) as R from HDR order by IDKEY";
  db::DataSet ds(d.get());
  ds.SetTransaction(tr.get());
  ds.SetSelectSQL(sql);
  db::Query q(d.get(), tr.get());
  q.SetSQL(sql);
  // Each case names a caller, the z that makes it fail, and the values a good run must read.
  const struct {
    const char* caller;
    int failing;            // the z whose run fails
    std::vector<int> once;  // what a run with z 0 reads
    // Runs the statement with the given z and returns every R it reads.
    std::function<std::vector<int>(int z)> run;
  } cases[] = {
      {"query (half-way)",
       2,
       {6, 3, 2},
       [&](int z) {
         q.ParamByName("z").SetAsInteger(z);
         q.ExecQuery();
         std::vector<int> got;
         for (; !q.Eof(); q.Next()) got.push_back(q.FieldByName("R").AsInteger());
         return got;
       }},
      {"dataset (half-way)",
       2,
       {6, 3, 2},
       [&](int z) {
         // Closing first makes Open run the statement again with the new value.
         ds.Close();
         ds.ParamByName("z").SetAsInteger(z);
         ds.Open();
         std::vector<int> got;
         for (ds.First(); !ds.Eof(); ds.Next()) got.push_back(ds.FieldByName("R").AsInteger());
         return got;
       }},
      {"one-off value, first row (its statement is cached)",
       1,
       {6},
       [&](int z) {
         // Only the first row is read, so z 1 is used to make it fail, because row 1 then divides
         // by zero.
         return std::vector<int>{d->QueryValueWithParams(sql, {Variant(z)}).AsInteger()};
       }},
  };
  // Each caller first fails, then must read a full, correct result from the same statement.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caller);
    try {
      c.run(c.failing);
      ADD_FAILURE() << "the division by zero did not fail";
    } catch (const db::DbError& e) {
      EXPECT_NE(std::string(e.what()).find("divide by zero"), std::string::npos) << e.what();
    }
    std::vector<int> got;
    try {
      got = c.run(0);
    } catch (const db::DbError& e) {
      ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(got, c.once);
  }
}

}  // namespace
