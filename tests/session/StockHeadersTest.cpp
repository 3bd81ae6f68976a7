// Stock document headers: the lists of a day, new documents and what their saves write.
#include <gtest/gtest.h>

#include <set>

#include "BillSession.h"
#include "DemoDb.h"
#include "StockSession.h"

namespace stocktest {
namespace {

using rtl::Variant;

const int kKinds[] = {DocTypeInventory, DocTypeTransfer, DocTypeWriteOff, DocTypeGoodsReceipt};

std::string HeaderTable(int kind) {
  return TStockDocuments::NamesOf(kind)->HeaderTable;
}

std::set<int> Keys(db::DataSet& ds) {
  std::set<int> out;
  for (ds.First(); !ds.Eof(); ds.Next()) out.insert(ds.FieldByName("IDKEY").AsInteger());
  return out;
}

class StockHeaders : public ::testing::TestWithParam<int> {};

// A document of another depot is listed too, and a document of another day only on its day.
TEST_P(StockHeaders, ListEveryDepotsDocumentsOfTheDay) {
  const int kind = GetParam();
  const std::string database = fixtures::CreateDemoDatabase();
  auto backOffice = billtest::BackOffice(database);
  const std::string depots = kind == DocTypeTransfer ? "IDDEPOTIN, IDDEPOTOUT" : "IDDEPOT";
  const std::string supplier = kind == DocTypeGoodsReceipt ? ", IDSUPPLIER" : "";
  auto insert = [&](int key, int day, const std::string& depotValues) {
    backOffice->ExecSQL("insert into " + HeaderTable(kind) + " (IDKEY, IDDATE, " + depots +
                        supplier + ") values (" + std::to_string(key) + ", current_date + (" +
                        std::to_string(day) + "), " + depotValues +
                        (supplier.empty() ? "" : ", 2") + ")");
  };
  insert(90001, 0, kind == DocTypeTransfer ? "3, 2" : "3");
  insert(90002, -1, kind == DocTypeTransfer ? "2, 1" : "1");

  StockSession s(database);
  std::set<int> today = Keys(s.OpenList(kind));
  EXPECT_TRUE(today.count(90001));
  EXPECT_FALSE(today.count(90002));
  EXPECT_TRUE(today.count(6001 + kind - (kind == DocTypeGoodsReceipt ? 1 : 0)))
      << "the demo document of the restaurant";
  EXPECT_EQ(Keys(s.OpenList(kind, -1)).count(90002), 1u);
}

// The key comes from the generator when the row is appended; a cancelled document leaves its
// key unused.
TEST_P(StockHeaders, NewDocumentHasItsKeyBeforeTheSave) {
  const int kind = GetParam();
  const std::string database = fixtures::CreateDemoDatabase();
  auto backOffice = billtest::BackOffice(database);
  StockSession s(database);
  s.OpenList(kind);
  db::DataSet& first = s.AppendDocument(kind);
  const Variant cancelled = first.FieldByName("IDKEY").Value();
  ASSERT_FALSE(cancelled.IsNull());
  first.Cancel();
  db::DataSet& second = s.AppendDocument(kind);
  const int saved = second.FieldByName("IDKEY").AsInteger();
  EXPECT_EQ(saved, cancelled.AsInteger() + 1);
  if (kind == DocTypeTransfer) second.FieldByName("IDDEPOTIN").SetAsInteger(kStore);
  second.Post();
  EXPECT_EQ(backOffice
                ->QueryValue("select count(*) from " + HeaderTable(kind) +
                             " where idkey=" + cancelled.AsString())
                .AsInteger(),
            0);
  EXPECT_EQ(backOffice
                ->QueryValue("select count(*) from " + HeaderTable(kind) +
                             " where idkey=" + std::to_string(saved))
                .AsInteger(),
            1);
}

// What the list's add button gives a new document, as stored: the first real supplier by name,
// the company of the first depot, its own key as parent, hryvnia at rate 1; the number comes
// from the database.
TEST_P(StockHeaders, AddDefaultsAreStored) {
  const int kind = GetParam();
  const std::string database = fixtures::CreateDemoDatabase();
  auto backOffice = billtest::BackOffice(database);
  StockSession s(database);
  db::DataSet& list = s.OpenList(kind);
  db::DataSet& header = s.AppendDocument(kind);
  if (kind == DocTypeTransfer) header.FieldByName("IDDEPOTIN").SetAsInteger(kStore);
  header.Post();
  const int key = header.FieldByName("IDKEY").AsInteger();
  // Read again after the save: the document is listed.
  EXPECT_EQ(list.FieldByName("IDKEY").AsInteger(), key);

  auto stored = [&](const std::string& column) {
    return backOffice->QueryValue("select " + column + " from " + HeaderTable(kind) +
                                  " where idkey=" + std::to_string(key));
  };
  EXPECT_EQ(stored("IDDATE"), Day(0));
  EXPECT_EQ(stored(kind == DocTypeTransfer ? "IDDEPOTOUT" : "IDDEPOT").AsInteger(), kRestaurant);
  EXPECT_EQ(stored("IDCOMPANY").AsInteger(), 1);
  EXPECT_EQ(stored("IDPARENT").AsInteger(), key);
  EXPECT_EQ(stored("IDCURRENCY").AsString(), "UAH");
  EXPECT_EQ(stored("RATEAMOUNT").AsDecimal(), rtl::Decimal::FromInt(1));
  EXPECT_EQ(stored("IDNO").AsString(), std::to_string(key));
  if (kind == DocTypeGoodsReceipt) {
    EXPECT_EQ(stored("IDSUPPLIER").AsInteger(), 1) << "ТОВ «Молочний край»";
    EXPECT_EQ(stored("IDSAVE").AsInteger(), 0);
    EXPECT_EQ(list.FieldByName("SUPPLIERTEXT").AsString(), "ТОВ «Молочний край»");
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, StockHeaders, ::testing::ValuesIn(kKinds));

// Only a new transfer writes IDREPL; saving it later keeps what the back office put there.
TEST(StockTransferHeader, UpdateNeverWritesIdrepl) {
  const std::string database = fixtures::CreateDemoDatabase();
  auto backOffice = billtest::BackOffice(database);
  StockSession s(database);
  s.OpenList(DocTypeTransfer);
  db::DataSet& header = s.AppendDocument(DocTypeTransfer);
  header.FieldByName("IDDEPOTIN").SetAsInteger(kStore);
  header.FieldByName("IDREPL").SetAsString("new");
  header.Post();
  const std::string key = header.FieldByName("IDKEY").AsString();
  auto stored = [&](const char* column) {
    return backOffice->QueryValue(std::string("select ") + column +
                                  " from invoice05 where idkey=" + key);
  };
  EXPECT_EQ(stored("IDREPL").AsString(), "new");

  backOffice->ExecSQL("update invoice05 set idrepl='sent' where idkey=" + key);
  header.Edit();
  header.FieldByName("DESCRIPTION").SetAsString("Повернення");
  header.FieldByName("IDREPL").SetAsString("changed");
  header.Post();
  EXPECT_EQ(stored("IDREPL").AsString(), "sent");
  EXPECT_EQ(stored("DESCRIPTION").AsString(), "Повернення");
}

// The receipt's cost total comes first, cast to cents; the table's own column follows under
// the data layer's name for a repeated column.
TEST(StockReceiptHeader, CostTotalsOfTheList) {
  StockSession s(fixtures::DemoDatabasePath());
  db::DataSet& list = s.OpenList(DocTypeGoodsReceipt);
  ASSERT_TRUE(list.Locate("IDKEY", Variant(kReceipt6004)));
  EXPECT_EQ(list.Fields()[0]->FieldName(), "COSTAMOUNT");
  EXPECT_EQ(list.FieldByName("COSTAMOUNT").Value().AsScaled().scale, 2);
  EXPECT_EQ(list.FieldByName("COSTAMOUNT_1").AsDecimal(), rtl::Decimal::Parse("1228.8"));
  EXPECT_EQ(list.FieldByName("COSTAMOUNTFULL").AsDecimal(), rtl::Decimal::Parse("1228.8"));
  EXPECT_EQ(list.FieldByName("html_costamount").AsString(), "1228.8");
  EXPECT_EQ(list.FieldByName("DEPOTTEXT").AsString(), "Ресторан «Смачна хата»");
}

}  // namespace
}  // namespace stocktest
