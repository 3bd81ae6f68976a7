// The demo database and the data layer over TCP on a Firebird server: the database file
// belongs to the server's user, the layer talks to it through the client library.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "DemoDb.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

namespace {

// Set by scripts/test after scripts/fbserver.sh start.
std::string Env(const char* name) {
  // Returns an empty string for an unset variable; an empty server value is what makes every test
  // of the suite skip.
  const char* v = std::getenv(name);
  return v ? v : "";
}

// All tests share one database on the server, created once per suite and dropped after it; each
// test first checks that a server is configured and that the creation worked.
class ServerDatabase : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = Env("SERVANTO_FBSERVER");
    if (server_.empty()) return;
    password_ = Env("SERVANTO_FBSERVER_PASSWORD");
    // The process id in the file name keeps separate test runs on one server from sharing a
    // database file.
    file_ = Env("SERVANTO_FBSERVER_DATA") + "/servanto-server-test-" + std::to_string(getpid()) +
            ".fdb";
    // The password rides in the create script's own environment, so the script logs in as the
    // server's administrator.
    auto r = fixtures::RunCommand("ISC_PASSWORD=" + fixtures::ShellQuote(password_) + " " +
                                  fixtures::ShellQuote(fixtures::RepoRoot() + "/db/create-db.sh") +
                                  " " + fixtures::ShellQuote(Name()) + " UTF8");
    // A failed creation is only recorded here; SetUp then fails every test with the script's
    // output as the message.
    created_ = r.status == 0;
    createOutput_ = r.output;
  }

  static void TearDownTestSuite() {
    // Dropping is attempted only for a database this suite created.
    if (created_) fixtures::RunIsql(Name(), "DROP DATABASE;", {"UTF8", "SYSDBA", password_});
  }

  void SetUp() override {
    // The skip must come before the creation check: without a server, created_ stays false and the
    // assert would fail instead of skipping.
    if (server_.empty()) GTEST_SKIP() << "no Firebird server: run scripts/fbserver.sh start";
    ASSERT_TRUE(created_) << createOutput_;
  }

  static std::string Name() { return server_ + ":" + file_; }

  // Each call opens a fresh connection with the given character set; the caller owns it and it
  // closes when the pointer is released.
  static std::unique_ptr<db::Database> Connect(const std::string& charset) {
    auto d = std::make_unique<db::Database>();
    d->DatabaseName = Name();
    d->DBParams = {"user_name=SYSDBA", "password=" + password_, "lc_ctype=" + charset};
    d->Open();
    return d;
  }

  static inline std::string server_, password_, file_, createOutput_;
  static inline bool created_ = false;
};

TEST_F(ServerDatabase, FileIsCreatedByTheServerAndOwnedByItsUser) {
  struct stat st {};
  // the test runs as root and may look into the server's folder
  ASSERT_EQ(stat(file_.c_str(), &st), 0) << file_;
  // The command's output ends with a newline, hence the "\n" appended to the file's owner id.
  auto r = fixtures::RunCommand("id -u firebird");
  EXPECT_EQ(std::to_string(st.st_uid) + "\n", r.output);
}

TEST_F(ServerDatabase, OneOffCallsReadAndWriteOverTcp) {
  for (const std::string charset : {"WIN1251", "UTF8"}) {
    auto d = Connect(charset);
    EXPECT_EQ(d->QueryValue("select text from company").AsString(), "ТОВ «Смачна хата»") << charset;
    EXPECT_EQ(d->QueryValueWithParams("Select count(idkey) from Dealership03 a where a.isgo<>2 and "
                                      "a.xf_print=0 and a.idinvoice03=?idkey",
                                      {rtl::Variant(5002)})
                  .AsInteger(),
              1)
        << charset;
    // Hungarian words of the statements reach a WIN1251 connection as "?"
    EXPECT_FALSE(d->QueryValue("select 'Készpénz' from rdb$database").AsString().empty());
    // Execute reports a failed statement by returning false, while QueryValue raises DbError for
    // the same kind of error.
    EXPECT_FALSE(d->Execute("update nosuchtable set x=1"));
    EXPECT_THROW(d->QueryValue("select x from nosuchtable"), db::DbError);
  }
  auto d = Connect("WIN1251");
  EXPECT_TRUE(d->Execute(
      " update dealership03 set XF_PRINT=1 where idinvoice03=5002 and XF_PRINT=0 and isgo<>2"));
  EXPECT_EQ(d->QueryValue("select xf_print from dealership03 where idkey=5104").AsInteger(), 1);
}

