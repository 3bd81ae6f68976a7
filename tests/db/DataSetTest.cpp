/*
 * Integration tests for db::DataSet against a live test database with HDR (header) and DEA
 * (detail) tables. The fixture connects, empties both tables and builds one read and one write
 * transaction. It routes every container event into `events` as "Name:Event" strings, so tests can
 * compare exact event orders. Each test configures a dataset, drives it through open, edit, post,
 * scroll, refresh and close, and then checks field values, dataset state and what another
 * connection sees in the database.
 */
#include <gtest/gtest.h>

#include "TestDb.h"
#include "common/UCommonDB.h"
#include "platform/db/DataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

namespace {

using rtl::Variant;

// Indexed directly by db::TKindDataSetEvent in the fixture's event handler, so the order here must
// match that enum's order exactly.
const char* const kEventNames[] = {"BeforeOpen",   "AfterOpen",    "BeforeClose",   "AfterClose",
                                   "BeforeInsert", "AfterInsert",  "BeforeEdit",    "AfterEdit",
                                   "BeforePost",   "AfterPost",    "BeforeCancel",  "AfterCancel",
                                   "BeforeDelete", "AfterDelete",  "BeforeScroll",  "AfterScroll",
                                   "OnNewRecord",  "OnCalcFields", "BeforeRefresh", "AfterRefresh"};

class DataSetTest : public ::testing::Test {
 protected:
  // Runs before each test, so every test starts with empty DEA and HDR tables and both
  // transactions idle.
  void SetUp() override {
    d = testdb::Connect("WIN1251");
    d->ExecSQL("delete from DEA");
    d->ExecSQL("delete from HDR");
    trRead.SetDefaultDatabase(d.get());
    // The read transaction is read-only; both use read_committed with rec_version and nowait, so a
    // read started after another session commits sees that work.
    trRead.TRParams = {"read", "read_committed", "rec_version", "nowait"};
    trWrite.SetDefaultDatabase(d.get());
    trWrite.TRParams = {"write", "read_committed", "rec_version", "nowait"};
    // Every container event is recorded first, then passed to the per-test `onEvent`, so a test's
    // handler sees the dataset after the event has been logged.
    container.OnDataSetEvent = [this](db::DataSet& ds, db::TKindDataSetEvent k) {
      // OnCalcFields fires once per loaded record, so it is logged only when a test sets
      // `recordCalc`; otherwise expected event lists would depend on the row count.
      if (k != db::deOnCalcFields || recordCalc) events.push_back(ds.Name + ":" + kEventNames[k]);
      if (onEvent) onEvent(ds, k);
    };
  }

  // A dataset over HDR writing through its own statements.
  void SetUpHeader(db::DataSet& ds, const std::string& where = "") {
    // The name prefixes each logged event, which gives the "Hdr:" strings in the expected lists.
    ds.Name = "Hdr";
    ds.SetDatabase(d.get());
    ds.SetTransaction(&trRead);
    ds.SetUpdateTransaction(&trWrite);
    ds.SetSelectSQL("select IDKEY, TEXT, AMOUNT, PRICE, XF_PRINT, MARK from HDR " + where +
                    " order by IDKEY");
    // The write statements bind field values by name; UPDATE, DELETE and REFRESH find the row
    // through :OLD_IDKEY rather than the possibly edited IDKEY.
    ds.InsertSQL =
        "insert into HDR (IDKEY, TEXT, AMOUNT, PRICE, XF_PRINT, MARK) "
        "values (:IDKEY, :TEXT, :AMOUNT, :PRICE, :XF_PRINT, :MARK)";
    ds.UpdateSQL =
        "update HDR set TEXT=:TEXT, AMOUNT=:AMOUNT, PRICE=:PRICE, XF_PRINT=:XF_PRINT, MARK=:MARK "
        "where IDKEY=:OLD_IDKEY";
    ds.DeleteSQL = "delete from HDR where IDKEY=:OLD_IDKEY";
    ds.RefreshSQL =
        "select IDKEY, TEXT, AMOUNT, PRICE, XF_PRINT, MARK from HDR where IDKEY=:OLD_IDKEY";
    // IDKEY is filled from the DOCUMENTGEN generator when a record is created (see the generator
    // test), so tests never set the key of header rows.
    ds.SetGenerator("DOCUMENTGEN", "IDKEY");
    // With AutoCommit the write transaction is committed after each post or delete, and
    // RefreshAfterPost re-reads the row through RefreshSQL afterwards.
    ds.AutoCommit = true;
    ds.RefreshAfterPost = true;
    ds.Container = &container;
  }

  // Writes only IDKEY and TEXT; every other HDR column is left to its default or Null, which
  // several tests depend on.
  void Insert(int key, const std::string& text) {
    d->ExecSQL("insert into HDR (IDKEY, TEXT) values (:k, :t)", {Variant(key), Variant(text)});
  }

