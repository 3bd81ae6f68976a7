#include <gtest/gtest.h>

#include "TestDb.h"
#include "platform/db/DataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Text.h"

namespace {

using rtl::Variant;

const std::vector<std::string> kNoWait = {"write", "read_committed", "rec_version", "nowait"};

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d = testdb::Connect("UTF8");
    d->ExecSQL("delete from HDR");
  }
  std::unique_ptr<db::Database> d;
};

TEST_F(DatabaseTest, ExecuteReportsFailureOnlyByItsResult) {
  EXPECT_TRUE(d->Execute("insert into HDR (IDKEY, TEXT) values (1, 'a')"));
  EXPECT_FALSE(d->Execute("insert into HDR (IDKEY, TEXT) values (1, 'dup')"));  // key violation
  EXPECT_FALSE(d->Execute("update NO_SUCH_TABLE set x=1"));
  // Committed at once: another connection sees the row.
  auto other = testdb::Connect();
  EXPECT_EQ(other->QueryValue("select TEXT from HDR where IDKEY=1").AsString(), "a");
  // The connection is still fine after the failures.
  EXPECT_TRUE(d->Execute("update HDR set TEXT='b' where IDKEY=1"));
}

TEST_F(DatabaseTest, QueryValueRollsBackAndRaises) {
  EXPECT_TRUE(d->QueryValue("select IDKEY from HDR").IsNull());
  EXPECT_EQ(d->QueryValue("select count(*) from HDR").AsInteger(), 0);
  // A block that inserts and then fails leaves nothing behind.
  const std::string block =
      "execute block (k integer = :k) returns (n integer) as begin "
      "insert into HDR (IDKEY) values (:k); "
      "if (:k > 10) then exception LMX_ERROR; n = 1; suspend; end";
  try {
    d->QueryValueWithParams(block, {Variant(11)});
    FAIL() << "no error";
  } catch (const db::DbError& e) {
    EXPECT_NE(std::string(e.what()).find("Row refused"), std::string::npos) << e.what();
    EXPECT_TRUE(e.HasCode(335544517)) << "exception code";  // isc_except
    EXPECT_FALSE(e.IsLockConflict());
  }
  EXPECT_EQ(d->QueryValue("select count(*) from HDR").AsInteger(), 0);
  EXPECT_EQ(d->QueryValueWithParams(block, {Variant(5)}).AsInteger(), 1);
  EXPECT_EQ(d->QueryValue("select count(*) from HDR").AsInteger(), 1);
  // Values go to the distinct names in order; the second column is reachable.
  EXPECT_EQ(d->QueryValueWithParams("select cast(:a as integer) + cast(:b as integer), cast(:A as "
                                    "integer) * 10 from rdb$database",
                                    {Variant(2), Variant(3)}, 1)
                .AsInteger(),
            20);
  EXPECT_THROW(d->ExecSQL("update HDR set NOPE=1"), db::DbError);
  try {
    d->QueryValue("select nope from HDR");
  } catch (const db::DbError& e) {
    EXPECT_EQ(e.SqlCode(), -206);
    EXPECT_NE(e.GdsCode(), 0);
  }
}

TEST_F(DatabaseTest, GeneratorGivesNextValues) {
  const int64_t a = d->Gen_Id("DOCUMENTGEN");
  EXPECT_EQ(d->Gen_Id("DOCUMENTGEN"), a + 1);
  EXPECT_THROW(d->Gen_Id("X; drop table HDR"), db::DbError);
}

