#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "TestDb.h"
#include "common/UCommonDB.h"
#include "common/Ucommon.h"
#include "platform/db/Transaction.h"

namespace {

using rtl::Variant;

class HelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetExeFileNameForTesting(testdb::Temp("helpers-" + std::to_string(++counter)));
    d = testdb::Connect("UTF8");
    d->ExecSQL("delete from DEA");
    d->ExecSQL("delete from HDR");
    d->ExecSQL("insert into HDR (IDKEY, TEXT) values (1, 'a')");
    tr.SetDefaultDatabase(d.get());
    tr.TRParams = {"read", "read_committed", "rec_version", "nowait"};
  }
  void TearDown() override { SetExeFileNameForTesting(""); }

  std::vector<std::string> LogLines() {
    std::ifstream in(GetLogFileName());
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // date TAB time TAB message
      size_t t = line.find('\t', line.find('\t') + 1);
      out.push_back(t == std::string::npos ? line : line.substr(t + 1));
    }
    return out;
  }

  std::unique_ptr<db::DataSet> Make(const std::string& name, const std::string& sql) {
    auto ds = std::make_unique<db::DataSet>(d.get());
    ds->Name = name;
    ds->SetTransaction(&tr);
    ds->SetSelectSQL(sql);
    return ds;
  }

  static inline int counter = 0;
  std::unique_ptr<db::Database> d;
  db::Transaction tr;
};

TEST_F(HelpersTest, ConnectDatabaseLogsOnlyWhatItDoes) {
  db::Database fresh;
  fresh.DatabaseName = testdb::Path();
  fresh.DBParams = {"user_name=SYSDBA", "password=masterkey", "lc_ctype=UTF8"};
  EXPECT_TRUE(ConnectDatabase(fresh));
  EXPECT_TRUE(ConnectDatabase(fresh));  // already open: no second line
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Database Open"}));

  db::Database missing;
  missing.DatabaseName = testdb::Temp("nowhere.fdb");
  missing.DBParams = {"user_name=SYSDBA"};
  EXPECT_FALSE(ConnectDatabase(missing));
  auto lines = LogLines();
  ASSERT_EQ(lines.size(), 2u);
  // The TAB between the error and the name shows as its escape.
  const std::string suffix = "\\t" + missing.DatabaseName;
  EXPECT_GT(lines[1].size(), suffix.size() + 5);
  EXPECT_EQ(lines[1].substr(lines[1].size() - suffix.size()), suffix);
}

TEST_F(HelpersTest, ConnectDatabaseReopensALostConnection) {
  const Variant id = d->QueryValue("select current_connection from rdb$database");
  testdb::Connect()->ExecSQL("delete from mon$attachments where mon$attachment_id = :id", {id});
  EXPECT_FALSE(d->Execute("select 1 from rdb$database"));
  EXPECT_FALSE(d->Connected());
  EXPECT_TRUE(ConnectDatabase(*d));
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Database Open"}));
  EXPECT_EQ(d->QueryValue("select 1 from rdb$database").AsInteger(), 1);
}

TEST_F(HelpersTest, ReopenDataSetsStopsAtTheFirstFailureAndClosesTheList) {
  auto a = Make("A", "select * from HDR");
  auto b = Make("B", "select * from HDR where IDKEY = :k @@Bad%@");
  auto c = Make("C", "select * from DEA");
  EXPECT_TRUE(ReopenDataSets({}, false));
  EXPECT_TRUE(ReopenDataSets({a.get(), b.get(), c.get()}, false));
  EXPECT_TRUE(a->Active() && b->Active() && c->Active());

  std::vector<std::string> order;
  for (auto* ds : {a.get(), b.get(), c.get()}) {
    ds->BeforeOpen = [&order](db::DataSet& x) { order.push_back("open " + x.Name); };
    ds->BeforeClose = [&order](db::DataSet& x) { order.push_back("close " + x.Name); };
  }
  b->ParamByName("bad").SetAsString(" and NO_SUCH_COLUMN = 1");
  EXPECT_FALSE(ReopenDataSets({a.get(), b.get(), c.get()}, false));
  EXPECT_FALSE(a->Active() || b->Active() || c->Active());
  EXPECT_EQ(order, (std::vector<std::string>{"close A", "open A", "close B", "open B", "close A",
                                             "close C"}));
  auto lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("ReOpen DataSet B ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("NO_SUCH_COLUMN"), std::string::npos) << lines[0];
}

TEST_F(HelpersTest, ReopenOnlyActiveLeavesClosedOnesClosed) {
  auto a = Make("A", "select * from HDR");
  auto b = Make("B", "select * from HDR");
  a->Open();
  d->ExecSQL("insert into HDR (IDKEY, TEXT) values (2, 'b')");
  EXPECT_TRUE(ReopenDataSets({a.get(), b.get()}, true));
  EXPECT_TRUE(a->Active());
  EXPECT_EQ(a->RecordCount(), 2);
  EXPECT_FALSE(b->Active());
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(HelpersTest, CloseDataSetListClosesAndSwitchesFiltersOff) {
  auto a = Make("A", "select * from HDR");
  auto b = Make("B", "select * from HDR");
  a->Open();
  a->SetFiltered(true);
  b->SetFiltered(true);  // closed and filtered
  EXPECT_TRUE(CloseDataSetList({a.get(), b.get(), nullptr}));
  EXPECT_FALSE(a->Active() || b->Active());
  EXPECT_FALSE(a->Filtered() || b->Filtered());
}

TEST_F(HelpersTest, CopyFieldValuesByNameExceptOne) {
  auto src = Make("Src",
                  "select IDKEY as idkey, TEXT, 'x' as ONLY_SOURCE, cast(null as integer) as "
                  "XF_PRINT from HDR");
  src->Open();
  auto dst = Make("Dst", "select IDKEY, TEXT, XF_PRINT, MARK from HDR");
  db::Transaction w(d.get());
  dst->SetUpdateTransaction(&w);
  dst->Open();
  dst->Edit();
  dst->FieldByName("IDKEY").SetAsInteger(42);
  dst->FieldByName("XF_PRINT").SetAsInteger(3);
  uint64_t before = 0;
  int calls = 0;
  dst->OnCalcFields = [&](db::DataSet&) { ++calls; };
  before = dst->Version();
  CopyFieldValues(*src, *dst, "IDKEY", true);
  EXPECT_EQ(dst->FieldByName("IDKEY").AsInteger(), 42);  // "idkey" differs only in case
  EXPECT_EQ(dst->FieldByName("TEXT").AsString(), "a");
  EXPECT_TRUE(dst->FieldByName("XF_PRINT").IsNull());  // Null copied as Null
  EXPECT_FALSE(dst->ControlsDisabled());
  EXPECT_NE(dst->Version(), before);

  // An assignment the target refuses reaches the caller; earlier fields are copied.
  auto bad = Make("Bad", "select 'fine' as MARK, 'not a number' as XF_PRINT from rdb$database");
  bad->Open();
  EXPECT_THROW(CopyFieldValues(*bad, *dst, "IDKEY", true), db::DbError);
  EXPECT_EQ(dst->FieldByName("MARK").AsString(), "fine");
  EXPECT_FALSE(dst->ControlsDisabled());
  dst->Cancel();
}

}  // namespace