  std::unique_ptr<db::Database> d;
  db::Transaction trRead, trWrite;
  db::DataSetsContainer container;
  std::vector<std::string> events;
  bool recordCalc = false;
  // Optional extra reaction to container events, replaced per test; cleared to nullptr when a test
  // wants later events only logged.
  std::function<void(db::DataSet&, db::TKindDataSetEvent)> onEvent;
};

// The alias "caption" and the quoted "Mixed" both come back upper-cased, and the second IDKEY
// (from the self-join) gets the suffix _1 so names stay unique.
TEST_F(DataSetTest, FieldsComeInSelectOrderWithUpperCaseNames) {
  Insert(1, "a");
  db::DataSet ds(d.get());
  ds.SetTransaction(&trRead);
  ds.SetSelectSQL(
      "select h.TEXT as caption, h.idkey, h.AMOUNT, h.PRICE, h.QTY, h.IDDATE, h.STAMP, "
      "h.T, h.NOTE, h.PIC, h.CODE, h.BIG, h.XF_PRINT, g.IDKEY, 'x' || h.TEXT as \"Mixed\" "
      "from HDR h join HDR g on g.IDKEY = h.IDKEY");
  ds.Open();
  std::vector<std::string> names;
  for (db::Field* f : ds.Fields()) names.push_back(f->FieldName());
  EXPECT_EQ(names, (std::vector<std::string>{"CAPTION", "IDKEY", "AMOUNT", "PRICE", "QTY", "IDDATE",
                                             "STAMP", "T", "NOTE", "PIC", "CODE", "BIG", "XF_PRINT",
                                             "IDKEY_1", "MIXED"}));
  // Name lookup is case-insensitive: "Caption" finds CAPTION. FindField reports a missing name
  // with nullptr, while FieldByName throws DbError.
  EXPECT_EQ(&ds.FieldByName("Caption"), ds.Fields()[0]);
  EXPECT_EQ(ds.FindField("nope"), nullptr);
  EXPECT_THROW(ds.FieldByName("nope"), db::DbError);
  struct {
    const char* name;
    db::FieldType type;
    int size, scale;
  } const expect[] = {
      {"CAPTION", db::FieldType::String, 100, 0},  {"IDKEY", db::FieldType::Integer, 0, 0},
      {"AMOUNT", db::FieldType::BCD, 0, 6},        {"PRICE", db::FieldType::BCD, 0, 3},
      {"QTY", db::FieldType::Float, 0, 0},         {"IDDATE", db::FieldType::Date, 0, 0},
      {"STAMP", db::FieldType::DateTime, 0, 0},    {"T", db::FieldType::Time, 0, 0},
      {"NOTE", db::FieldType::Memo, 0, 0},         {"PIC", db::FieldType::Blob, 0, 0},
      {"CODE", db::FieldType::String, 5, 0},       {"BIG", db::FieldType::Largeint, 0, 0},
      {"XF_PRINT", db::FieldType::Smallint, 0, 0},
  };
  for (const auto& e : expect) {
    const db::Field& f = ds.FieldByName(e.name);
    EXPECT_EQ(f.DataType(), e.type) << e.name;
    EXPECT_EQ(f.Size(), e.size) << e.name;
    EXPECT_EQ(f.Scale(), e.scale) << e.name;
  }
  // Origin names the source table of a plain column; a computed expression such as MIXED has none.
  EXPECT_EQ(ds.FieldByName("IDKEY").Origin(), "HDR");
  EXPECT_EQ(ds.FieldByName("MIXED").Origin(), "");
}

TEST_F(DataSetTest, ExactNumberSurvivesReadCopyAndPost) {
  // 123456789.123456 has 15 significant digits; the test expects it back unrounded as
  // Scaled{123456789123456, 6}, that is the integer mantissa with 6 decimal places.
  d->ExecSQL(
      "insert into HDR (IDKEY, AMOUNT, PRICE, TEXT) values (1, 123456789.123456, 0.125, 'src')");
  db::DataSet src(d.get());
  src.SetTransaction(&trRead);
  src.SetSelectSQL("select IDKEY, AMOUNT, PRICE, TEXT, 'only here' as EXTRA from HDR");
  src.Open();
  EXPECT_EQ(src.FieldByName("AMOUNT").Value(), Variant(rtl::Scaled{123456789123456, 6}));

  db::DataSet dst;
  SetUpHeader(dst);
  // No container here, so none of this dataset's events are logged.
  dst.Container = nullptr;
  dst.Open();
  dst.Append();
  const int key = dst.FieldByName("IDKEY").AsInteger();
  // Copies fields matched by name from src into the appended record, skipping IDKEY; the generated
  // key is kept, and EXTRA, which dst lacks, is ignored.
  CopyFieldValues(src, dst, "idkey", false);
  EXPECT_EQ(dst.FieldByName("IDKEY").AsInteger(), key);
  dst.Post();
  // Read back through the database, the amount is still exact after the post, and the dataset's
  // own string form keeps all six decimals.
  EXPECT_EQ(d->QueryValueWithParams("select AMOUNT from HDR where IDKEY=:k", {Variant(key)}),
            Variant(rtl::Scaled{123456789123456, 6}));
  EXPECT_EQ(dst.FieldByName("AMOUNT").AsString(), "123456789.123456");
  EXPECT_EQ(dst.FieldByName("TEXT").AsString(), "src");
}

TEST_F(DataSetTest, EveryEventArrivesInItsOrder) {
  Insert(1, "first");
  db::DataSet ds;
  SetUpHeader(ds);
  // The dataset's own handlers run after the container's event for the same step, as the expected
  // lists below show ("Hdr:BeforePost" before "own:BeforePost").
  ds.BeforePost = [&](db::DataSet&) { events.push_back("own:BeforePost"); };
  ds.AfterPost = [&](db::DataSet&) { events.push_back("own:AfterPost"); };
  std::vector<std::string> checks;
  onEvent = [&](db::DataSet& x, db::TKindDataSetEvent k) {
    // At OnNewRecord the generator has already filled IDKEY, recorded as "key set".
    if (k == db::deOnNewRecord) {
      checks.push_back("key " + std::string(x.FieldByName("IDKEY").IsNull() ? "missing" : "set"));
    }
    // A value set in the container's BeforePost handler is still written by that post, as checked
    // after it.
    if (k == db::deBeforePost && x.State() == db::dsInsert) {
      x.FieldByName("MARK").SetAsString("set in before-post");
    }
    // Only refreshes run in browse state are recorded, that is the re-read after a post and the
    // explicit Refresh; by then the write transaction has already been committed.
    if (k == db::deBeforeRefresh && x.State() == db::dsBrowse) {
      checks.push_back(std::string("refresh: write tr ") +
                       (trWrite.InTransaction() ? "active" : "ended"));
    }
    // A second connection counts HDR rows, so "rows N" proves the post or delete was committed
    // before AfterPost or AfterDelete fired.
    if (k == db::deAfterPost || k == db::deAfterDelete) {
      auto other = testdb::Connect();
      checks.push_back(std::string(kEventNames[k]) + ": write tr " +
                       (trWrite.InTransaction() ? "active" : "ended") + ", rows " +
                       other->QueryValue("select count(*) from HDR").AsString());
    }
  };

  // Runs one action and returns only the events it produced, since the list is cleared first.
  auto step = [&](auto fn) {
    events.clear();
    fn();
    return events;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(step([&] { ds.Open(); }), (V{"Hdr:BeforeOpen", "Hdr:AfterOpen", "Hdr:AfterScroll"}));
  EXPECT_EQ(step([&] { ds.Append(); }),
            (V{"Hdr:BeforeInsert", "Hdr:BeforeScroll", "Hdr:OnNewRecord", "Hdr:AfterInsert",
               "Hdr:AfterScroll"}));
  ds.FieldByName("TEXT").SetAsString("new");
  // Post order: before-post handlers, the insert, commit, the re-read of the row (Refresh events),
  // then after-post handlers.
  EXPECT_EQ(step([&] { ds.Post(); }), (V{"Hdr:BeforePost", "own:BeforePost", "Hdr:BeforeRefresh",
                                         "Hdr:AfterRefresh", "Hdr:AfterPost", "own:AfterPost"}));
  EXPECT_EQ(ds.FieldByName("MARK").AsString(), "set in before-post");
  EXPECT_EQ(step([&] { ds.Edit(); }), (V{"Hdr:BeforeEdit", "Hdr:AfterEdit"}));
  ds.FieldByName("TEXT").SetAsString("changed");
  EXPECT_EQ(step([&] { ds.Cancel(); }), (V{"Hdr:BeforeCancel", "Hdr:AfterCancel"}));
  // Cancel restored the value last posted, not the edited one.
  EXPECT_EQ(ds.FieldByName("TEXT").AsString(), "new");
  EXPECT_EQ(step([&] {
              ds.Edit();
              ds.FieldByName("TEXT").SetAsString("edited");
              ds.Post();
            }),
            (V{"Hdr:BeforeEdit", "Hdr:AfterEdit", "Hdr:BeforePost", "own:BeforePost",
               "Hdr:BeforeRefresh", "Hdr:AfterRefresh", "Hdr:AfterPost", "own:AfterPost"}));
  EXPECT_EQ(step([&] { ds.Refresh(); }), (V{"Hdr:BeforeRefresh", "Hdr:AfterRefresh"}));
  // Delete moves to a neighbouring row, hence the scroll events between BeforeDelete and
  // AfterScroll.
  EXPECT_EQ(step([&] { ds.Delete(); }),
            (V{"Hdr:BeforeDelete", "Hdr:BeforeScroll", "Hdr:AfterDelete", "Hdr:AfterScroll"}));
  EXPECT_EQ(step([&] { ds.First(); }), (V{"Hdr:BeforeScroll", "Hdr:AfterScroll"}));
  EXPECT_EQ(step([&] { ds.Close(); }), (V{"Hdr:BeforeClose", "Hdr:AfterClose"}));

  // Seven entries in order: the Append's key check, then refresh and AfterPost for the insert and
  // for the edit post, the explicit Refresh, and the delete with one row left.
  EXPECT_EQ(checks, (V{"key set", "refresh: write tr ended", "AfterPost: write tr ended, rows 2",
                       "refresh: write tr ended", "AfterPost: write tr ended, rows 2",
                       "refresh: write tr ended", "AfterDelete: write tr ended, rows 1"}));
  // Only the row inserted before the test remains, so the dataset's own row was removed from the
  // database.
  EXPECT_EQ(d->QueryValue("select TEXT from HDR").AsString(), "first");
}

TEST_F(DataSetTest, GeneratorKeyIsTakenAtCreationAndACancelLeavesAGap) {
  db::DataSet ds;
  SetUpHeader(ds);
  ds.Open();
  ds.Append();
  // The key is drawn from the generator when the record is appended, not at post time, so the
  // cancelled record still consumed its number.
  const int first = ds.FieldByName("IDKEY").AsInteger();
  ds.Cancel();
  EXPECT_TRUE(ds.IsEmpty());
  ds.Append();
  // With first = 5, the cancelled record used 5 and the next Append gets 6; 5 is never stored.
  EXPECT_EQ(ds.FieldByName("IDKEY").AsInteger(), first + 1);
  ds.Post();
  EXPECT_EQ(ds.RecordCount(), 1);
  EXPECT_EQ(d->QueryValue("select IDKEY from HDR").AsInteger(), first + 1);
}

TEST_F(DataSetTest, RefreshAfterPostShowsWhatTheDatabaseFilledIn) {
  Insert(1, "head");
  // The same insert is run twice, without and with RefreshAfterPost, to show the difference only
  // the re-read makes.
  for (bool refresh : {false, true}) {
    db::DataSet rows(d.get());
    rows.SetTransaction(&trRead);
    rows.SetUpdateTransaction(&trWrite);
    rows.SetSelectSQL("select * from DEA where IDHDR=:IDHDR order by IDKEY");
    rows.InsertSQL =
        "insert into DEA (IDKEY, IDHDR, TEXT, XF_PRINT) values (:IDKEY, :IDHDR, :TEXT, :XF_PRINT)";
    rows.RefreshSQL = "select * from DEA where IDKEY=:OLD_IDKEY";
    rows.SetGenerator("DOCUMENTGEN", "IDKEY");
    rows.AutoCommit = true;
    rows.RefreshAfterPost = refresh;
    // Parameter names are matched without regard to case (":IDHDR" set as "idhdr").
    rows.ParamByName("idhdr").SetAsInteger(1);
    rows.Open();
    rows.Append();
    rows.FieldByName("IDHDR").SetAsInteger(1);
    rows.FieldByName("TEXT").SetAsString("row");
    // The insert statement lists XF_PRINT, so Null is sent explicitly and the column default
    // cannot apply.
    EXPECT_TRUE(rows.FieldByName("XF_PRINT").IsNull());
    rows.Post();
    // The insert lists XF_PRINT as Null; the database's trigger makes it 0.
    if (refresh) {
      EXPECT_EQ(rows.FieldByName("XF_PRINT").Value(), Variant(0));
    } else {
      EXPECT_TRUE(rows.FieldByName("XF_PRINT").IsNull());
    }
  }
}

TEST_F(DataSetTest, AutoWriteListsSetColumnsAndUpdatesOnlyChangedOnes) {
  db::DataSet ds(d.get());
  ds.SetTransaction(&trRead);
  ds.SetUpdateTransaction(&trWrite);
  ds.SetSelectSQL("select h.*, 'calc' as COMPUTED from HDR h order by IDKEY");
  // Statements are built from the table, key and this column list; COMPUTED is not listed, so what
  // is set in it never reaches the database.
  ds.SetAutoWrite("HDR", "IDKEY", {"IDKEY", "TEXT", "MARK", "PRICE", "XF_PRINT"});
  ds.SetGenerator("DOCUMENTGEN", "IDKEY");
  ds.AutoCommit = true;
  ds.RefreshSQL = "select h.*, 'calc' as COMPUTED from HDR h where IDKEY=:OLD_IDKEY";
  ds.RefreshAfterPost = true;
  ds.Open();
  ds.Append();
  ds.FieldByName("TEXT").SetAsString("bill");
  ds.FieldByName("COMPUTED").SetAsString("never written");
  ds.Post();
  // XF_PRINT was not set, so the column default applied; the row was re-read.
  EXPECT_EQ(ds.FieldByName("XF_PRINT").Value(), Variant(0));
  // The re-read replaced the edited COMPUTED value with what the refresh query returns.
  EXPECT_EQ(ds.FieldByName("COMPUTED").AsString(), "calc");
  const Variant key = ds.FieldByName("IDKEY").Value();

  // Another session changes MARK; this one changes TEXT only: both changes stay.
  auto other = testdb::Connect();
  // Another connection changes MARK between this dataset's read and its next post.
  other->ExecSQL("update HDR set MARK='theirs' where IDKEY=:k", {key});
  ds.Edit();
  ds.FieldByName("TEXT").SetAsString("mine");
  // Clearing a field that was already Null does not count as a change, so PRICE stays out of the
  // update.
  ds.FieldByName("PRICE").Clear();  // unchanged: it was Null
  ds.Post();
  // Only TEXT is in the generated update, so the other session's MARK survives; the re-read after
  // the post then shows "theirs" in the dataset too.
  EXPECT_EQ(other->QueryValueWithParams("select TEXT || '/' || MARK from HDR where IDKEY=:k", {key})
                .AsString(),
            "mine/theirs");
  EXPECT_EQ(ds.FieldByName("MARK").AsString(), "theirs");

  // Nothing changed: no statement, so the write transaction is not even started.
  ds.Edit();
  // Setting the value it already holds is not a change, so the post sends nothing and never starts
  // the write transaction.
  ds.FieldByName("TEXT").SetAsString("mine");
  ds.Post();
  EXPECT_FALSE(trWrite.InTransaction());

  ds.Delete();
  // The delete is committed at once, so the other connection sees the table empty.
  EXPECT_TRUE(other->QueryValue("select IDKEY from HDR").IsNull());
}

TEST_F(DataSetTest, DetailFollowsTheMastersCurrentRow) {
  Insert(1, "a");
  Insert(2, "b");
  Insert(3, "c");
  // DEA rows 10 and 11 belong to header 1 and row 12 to header 2; header 3 has no rows.
  for (int i = 0; i < 3; ++i) {
    d->ExecSQL("insert into DEA (IDKEY, IDHDR, TEXT) values (:k, :h, :t)",
               {Variant(10 + i), Variant(i < 2 ? 1 : 2), Variant("row" + std::to_string(i))});
  }
  db::DataSet master;
  SetUpHeader(master);
  master.Container = nullptr;
  db::DataSource src(&master);
  db::DataSet detail(d.get());
  detail.Name = "Dea";
  detail.SetTransaction(&trRead);
  // ?IDKey takes its value from the master's IDKEY field through the data source set below, so the
  // detail re-runs whenever the master's current key changes.
  detail.SetSelectSQL("select * from DEA where IDHDR=?IDKey order by IDKEY");
  detail.SetDataSource(&src);
  int opens = 0;
  detail.BeforeOpen = [&](db::DataSet&) { ++opens; };
  // Walks the detail from its first row and collects TEXT, so each call reflects the current
  // master row.
  auto texts = [&] {
    std::vector<std::string> out;
    for (detail.First(); !detail.Eof(); detail.Next())
      out.push_back(detail.FieldByName("TEXT").AsString());
    return out;
  };
  master.Open();
  detail.Open();
  EXPECT_EQ(texts(), (std::vector<std::string>{"row0", "row1"}));
  master.Next();
  EXPECT_EQ(texts(), (std::vector<std::string>{"row2"}));
  master.Next();
  EXPECT_TRUE(detail.Active());
  EXPECT_TRUE(detail.IsEmpty());
  // Three runs: the detail's own Open for header 1, then one per master move to headers 2 and 3.
  EXPECT_EQ(opens, 3);
  // Same key after a refresh of the master: the detail is not run again.
  master.Refresh();
  EXPECT_EQ(opens, 3);
  master.Locate("IDKEY", Variant(1));
  // Locating back to header 1 shows its two detail rows again.
  EXPECT_EQ(detail.RecordCount(), 2);
  // A full refresh of the detail re-reads the rows for the master's current key.
  d->ExecSQL("insert into DEA (IDKEY, IDHDR, TEXT) values (20, 1, 'late')");
  detail.FullRefresh();
  EXPECT_EQ(detail.RecordCount(), 3);
  // Closing the master also closes its detail.
  master.Close();
  EXPECT_FALSE(detail.Active());
}

TEST_F(DataSetTest, RulesMayAppendAndPostInsideAfterOpen) {
  db::DataSet ds;
  SetUpHeader(ds);
  // On open, an empty result (IDKEY Null on no row) gets a new row appended and posted; otherwise
  // the existing row is edited and posted, all from inside AfterOpen.
  onEvent = [&](db::DataSet& x, db::TKindDataSetEvent k) {
    if (k == db::deAfterOpen) {
      if (x.FieldByName("IDKEY").IsNull()) {
        x.Append();
        x.FieldByName("TEXT").SetAsString("created on open");
        x.Post();
      } else {
        x.Edit();
        x.FieldByName("MARK").SetAsString("reset");
        x.Post();
      }
    }
    // OnNewRecord defaults PRICE to 1, given as Scaled{1, 0}, which displays as "1".
    if (k == db::deOnNewRecord) x.FieldByName("PRICE").SetValue(Variant(rtl::Scaled{1, 0}));
  };
  ds.Open();
  // The whole append and post happen between AfterOpen and Open returning, and the dataset ends in
  // browse state.
  EXPECT_EQ(events,
            (std::vector<std::string>{"Hdr:BeforeOpen", "Hdr:AfterOpen", "Hdr:BeforeInsert",
                                      "Hdr:BeforeScroll", "Hdr:OnNewRecord", "Hdr:AfterInsert",
                                      "Hdr:AfterScroll", "Hdr:BeforePost", "Hdr:BeforeRefresh",
                                      "Hdr:AfterRefresh", "Hdr:AfterPost", "Hdr:AfterScroll"}));
  EXPECT_EQ(ds.State(), db::dsBrowse);
  EXPECT_EQ(ds.RecordCount(), 1);
  EXPECT_EQ(ds.FieldByName("PRICE").AsString(), "1");
  ds.Close();
  ds.Open();  // now the row exists: edited instead
  EXPECT_EQ(ds.RecordCount(), 1);
  EXPECT_EQ(ds.FieldByName("MARK").AsString(), "reset");
}

TEST_F(DataSetTest, NullsAndDisplayTexts) {
  d->ExecSQL(
      "insert into HDR (IDKEY, PRICE, AMOUNT, QTY, STAMP, T, IDDATE) values "
      "(1, 0, 1234.5, 0.5, '2024-03-05 07:08:09', '13:45:00', '2024-03-05')");
  d->ExecSQL("insert into HDR (IDKEY) values (2)");
  db::DataSet ds(d.get());
  ds.SetTransaction(&trRead);
  ds.SetSelectSQL(
      "select IDKEY, PRICE, AMOUNT, QTY, STAMP, T, IDDATE, TEXT from HDR order by IDKEY");
  // Dataset-wide defaults: numeric display, time and date-time formats, applied to fields as they
  // are created.
  ds.DefaultFormats = {"##0.00", "HH:mm", "dd.mm.yyyy HH:mm"};
  // Prepare creates the fields without opening, so per-field formats can be set before the first
  // read.
  ds.Prepare();
  // A field's own format wins over the default; with "###.##" a zero value shows as an empty text.
  ds.FieldByName("PRICE").DisplayFormat = "###.##";
  ds.FieldByName("AMOUNT").EditFormat = "0.000";
  ds.Open();
  struct {
    const char* field;
    const char* display;
    const char* edit;
  } const row1[] = {
      {"IDKEY", "1", "1"},                // integers take no numeric default
      {"PRICE", "", ""},                  // own format: a zero shows empty
      {"AMOUNT", "1234.50", "1234.500"},  // default display, own edit format
      {"QTY", "0.50", "0.50"},
      {"STAMP", "05.03.2024 07:08", nullptr},
      {"T", "13:45", nullptr},
  };
  for (const auto& c : row1) {
    EXPECT_EQ(ds.FieldByName(c.field).DisplayText(), c.display) << c.field;
    if (c.edit) {
      EXPECT_EQ(ds.FieldByName(c.field).EditText(), c.edit) << c.field;
    }
  }
  ds.Next();
  // Every kind of Null field reads as an empty text and as zero through the numeric converters.
  for (const char* name : {"PRICE", "AMOUNT", "QTY", "STAMP", "T", "IDDATE", "TEXT"}) {
    const db::Field& f = ds.FieldByName(name);
    EXPECT_TRUE(f.IsNull()) << name;
    EXPECT_EQ(f.DisplayText(), "") << name;
    EXPECT_EQ(f.EditText(), "") << name;
    EXPECT_EQ(f.AsString(), "") << name;
    EXPECT_EQ(f.AsInteger(), 0) << name;
    EXPECT_EQ(f.AsFloat(), 0.0) << name;
  }
  // Defaults changed on an open dataset wait for the next open.
  ds.DefaultFormats.NumericDisplayFormat = "0.0";
  ds.First();
  EXPECT_EQ(ds.FieldByName("AMOUNT").DisplayText(), "1234.50");
  ds.Close();
  ds.Open();
  EXPECT_EQ(ds.FieldByName("AMOUNT").DisplayText(), "1234.5");
}

TEST_F(DataSetTest, CalculatedFieldsFollowEveryLoadedAndChangedRecord) {
  Insert(1, "a");
  Insert(2, "b");
  db::DataSet ds;
  SetUpHeader(ds);
  // Adds a computed string field of length 500; its name is upper-cased like the others and looked
  // up without regard to case.
  ds.AddCalcField("html_text", db::FieldType::String, 500);
  int calls = 0;
  ds.OnCalcFields = [&](db::DataSet& x) {
    ++calls;
    x.FieldByName("HTML_TEXT").SetAsString("<b>" + x.FieldByName("TEXT").AsString() + "</b>");
    // Inside the handler only calculated fields may be written; setting a data field throws
    // DbError.
    EXPECT_THROW(x.FieldByName("TEXT").SetAsString("no"), db::DbError);
  };
  recordCalc = true;
  ds.Open();
  // One call per record loaded on open, two rows here.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(ds.FieldByName("html_text").AsString(), "<b>a</b>");
  EXPECT_EQ(std::count(events.begin(), events.end(), "Hdr:OnCalcFields"), 2);
  ds.Edit();
  ds.FieldByName("TEXT").SetAsString("z");
  // Changing a data field while editing recalculates at once; Cancel and Refresh recalculate from
  // the restored or re-read values.
  EXPECT_EQ(ds.FieldByName("html_text").AsString(), "<b>z</b>");
  ds.Cancel();
  EXPECT_EQ(ds.FieldByName("html_text").AsString(), "<b>a</b>");
  d->ExecSQL("update HDR set TEXT='fresh' where IDKEY=1");
  ds.Refresh();
  EXPECT_EQ(ds.FieldByName("html_text").AsString(), "<b>fresh</b>");
  // Outside the calculation handler a calculated field is read-only in browse state.
  EXPECT_THROW(ds.FieldByName("html_text").SetAsString("x"), db::DbError);  // browse state
}

TEST_F(DataSetTest, NavigationLocateAndFilter) {
  // Rows 1 to 4 with TEXT "aText", "bText", "cText" and "dText".
  for (int i = 1; i <= 4; ++i) Insert(i, std::string(1, static_cast<char>('a' + i - 1)) + "Text");
  db::DataSet ds;
  SetUpHeader(ds);
  // A closed dataset reports no records and is at Eof.
  EXPECT_EQ(ds.RecordCount(), 0);
  EXPECT_TRUE(ds.Eof());
  ds.Open();
  int seen = 0;
  for (ds.First(); !ds.Eof(); ds.Next()) ++seen;
  EXPECT_EQ(seen, 4);
  // The loop ends with Eof set while the cursor stays on the last row; RecNo counts from 1, so
  // Prior from row 4 gives 3.
  EXPECT_EQ(ds.FieldByName("IDKEY").AsInteger(), 4);  // stays on the last row
  ds.Prior();
  EXPECT_EQ(ds.RecNo(), 3);
  EXPECT_TRUE(ds.Locate("TEXT", Variant("ctext"), db::loCaseInsensitive));
  EXPECT_EQ(ds.FieldByName("IDKEY").AsInteger(), 3);
  // Without loCaseInsensitive, "ctext" does not match "cText"; loPartialKey matches a prefix, so
  // "b" finds "bText".
  EXPECT_FALSE(ds.Locate("TEXT", Variant("ctext")));
  EXPECT_TRUE(ds.Locate("TEXT", Variant("b"), db::loPartialKey));
  EXPECT_EQ(ds.FieldByName("IDKEY").AsInteger(), 2);
  // Several key fields are joined with ';' and matched by value, so Scaled{400, 2}, that is 4.00,
  // matches integer key 4.
  EXPECT_TRUE(ds.Locate("IDKEY;TEXT", {Variant(rtl::Scaled{400, 2}), Variant("dText")}));
  EXPECT_FALSE(ds.Locate("IDKEY", Variant(9)));
  // A failed Locate leaves the cursor where the last successful one put it, on row 4.
  EXPECT_EQ(ds.FieldByName("IDKEY").AsInteger(), 4);

  ds.OnFilterRecord = [](db::DataSet& x) { return x.FieldByName("IDKEY").AsInteger() % 2 == 0; };
  ds.SetFiltered(true);
  // Only rows 2 and 4 pass the filter, and turning it on moves to the first of them.
  EXPECT_EQ(ds.RecordCount(), 2);
  EXPECT_EQ(ds.FieldByName("IDKEY").AsInteger(), 2);
  ds.Close();
  // Filtered is kept across close and open and applies again on the next open.
  EXPECT_TRUE(ds.Filtered());
  ds.Open();
  EXPECT_EQ(ds.RecordCount(), 2);
  ds.SetFiltered(false);
  EXPECT_EQ(ds.RecordCount(), 4);
}

TEST_F(DataSetTest, ReopenLocateReadsAgainAndGoesBackToTheSameKey) {
  // What another connection does between the reads, and where the dataset stands after.
  struct Case {
    const char* what;
    std::vector<std::string> sql;
    const char* keys;
    bool found;
    int key;
    const char* text;
  } cases[] = {
      {"row changed and a row added before it",
       {"update HDR set TEXT='c2' where IDKEY=30", "insert into HDR (IDKEY, TEXT) values (5, 'e')"},
       "IDKEY",
       true,
       30,
       "c2"},
      {"two key fields", {}, "IDKEY; TEXT", true, 30, "c"},
      {"row gone: the first row", {"delete from HDR where IDKEY=30"}, "IDKEY", false, 10, "a"},
      {"key field changed: the first row", {"update HDR set TEXT='x' where IDKEY=30"},
       "IDKEY;TEXT", false, 10, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d->ExecSQL("delete from HDR");
    Insert(10, "a");
    Insert(20, "b");
    Insert(30, "c");
    db::DataSet ds;
    SetUpHeader(ds);
    ds.Open();
    ASSERT_TRUE(ds.Locate("IDKEY", Variant(30)));
    // Ending the read transaction makes ReopenLocate's new read see the changes made below.
    trRead.Commit();  // the next read sees the other connection's work
    for (const std::string& sql : c.sql) d->ExecSQL(sql);
    const uint64_t rowSet = ds.RowSetVersion();
    // When the old key values are not found, the dataset stays reopened on its first row and the
    // call returns false.
    EXPECT_EQ(ds.ReopenLocate(c.keys), c.found);
    EXPECT_EQ(ds.FieldByName("IDKEY").AsInteger(), c.key);
    EXPECT_EQ(ds.FieldByName("TEXT").AsString(), c.text);
    // Reopening and locating keeps the same row set version in every case.
    EXPECT_EQ(ds.RowSetVersion(), rowSet);
  }
}

TEST_F(DataSetTest, ReopenLocateShowsOneChangeAndKeepsTheRowSet) {
  Insert(1, "a");
  Insert(2, "b");
  d->ExecSQL("insert into DEA (IDKEY, IDHDR, TEXT) values (10, 2, 'row')");
  db::DataSet master;
  SetUpHeader(master);
  db::DataSource src(&master);
  db::DataSet detail(d.get());
  detail.Name = "Dea";
  detail.SetTransaction(&trRead);
  detail.SetSelectSQL("select * from DEA where IDHDR=?IDKey order by IDKEY");
  detail.SetDataSource(&src);
  int detailOpens = 0;
  detail.BeforeOpen = [&](db::DataSet&) { ++detailOpens; };

  // A closed dataset just opens, on its first row.
  EXPECT_FALSE(master.ReopenLocate("IDKEY"));
  EXPECT_EQ(master.FieldByName("IDKEY").AsInteger(), 1);
  detail.Open();
  master.Next();
  ASSERT_EQ(detail.RecordCount(), 1);
  const int opensBefore = detailOpens;
  uint64_t shown = src.ViewVersion();
  uint64_t rowSet = master.RowSetVersion();
  // The binding watches the version while the dataset closes, opens and locates: it moves once
  // in all, and the detail, whose master row is the same, is not read again.
  std::vector<uint64_t> seen;
  onEvent = [&](db::DataSet& ds, db::TKindDataSetEvent) {
    // Records the data source's version on every master event during the reopen, to show it stays
    // put until the end.
    if (&ds == &master) seen.push_back(src.ViewVersion());
  };
  events.clear();
  EXPECT_TRUE(master.ReopenLocate("IDKEY"));
  onEvent = nullptr;
  // The version stays at its old value throughout and moves exactly once after ReopenLocate, so
  // the detail is not re-run for the same master key.
  for (uint64_t v : seen) EXPECT_EQ(v, shown);
  EXPECT_NE(src.ViewVersion(), shown);
  EXPECT_EQ(master.FieldByName("IDKEY").AsInteger(), 2);
  EXPECT_EQ(detailOpens, opensBefore);
  EXPECT_EQ(master.RowSetVersion(), rowSet);
  // Its handlers still see a close and an open.
  EXPECT_NE(std::find(events.begin(), events.end(), "Hdr:AfterClose"), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "Hdr:AfterOpen"), events.end());
  // A pending edit goes as Close drops it.
  master.Edit();
  master.FieldByName("TEXT").SetAsString("never");
  // The pending edit is discarded as in a close, and the row is read back with its stored text.
  EXPECT_TRUE(master.ReopenLocate("IDKEY"));
  EXPECT_EQ(master.State(), db::dsBrowse);
  EXPECT_EQ(master.FieldByName("TEXT").AsString(), "b");
  // A plain close and open, or a filter, give another row set.
  master.Close();
  master.Open();
  // Unlike ReopenLocate, a plain close and open or a change of filtering gives a new row set
  // version.
  EXPECT_NE(master.RowSetVersion(), rowSet);
  rowSet = master.RowSetVersion();
  master.OnFilterRecord = [](db::DataSet&) { return true; };
  master.SetFiltered(true);
  EXPECT_NE(master.RowSetVersion(), rowSet);
  // An empty key list is refused with DbError.
  EXPECT_THROW(master.ReopenLocate(""), db::DbError);
}

TEST_F(DataSetTest, FailedPostKeepsTheRecordInEditing) {
  Insert(1, "a");
  db::DataSet ds;
  SetUpHeader(ds);
  ds.Open();
  // A rule failing in before-post: nothing written, still editing.
  onEvent = [](db::DataSet&, db::TKindDataSetEvent k) {
    // Throwing from BeforePost aborts the post before anything is written and leaves the record in
    // edit state.
    if (k == db::deBeforePost) throw std::runtime_error("rule refused");
  };
  ds.Edit();
  ds.FieldByName("TEXT").SetAsString("b");
  EXPECT_THROW(ds.Post(), std::runtime_error);
  EXPECT_EQ(ds.State(), db::dsEdit);
  onEvent = nullptr;
  // A value the database refuses (text too long): error, still editing, after-post not raised.
  events.clear();
  // The database refuses 30 characters for MARK; the post fails with DbError, the record stays in
  // edit, and AfterPost is not raised.
  ds.FieldByName("MARK").SetAsString(std::string(30, 'x'));
  EXPECT_THROW(ds.Post(), db::DbError);
  EXPECT_EQ(ds.State(), db::dsEdit);
  EXPECT_EQ(std::count(events.begin(), events.end(), "Hdr:AfterPost"), 0);
  // The failed statement leaves the write transaction open here, so it is rolled back before the
  // edit is cancelled.
  trWrite.Rollback();
  ds.Cancel();
  EXPECT_EQ(ds.FieldByName("TEXT").AsString(), "a");
  // A value that does not convert is refused at once.
  ds.Edit();
  // Conversion is checked when the value is set: "abc" is not a number, and 70000 exceeds the
  // 16-bit Smallint range.
  EXPECT_THROW(ds.FieldByName("PRICE").SetAsString("abc"), db::DbError);
  EXPECT_THROW(ds.FieldByName("XF_PRINT").SetAsInteger(70000), db::DbError);
  ds.FieldByName("PRICE").SetAsString("12.5");
  // "12.5" is stored exactly as Scaled{125, 1}.
  EXPECT_EQ(ds.FieldByName("PRICE").Value(), Variant(rtl::Scaled{125, 1}));
  ds.Cancel();

  // Not-null columns become required fields when asked.
  db::DataSet req(d.get());
  req.SetTransaction(&trRead);
  req.SetUpdateTransaction(&trWrite);
  // Makes NOT NULL columns required fields at open; IDHDR is such a column, TEXT is not.
  req.MarkNotNullRequired = true;
  req.SetSelectSQL("select IDKEY, IDHDR, TEXT from DEA");
  req.InsertSQL = "insert into DEA (IDKEY, IDHDR, TEXT) values (:IDKEY, :IDHDR, :TEXT)";
  req.Open();
  EXPECT_TRUE(req.FieldByName("IDHDR").Required);
  EXPECT_FALSE(req.FieldByName("TEXT").Required);
  req.Append();
  req.FieldByName("IDKEY").SetAsInteger(77);
  // IDHDR was left Null, so Post fails and the record stays in insert state.
  EXPECT_THROW(req.Post(), db::DbError);
  EXPECT_EQ(req.State(), db::dsInsert);
}

// What BeforeCommit writes commits with the row; when it fails, the row's statement is undone
// too, and only that: work of others already in the transaction stays.
TEST_F(DataSetTest, BeforeCommitIsOneUnitOfWorkWithTheRowsStatement) {
  enum class Op { Insert, Edit, Delete };
  struct Case {
    const char* name;
    Op op;
    bool othersPending;  // the update transaction already holds another write
  };
  // Each change is tried with and without another write already pending in the update transaction.
  const Case cases[] = {{"insert", Op::Insert, false},
                        {"edit", Op::Edit, false},
                        {"delete", Op::Delete, false},
                        {"insert, others pending", Op::Insert, true},
                        {"edit, others pending", Op::Edit, true},
                        {"delete, others pending", Op::Delete, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d->ExecSQL("delete from DEA");
    d->ExecSQL("delete from HDR");
    Insert(1, "total");
    d->ExecSQL("insert into DEA (IDKEY, IDHDR, TEXT, QUANTITY) values (10, 1, 'a', 2)");
    d->ExecSQL("update HDR set AMOUNT = 2 where IDKEY = 1");
    db::DataSet rows(d.get());
    rows.Name = "Dea";
    rows.SetTransaction(&trRead);
    rows.SetUpdateTransaction(&trWrite);
    rows.SetSelectSQL("select IDKEY, IDHDR, TEXT, QUANTITY from DEA order by IDKEY");
    rows.InsertSQL =
        "insert into DEA (IDKEY, IDHDR, TEXT, QUANTITY) values (:IDKEY, :IDHDR, :TEXT, :QUANTITY)";
    rows.UpdateSQL = "update DEA set QUANTITY = :QUANTITY where IDKEY = :OLD_IDKEY";
    rows.DeleteSQL = "delete from DEA where IDKEY = :OLD_IDKEY";
    // Only DEA row 10 (QUANTITY 2) exists, and header 1's AMOUNT already equals that sum, 2.
    rows.AutoCommit = true;
    // The header's total; the division fails while `fail` holds.
    int fail = 1;
    db::Query total(d.get(), &trWrite);
    total.SetSQL(
        "update HDR set AMOUNT = (select coalesce(sum(QUANTITY), 0) from DEA where IDHDR = 1) "
        "/ :ok where IDKEY = 1");
    // Runs in the update transaction after the row's statement and before the commit, so its total
    // commits together with the row.
    rows.BeforeCommit = [&](db::DataSet&) {
      total.ParamByName("ok").SetAsInteger(fail ? 0 : 1);
      total.ExecQuery();
    };
    rows.Open();
    auto change = [&] {
      if (c.op == Op::Insert) {
        rows.Append();
        rows.FieldByName("IDKEY").SetAsInteger(11);
        rows.FieldByName("IDHDR").SetAsInteger(1);
        rows.FieldByName("QUANTITY").SetAsInteger(5);
        rows.Post();
      } else if (c.op == Op::Edit) {
        rows.Edit();
        rows.FieldByName("QUANTITY").SetAsInteger(5);
        rows.Post();
      } else {
        rows.Delete();
      }
    };
    // Starts the transaction by hand and leaves a write in it, so the test can check that the
    // failure undoes only the row's statement.
    if (c.othersPending) {
      trWrite.StartTransaction();
      db::Query other(d.get(), &trWrite);
      other.SetSQL("update HDR set MARK = 'others' where IDKEY = 1");
      other.ExecQuery();
    }
    EXPECT_THROW(change(), db::DbError);
    // Nothing of the change stays, as the database and the dataset see it.
    EXPECT_EQ(rows.State(), c.op == Op::Delete   ? db::dsBrowse
                            : c.op == Op::Insert ? db::dsInsert
                                                 : db::dsEdit);
    EXPECT_EQ(rows.RecordCount(), 1);
    // When nothing else was pending, the transaction is ended by the failure; otherwise it stays
    // open with the others' work in it.
    EXPECT_EQ(trWrite.InTransaction(), c.othersPending);
    if (c.othersPending) {
      // The others' work is still there, and commits with their own commit.
      trWrite.Commit();
      EXPECT_EQ(d->QueryValue("select MARK from HDR where IDKEY = 1").AsString(), "others");
    }
    // Neither the row change nor the total reached the database; QUANTITY shows three decimals.
    EXPECT_EQ(d->QueryValue("select list(IDKEY || ':' || QUANTITY) from DEA").AsString(),
              "10:2.000");
    EXPECT_EQ(d->QueryValue("select AMOUNT from HDR where IDKEY = 1").AsDecimal().ToString(), "2");

    // Corrected, the same change saves with its total.
    fail = 0;
    if (c.op == Op::Delete) {
      rows.Delete();
    } else {
      // The record is still in insert or edit state from the failed try, so only the new quantity
      // is set before posting again.
      rows.FieldByName("QUANTITY").SetAsInteger(4);
      rows.Post();
    }
    EXPECT_FALSE(trWrite.InTransaction());
    const char* const stored = c.op == Op::Insert ? "10:2.000,11:4.000"
                               : c.op == Op::Edit ? "10:4.000"
                                                  : "";
    EXPECT_EQ(d->QueryValue("select coalesce(list(IDKEY || ':' || QUANTITY), '') from "
                            "(select * from DEA order by IDKEY)")
                  .AsString(),
              stored);
    // Totals: insert 2 + 4 = 6, edit 4, delete coalesce of an empty sum = 0.
    EXPECT_EQ(d->QueryValue("select AMOUNT from HDR where IDKEY = 1").AsDecimal().ToString(),
              c.op == Op::Insert ? "6"
              : c.op == Op::Edit ? "4"
                                 : "0");
  }
}

TEST_F(DataSetTest, DeleteStatementMayCancelInsteadAndRefreshDropsVanishedRows) {
  d->ExecSQL("insert into DEA (IDKEY, IDHDR, TEXT, XF_PRINT) values (1, 1, 'a', 0)");
  d->ExecSQL("insert into DEA (IDKEY, IDHDR, TEXT, XF_PRINT) values (2, 1, 'b', 0)");
  db::DataSet ds(d.get());
  ds.SetTransaction(&trRead);
  ds.SetUpdateTransaction(&trWrite);
  ds.SetSelectSQL("select * from DEA where XF_PRINT<>2 order by IDKEY");
  // The delete statement only marks the row with XF_PRINT = 2, and the select hides such rows.
  ds.DeleteSQL = "update DEA set XF_PRINT = 2 where IDKEY = :OLD_IDKEY";
  ds.RefreshSQL = "select * from DEA where XF_PRINT<>2 and IDKEY = :OLD_IDKEY";
  ds.AutoCommit = true;
  ds.Open();
  ds.Delete();
  // The dataset drops the row whatever the delete statement did, and the write is committed at
  // once.
  EXPECT_EQ(ds.RecordCount(), 1);
  EXPECT_EQ(d->QueryValue("select XF_PRINT from DEA where IDKEY=1").AsInteger(), 2);
  EXPECT_FALSE(trWrite.InTransaction());
  d->ExecSQL("update DEA set XF_PRINT=2 where IDKEY=2");
  // The refresh query no longer returns the current row, so the dataset drops it and is left
  // empty; Delete on an empty dataset throws.
  ds.Refresh();
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_THROW(ds.Delete(), db::DbError);
}

TEST_F(DataSetTest, VersionCounterMovesWithEveryChange) {
  Insert(1, "a");
  Insert(2, "b");
  db::DataSet ds;
  SetUpHeader(ds);
  uint64_t v = ds.Version();
  // Reports whether the version changed since the last check and remembers the new value.
  auto moved = [&] {
    const bool m = ds.Version() != v;
    v = ds.Version();
    return m;
  };
  ds.Open();
  EXPECT_TRUE(moved());
  ds.Next();
  EXPECT_TRUE(moved());
  ds.Edit();
  EXPECT_TRUE(moved());
  ds.FieldByName("TEXT").SetAsString("c");
  EXPECT_TRUE(moved());
  ds.Post();
  EXPECT_TRUE(moved());
  // Reading the version without any change leaves it where it was.
  EXPECT_FALSE(moved());
  ds.Close();
  EXPECT_TRUE(moved());
}

TEST_F(DataSetTest, OpenFailureLeavesItClosed) {
  db::DataSet ds(d.get());
  ds.SetTransaction(&trRead);
  // @@More%@ is filled from the MORE parameter; the text set below makes the statement fail, so
  // Open throws and the dataset stays inactive.
  ds.SetSelectSQL("select * from HDR where IDKEY = :k @@More%@");
  ds.ParamByName("MORE").SetAsString(" and NOPE = 1");
  EXPECT_THROW(ds.Open(), db::DbError);
  EXPECT_FALSE(ds.Active());
  // With the parameter emptied the statement runs; :k is Null, so no row matches and the dataset
  // opens empty.
  ds.ParamByName("more").SetAsString("");
  ds.ParamByName("K").Clear();
  ds.Open();
  EXPECT_TRUE(ds.IsEmpty());
}

}  // namespace
