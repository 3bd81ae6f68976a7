// Sign-in by password and the rights test, against the demo database.
#include <gtest/gtest.h>

#include "DemoDb.h"
#include "ShellHarness.h"

namespace shelltest {
namespace {

// The rights key used for sale; the cases below grant it to 5551234 and the type 1 user and refuse
// it to 4444.
const std::string kSale = "lmxresource.vlm_res_kassalmxresource.vlm_res_mw_sale";

struct Attempt {
  int key = 0;  // the signed-in user's key; 0 when refused
  std::string message;
};

// preset seeds the message so a test can tell whether LoginCheck left it untouched. On success the
// key comes from xf_UserName, the signed-in user's row.
Attempt SignIn(ShellSession& s, const std::string& password, const std::string& preset = "") {
  return s.Run([&](TUniMainModule& m) {
    Attempt a;
    a.message = preset;
    if (m.LoginCheck(password, a.message)) a.key = m.xf_UserName.FieldByName("IDKEY").AsInteger();
    return a;
  });
}

class SignInTest : public ::testing::Test {
 protected:
  // One database for the suite, created once and then extended with rows that only these tests
  // use.
  static void SetUpTestSuite() {
    database = fixtures::CreateDemoDatabase();
    Arrange a(database);
    // A two-character password, a quote in a password, and users whose rights lists test the
    // line-end rule.
    a.Sql(
        "insert into USERPRIVILAGE (IDKEY, USERNAME, PRIVILAGELIST, TEXT, IDPASSWORD, IDACTIVE, "
        "USERTYPE) values (20, 'short', null, 'Short', '12', 0, 0)");
    // The SQL literal 'o''k77' stores the password o'k77, which the quote cases type.
    a.Sql(
        "insert into USERPRIVILAGE (IDKEY, USERNAME, PRIVILAGELIST, TEXT, IDPASSWORD, IDACTIVE, "
        "USERTYPE) values (21, 'quote', null, 'O''Neil', 'o''k77', 0, 0)");
    // A list holding one key followed by its carriage return: granted exactly.
    a.Sql(
        "insert into USERPRIVILAGE (IDKEY, USERNAME, PRIVILAGELIST, TEXT, IDPASSWORD, IDACTIVE, "
        "USERTYPE) values (22, 'writeoff', 'lmxresource.lmx_invoice04' || ascii_char(13), "
        "'Write-off', '7070', 0, 0)");
    // Its second key has no carriage return after it, so only the first one counts, as the 7171
    // cases show.
    a.Sql(
        "insert into USERPRIVILAGE (IDKEY, USERNAME, PRIVILAGELIST, TEXT, IDPASSWORD, IDACTIVE, "
        "USERTYPE) values (23, 'noend', 'lmxresource.lmx_invoice04' || ascii_char(13) || "
        "'lmxresource.lmx_invoice05', 'No end', '7171', 0, 0)");
  }
  // Rewritten before each test because some tests point the settings at other databases.
  void SetUp() override { WriteSettings({.database = database}); }

