/*
 * Builds and wires the datasets of four kinds of stock documents (goods receipt, inventory,
 * write-off, transfer); each kind holds a header list, a rows list and a single-row edit dataset,
 * with their SQL assembled from the column lists and statement builders of the anonymous
 * namespace. The constructor creates the datasets, hooks each edit dataset's BeforeCommit so the
 * document's totals are rewritten in the same unit of work as the row, and hands StockRowRules to
 * the bill engine, which the destructor takes back. Before a row posts, StockRowRules fills the
 * receipt's defaults and checks the quantity against LargestQuantity, which sums the products of
 * the document's other rows so that the totals stay within the engine's exact range; after a post
 * or delete it refreshes the open header list. The type accessors find a kind's datasets through
 * kinds_ and its table names through NamesOf, and the two item searches take their parameters from
 * SetItemsSearch and SetReceiptSearch.
 */
#include "session/MainModuleStock.h"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/ULang.h"
#include "common/UQuantityBound.h"
#include "common/Ucommon.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Decimal.h"

namespace {

using db::TKindDataSetEvent;
using rtl::Decimal;
using rtl::Variant;

// Takes `a` by value and appends `b`, so the constants below can chain calls without changing any
// source list; Join({"A"}, {"B", "C"}) gives {"A", "B", "C"}.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Keeps the order of `columns` and drops each entry equal to any entry of `drop`; the comparison
// is exact and case-sensitive, and an empty `drop` returns a copy.
std::vector<std::string> Without(const std::vector<std::string>& columns,
                                 const std::vector<std::string>& drop) {
  std::vector<std::string> out;
  for (const std::string& c : columns) {
    bool dropped = false;
    for (const std::string& d : drop) dropped = dropped || c == d;
    if (!dropped) out.push_back(c);
  }
  return out;
}

// Each column binds the parameter of the same name: table T with {"A", "B"} gives "insert into T
// (A, B)\nvalues (:A, :B)".
std::string InsertStatement(const std::string& table, const std::vector<std::string>& columns) {
  std::string cols, vals;
  for (const std::string& c : columns) {
    cols += (cols.empty() ? "" : ", ") + c;
    vals += (vals.empty() ? ":" : ", :") + c;
  }
  return "insert into " + table + " (" + cols + ")\nvalues (" + vals + ")";
}

// Each column is set from the parameter of the same name, one per line, and `where` is appended
// verbatim so the caller chooses the old-key parameter syntax: {"A", "B"} gives "update T set\nA =
// :A,\nB = :B\nwhere IDKEY = :OLD_IDKEY".
std::string UpdateStatement(const std::string& table, const std::vector<std::string>& columns,
                            const std::string& where) {
  std::string sets;
  for (const std::string& c : columns) sets += (sets.empty() ? "" : ",\n") + c + " = :" + c;
  return "update " + table + " set\n" + sets + "\nwhere " + where;
}

// ---- headers ----

const std::vector<std::string> kDocumentColumns = {"IDKEY",   "IDPARENT",  "IDPARENTDOCUMENT",
                                                   "IDPARAM", "IDCOMPANY", "IDDATE",
                                                   "IDNO",    "IDCURRENCY"};
// Descriptive and audit columns shared by every header; each header list places them after its
// rate and tax columns.
const std::vector<std::string> kNoteColumns = {"DESCRIPTION", "TEXT1",      "TEXT2",     "TEXT3",
                                               "USERNAME",    "LASTCREATE", "LASTUPDATE"};

// Each name must be both a table column and the parameter name that the insert and update
// statements bind; the order matters only to the statement text.
const std::vector<std::string> kInventoryColumns = Join(
    Join(Join(kDocumentColumns, {"RATEAMOUNT", "TAXNDS", "TAXNDSTYPE", "TAXAMOUNT"}), kNoteColumns),
    {"IDDEPOT", "SALEAMOUNT", "COSTAMOUNT", "IDREPL", "IDSAVE", "IDCOMMODITYGROUP", "IDSCHEME",
     "KEEPPLACE", "IDLOCKGROUP"});

// A transfer names two depots, the one it moves into and the one it moves out of, instead of a
// single IDDEPOT.
const std::vector<std::string> kInvoice05Columns = Join(
    Join(Join(kDocumentColumns, {"RATEAMOUNT", "TAXNDS", "TAXNDSTYPE", "TAXAMOUNT"}), kNoteColumns),
    {"IDDEPOTIN", "IDDEPOTOUT", "SALEAMOUNT", "COSTAMOUNT", "IDREPL", "IDSAVE"});

// A write-off adds its filter, finish and class columns after the amounts.
const std::vector<std::string> kInvoice04Columns = Join(
    Join(Join(kDocumentColumns, {"RATEAMOUNT", "TAXNDS", "TAXNDSTYPE", "TAXAMOUNT"}), kNoteColumns),
    {"IDDEPOT", "SALEAMOUNT", "COSTAMOUNT", "IDFILTER", "IDREPL", "IDSAVE", "IDFINISH",
     "IDCLASSEXT", "CODECLASS"});

// A receipt carries a sale rate beside the rate, and its TAXAMOUNT follows the supplier and
// amounts instead of the tax type.
const std::vector<std::string> kInvoice01Columns =
    Join(Join(Join(kDocumentColumns, {"RATEAMOUNT", "RATEAMOUNTSALE", "TAXNDS", "TAXNDSTYPE"}),
              kNoteColumns),
         {"IDDEPOT", "IDSUPPLIER", "SALEAMOUNT", "COSTAMOUNT", "TAXAMOUNT", "IDDATEPAY", "IDSAVE",
          "IDCOLORDEAFAUL", "AMOUNTTRANSPORT"});

// The day condition sits in the join, not in a where clause, so a refresh can append its own where
// on the key and still keep the day.
const char* const kInventorySelect =
    "select inv.*, \n"
    "Dep.text as Depottext\n"
    "from inventory inv\n"
    "inner join Depot dep on dep.idkey=inv.iddepot and inv.iddate=:iddate";

// Depot is joined twice under two aliases; both are inner joins, so a transfer missing either
// depot is not listed. The text ends without a where so the select and the refresh each add
// theirs.
const char* const kInvoice05Joins =
    "Select Inv.*,D.Text as DepotTextIn,C.Text as DepotTextOut\n"
    "from Invoice05 Inv\n"
    "inner join Depot D on D.IDKey=Inv.IDDepotIn\n"
    "inner join Depot C on C.IDKey=Inv.IDDepotOut\n";

// Shaped like the inventory select, with the day in the join condition.
const char* const kInvoice04Select =
    "select inv.*, \n"
    "Dep.text as Depottext\n"
    "from Invoice04  inv\n"
    "inner join Depot dep on dep.idkey=inv.iddepot and inv.iddate=:iddate";

// Unlike the inventory refresh, this reads the write-off back by key alone, without the day
// condition.
const char* const kInvoice04Refresh =
    "Select Inv.*,D.Text as DepotText\n"
    "from Invoice04 Inv\n"
    "inner join Depot D on D.IDKey=Inv.IDDepot\n"
    "where Inv.IDKEY = :OLD_IDKEY";

// The document's cost total comes first, cast to cents; the table's own column follows in Inv.*
// under the data layer's name for a repeated column, COSTAMOUNT_1.
const char* const kInvoice01Joins =
    "Select\n"
    "cast(Inv.CostAmount as decimal(15,2)) as CostAmount,\n"
    "Inv.*,\n"
    "D.Text as DepotText,\n"
    "S.Text as SupplierText,\n"
    "iif(Inv.TaxNDSType=0,Inv.CostAmount,Inv.CostAmount+Inv.taxamount) as CostAmountFull\n"
    "from Invoice01 Inv\n"
    "inner join Depot D on D.IDKey=Inv.IDDepot\n"
    "inner join Supplier S on S.IDKey=Inv.IDSupplier\n";

// Both depot lookups run this same statement.
const char* const kDepotsSelect = "Select * from Depot";
// Only suppliers with isreal = 1, sorted by name.
const char* const kSupplierSelect =
    "Select idkey,text\n"
    "from Supplier\n"
    "where isreal=1\n"
    "order by text";

// ---- rows ----

const std::vector<std::string> kNcolCcol = {"NCOL1", "NCOL2", "NCOL3", "NCOL4", "NCOL5",
                                            "CCOL1", "CCOL2", "CCOL3", "CCOL4", "CCOL5"};

// Columns every stock row carries after its document key.
const std::vector<std::string> kRowHead = {"IDPARENT",        "IDPARENTDOCUMENT", "IDCOMMODITY",
                                           "IDSCHEME",        "IDMEASURE",        "IDMEASUREADD",
                                           "IDMEASUREFACTOR", "COSTPRICE",        "SALEPRICE"};
// The item's batch attributes and counts, shared by every row kind's column list after kRowHead.
const std::vector<std::string> kRowItem = {"IDCOLOR", "BARCODE",        "USEBYDATE", "PARAM1",
                                           "PARAM2",  "QUANTITYFACTOR", "QUANTITY"};

// Inventory rows also write QUANTITYINDEPOT, the count that their amounts, totals and quantity
// check multiply with.
const std::vector<std::string> kInventoryDataColumns =
    Join(Join(Join(Join(Join({"IDKEY", "IDINVENTORY"}, kRowHead), kRowItem),
                   {"QUANTITYINDEPOT", "DESCRIPTION"}),
              kNcolCcol),
         {"LASTCREATE"});

// Transfer rows add the move prices, SALEPRICEMOVE and COSTPRICEMOVE, which their listed amounts
// are built from.
const std::vector<std::string> kDealership05Columns =
    Join(Join(Join(Join(Join({"IDKEY", "IDINVOICE05"}, kRowHead), {"SALEPRICEMOVE"}), kRowItem),
              Join({"DESCRIPTION"}, kNcolCcol)),
         {"ISGO", "COSTPRICEMOVE"});

// Write-off rows add IDFILTER beside the document key.
const std::vector<std::string> kDealership04Columns =
    Join(Join(Join(Join({"IDKEY", "IDINVOICE04", "IDFILTER"}, kRowHead), kRowItem),
              Join({"DESCRIPTION"}, kNcolCcol)),
         {"ISGO"});

// Receipt rows add the delivery price columns, from which the edit dataset derives the row's cost
// price, and the checked and returned quantities.
const std::vector<std::string> kDealership01Columns =
    Join(Join(Join(Join({"IDKEY", "IDINVOICE01"}, kRowHead), kRowItem),
              {"QUANTITYCHECK", "DESCRIPTION", "DELIVERYPRICEEXPECT", "DELIVERYDISCOUNT",
               "DELIVERYPRICE", "SALEPRICEDOC", "QUANTITYBACK"}),
         Join(kNcolCcol, {"ISGO"}));

// A row's amount: the product, or Null when it is past the engine's exact range (a count
// stored before counts were bounded), so that the document still opens and totals for the row
// to be corrected or deleted. `scale` is the product's scale: 9 for a price of scale 3 times a
// quantity of scale 6; the range is 2^63 - 1 at that scale. The test is in floating point, so
// the exact product is only computed where it fits.
std::string Amount(const std::string& factor, const std::string& quantity, int scale) {
  // The factor is cast to double before it is multiplied, so the test itself cannot overflow the
  // exact type; only a product within the bound is computed exactly. At scale 9 the bound reads
  // 9223372036854775807e-9, about 9.22e9: a price of 100 times a quantity of 1,000,000 passes,
  // while 1,000 times 100,000,000 gives Null.
  return "iif(abs(cast(" + factor + " as double precision)*" + quantity +
         ") <= 9223372036854775807e-" + std::to_string(scale) + ", " + factor + "*" + quantity +
         ", null)";
}

// The item's group is a left join: a row whose item has no group still shows and counts.
const char* const kGroupJoin = "left join CommodityTree CT on CT.IDKey=Com.IDCommodityTree\n";

// `text` gives the item-name column and `condition` is appended inside the Commodity join, before
// the group join; `where` comes last. The amounts use QuantityInDepot, Quantity04 sums the
// write-off rows whose IDparent is this row, and NestedText is an empty 50-character column.
std::string InventoryRows(const char* text, const std::string& condition,
                          const std::string& where) {
  return std::string("Select Dea.*, CT.Text as GroupText, Com.Code1, Com.Code2, ") + text +
         ", Com.TextAdd,"
         " Com.PropertyText, Com.PropertyTextAdd, Com.IDCommodityTree, Com.IDCommodityType,\n"
         "(select sum(w.Quantity) from Dealership04 w where w.IDparent=Dea.IDKey) as "
         "Quantity04,\n" +
         Amount("Dea.COSTPRICE", "Dea.QuantityInDepot", 9) + " as CostAmount,\n" +
         Amount("Dea.SALEPRICE", "Dea.QuantityInDepot", 9) +
         " as SaleAmount,\n"
         "cast('' as varchar(50)) as NestedText\n"
         "from InventoryData Dea\n"
         " inner join Commodity Com on Dea.IDCommodity=Com.IDKey" +
         condition + "\n" + kGroupJoin + where;
}

// The rows list shows the item name alone.
const char* const kInventoryDataText = "cast(Com.text as varchar(301)) as text";
// The edit dataset shows the name followed by a space and the barcode; with no barcode only the
// trailing space is added.
const char* const kInvRecText = "Com.text||' '||coalesce(Dea.barcode, '') as text";

// Item columns shared by the transfer and write-off rows; the receipt rows build their own, longer
// list.
const char* const kStockItemColumns =
    "CT.Text as GroupText, Com.Code1, Com.Code2, Com.text, Com.TextAdd, Com.PropertyText,"
    " Com.PropertyTextAdd, Com.IDCommodityTree, Com.IDCommodityType,\n";

// The amounts come from the move prices, rounded to 2 decimals and cast to numeric(15,3); round of
// a Null stays Null, so a row past the range still shows no amount.
std::string TransferRows(const std::string& condition, const std::string& tail) {
  return std::string("Select Dea.*, ") + kStockItemColumns + "cast(round(" +
         Amount("Dea.CostPriceMove", "Dea.Quantity", 9) +
         ",2) as numeric(15,3)) as CostAmount,\n"
         "cast(round(" +
         Amount("Dea.SALEPRICEMOVE", "Dea.Quantity", 9) +
         ",2) as numeric(15,3)) as SaleAmount\n"
         "from Dealership05 Dea\n"
         " inner join Commodity Com on Dea.IDCommodity=Com.IDKey" +
         condition + "\n" + kGroupJoin + tail;
}

// The write-off amounts are left unrounded, at scale 9, as the product of the row's prices and
// Quantity.
std::string WriteOffRows(const std::string& condition, const std::string& tail) {
  return std::string("Select Dea.*, ") + kStockItemColumns +
         Amount("Dea.COSTPRICE", "Dea.Quantity", 9) + " as CostAmount,\n" +
         Amount("Dea.SALEPRICE", "Dea.Quantity", 9) +
         " as SaleAmount\n"
         "from Dealership04 Dea\n"
         " inner join Commodity Com on Dea.IDCommodity=Com.IDKey" +
         condition + "\n" + kGroupJoin + tail;
}

// Cost and TAXAMOUNT are built the same way, from DELIVERYPRICE at scale 10 (a four-decimal
// price); items without weight or volume count as 0. Quantity_Rem sums the quick remainder of the
// item at the receipt's depot, and SalePrice_Catalog picks a catalogue price column by the depot's
// IDColumn, Null for any other value. The receipt and its depot are left joins, so a row still
// lists without them.
std::string ReceiptRows(const std::string& condition, const std::string& tail) {
  return std::string(
             "Select Dea.*, CT.Text as GroupText, Com.ZED, Com.Code1, Com.Code2, Com.text,"
             " Com.TextAdd, Com.PropertyText, Com.PropertyTextAdd,\n"
             "Com.CCol1 as HasNDS, Com.IDCommodityTree, Com.NCol9 as AutoAdd,\n"
             "coalesce(Com.AWEIGHT,0) as AWEIGHT, coalesce(Com.AVolume,0) as AVolume,\n") +
         Amount("coalesce(Com.AWEIGHT,0)", "Dea.Quantity", 9) + " as FFWEIGHT, " +
         Amount("coalesce(Com.AVolume,0)", "Dea.Quantity", 9) + " as FFVolume,\n" + "cast(round(" +
         Amount("Dea.DELIVERYPRICE", "Dea.Quantity", 10) +
         ",2) as numeric(15,3)) as CostAmount,\n" + "cast(round(" +
         Amount("Dea.SALEPRICEDOC", "Dea.Quantity", 9) + ",2) as numeric(15,3)) as SaleAmount,\n" +
         "cast(round(" + Amount("Dea.DELIVERYPRICE", "Dea.Quantity", 10) +
         ",2) as numeric(15,3)) as TAXAMOUNT,\n" +
         std::string(
             "(select round(sum(r.quantity_rem),3) from Remainder_quick r"
             " where r.idcommodity=Dea.IDCommodity and r.iddepot=Inv.IDDepot) as Quantity_Rem,\n"
             "cast(0 as numeric(15,3)) as SalePriceAVG,\n"
             "decode(Dep.IDColumn,0,Com.SalePrices,1,Com.SalePrices1,2,Com.SalePrices2)"
             " as SalePrice_Catalog,\n"
             "Com.DeliveryPriceFix, coalesce(Com.CCol8,'0') as IDMark\n"
             "from Dealership01 Dea\n"
             " inner join Commodity Com on Dea.IDCommodity=Com.IDKey") +
         condition + "\n" + kGroupJoin +
         "left join Invoice01 Inv on Inv.IDKey=Dea.IDInvoice01\n"
         "left join Depot Dep on Dep.IDKey=Inv.IDDepot\n" +
         tail;
}

// ---- item search ----

// Goods with stock records of the depot at the date, one row per batch the stock procedure
// gives; then, unless EmptyRem removes them, the goods without any record of the depot up to
// the date, at their catalogue prices with quantity 1.
const char* const kItemsSearchInv =
    "select rem.IDCOMMODITY, CT.TEXT as GROUPTEXT, A.IDCOMMODITYTREE, A.IDCOMMODITYTYPE,"
    " A.GROUPABC, A.GROUPXYZ, A.CODE1, A.CODE2, cast(A.TEXT as varchar(301)) as TEXT,"
    " A.PROPERTYTEXT, A.IDMEASURE, A.TEXTADD, A.PROPERTYTEXTADD, A.IDMEASUREADD,"
    " A.GROUPABC as GROUPABC1, A.GROUPXYZ as GROUPXYZ1, rem.COSTPRICE, rem.SALEPRICE,"
    " rem.USEBYDATE, rem.IDCOLOR, rem.BARCODE, rem.PARAM1, rem.PARAM2, rem.QUANTITY,"
    " A.IDCLASS\n"
    "from Commodity A\n"
    "inner join sp_quick_remainder(?IDDepot,?IDSCHEME,?IDDate,:LShowDiscount) rem on "
    "A.IDKey=Rem.IDCommodity\n"
    "inner join CommodityTree CT on CT.IDKey=A.IDCommodityTree @@CommodityType%@ "
    "@@SearchMacro%@ @@PriceFilter%@ and @@sidclass%coalesce(a.idclass,0) in (0)@\n"
    "left join Depot dep on dep.idkey=rem.iddepot\n"
    "union all\n"
    "select A.IDKEY, CT.TEXT, A.IDCOMMODITYTREE, A.IDCOMMODITYTYPE, A.GROUPABC, A.GROUPXYZ,"
    " A.CODE1, A.CODE2, cast(A.TEXT as varchar(301)), A.PROPERTYTEXT, A.IDMEASURE, A.TEXTADD,"
    " A.PROPERTYTEXTADD, A.IDMEASUREADD, A.GROUPABC, A.GROUPXYZ, A.DeliveryPrice,"
    " A.SalePrices, cast(null as date), cast(0 as integer), A.BARCODE,"
    " cast(null as varchar(50)), cast(null as numeric(15,3)), cast(1 as numeric(15,6)),"
    " A.IDCLASS\n"
    "from Commodity A\n"
    "inner join Commodity rem on A.IDKey=Rem.IDkey and @@sidclass%coalesce(a.idclass,0) in (0)@ "
    "@@EmptyRem%@\n"
    "inner join CommodityTree CT on CT.IDKey=A.IDCommodityTree and not exists(select s.idkey\n"
    "from Remainder_quick s\n"
    "where s.idcommodity=a.idkey and s.iddepot=?iddepot and s.iddate<=?IDDate) "
    "@@SearchMacro%@ @@PriceFilter%@";

// The receipt's search: every catalogue item of class 0 or none outside the menu's groups, with
// its rates from the item's currency to the receipt's (IDCurrency) at the receipt's date for its
// company, its supplier's name, and its stock summed over the company's depots.
const char* const kItemsSearchInv01 =
    "select CT.Text as GroupText, A.IDKey, A.IDKey as IDCommodity, A.IDCOMMODITYTREE,"
    " A.IDCOMMODITYTYPE, A.CODE1, A.ZED, A.CODE2, A.BARCODE, A.TEXT, A.TEXTADD, A.PROPERTYTEXT,"
    " A.PROPERTYTEXTADD, A.IDMEASURE, A.IDMEASUREADD, A.IDCURRENCY, A.FACTOR, A.QUANTITYPLANE,"
    " A.DELIVERYPRICE, A.DELIVERYDISCOUNT, A.SALEPRICES, A.SALEPRICES1, A.SALEPRICES2,"
    " A.IDMADER,\n"
    "iif(A.NCOL10 is null or A.NCOL10<=0, 1, A.NCOL10) as IDMEASUREFACTOR,\n"
    "A.NCOL1, A.NCOL2, A.NCOL3, A.NCOL4, A.NCOL5, A.NCOL9, A.NCOL10,"
    " A.NCOL6 as TCOL1, A.NCOL7 as TCOL2, A.NCOL8 as TCOL3,"
    " A.CCOL1, A.CCOL2, A.CCOL3, A.CCOL4, A.CCOL7, A.GROUPABC, A.text7, A.CCOL9, A.CCOL8,"
    " A.GROUPXYZ, A.IDDays, A.IDDatework, A.MACROSOURCE, A.PICTURE, A.PICTUREEXT,"
    " A.DESCRIPTION, A.SUMMARY, A.LASTUPDATE, A.AWEIGHT, A.LOCKDISCOUNT, A.TEXT2, A.Avolume,"
    " A.DeliveryPriceFix, A.IDSUPPLIER, A.keepplace, Sup.Text as SupplierText,\n"
    "cast(round(A.DELIVERYPRICE*Ref5.RateAmount,3) as numeric(15,3)) as DELIVERYPRICE_Currency,\n"
    "cast(round(A.SALEPRICES*Ref5.RateAmountSale,3) as numeric(15,3)) as SALEPRICES_Currency,\n"
    "cast(round(A.SALEPRICES*Ref5.RateAmountSale,3) as numeric(15,3)) as SALEPRICEDOC,\n"
    "cast(round(A.SALEPRICES1*Ref5.RateAmountSale,3) as numeric(15,3)) as SALEPRICES1_Currency,\n"
    "cast(round(A.SALEPRICES2*Ref5.RateAmountSale,3) as numeric(15,3)) as SALEPRICES2_Currency,\n"
    "cast(round(A.NCOL1*Ref5.RateAmount1,3) as numeric(15,3)) as NCol1_Currency,\n"
    "cast(round(A.NCOL2*Ref5.RateAmount2,3) as numeric(15,3)) as NCol2_Currency,\n"
    "cast(round(A.NCOL3*Ref5.RateAmount3,3) as numeric(15,3)) as NCol3_Currency,\n"
    "cast(round(A.NCOL4*Ref5.RateAmount4,3) as numeric(15,3)) as NCol4_Currency,\n"
    "cast(round(A.NCOL5*Ref5.RateAmount5,3) as numeric(15,3)) as NCol5_Currency,\n"
    "(select sum(q.Quantity_Rem) from Remainder_quick q\n"
    " inner join Depot qd on qd.IDKey=q.IDDepot and qd.IDCompany=?IDCompany\n"
    " where q.IDCommodity=A.IDKey and @@MacroDepotList%0=0@) as Quantity,\n"
    "Ref5.RATEAMOUNT, A.IDClass\n"
    "from Commodity A\n"
    "Left join SP_Get_Rate_Full(A.IDCurrency,?IDCurrency,?IDDate,?IDCompany) Ref5 on 0=0\n"
    "left join Supplier Sup on Sup.idkey=a.IDSUPPLIER\n"
    "inner join CommodityTree CT on CT.IDKey=A.IDCommodityTree and not exists(select"
    " t.idcommoditytree from SP_GETALLCHILD(0,1) t where t.idcommoditytree=ct.idkey) and"
    " @@CommodityType%0=0@ and @@sidclass%coalesce(a.idclass,0) in (0)@ @@SearchMacro%@\n"
    "order by a.text";

// ---- totals ----

// Each sums the rows' amounts; a row past the exact range (stored before counts were bounded)
// counts as nothing, as its list shows no amount.
const std::string kInv01RecTotal =
    "Update Invoice01 Inv Set Inv.saleamount=(Select Sum(" +
    Amount("dea.SalePrice", "Dea.Quantity", 9) +
    ") from Dealership01 Dea where Dea.idInvoice01=inv.idkey),Inv.CostAmount=(Select Sum(" +
    Amount("dea.CostPrice", "Dea.Quantity", 10) +
    ") from Dealership01 Dea where Dea.idInvoice01=inv.idkey) where Inv.IDKey=:IDKey";
// Only the sale total is rewritten, from QuantityInDepot; Sum skips the Null amounts of rows past
// the range, and a document with no rows gets Null.
const std::string kInvRecTotal = "Update Inventory Inv Set  Inv.saleamount=(Select Sum(" +
                                 Amount("dea.SalePrice", "Dea.QuantityInDepot", 9) +
                                 ") from InventoryData Dea  where Dea.idInventory=inv.idkey) "
                                 "where Inv.IDKey=:IDKey";
// A write-off's sale total only, from Quantity.
const std::string kInv04RecTotal = "Update Invoice04 Inv Set  Inv.saleamount=(Select Sum(" +
                                   Amount("dea.SalePrice", "Dea.Quantity", 9) +
                                   ") from Dealership04 Dea  where Dea.idInvoice04=inv.idkey) "
                                   "where Inv.IDKey=:IDKey";
// A transfer's sale total, from SALEPRICE and not from the move prices.
const std::string kInv05RecTotal = "Update Invoice05 Inv Set  Inv.saleamount=(Select Sum(" +
                                   Amount("dea.SalePrice", "Dea.Quantity", 9) +
                                   ") from Dealership05 Dea  where Dea.idInvoice05=inv.idkey) "
                                   "where Inv.IDKey=:IDKey";

}  // namespace

