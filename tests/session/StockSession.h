// A stock clerk's session on a plain connection to a demo database: the session's components
// with the bill engine's container and the stock documents on top, and the few steps of the
// stock screens that drive the datasets.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DemoDb.h"
#include "WaiterSession.h"
#include "platform/rtl/Variant.h"
#include "session/MainModuleStock.h"

namespace stocktest {

// Demo keys.
constexpr int kRestaurant = 1;  // depot 1, the configured one
constexpr int kStore = 2;       // depot 2
constexpr int kInventory6001 = 6001;
constexpr int kTransfer6002 = 6002;
constexpr int kWriteOff6003 = 6003;
constexpr int kReceipt6004 = 6004;

class StockSession : public billtest::WaiterSession {
 public:
  explicit StockSession(const std::string& database, const std::string& charset = "UTF8");
  ~StockSession();

  TStockDocuments& Stock() { return *stock; }
  std::unique_ptr<TStockDocuments> stock;

  // The document list of a kind on a day (days from today): IDDate set, the header reopened.
  db::DataSet& OpenList(int kind, int day = 0);
  // The search frame's Enter: the filter of the trimmed text, the configured depot, scheme 67
  // and today, branch 2 only for inventories. False when the query failed.
  bool Search(int kind, const std::string& text, int depot = kRestaurant);
  // A new empty row of a kind in its row-edit dataset, for the given document.
  db::DataSet& NewRow(int kind, const rtl::Variant& document);
  // The row-edit dataset of a kind holding one existing row.
  db::DataSet& OpenRow(int kind, int rowKey);
  // The list's add button: the lookups reopened, a header appended in the open list with the
  // defaults of a new document of the list's day in the configured depot. Not posted.
  db::DataSet& AppendDocument(int kind, int depot = kRestaurant);
};

// A table of read-only cases on one session of the shared demo database.
template <class Case>
class SharedStockSession : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() { session_ = new StockSession(fixtures::DemoDatabasePath()); }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }
  static inline StockSession* session_ = nullptr;
};

// Today plus `days` as a date value.
rtl::Variant Day(int days);

}  // namespace stocktest