  static std::string database;
};
std::string SignInTest::database;

// "9000" finds adm9000 by its last four characters, and "1234" finds 5551234. "000" and "adm900"
// match neither whole nor as the last four, so they are refused. A two-character password matches
// only when typed whole, so "2" and "112" fail.
TEST_F(SignInTest, PasswordFindsTheUserWholeOrByItsLastFourCharacters) {
  const std::string wrong = "Пароль не вірний";
  const std::string blocked = "Доступ заблоковано";
  struct Case {
    std::string typed;
    int key;
    std::string message;
  } cases[] = {
      {"adm9000", 1, ""},         // seven characters, whole
      {"9000", 1, ""},            // its last four
      {"000", 0, wrong},          // fewer than four of the end
      {"adm900", 0, wrong},       // the start
      {" \t5551234\r\n", 2, ""},  // blanks and control characters around it
      {"1234", 2, ""},
      {"555 1234", 0, wrong},
      {"12", 20, ""},  // a two-character password, exactly
      {"2", 0, wrong},
      {"112", 0, wrong},
      {"o'k77", 21, ""},  // a quote is data, not SQL
      {"k77' or '1'='1", 0, wrong},
      {"3333", 0, blocked},  // a blocked user
      {"", 0, wrong},        // nothing typed
      {"    ", 0, wrong},
      {"ADM9000", 0, wrong},             // letter case counts
      {std::string(60, '7'), 0, wrong},  // longer than any stored password
  };
  // One session for every case: each attempt stands on its own, and the harness rule's waits of a
  // few milliseconds do not change the answers.
  ShellSession s;
  for (const Case& c : cases) {
    SCOPED_TRACE("typed \"" + c.typed + "\"");
    Attempt a = SignIn(s, c.typed);
    EXPECT_EQ(a.key, c.key);
    EXPECT_EQ(a.message, c.message);
  }
}

TEST_F(SignInTest, MessageFollowsTheSessionLanguage) {
  ShellSession s("_Lang=3");
  EXPECT_EQ(SignIn(s, "nope").message, "Password is incorrect");
  EXPECT_EQ(SignIn(s, "3333").message, "Access denided");
}

TEST_F(SignInTest, WithoutDatabaseTheMessageIsNoConnection) {
  WriteSettings({.database = fixtures::TempPath("missing.fdb")});
  ShellSession s;
  EXPECT_EQ(SignIn(s, "adm9000").message, "no connection");
}

// Without the IDPASSWORD column the user query fails; the sign-in is refused with the message left
// as given, and exactly one reopen line naming xf_UserName is logged.
TEST_F(SignInTest, FailedUserQueryLeavesTheMessageAndIsLogged) {
  std::string broken = fixtures::CreateDemoDatabase();
  Arrange(broken).Sql("alter table USERPRIVILAGE drop IDPASSWORD");
  WriteSettings({.database = broken});
  ShellSession s;
  size_t log = LogSize();
  Attempt a = SignIn(s, "adm9000", "as given");
  EXPECT_EQ(a.key, 0);
  EXPECT_EQ(a.message, "as given");
  std::vector<std::string> reopen;
  for (const std::string& line : LogMessagesSince(log))
    if (line.rfind("ReOpen DataSet ", 0) == 0) reopen.push_back(line);
  ASSERT_EQ(reopen.size(), 1u);
  EXPECT_EQ(reopen[0].rfind("ReOpen DataSet xf_UserName ", 0), 0u) << reopen[0];
}

// Before any sign-in, neither form of the check grants, and the form that reports refusals (true)
// shows nothing.
TEST_F(SignInTest, RightsBeforeSignInAreRefusedSilently) {
  ShellSession s;
  EXPECT_FALSE(s.Run([](TUniMainModule& m) {
    return m.checkWRights(kSale, true) || m.checkWRights(kSale, false);
  }));
  EXPECT_TRUE(s.TakeMessages().empty());
}

// A key is granted only when it appears in the list followed by a carriage return, with exact
// letter case; type 1 users are granted any key.
TEST_F(SignInTest, RightIsGrantedByItsKeyFollowedByCarriageReturn) {
  struct Case {
    std::string password, key;
    bool granted;
  } cases[] = {
      {"adm9000", kSale, true},  // type 1, empty privilege list
      {"adm9000", "anything at all", true},
      {"5551234", kSale, true},
      {"5551234", "lmxresource.lmx_invoice04", false},
      {"5551234", "lmxresource.vlm_res_kassa", false},  // a prefix of a granted key
      {"7070", "lmxresource.lmx_invoice04", true},
      {"7070", "lmxresource.lmx_invoice05", false},
      {"7070", "LMXRESOURCE.LMX_INVOICE04", false},  // exact letter case
      {"7070", "lmxresource.lmx_invoice0", false},
      {"7171", "lmxresource.lmx_invoice04", true},
      {"7171", "lmxresource.lmx_invoice05", false},  // last key without its line end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password + " " + c.key);
    ShellSession s;
    // Asserted, because a refused sign-in would leave no user to check rights for.
    ASSERT_NE(SignIn(s, c.password).key, 0);
    EXPECT_EQ(s.Run([&](TUniMainModule& m) { return m.checkWRights(c.key, false); }), c.granted);
    EXPECT_TRUE(s.TakeMessages().empty());
  }
}

// With true, a refusal shows a message naming the key's translation when one exists ("Продаж" for
// kSale), otherwise the key itself.
TEST_F(SignInTest, RefusalShowsTheTranslatedKeyOrTheKeyItself) {
  // 4444: a stock clerk without the sale right; 5551234: a waiter without stock rights.
  struct Case {
    std::string cookie, password, key, message;
  } cases[] = {
      {"", "4444", kSale, "Дана функція не доступна [Продаж]"},
      {"_Lang=3", "4444", kSale, "Access denided [Sale]"},
      {"", "5551234", "lmxresource.lmx_invoice01",
       "Дана функція не доступна [lmxresource.lmx_invoice01]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cookie + " " + c.key);
    ShellSession s(c.cookie);
    ASSERT_NE(SignIn(s, c.password).key, 0);
    // Drops the sign-in's messages so that only the refusal's message is compared.
    s.TakeMessages();
    EXPECT_FALSE(s.Run([&](TUniMainModule& m) { return m.checkWRights(c.key, true); }));
    EXPECT_EQ(s.TakeMessages(), std::vector<std::string>{c.message});
  }
}

// Each check reads the user's row again, so changes made through Arrange after sign-in take effect
// on the next check.
TEST_F(SignInTest, RightsAreReadAgainOnEveryTest) {
  std::string database = fixtures::CreateDemoDatabase();
  WriteSettings({.database = database});
  Arrange a(database);
  ShellSession s;
  ASSERT_EQ(SignIn(s, "4444").key, 5);
  auto has = [&](const std::string& key) {
    return s.Run([&](TUniMainModule& m) { return m.checkWRights(key, false); });
  };
  EXPECT_FALSE(has(kSale));
  // The key is bound as a parameter and followed by a carriage return, which grants it by the
  // line-end rule.
  a.Sql(
      "update USERPRIVILAGE set PRIVILAGELIST = PRIVILAGELIST || ? || ascii_char(13) "
      "where IDKEY = 5",
      {rtl::Variant(kSale)});
  EXPECT_TRUE(has(kSale));
  a.Sql("update USERPRIVILAGE set PRIVILAGELIST = null where IDKEY = 5");
  EXPECT_FALSE(has("lmxresource.lmx_invoiceinv"));
  a.Sql("update USERPRIVILAGE set USERTYPE = 1 where IDKEY = 5");
  EXPECT_TRUE(has("lmxresource.lmx_invoiceinv"));
  // Blocked in the back office after signing in: no right any more, not even for type 1.
  a.Sql("update USERPRIVILAGE set IDACTIVE = -1 where IDKEY = 5");
  EXPECT_FALSE(has("lmxresource.lmx_invoiceinv"));
}

}  // namespace
}  // namespace shelltest