// ---- construction ----

TStockDocuments::TStockDocuments(db::TpFIBDatabase& webdatabase, db::TpFIBTransaction& TrRead,
                                 db::TpFIBTransaction& TrWrite, TBillEngine& Bill)
    : webdatabase_(webdatabase),
      TrRead_(TrRead),
      TrWrite_(TrWrite),
      Bill_(Bill),
      kinds_{{DocTypeGoodsReceipt, &Invoice01, &DSInvoice01, &Dealership01Data, &DSDealership01Data,
              &Inv01Rec, &DSInv01Rec},
             {DocTypeInventory, &Inventory, &DSInventory, &InventoryData, &DSInventoryData, &InvRec,
              &DSInvRec},
             {DocTypeWriteOff, &Invoice04, &DSInvoice04, &Dealership04Data, &DSDealership04Data,
              &Inv04Rec, &DSInv04Rec},
             {DocTypeTransfer, &Invoice05, &dsInvoice05, &Dealership05Data, &DSDealership05Data,
              &Inv05Rec, &DSInv05Rec}},
      totals_(&webdatabase, &TrWrite),
      others_(&webdatabase, &TrRead) {
  // kinds_ is already filled here; the hooks below capture each Kind by reference, so kinds_ must
  // not be moved or resized afterwards.
  CreateDataSets();
  // A row's save and its document's totals are one unit of work: when the totals fail, the
  // row is not saved either.
  for (Kind& kind : kinds_) {
    // The document key is read from the row's own document-key field, for example IDINVOICE01 for
    // a receipt row.
    kind.rec->BeforeCommit = [this, &kind](db::DataSet& row) {
      UpdateDocumentTotal(kind, row.FieldByName(NamesOf(kind.docType)->DocKeyField).Value());
    };
  }
  // The engine calls this for dataset events; StockRowRules acts only on the edit datasets of
  // kinds_ and ignores every other dataset.
  Bill_.StockRowRules = [this](db::TDataSet& ds, TKindDataSetEvent e) { StockRowRules(ds, e); };
}