// Texts the connection cannot hold come back as "?", never as an error.
TEST(DatabaseText, ConnectionCharacterSets) {
  auto utf = testdb::Connect("UTF8");
  auto win = testdb::Connect("WIN1251");
  utf->ExecSQL("delete from HDR");
  const std::string hungarian = "Készpénz";
  const std::string cyrillic = "Готівка Наличные";

  // Through WIN1251: Cyrillic survives, Hungarian accents become "?" (statement and value).
  win->ExecSQL("insert into HDR (IDKEY, TEXT, MARK) values (1, :t, 'Készpénz')",
               {Variant(hungarian + " " + cyrillic)});
  EXPECT_EQ(win->QueryValue("select TEXT from HDR where IDKEY=1").AsString(),
            "K?szp?nz " + cyrillic);
  EXPECT_EQ(utf->QueryValue("select MARK from HDR where IDKEY=1").AsString(), "K?szp?nz");
  // A statement with Hungarian literals still runs on WIN1251.
  EXPECT_EQ(
      win->QueryValue("select iif(1=1, 'Készpénz', 'Bankkártya') from rdb$database").AsString(),
      "K?szp?nz");

  // Through UTF8 both round-trip exactly; a WIN1251 reader sees Cyrillic, "?" for the rest.
  utf->ExecSQL("insert into HDR (IDKEY, TEXT, NOTE) values (2, :t, :n)",
               {Variant(hungarian + cyrillic), Variant(cyrillic + hungarian)});
  EXPECT_EQ(utf->QueryValue("select TEXT from HDR where IDKEY=2").AsString(), hungarian + cyrillic);
  EXPECT_EQ(utf->QueryValue("select NOTE from HDR where IDKEY=2").AsString(), cyrillic + hungarian);
  // Stored text the connection's set cannot hold is refused by the engine on reading.
  EXPECT_THROW(win->QueryValue("select TEXT from HDR where IDKEY=2"), db::DbError);
  // Text blobs written through WIN1251 arrive in the database as Cyrillic.
  win->ExecSQL("update HDR set NOTE=:n where IDKEY=1", {Variant(cyrillic)});
  EXPECT_EQ(utf->QueryValue("select NOTE from HDR where IDKEY=1").AsString(), cyrillic);
}

TEST(DatabaseText, SingleByteTablesAgreeWithIconv) {
  auto win = testdb::Connect("WIN1251");
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  const std::string utf8 = rtl::ToUtf8(all, "WINDOWS-1251");
  EXPECT_EQ(win->FromConnection(all), utf8);
  const std::string mixed = utf8 + "Készpénz €✓\xff\xfe end";
  EXPECT_EQ(win->ToConnection(mixed), rtl::FromUtf8(rtl::SanitizeUtf8(mixed), "WINDOWS-1251"));
}

