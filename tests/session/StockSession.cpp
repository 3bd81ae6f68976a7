/*
 * Builds the stock clerk's test session on top of a signed-in waiter session, then creates the
 * stock documents on the base's connection, transactions and engine. Each helper sets a key or
 * date parameter, closes the dataset and reopens it, then hands it back for the test to inspect or
 * edit. The stock part is released before the base's destructor runs.
 */
#include "StockSession.h"

#include "DemoDb.h"
#include "common/UCommonDB.h"
#include "common/Ucommon.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Text.h"

namespace stocktest {

// OpenList passes its day offset here, so 0 is today and -1 is yesterday, counted from rtl::Today.
rtl::Variant Day(int days) {
  return rtl::Variant::Date(rtl::IncDay(rtl::Today(), days));
}

StockSession::StockSession(const std::string& database, const std::string& charset)
    : WaiterSession(database, billtest::kOlena, charset, [] { return 1; }) {
  // The session's log goes to the temporary folder, never beside the test program.
  SetExeFileNameForTesting(fixtures::TempPath("servanto"));
  // Created only after the base constructor has opened the connection and made engine, because
  // both are taken by reference.
  stock = std::make_unique<TStockDocuments>(webdatabase, TrRead, TrWrite, *engine);
}

StockSession::~StockSession() {
  // The part unhooks itself from the engine, which the base destroys afterwards.
  stock.reset();
}

db::DataSet& StockSession::OpenList(int kind, int day) {
  db::DataSet& header = *Stock().HeaderOf(kind);
  header.ParamByName("IDDate").SetValue(Day(day));
  // Closing first makes Open run the query again with the new IDDate instead of keeping the rows
  // of the previous day.
  header.Close();
  header.Open();
  return header;
}

bool StockSession::Search(int kind, const std::string& text, int depot) {
  db::DataSet& search = Stock().ItemsSearch_Inv;
  CloseDataSetList({&search});
  Stock().SetItemsSearch(kind, rtl::Trim(text), depot);
  return ReopenDataSets({&search}, false);
}

db::DataSet& StockSession::NewRow(int kind, const rtl::Variant& document) {
  db::DataSet& rec = *Stock().RowEditOf(kind);
  // Opened with key -1 for a fresh row rather than an existing one, then appended to.
  rec.ParamByName("IDKey").SetAsInteger(-1);
  rec.Close();
  rec.Open();
  rec.Append();
  rec.FieldByName(TStockDocuments::NamesOf(kind)->DocKeyField).SetValue(document);
  return rec;
}

db::DataSet& StockSession::OpenRow(int kind, int rowKey) {
  db::DataSet& rec = *Stock().RowEditOf(kind);
  rec.ParamByName("IDKey").SetAsInteger(rowKey);
  rec.Close();
  rec.Open();
  return rec;
}

db::DataSet& StockSession::AppendDocument(int kind, int depot) {
  TStockDocuments& st = Stock();
  ReopenDataSets({&st.Depots, &st.Supplier, &st.DepotsAdd}, false);
  db::DataSet& header = *st.HeaderOf(kind);
  header.Append();
  auto f = [&header](const char* name) -> db::Field& { return header.FieldByName(name); };
  // The date is read from the list's IDDate parameter, so the document lands on the day OpenList
  // chose.
  f("IDDATE").SetValue(header.ParamByName("IDDate").Value());
  if (kind == DocTypeTransfer)
    f("IDDEPOTOUT").SetAsInteger(depot);
  else
    f("IDDEPOT").SetAsInteger(depot);
  if (kind == DocTypeGoodsReceipt)
    f("IDSUPPLIER").SetValue(st.Supplier.FieldByName("IDKEY").Value());
  f("IDCOMPANY").SetValue(st.Depots.FieldByName("IDCOMPANY").Value());
  f("IDPARENT").SetValue(f("IDKEY").Value());
  f("IDCURRENCY").SetAsString("UAH");
  f("RATEAMOUNT").SetAsInteger(1);
  if (kind == DocTypeGoodsReceipt) f("IDSAVE").SetAsInteger(0);
  return header;
}

}  // namespace stocktest