TStockDocuments::~TStockDocuments() {
  // The container outlives this part; its events must not reach it any more.
  Bill_.StockRowRules = nullptr;
}

// Three local helpers: `dataset` gives a dataset its names, reads through TrRead and writes
// through TrWrite; `written` sets the write statements; `display` adds the calculated fields.
void TStockDocuments::CreateDataSets() {
  auto dataset = [this](db::TpFIBDataSet& ds, const char* name, db::TDataSource& source,
                        const char* sourceName) {
    ds.Name = name;
    ds.SetDatabase(&webdatabase_);
    ds.SetTransaction(&TrRead_);
    ds.SetUpdateTransaction(&TrWrite_);
    source.Name = sourceName;
    source.SetDataSet(&ds);
  };
  // Written datasets commit every post and delete at once; new rows take their key when
  // appended.
  auto written = [](db::TpFIBDataSet& ds, const std::string& table,
                    const std::vector<std::string>& columns, const std::string& where,
                    const std::vector<std::string>& notUpdated) {
    ds.InsertSQL = InsertStatement(table, columns);
    // Columns listed in `notUpdated` (at least IDKEY) are left out of the update but are still
    // inserted.
    ds.UpdateSQL = UpdateStatement(table, Without(columns, notUpdated), where);
    // Every written dataset draws its new keys from the same DOCUMENTGEN generator.
    ds.SetGenerator("DOCUMENTGEN", "IDKEY");
    ds.AutoCommit = true;
  };
  // Display fields filled by the stock lists' handler; the markup ones are escaped text that
  // the lists show as markup.
  auto display = [this](db::TpFIBDataSet& ds,
                        std::initializer_list<std::tuple<const char*, int, bool>> fields) {
    // Each tuple gives the field's name, its size and whether it holds markup.
    for (auto [name, size, html] : fields)
      ds.AddCalcField(name, db::FieldType::String, size).HtmlText = html;
    // Each call sets OnCalcFields again, so `display` is called once per dataset.
    ds.OnCalcFields = [this](db::TDataSet& d) { Bill_.OnFBCalcFields(d); };
  };

  // Headers.
  dataset(Inventory, "Inventory", DSInventory, "DSInventory");
  Inventory.SetSelectSQL(kInventorySelect);
  // The day condition stays: a document moved to another day leaves the list when read again.
  Inventory.RefreshSQL = std::string(kInventorySelect) + "\nwhere INV.IDKEY = :OLD_IDKEY";
  written(Inventory, "INVENTORY", kInventoryColumns, "IDKEY = :OLD_IDKEY", {"IDKEY"});
  Inventory.DeleteSQL = "delete from INVENTORY where IDKEY = :OLD_IDKEY";
  // The header is read again after each save, so the joined depot name and the rewritten totals
  // show.
  Inventory.RefreshAfterPost = true;
  display(Inventory, {{"html_saleamount", 50, false}});

  dataset(Invoice05, "Invoice05", dsInvoice05, "dsInvoice05");
  // The select filters the day in a where clause; the refresh finds the transfer by key alone.
  Invoice05.SetSelectSQL(std::string(kInvoice05Joins) + "where inv.iddate=:iddate");
  Invoice05.RefreshSQL = std::string(kInvoice05Joins) + "where (     INV.IDKEY = :OLD_IDKEY   )";
  // Only a new transfer writes IDREPL.
  written(Invoice05, "INVOICE05", kInvoice05Columns, "IDKEY = :OLD_IDKEY", {"IDKEY", "IDREPL"});
  Invoice05.DeleteSQL = "delete from INVOICE05 where IDKEY = :OLD_IDKEY";
  Invoice05.RefreshAfterPost = true;
  display(Invoice05, {{"html_saleamount", 50, false}});

  dataset(Invoice04, "Invoice04", DSInvoice04, "DSInvoice04");
  Invoice04.SetSelectSQL(kInvoice04Select);
  Invoice04.RefreshSQL = kInvoice04Refresh;
  written(Invoice04, "INVOICE04", kInvoice04Columns, "IDKEY = :OLD_IDKEY", {"IDKEY"});
  Invoice04.DeleteSQL = "delete from INVOICE04 where IDKEY = :OLD_IDKEY";
  Invoice04.RefreshAfterPost = true;
  display(Invoice04, {{"html_saleamount", 50, false}});

  dataset(Invoice01, "Invoice01", DSInvoice01, "DSInvoice01");
  // The receipt list filters by its ?IDDate parameter; the refresh finds the receipt by key alone.
  Invoice01.SetSelectSQL(std::string(kInvoice01Joins) + "where Inv.IDDate=?IDDate");
  Invoice01.RefreshSQL = std::string(kInvoice01Joins) + "where INV.IDKEY = :OLD_IDKEY";
  written(Invoice01, "INVOICE01", kInvoice01Columns, "IDKEY = :OLD_IDKEY", {"IDKEY"});
  Invoice01.DeleteSQL = "delete from INVOICE01 where IDKEY = :OLD_IDKEY";
  Invoice01.RefreshAfterPost = true;
  // Of the headers, only the receipt list is placed in the engine's container.
  Invoice01.Container = &Bill_.DataSetsContainer1;
  // The receipt list displays its cost total in a 20-character field; the other headers display
  // their sale total.
  display(Invoice01, {{"html_costamount", 20, false}});

  // Lookups.
  dataset(Depots, "Depots", dsDepots, "dsDepots");
  Depots.SetSelectSQL(kDepotsSelect);
  dataset(DepotsAdd, "DepotsAdd", dsDepotsAdd, "dsDepotsAdd");
  DepotsAdd.SetSelectSQL(kDepotsSelect);
  dataset(Supplier, "Supplier", DSSupplier, "DSSupplier");
  Supplier.SetSelectSQL(kSupplierSelect);

  // Inventory rows.
  const std::string inventoryRowKey = "where DEA.IDKEY = :OLD_IDKEY";
  // The rows list and the edit dataset share the table and the write statements; the list selects
  // a document's rows by IDInventory, the edit dataset a single row by IDKey.
  for (auto [ds, name, source, sourceName, text, condition] :
       {std::tuple{&InventoryData, "InventoryData", &DSInventoryData, "DSInventoryData",
                   kInventoryDataText, " and Dea.IDInventory=?IDKey"},
        std::tuple{&InvRec, "InvRec", &DSInvRec, "DSInvRec", kInvRecText,
                   " and Dea.IDKey=?IDKey"}}) {
    dataset(*ds, name, *source, sourceName);
    ds->SetSelectSQL(InventoryRows(text, condition, ""));
    // The refresh drops the document condition and finds the row by key alone.
    ds->RefreshSQL = InventoryRows(text, "", inventoryRowKey);
    written(*ds, "INVENTORYDATA", kInventoryDataColumns, "IDKEY = :OLD_IDKEY", {"IDKEY"});
    ds->DeleteSQL = "DELETE FROM INVENTORYDATA where IDKEY = :OLD_IDKEY";
    // Every row dataset, list or edit, goes into the engine's container.
    ds->Container = &Bill_.DataSetsContainer1;
  }
  // Only the list gets display fields; InvRec gets neither fields nor a calculation handler here.
  display(InventoryData, {{"html_QUANTITYINDEPOT", 50, false},
                          {"html_saleprice", 20, false},
                          {"html_Text", 500, true}});

  // Transfer rows.
  for (auto [ds, name, source, sourceName, condition, order] :
       {std::tuple{&Dealership05Data, "Dealership05Data", &DSDealership05Data, "DSDealership05Data",
                   " and Dea.IDInvoice05=?IDKey", "order by Dea.IDKey"},
        std::tuple{&Inv05Rec, "Inv05Rec", &DSInv05Rec, "DSInv05Rec", " and Dea.IDkey=?IDKey",
                   ""}}) {
    dataset(*ds, name, *source, sourceName);
    ds->SetSelectSQL(TransferRows(condition, order));
    ds->RefreshSQL = TransferRows("", "where        DEA.IDKEY = :OLD_IDKEY");
    written(*ds, "DEALERSHIP05", kDealership05Columns, "IDKEY = ?OLD_IDKEY", {"IDKEY"});
    ds->DeleteSQL = "delete from DEALERSHIP05 where IDKEY = :OLD_IDKEY";
    ds->Container = &Bill_.DataSetsContainer1;
  }
  // The rows list is linked to the transfer header's source, so it follows the header's current
  // document.
  Dealership05Data.SetDataSource(&dsInvoice05);
  display(Dealership05Data,
          {{"html_Text", 500, true}, {"html_quantity", 50, false}, {"html_saleprice", 50, false}});
  // The transfer row shares the handler and has no display field of its own.
  display(Inv05Rec, {});

  // Write-off rows. The refresh keeps the document condition: it binds the rows dataset's own
  // IDKey, the open document.
  for (auto [ds, name, source, sourceName, condition] :
       {std::tuple{&Dealership04Data, "Dealership04Data", &DSDealership04Data, "DSDealership04Data",
                   " and Dea.IDInvoice04=?IDKey"},
        std::tuple{&Inv04Rec, "Inv04Rec", &DSInv04Rec, "DSInv04Rec", " and Dea.IDKey=?IDKey"}}) {
    dataset(*ds, name, *source, sourceName);
    ds->SetSelectSQL(WriteOffRows(condition, ""));
    ds->RefreshSQL = WriteOffRows(condition, "where DEA.IDKEY = :OLD_IDKEY");
    written(*ds, "DEALERSHIP04", kDealership04Columns, "IDKEY = :OLD_IDKEY", {"IDKEY"});
    ds->DeleteSQL = "delete from DEALERSHIP04 where IDKEY = :OLD_IDKEY";
    ds->Container = &Bill_.DataSetsContainer1;
  }
  // Linked to the write-off header's source in the same way as the transfer rows.
  Dealership04Data.SetDataSource(&DSInvoice04);
  display(Dealership04Data,
          {{"html_saleprice", 50, false}, {"html_quantity", 50, false}, {"html_text", 500, true}});

  // Goods-receipt rows. A refresh of a listed row keeps the receipt condition and binds the
  // list's own IDKey, the open receipt.
  dataset(Dealership01Data, "Dealership01Data", DSDealership01Data, "DSDealership01Data");
  // The receipt rows list gets no write statements and no container; receipt rows are written only
  // through Inv01Rec.
  Dealership01Data.SetSelectSQL(ReceiptRows(" and Dea.IDInvoice01=?IDKey", ""));
  Dealership01Data.RefreshSQL =
      ReceiptRows(" and Dea.IDInvoice01=?IDKey", "where DEA.IDKEY = ?OLD_IDKEY");
  Dealership01Data.SetDataSource(&DSInvoice01);

  dataset(Inv01Rec, "Inv01Rec", DSInv01Rec, "DSInv01Rec");
  // Here :IDKey is the key of the single row being edited.
  Inv01Rec.SetSelectSQL(ReceiptRows(" and Dea.IDKey=:IDKey", ""));
  Inv01Rec.RefreshSQL = ReceiptRows(" and Dea.IDKey=:IDKey", "where DEA.IDKEY = ?OLD_IDKEY");
  written(Inv01Rec, "DEALERSHIP01", kDealership01Columns, "IDKEY = ?OLD_IDKEY", {"IDKEY"});
  Inv01Rec.DeleteSQL = "delete from DEALERSHIP01 where IDKEY = ?OLD_IDKEY";
  Inv01Rec.MarkNotNullRequired = true;
  Inv01Rec.Container = &Bill_.DataSetsContainer1;

  // Item search.
  ItemsSearch_Inv.Name = "ItemsSearch_Inv";
  ItemsSearch_Inv.SetDatabase(&webdatabase_);
  ItemsSearch_Inv.SetTransaction(&TrRead_);
  ItemsSearch_Inv.SetSelectSQL(kItemsSearchInv);
  ItemsSearch_Inv.AddCalcField("html_saleprice", db::FieldType::String, 100);
  ItemsSearch_Inv.AddCalcField("html_quantity", db::FieldType::String, 100);
  // Of the four display fields, the colour and the text hold markup.
  ItemsSearch_Inv.AddCalcField("html_idcolor", db::FieldType::String, 100).HtmlText = true;
  ItemsSearch_Inv.AddCalcField("html_text", db::FieldType::String, 100).HtmlText = true;
  ItemsSearch_Inv.OnCalcFields = [this](db::TDataSet& d) { Bill_.ItemsSearch_InvCalcFields(d); };
  DSItemsSearch_Inv.Name = "DSItemsSearch_Inv";
  DSItemsSearch_Inv.SetDataSet(&ItemsSearch_Inv);

  // The receipt search has no calculated fields and no calculation handler.
  ItemsSearch_Inv01.Name = "ItemsSearch_Inv01";
  ItemsSearch_Inv01.SetDatabase(&webdatabase_);
  ItemsSearch_Inv01.SetTransaction(&TrRead_);
  ItemsSearch_Inv01.SetSelectSQL(kItemsSearchInv01);
  DSItemsSearch_Inv01.Name = "DSItemsSearch_Inv01";
  DSItemsSearch_Inv01.SetDataSet(&ItemsSearch_Inv01);
}