TEST(DatabaseConnect, BadDatabaseFailsWithTheEngineMessage) {
  db::Database d;
  d.DatabaseName = testdb::Temp("missing.fdb");
  d.DBParams = {"user_name=SYSDBA", "password=x"};
  try {
    d.Open();
    FAIL() << "opened";
  } catch (const db::DbError& e) {
    EXPECT_NE(e.GdsCode(), 0);
    EXPECT_NE(std::string(e.what()).find("missing.fdb"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(d.Connected());
  d.DBParams = {"user_name=SYSDBA", "bogus=1"};
  EXPECT_THROW(d.Open(), db::DbError);
  EXPECT_FALSE(d.Execute("select 1 from rdb$database"));  // not connected: still no raise
}

TEST(DatabaseConnect, RoleAndCharsetLinesAreAccepted) {
  db::Database d;
  d.DatabaseName = testdb::Path();
  d.DBParams = {" user_name = SYSDBA ", "password=masterkey", "sql_role_name=", "LC_CTYPE=win1251"};
  d.Open();
  EXPECT_TRUE(d.Connected());
  EXPECT_EQ(d.CharSet(), "WIN1251");
  EXPECT_EQ(
      d.QueryValue("select c.rdb$character_set_name from mon$attachments a "
                   "join rdb$character_sets c on c.rdb$character_set_id = a.mon$character_set_id "
                   "where a.mon$attachment_id = current_connection")
          .AsString(),
      "WIN1251");
  d.Close();
  EXPECT_FALSE(d.Connected());
}

TEST(Transactions, ParameterLinesAndEvents) {
  auto d = testdb::Connect();
  std::vector<std::string> log;
  db::Transaction tr(d.get());
  tr.TRParams = {"read", "read_committed", "rec_version", "nowait"};
  tr.BeforeStart = [&](db::Transaction& t) {
    log.push_back(t.InTransaction() ? "start?" : "start");
  };
  tr.AfterEnd = [&](db::Transaction& t, db::EndAction a, bool force) {
    log.push_back(std::string(a == db::EndAction::Commit ? "commit" : "rollback") +
                  (force ? "!" : "") + (t.InTransaction() ? "?" : ""));
  };
  tr.StartTransaction();
  EXPECT_TRUE(tr.InTransaction());
  EXPECT_THROW(tr.StartTransaction(), db::DbError);
  // A read-only transaction refuses writes.
  db::Query q(d.get(), &tr);
  q.SetSQL("insert into HDR (IDKEY) values (99)");
  EXPECT_THROW(q.ExecQuery(), db::DbError);
  tr.Commit();
  tr.Rollback();  // not active: nothing happens
  tr.StartTransaction();
  tr.Rollback();
  tr.StartTransaction();
  d->Close();  // ends it
  EXPECT_FALSE(tr.InTransaction());
  EXPECT_EQ(log, (std::vector<std::string>{"start", "commit", "start", "rollback", "start",
                                           "rollback!"}));

  db::Transaction bad(d.get());
  d->Open();
  bad.TRParams = {"read_committed", "no_such_thing"};
  EXPECT_THROW(bad.StartTransaction(), db::DbError);
  EXPECT_FALSE(bad.InTransaction());
}

TEST(Transactions, NoWaitUpdateOfAClaimedRowIsALockConflict) {
  auto a = testdb::Connect();
  auto b = testdb::Connect();
  a->ExecSQL("delete from HDR");
  a->ExecSQL("insert into HDR (IDKEY, TEXT) values (5, 'x')");
  db::Transaction ta(a.get()), tb(b.get());
  ta.TRParams = tb.TRParams = kNoWait;
  db::Query claim(a.get(), &ta), probe(b.get(), &tb);
  claim.SetSQL("Update HDR  set IDKey=IDKey\nwhere IDKey=?IDKey");
  probe.SetSQL(claim.SQL());
  claim.ParamByName("IDKEY").SetAsInteger(5);
  probe.ParamByName("idkey").SetAsInteger(5);
  claim.ExecQuery();
  EXPECT_TRUE(ta.InTransaction());
  try {
    probe.ExecQuery();
    FAIL() << "no conflict";
  } catch (const db::DbError& e) {
    EXPECT_TRUE(e.IsLockConflict()) << e.what();
    EXPECT_FALSE(e.IsConnectionLost());
  }
  tb.Rollback();
  ta.Rollback();  // released
  probe.ExecQuery();
  tb.Commit();
}

TEST(DroppedConnection, IsDetectedReportedAndReopened) {
  auto victim = testdb::Connect();
  auto killer = testdb::Connect();
  db::Transaction tr(victim.get());
  tr.TRParams = kNoWait;
  tr.StartTransaction();
  db::DataSet ds(victim.get());
  ds.SetTransaction(&tr);
  ds.SetSelectSQL("select IDKEY from HDR");
  ds.Open();
  const Variant id = victim->QueryValue("select current_connection from rdb$database");
  killer->ExecSQL("delete from mon$attachments where mon$attachment_id = :id", {id});

  EXPECT_TRUE(victim->Connected());  // not known until used
  try {
    victim->QueryValue("select 1 from rdb$database");
    FAIL() << "still alive";
  } catch (const db::DbError& e) {
    EXPECT_TRUE(e.IsConnectionLost()) << e.what();
  }
  EXPECT_FALSE(victim->Connected());
  EXPECT_FALSE(tr.InTransaction());
  EXPECT_FALSE(victim->Execute("select 1 from rdb$database"));
  tr.Rollback();  // nothing to end, no error

  victim->Open();
  EXPECT_TRUE(victim->Connected());
  EXPECT_FALSE(ds.Active());  // the reopen closed what the old connection had open
  ds.Open();                  // statements are prepared again on the new attachment
  EXPECT_TRUE(ds.Active());
  EXPECT_EQ(victim->QueryValue("select 1 from rdb$database").AsInteger(), 1);
}

TEST(DroppedConnection, PingFindsIt) {
  auto victim = testdb::Connect();
  auto killer = testdb::Connect();
  EXPECT_TRUE(victim->Ping());
  const Variant id = victim->QueryValue("select current_connection from rdb$database");
  killer->ExecSQL("delete from mon$attachments where mon$attachment_id = :id", {id});
  EXPECT_FALSE(victim->Ping());
  EXPECT_FALSE(victim->Connected());
}

}  // namespace
