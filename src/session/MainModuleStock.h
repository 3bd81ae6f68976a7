#pragma once
// Stock documents of the session module: the headers of inventories, transfers, write-offs and
// goods receipts with their depot and supplier lists, the rows of a document, the row-edit
// datasets through which every row is added, changed or deleted, the item search, and the rules
// that run when a row is saved or deleted.
//
// It works on the session's connection and transactions, which it takes by reference, and on
// the bill engine's dataset-event container and display-field handlers, so the same part runs
// inside a browser session and in a test on a plain connection.
#include <optional>
#include <string>

#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Variant.h"
#include "session/MainModuleBill.h"

// Stock document kinds (DocType of the stock screens).
inline constexpr int DocTypeInventory = 0;
inline constexpr int DocTypeTransfer = 1;
inline constexpr int DocTypeWriteOff = 2;
inline constexpr int DocTypePriceCheck = 3;
inline constexpr int DocTypeGoodsReceipt = 4;

// The scheme the item search asks the stock for.
inline constexpr int StockSearchScheme = 67;

// The names that belong to one document kind.
struct TStockKindNames {
  int DocType;
  const char* HeaderTable;
  // The column of a row that holds its document's key.
  const char* DocKeyField;
  // The row column of the quantity a clerk enters: the counted quantity of an inventory.
  const char* QuantityField;
  // Text key of the kind's caption.
  const char* CaptionKey;
  // Recomputes a document's totals from all its rows (parameter IDKey).
  const char* TotalStatement;
  const char* RowTable;
};

class TStockDocuments {
 public:
  TStockDocuments(db::TpFIBDatabase& webdatabase, db::TpFIBTransaction& TrRead,
                  db::TpFIBTransaction& TrWrite, TBillEngine& Bill);
  ~TStockDocuments();
  TStockDocuments(const TStockDocuments&) = delete;
  TStockDocuments& operator=(const TStockDocuments&) = delete;

  // Headers: the documents of one day (parameter IDDate), of every depot.
  db::TpFIBDataSet Inventory;
  db::TpFIBDataSet Invoice05;
  db::TpFIBDataSet Invoice04;
  db::TpFIBDataSet Invoice01;
  // Lookups of the header dialog.
  db::TpFIBDataSet Depots;
  db::TpFIBDataSet DepotsAdd;
  db::TpFIBDataSet Supplier;
  // Rows of one document (parameter IDKey = the document key).
  db::TpFIBDataSet InventoryData;
  db::TpFIBDataSet Dealership05Data;
  db::TpFIBDataSet Dealership04Data;
  // One row being added or edited (parameter IDKey = the row key, -1 for none).
  db::TpFIBDataSet InvRec;
  db::TpFIBDataSet Inv05Rec;
  db::TpFIBDataSet Inv04Rec;
  db::TpFIBDataSet Inv01Rec;
  // Goods of the depot's stock at a date (and, for inventories, the goods without stock).
  db::TpFIBDataSet ItemsSearch_Inv;
  // Rows of one goods receipt (parameter IDKey = the receipt key), a detail of DSInvoice01; not
  // a container member.
  db::TpFIBDataSet Dealership01Data;
  // The catalogue's goods with their prices converted to the receipt's currency at its date and
  // the company's stock, ordered by name.
  db::TpFIBDataSet ItemsSearch_Inv01;

  db::TDataSource DSInventory;
  db::TDataSource dsInvoice05;
  db::TDataSource DSInvoice04;
  db::TDataSource DSInvoice01;
  db::TDataSource dsDepots;
  db::TDataSource dsDepotsAdd;
  db::TDataSource DSSupplier;
  db::TDataSource DSInventoryData;
  db::TDataSource DSDealership05Data;
  db::TDataSource DSDealership04Data;
  db::TDataSource DSInvRec;
  db::TDataSource DSInv05Rec;
  db::TDataSource DSInv04Rec;
  db::TDataSource DSInv01Rec;
  db::TDataSource DSItemsSearch_Inv;
  db::TDataSource DSDealership01Data;
  db::TDataSource DSItemsSearch_Inv01;

  // The datasets of a kind; nullptr for a kind that has none (the price check, unknown codes).
  db::TpFIBDataSet* HeaderOf(int DocType);
  db::TDataSource* HeaderSourceOf(int DocType);
  db::TpFIBDataSet* RowsOf(int DocType);
  db::TDataSource* RowsSourceOf(int DocType);
  db::TpFIBDataSet* RowEditOf(int DocType);
  db::TDataSource* RowEditSourceOf(int DocType);
  // The names of a kind; nullptr for a kind without documents (the price check, unknown codes).
  static const TStockKindNames* NamesOf(int DocType);

  // The item search's macros and parameters for a text at today's date in a depot: the
  // goods the text finds, and, only for an inventory, also those without stock.
  void SetItemsSearch(int DocType, const std::string& Text, int IDDepot);
  // The goods receipt's search for a text at the receipt's date and company, in hryvnias.
  void SetReceiptSearch(const std::string& Text, const rtl::Variant& IDDate,
                        const rtl::Variant& IDCompany);

  // Rules of the row-edit datasets, run by the container's handler for every event of its
  // members: goods-receipt defaults and prices and the quantity's bound before a post; after a
  // post or delete the header read again.
  void StockRowRules(db::TDataSet& DataSet, db::TKindDataSetEvent Event);

  // The largest quantity the row being edited in a kind's row-edit dataset can hold, at the
  // quantity column's scale (see common/UQuantityBound.h): its prices and the totals of the
  // document's other rows decide it.
  int64_t LargestQuantity(int DocType);
  // Scale of the quantity columns of every stock row, NUMERIC(15,6).
  static constexpr int QuantityScale = 6;
  // Decimals the row editors' quantity edits keep of a typed count.
  static constexpr int QuantityEditDecimals = 2;

 private:
  // What belongs to one document kind; the rules run in the order of the table.
  struct Kind {
    int docType;
    db::TpFIBDataSet* header;
    db::TDataSource* headerSource;
    db::TpFIBDataSet* rows;
    db::TDataSource* rowsSource;
    db::TpFIBDataSet* rec;
    db::TDataSource* recSource;
  };
  Kind* KindOf(int DocType);

  void CreateDataSets();
  void Inv01RecBeforePost();
  // In the update transaction, before the row's post or delete commits: the document's totals.
  void UpdateDocumentTotal(Kind& kind, const rtl::Variant& document);
  // Refuses a quantity past LargestQuantity before anything is written.
  void CheckQuantity(Kind& kind);

  db::TpFIBDatabase& webdatabase_;
  db::TpFIBTransaction& TrRead_;
  db::TpFIBTransaction& TrWrite_;
  TBillEngine& Bill_;
  Kind kinds_[4];
  db::TpFIBQuery totals_;
  db::TpFIBQuery others_;  // LargestQuantity's other rows
};