// ---- datasets by kind ----

TStockDocuments::Kind* TStockDocuments::KindOf(int DocType) {
  // A linear scan over kinds_; an unknown type gives nullptr, and every accessor below then
  // returns nullptr.
  for (Kind& k : kinds_)
    if (k.docType == DocType) return &k;
  return nullptr;
}

db::TpFIBDataSet* TStockDocuments::HeaderOf(int DocType) {
  Kind* k = KindOf(DocType);
  return k ? k->header : nullptr;
}

db::TDataSource* TStockDocuments::HeaderSourceOf(int DocType) {
  Kind* k = KindOf(DocType);
  return k ? k->headerSource : nullptr;
}

db::TpFIBDataSet* TStockDocuments::RowsOf(int DocType) {
  Kind* k = KindOf(DocType);
  return k ? k->rows : nullptr;
}

db::TDataSource* TStockDocuments::RowsSourceOf(int DocType) {
  Kind* k = KindOf(DocType);
  return k ? k->rowsSource : nullptr;
}

db::TpFIBDataSet* TStockDocuments::RowEditOf(int DocType) {
  Kind* k = KindOf(DocType);
  return k ? k->rec : nullptr;
}

db::TDataSource* TStockDocuments::RowEditSourceOf(int DocType) {
  Kind* k = KindOf(DocType);
  return k ? k->recSource : nullptr;
}