TEST_F(ServerDatabase, BillClaimOfOneConnectionStopsAnother) {
  auto a = Connect("WIN1251");
  auto b = Connect("WIN1251");
  // With nowait, a conflicting update fails at once instead of waiting for the other transaction
  // to end.
  db::Transaction ta(a.get()), tb(b.get());
  ta.TRParams = tb.TRParams = {"read_committed", "rec_version", "nowait"};
  db::Query lockA(a.get(), &ta), lockB(b.get(), &tb);
  for (db::Query* q : {&lockA, &lockB}) {
    // Setting IDKey to itself changes nothing but takes a row lock on bill 5001 for the
    // transaction.
    q->SetSQL("Update Invoice03  set IDKey=IDKey\nwhere IDKey=?IDKey");
    q->ParamByName("IDKey").SetAsInteger(5001);
  }
  // A's transaction holds the row lock until ta ends.
  lockA.ExecQuery();
  try {
    lockB.ExecQuery();
    ADD_FAILURE() << "the second claim went through";
  } catch (const db::DbError& e) {
    EXPECT_TRUE(e.IsLockConflict()) << e.what();
  }
  // After the failed update B's transaction may or may not still be running, so it is rolled back
  // only if it is.
  if (tb.InTransaction()) tb.Rollback();
  ta.Rollback();
  // Once A has rolled back, the same update goes through; the rollback after it leaves the bill
  // unchanged.
  lockB.ExecQuery();  // free again
  tb.Rollback();
}

// What a login to a server's file that does not exist meets: past the login, the file fails.
std::string LoginAnswer(const std::string& server, const std::string& data,
                        const std::string& password) {
  // The file none.fdb never exists: an "I/O error" means the login was accepted, a message
  // mentioning the password means it was refused, and anything else is returned whole for the
  // failure message.
  auto r = fixtures::RunIsql(server + ":" + data + "/none.fdb", "select 1 from rdb$database;",
                             {"UTF8", "SYSDBA", password});
  if (r.output.find("I/O error") != std::string::npos) return "in";
  if (r.output.find("password") != std::string::npos) return "refused";
  return r.output;
}

// Another checkout's instance: a folder of its own, started and stopped while the suite's
// server serves.
TEST_F(ServerDatabase, AnotherInstanceRunsBesideAndStopsAlone) {
  // mkdtemp replaces the X's in place with a unique name.
  char folder[] = "/tmp/servanto-fbserver-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  chmod(folder, 0755);  // the server's user reaches it
  const std::string script = "SERVANTO_FBSERVER_STATE=" + fixtures::ShellQuote(folder) + " " +
                             fixtures::ShellQuote(fixtures::RepoRoot() + "/scripts/fbserver.sh");
  auto started = fixtures::RunCommand(script + " start 2>&1");
  std::map<std::string, std::string> other;
  // Only lines of the form "export NAME=value" are kept; substr(7) skips the "export " prefix.
  std::istringstream lines(fixtures::RunCommand(script + " env 2>&1").output);
  for (std::string line; std::getline(lines, line);) {
    auto eq = line.find('=');
    if (line.rfind("export ", 0) == 0 && eq != std::string::npos)
      other[line.substr(7, eq - 7)] = line.substr(eq + 1);
  }
  if (started.status == 0) {
    EXPECT_NE(other["SERVANTO_FBSERVER"], server_);
    EXPECT_NE(other["SERVANTO_FBSERVER_PASSWORD"], password_);
    EXPECT_EQ(LoginAnswer(other["SERVANTO_FBSERVER"], other["SERVANTO_FBSERVER_DATA"],
                          other["SERVANTO_FBSERVER_PASSWORD"]),
              "in");
    // each instance has a security database of its own
    EXPECT_EQ(LoginAnswer(other["SERVANTO_FBSERVER"], other["SERVANTO_FBSERVER_DATA"], password_),
              "refused");
  } else {
    ADD_FAILURE() << started.output;
  }
  // The stop runs whether or not the start worked, so a half-started instance is still shut down.
  auto stopped = fixtures::RunCommand(script + " stop 2>&1");
  EXPECT_EQ(stopped.status, 0) << stopped.output;
  if (started.status == 0) {
    // Once stopped, the other instance no longer lets anyone in.
    EXPECT_NE(LoginAnswer(other["SERVANTO_FBSERVER"], other["SERVANTO_FBSERVER_DATA"],
                          other["SERVANTO_FBSERVER_PASSWORD"]),
              "in");
  }
  rmdir(folder);

  // the suite's server went on serving through both
  EXPECT_EQ(Connect("UTF8")->QueryValue("select text from company").AsString(),
            "ТОВ «Смачна хата»");
  // The suite's own server must still accept its password after the other instance's start and
  // stop.
  EXPECT_EQ(LoginAnswer(server_, Env("SERVANTO_FBSERVER_DATA"), password_), "in");
}

}  // namespace
