#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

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

// Ends a connection from outside, as a server restart or a network failure does.
void Cut(db::Database& victim) {
  db::Database killer;  // monitoring shows the attachments of its own database
  killer.DatabaseName = victim.DatabaseName;
  killer.DBParams = {"user_name=SYSDBA", "lc_ctype=UTF8"};
  killer.Open();
  const Variant id = victim.QueryValue("select current_connection from rdb$database");
  killer.ExecSQL("delete from mon$attachments where mon$attachment_id = :id", {id});
}

// True once the database of a file moved away attaches no more. The engine releases a cut
// attachment on a thread of its own a moment later, and until the database's last attachment is
// gone it still attaches anyone by its old name, file or no file.
bool AttachesNoMore(const std::string& file) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    db::Database probe;
    probe.DatabaseName = file;
    probe.DBParams = {"user_name=SYSDBA", "lc_ctype=UTF8"};
    try {
      probe.Open();
    } catch (const db::DbError&) {
      return true;
    }
    probe.Close();
    std::this_thread::yield();
  }
  return false;
}

TEST(DroppedConnection, IsDetectedReportedAndReattachedKeepingTheDataSets) {
  auto victim = testdb::Connect();
  victim->ExecSQL("delete from HDR");
  victim->ExecSQL("insert into HDR (IDKEY, TEXT) values (1, 'a')");
  victim->ExecSQL("insert into HDR (IDKEY, TEXT) values (2, 'b')");
  db::Transaction tr(victim.get());
  tr.TRParams = kNoWait;
  db::DataSet ds(victim.get());
  ds.SetTransaction(&tr);
  ds.SetSelectSQL("select IDKEY, TEXT from HDR order by IDKEY");
  ds.SetAutoWrite("HDR", "IDKEY", {"TEXT"});
  ds.AutoCommit = true;
  ds.Open();
  ds.Last();
  ASSERT_TRUE(tr.InTransaction());  // the read started it
  Cut(*victim);

  EXPECT_TRUE(victim->Connected());  // not known until used
  try {
    victim->QueryValue("select 1 from rdb$database");
    FAIL() << "still alive";
  } catch (const db::DbError& e) {
    EXPECT_TRUE(e.IsConnectionLost()) << e.what();
  }
  EXPECT_FALSE(victim->Connected());
  EXPECT_TRUE(victim->Lost());
  EXPECT_FALSE(tr.InTransaction());
  tr.Rollback();  // nothing to end, no error
  // Every later use says the same, until the connection is made again.
  const uint64_t uses = victim->LostUses();
  EXPECT_FALSE(victim->Execute("select 1 from rdb$database"));
  try {
    tr.StartTransaction();
    FAIL() << "started on a lost connection";
  } catch (const db::DbError& e) {
    EXPECT_TRUE(e.IsConnectionLost()) << e.what();
  }
  EXPECT_EQ(victim->LostUses(), uses + 2);

  // An edit made while the connection is gone stays pending and is written once it is back.
  ds.Edit();
  ds.FieldByName("TEXT").SetAsString("b2");
  EXPECT_THROW(ds.Post(), db::DbError);
  EXPECT_EQ(ds.State(), db::dsEdit);

  victim->Open();  // the same settings, a new attachment
  EXPECT_TRUE(victim->Connected());
  EXPECT_FALSE(victim->Lost());
  // The dataset kept its rows, position and edit; its statements are prepared again.
  ASSERT_TRUE(ds.Active());
  EXPECT_EQ(ds.RecordCount(), 2);
  EXPECT_EQ(ds.FieldByName("IDKEY").AsInteger(), 2);
  ds.Post();
  EXPECT_EQ(victim->QueryValue("select TEXT from HDR where IDKEY=2").AsString(), "b2");
  ds.FullRefresh();
  EXPECT_EQ(ds.FieldByName("TEXT").AsString(), "b2");
  EXPECT_EQ(victim->QueryValue("select 1 from rdb$database").AsInteger(), 1);

  // Closed on purpose, the datasets close with it as always.
  victim->Close();
  EXPECT_FALSE(ds.Active());
}

TEST(DroppedConnection, AFailedAttemptStaysLostAndTheNextOneAttaches) {
  // The database file is away (as a server that is down): the attempt fails and nothing of
  // the session's state is dropped.
  const std::string file = testdb::Temp("moving.fdb");
  ASSERT_EQ(std::system(("cp " + testdb::Path() + " " + file).c_str()), 0);
  db::Database victim;
  victim.DatabaseName = file;
  victim.DBParams = {"user_name=SYSDBA", "lc_ctype=UTF8"};
  victim.Open();
  db::DataSet ds(&victim);
  db::Transaction tr(&victim);
  ds.SetTransaction(&tr);
  ds.SetSelectSQL("select 1 as ONE from rdb$database");
  ds.Open();
  Cut(victim);
  EXPECT_FALSE(victim.Ping());
  ASSERT_EQ(std::rename(file.c_str(), (file + ".away").c_str()), 0);
  ASSERT_TRUE(AttachesNoMore(file)) << file;
  EXPECT_THROW(victim.Open(), db::DbError);
  EXPECT_TRUE(victim.Lost());
  EXPECT_TRUE(ds.Active());
  try {
    victim.QueryValue("select 1 from rdb$database");
    FAIL();
  } catch (const db::DbError& e) {
    EXPECT_TRUE(e.IsConnectionLost()) << e.what();
  }
  ASSERT_EQ(std::rename((file + ".away").c_str(), file.c_str()), 0);
  victim.Open();
  EXPECT_TRUE(victim.Connected());
  ds.FullRefresh();
  EXPECT_EQ(ds.FieldByName("ONE").AsInteger(), 1);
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