const TStockKindNames* TStockDocuments::NamesOf(int DocType) {
  // The total statements point into the namespace constants, which live for the whole program; a
  // function-local static, this table is built on the first call, after those constants.
  static const TStockKindNames names[] = {
      {DocTypeInventory, "INVENTORY", "IDINVENTORY", "QUANTITYINDEPOT", "inventory",
       kInvRecTotal.c_str(), "INVENTORYDATA"},
      {DocTypeTransfer, "INVOICE05", "IDINVOICE05", "QUANTITY", "invoice05", kInv05RecTotal.c_str(),
       "DEALERSHIP05"},
      {DocTypeWriteOff, "INVOICE04", "IDINVOICE04", "QUANTITY", "invoice04", kInv04RecTotal.c_str(),
       "DEALERSHIP04"},
      {DocTypeGoodsReceipt, "INVOICE01", "IDINVOICE01", "QUANTITY", "invoice01",
       kInv01RecTotal.c_str(), "DEALERSHIP01"},
  };
  for (const TStockKindNames& n : names)
    if (n.DocType == DocType) return &n;
  // nullptr for an unknown type; UpdateDocumentTotal, LargestQuantity and CheckQuantity
  // dereference the result, so they need one of the four types.
  return nullptr;
}

void TStockDocuments::SetItemsSearch(int DocType, const std::string& Text, int IDDepot) {
  ItemsSearch_Inv.ParamByName("SearchMacro")
      .SetAsString(BuildItemSearchFilter(SearchTextCut(Text)));
  // The search's stock date is always today's date, whatever the document's own date.
  ItemsSearch_Inv.ParamByName("IDDate") = rtl::Variant::Date(rtl::Today());
  ItemsSearch_Inv.ParamByName("IDDepot").SetAsInteger(IDDepot);
  ItemsSearch_Inv.ParamByName("IDScheme").SetAsInteger(StockSearchScheme);
  // Only inventories list the goods without stock.
  ItemsSearch_Inv.ParamByName("EmptyRem").SetAsString(DocType == DocTypeInventory ? ""
                                                                                 : " and 1=0");
}

void TStockDocuments::SetReceiptSearch(const std::string& Text, const rtl::Variant& IDDate,
                                       const rtl::Variant& IDCompany) {
  ItemsSearch_Inv01.ParamByName("SearchMacro")
      .SetAsString(BuildItemSearchFilter(SearchTextCut(Text)));
  ItemsSearch_Inv01.ParamByName("IDDate") = IDDate;
  ItemsSearch_Inv01.ParamByName("IDCompany") = IDCompany;
  // Rates are computed toward this fixed currency code, whatever the receipt's own currency.
  ItemsSearch_Inv01.ParamByName("IDCurrency").SetAsString("UAH");
}

// ---- row rules ----

void TStockDocuments::StockRowRules(db::TDataSet& DataSet, TKindDataSetEvent Event) {
  for (Kind& kind : kinds_) {
    if (&DataSet != kind.rec) continue;
    switch (Event) {
      case db::deBeforePost:
        // The receipt's defaults come first so that the quantity check sees the quantity of 1
        // filled for an empty count and the derived prices.
        if (kind.rec == &Inv01Rec) Inv01RecBeforePost();
        CheckQuantity(kind);
        break;
      case db::deAfterPost:
      case db::deAfterDelete:
        // The totals were written with the row; the list shows them.
        if (kind.header->Active()) kind.header->Refresh();
        break;
      default:
        break;
    }
  }
}

void TStockDocuments::UpdateDocumentTotal(Kind& kind, const Variant& document) {
  // The same query object serves every kind, so its statement is set anew on each call.
  totals_.SetSQL(NamesOf(kind.docType)->TotalStatement);
  totals_.ParamByName("IDKey") = document;
  try {
    totals_.ExecQuery();
  } catch (const db::DbError& e) {
    // Only a db::DbError is caught; it is thrown again with the localized prefix, so the row's
    // commit fails with the totals.
    throw db::DbError(LangText("stockrownotsaved") + " " + e.what());
  }
}

// Returns 0 for an unknown type. The factor columns are chosen by type, and any type other than
// the first three uses the receipt list.
int64_t TStockDocuments::LargestQuantity(int DocType) {
  Kind* kind = KindOf(DocType);
  if (!kind) return 0;
  const TStockKindNames& names = *NamesOf(DocType);
  db::DataSet& row = *kind->rec;
  // The factors each kind's statements multiply the quantity with: the totals' sums, the rows
  // lists' amounts, the receipt's weight and volume.
  struct FactorColumn {
    const char* field;
    int scale;
    bool summed;
  };
  static const std::vector<FactorColumn> inventory = {{"SALEPRICE", 3, true},
                                                      {"COSTPRICE", 3, false}};
  static const std::vector<FactorColumn> transfer = {
      {"SALEPRICE", 3, true}, {"SALEPRICEMOVE", 3, false}, {"COSTPRICEMOVE", 3, false}};
  static const std::vector<FactorColumn> writeOff = {{"SALEPRICE", 3, true},
                                                     {"COSTPRICE", 3, false}};
  static const std::vector<FactorColumn> receipt = {
      {"SALEPRICE", 3, true},     {"COSTPRICE", 4, true}, {"DELIVERYPRICE", 4, false},
      {"SALEPRICEDOC", 3, false}, {"AWEIGHT", 3, false},  {"AVOLUME", 3, false}};
  const std::vector<FactorColumn>& columns = DocType == DocTypeInventory  ? inventory
                                             : DocType == DocTypeTransfer ? transfer
                                             : DocType == DocTypeWriteOff ? writeOff
                                                                          : receipt;
  std::vector<TQuantityFactor> factors;
  std::string summed;
  for (const FactorColumn& c : columns) {
    factors.push_back({row.FieldByName(c.field).Value(), c.scale, c.summed, 0});
    // For a receipt this builds "select SALEPRICE, COSTPRICE, QUANTITY from DEALERSHIP01 where
    // IDINVOICE01 = :doc and IDKEY is distinct from :row"; the quantity always comes last.
    if (c.summed) summed += std::string(c.field) + ", ";
  }
  // The same products of the document's other rows, each as the engine holds it. The
  // statement stays prepared from one save to the next of the same kind.
  db::TpFIBQuery& others = others_;
  others.SetSQL("select " + summed + names.QuantityField + " from " + names.RowTable + " where " +
                names.DocKeyField + " = :doc and IDKEY is distinct from :row");
  others.ParamByName("doc") = row.FieldByName(names.DocKeyField).Value();
  others.ParamByName("row") = row.FieldByName("IDKEY").Value();
  others.ExecQuery();
  for (; !others.Eof(); others.Next()) {
    const std::vector<db::Field*>& f = others.Fields();
    // The quantity is the last field; the summed prices precede it in the order of `factors`.
    const TWideInt quantity = ToColumnScale(others.FieldValue(*f.back()), QuantityScale);
    size_t k = 0;
    for (TQuantityFactor& factor : factors) {
      if (!factor.Summed) continue;
      // k advances only for summed factors, so f[k] is the field selected for that factor.
      TWideInt product = ToColumnScale(others.FieldValue(*f[k++]), factor.Scale) * quantity;
      // The bound applies to the magnitude, so a negative quantity is counted by its absolute
      // value.
      if (product < 0) product = -product;
      // A row past the range counts as nothing in the totals; the rest cannot wrap: at most
      // 2^63 - 1 each, and the row count is far below 2^63.
      if (product <= std::numeric_limits<int64_t>::max()) factor.Others += product;
    }
  }
  others.Close();
  // The bound itself comes from the shared helper, given the declared maximum and the factors with
  // their sums of the other rows.
  return ::LargestQuantity(DeclaredMax(15), factors);
}

void TStockDocuments::CheckQuantity(Kind& kind) {
  const db::Field& quantity = kind.rec->FieldByName(NamesOf(kind.docType)->QuantityField);
  const int64_t value = ToColumnScale(quantity.Value(), QuantityScale);
  const int64_t largest = LargestQuantity(kind.docType);
  // Both signs are tested against the same bound, so -value is held as well as value.
  if (value <= largest && -value <= largest) return;
  // The message names a count the clerk can type: the editors round a typed count to
  // QuantityEditDecimals, so the bound's further digits would round up past it.
  int64_t step = 1;
  // step is 10 raised to the number of scale digits past the edit decimals: with three such
  // digits, step is 1000 and a bound of 5123456789 is shown as 5123456000 in units of the scale.
  for (int i = QuantityEditDecimals; i < QuantityScale; ++i) step *= 10;
  std::string text = LangText("stockcountbound");
  // The language text must contain "%s"; the rounded-down bound takes its place.
  text.replace(text.find("%s"), 2, ScaledText(largest - largest % step, QuantityScale));
  throw db::DbError(text);
}

// Fills empty fields before the receipt row is saved: the discounts, the document sale price and
// the expected delivery price become 0, and the quantity becomes 1.
void TStockDocuments::Inv01RecBeforePost() {
  auto f = [this](const char* name) -> db::TField& { return Inv01Rec.FieldByName(name); };
  auto zeroWhenEmpty = [&f](const char* name, int value) {
    if (f(name).IsNull()) f(name).SetAsInteger(value);
  };
  zeroWhenEmpty("DELIVERYDISCOUNT", 0);
  zeroWhenEmpty("SalePriceDoc", 0);
  zeroWhenEmpty("NCOL5", 0);
  zeroWhenEmpty("Quantity", 1);
  zeroWhenEmpty("DELIVERYPRICEEXPECT", 0);

  const Decimal quantity = f("Quantity").AsDecimal();
  // Shown until the row is read again; not written.
  for (auto [total, unit] : {std::pair{"FFWEIGHT", "AWEIGHT"}, std::pair{"FFVolume", "AVolume"}}) {
    if (f(unit).IsNull())
      f(total).Clear();
    else
      f(total).SetAsDecimal(f(unit).AsDecimal() * quantity);
  }
  // Four-decimal fixed point, each step rounded, the result kept at four decimals.
  const Decimal expect = f("DELIVERYPRICEEXPECT").AsDecimal();
  const Decimal discount = f("DELIVERYDISCOUNT").AsDecimal();
  // With an expected price of 200 and a discount of 15, the price is 200 - 200 * 15 / 100 = 170.
  const Decimal price = expect - expect * discount / Decimal::FromInt(100);
  f("DELIVERYPRICE").SetAsDecimal(price);
  // The derived price also becomes the row's cost price.
  f("CostPrice").SetAsDecimal(price);
  // The sale price copies the document sale price, or 0 when that was empty.
  f("SalePrice").SetValue(f("SalePriceDoc").Value());
}
