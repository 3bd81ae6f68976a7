/*
 * Builds the named SQL statements of the data layer as one table and hands them out by name with
 * their macros expanded. Helper functions splice shared fragments (computed columns, join
 * conditions, tails) into select texts. InsertSql and UpdateSql turn column lists into statements
 * with one ":COLUMN" parameter per column. Build registers each statement, some several times
 * under suffixed names with different macro values. AllStatements builds the table once on first
 * use, and Sql finds a name and runs ExpandMacros on its text with that entry's macros.
 */
#include "Statements.h"

#include <stdexcept>

namespace schema_test {

namespace {

// Keeps the order of columns and drops every entry equal, case-sensitively, to one in drop; names
// in drop that are absent are ignored. Update statements use it to keep key columns out of the SET
// list, e.g. Without(kInvoice03Columns, {"IDKEY"}) gives every header column but the first.
std::vector<std::string> Without(std::vector<std::string> columns,
                                 const std::vector<std::string>& drop) {
  std::vector<std::string> out;
  for (const auto& c : columns) {
    bool dropped = false;
    for (const auto& d : drop) dropped = dropped || c == d;
    if (!dropped) out.push_back(c);
  }
  return out;
}

// Returns a followed by b. Each row column list below is built as a fixed head, then kNcolCcol,
// then a fixed tail.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Ten columns shared by every row column list at the end of this file. It is defined earlier in
// the same file than those lists, so it is already initialized when their initializers read it.
const std::vector<std::string> kNcolCcol = {"NCOL1", "NCOL2", "NCOL3", "NCOL4", "NCOL5",
                                            "CCOL1", "CCOL2", "CCOL3", "CCOL4", "CCOL5"};

// Header columns of INVENTORY. Inventory.insert uses all of them and Inventory.update all but
// IDKEY; their order is the order of the ":COLUMN" parameters.
const std::vector<std::string> kInventoryColumns = {
    "IDKEY",      "IDPARENT",   "IDPARENTDOCUMENT", "IDPARAM",    "IDCOMPANY",
    "IDDATE",     "IDNO",       "IDCURRENCY",       "RATEAMOUNT", "TAXNDS",
    "TAXNDSTYPE", "TAXAMOUNT",  "DESCRIPTION",      "TEXT1",      "TEXT2",
    "TEXT3",      "USERNAME",   "LASTCREATE",       "LASTUPDATE", "IDDEPOT",
    "SALEAMOUNT", "COSTAMOUNT", "IDREPL",           "IDSAVE",     "IDCOMMODITYGROUP",
    "IDSCHEME",   "KEEPPLACE",  "IDLOCKGROUP"};

// Header columns of INVOICE05. Unlike the other headers, its update drops IDREPL as well as IDKEY.
const std::vector<std::string> kInvoice05Columns = {
    "IDKEY",      "IDPARENT",   "IDPARENTDOCUMENT", "IDPARAM",    "IDCOMPANY",
    "IDDATE",     "IDNO",       "IDCURRENCY",       "RATEAMOUNT", "TAXNDS",
    "TAXNDSTYPE", "TAXAMOUNT",  "DESCRIPTION",      "TEXT1",      "TEXT2",
    "TEXT3",      "USERNAME",   "LASTCREATE",       "LASTUPDATE", "IDDEPOTIN",
    "IDDEPOTOUT", "SALEAMOUNT", "COSTAMOUNT",       "IDREPL",     "IDSAVE"};

// Header columns of INVOICE04, used for its insert and, without IDKEY, for its update.
const std::vector<std::string> kInvoice04Columns = {
    "IDKEY",      "IDPARENT",   "IDPARENTDOCUMENT", "IDPARAM",    "IDCOMPANY",
    "IDDATE",     "IDNO",       "IDCURRENCY",       "RATEAMOUNT", "TAXNDS",
    "TAXNDSTYPE", "TAXAMOUNT",  "DESCRIPTION",      "TEXT1",      "TEXT2",
    "TEXT3",      "USERNAME",   "LASTCREATE",       "LASTUPDATE", "IDDEPOT",
    "SALEAMOUNT", "COSTAMOUNT", "IDFILTER",         "IDREPL",     "IDSAVE",
    "IDFINISH",   "IDCLASSEXT", "CODECLASS"};

// Header columns of INVOICE01, used for its insert and, without IDKEY, for its update.
const std::vector<std::string> kInvoice01Columns = {
    "IDKEY",      "IDPARENT",       "IDPARENTDOCUMENT", "IDPARAM",    "IDCOMPANY",
    "IDDATE",     "IDNO",           "IDCURRENCY",       "RATEAMOUNT", "RATEAMOUNTSALE",
    "TAXNDS",     "TAXNDSTYPE",     "DESCRIPTION",      "TEXT1",      "TEXT2",
    "TEXT3",      "USERNAME",       "LASTCREATE",       "LASTUPDATE", "IDDEPOT",
    "IDSUPPLIER", "SALEAMOUNT",     "COSTAMOUNT",       "TAXAMOUNT",  "IDDATEPAY",
    "IDSAVE",     "IDCOLORDEAFAUL", "AMOUNTTRANSPORT"};

// Bill header: translated texts by the language slot.
const char* kPayText =
    "case when :idlang=0 then decode(Inv.IDPARAM,0,'Наличные',1,'Кредитная карта',2,'Без "
    "оплаты',3,'Частичная оплата наличные',4,'Персонал',5,'X-Клуб',6,'Интернет',7,'Отель','') "
    "when :idlang=1 then decode(Inv.IDPARAM,0,'Готівка',1,'Кредитна картка',2,'Без оплати',3,"
    "'Часткова оплата готівкою',4,'Персонал',5,'X-Клуб',6,'Інтернет',7,'Готель','') "
    "when :idlang=2 then decode(Inv.IDPARAM,0,'Készpénz',1,'Bankkártya',2,'Fizetés nélkül',3,"
    "'Részletfizetés',4,'Személyzet',5,'V-Uvaz',6,'Web',7,'Hotel','') "
    "when :idlang=3 then decode(Inv.IDPARAM,0,'Cash',1,'Credit Card',2,'No payment',3,'Partial "
    "cash',4,'Staff',5,'V-Uvaz',6,'Web',7,'Hotel','') else '' end as paytext,\n";

// Table label: the table text, then a seat word and the seat number only when XF_CHAIR is
// positive; a bill with no table and no seat gives a single space. It ends without a comma, so it
// must be the last select item before "from".
const char* kTableName =
    "coalesce(xt.text,'')||' '||iif(Inv.XF_CHAIR>0,case when :idlang=0 then 'Место' when "
    ":idlang=1 then 'Місце' when :idlang=2 then 'Szék' else 'Chair' end||' '||"
    "cast(Inv.XF_CHAIR as varchar(3)),'') as tablename\n";

// Bill header select: the invoice joined to depot, customer, discount card, mediator and hall
// table. condition is appended to the Depot join right after "inv.idsave=0 ", so it must start
// with "and" or be empty. where follows the last join. kPayText ends with its own comma and
// kTableName with none, which fixes where each may stand in the select list.
std::string DoctitleSelect(const std::string& condition, const std::string& where) {
  // AmountToPay is SALEAMOUNT less the sum of invoice03_pay rows, with no payments counted as 0: a
  // bill of 120 with payments of 50 gives 70. AmountSer and AmountBon sum the payments with
  // idmastertype 1 and 2. BonusBalance sums all bonus rows of the bill's card and is null when
  // there are none.
  return std::string(
             "Select Inv.*,\n"
             "C.Text as CustomerText,\n"
             "DC.text as DiscountName,\n"
             "m.text as mediatortext,\n"
             "DC.IDDATE as birthdate, DC.IDDATE1 as birthdate1, DC.IDDATE2 as birthdate2, "
             "DC.IDDATE3 as birthdate3,\n"
             "D.Text as DepotText,\n") +
         kPayText +
         "cast(Inv.SALEAMOUNT-coalesce((select sum(p.amount) from invoice03_pay p where "
         "p.idinvoice03=Inv.idkey),0) as PD_AMOUNT) as AmountToPay,\n"
         "(select sum(b.bonus) from xf_bonus b where b.iddiscountcard=Inv.IDDISCOUNTCARD) as "
         "BonusBalance,\n"
         "coalesce((select sum(p.amount) from invoice03_pay p where p.idinvoice03=Inv.idkey and "
         "p.idmastertype=1),0) as AmountSer,\n"
         "coalesce((select sum(p.amount) from invoice03_pay p where p.idinvoice03=Inv.idkey and "
         "p.idmastertype=2),0) as AmountBon,\n" +
         kTableName +
         "from Invoice03 Inv\n"
         "inner join Depot D on D.IDKey=Inv.IDDepot and inv.idcashjornal=?idcashjornal and "
         "inv.idsave=0 " +
         condition +
         "\n"
         "left join Customer C on C.IDKey=Inv.IDCustomer\n"
         "left join DiscountCard DC on DC.IDKey=Inv.IDDiscountCard\n"
         "left join Mediator m on m.IDKey=Inv.IDMediator\n"
         "left join XF_TABLES xt on xt.IDKey=Inv.XF_TABLE\n" +
         where;
}

// Rows of a bill with their commodity and group. With documentCondition, the Commodity join keeps
// only rows of invoice ?IDKey whose isgo is not 2, the value DocInside.delete sets. Without it,
// nothing is filtered there and where alone decides, as DocInside.refresh does with OLD_IDKEY.
// SaleAmount multiplies quantity by the document price and SaleAmount1 by the expected price.
std::string DocInsideSelect(const std::string& where, bool documentCondition) {
  return std::string(
             "Select CT.Text as GroupText, Com.Code1, Com.Code2, Com.text, Com.TextAdd, "
             "Com.PropertyText, Com.KEEPPLACE, Com.PropertyTextAdd, Com.LOCKDISCOUNT, "
             "Com.IDCommodityTree, Com.SALEPRICES1, Com.IDCommoditytype,\n"
             "coalesce(Com.CCol7,'0') as IDScale, coalesce(Com.CCol8,'0') as IDMark,\n"
             "cast(dea.Quantity*dea.SALEPRICEDOC as PD_AMOUNT) as SaleAmount,\n"
             "cast(dea.Quantity*dea.SALEPRICEEXPECT as PD_AMOUNT) as SaleAmount1,\n"
             "dea.NCol5 as QuickRemainder,\n"
             "dea.*\n"
             "from Dealership03 Dea\n") +
         (documentCondition ? "inner join Commodity Com on Dea.IDCommodity=Com.IDKey and "
                              "Dea.IDInvoice03=?IDKey and dea.isgo<>2\n"
                            : "inner join Commodity Com on Dea.IDCommodity=Com.IDKey\n") +
         "inner join CommodityTree CT on CT.IDKey=Com.IDCommodityTree\n" + where;
}

// Computed columns of a hall table, correlated on alias xft, so the select using them must name
// "xf_tables xft". The four invoice subqueries share one filter: bills of the table in shift
// ?idcashjornal with idsave 0 and a positive total. idtime is the earliest uncanceled reservation
// of today whose time is no earlier than the current time moved back by its idlock minutes. It
// ends without a comma, ahead of "from".
const char* kTablesComputed =
    "(select first 1 inv.saleamount from invoice03 inv\n"
    "where  Inv.XF_TABLE=xft.idkey and inv.idcashjornal=?idcashjornal and inv.idsave=0 and "
    "inv.saleamount>0) as SaleAmount,\n"
    "coalesce((select first 1 inv.XF_PRINT1 from invoice03 inv\n"
    "where  Inv.XF_TABLE=xft.idkey and inv.idcashjornal=?idcashjornal and inv.idsave=0 and "
    "inv.saleamount>0),0) as XF_PRINT1,\n"
    "coalesce((select first 1 inv.USERNAME from invoice03 inv\n"
    "where  Inv.XF_TABLE=xft.idkey and inv.idcashjornal=?idcashjornal and inv.idsave=0 and "
    "inv.saleamount>0),'') as Username,\n"
    "(select count(*) from invoice03 inv\n"
    "where  Inv.XF_TABLE=xft.idkey and inv.idcashjornal=?idcashjornal and inv.idsave=0 and "
    "inv.saleamount>0) as CountBiils,\n"
    "(select min(s.idtime) from xf_reservation s\n"
    "where s.idtable=xft.idkey and s.idcancel=0 and\n"
    "s.iddate=current_date and s.idtime>=dateadd (-1*s.idlock minute to current_time)) as "
    "idtime\n";

// Menu items of the groups returned by sp_getallchild(?IDKey,?IDViewType) that are class 1, active
// and not stopped. groupText is placed right after SELECT, so it must be a whole select item
// ending with a comma, as both callers pass. tail follows the joins. QuantityBill sums
// QUANTITYFACTOR over the item's uncanceled rows in bill :idinvoice.
std::string MenuSelect(const std::string& groupText, const std::string& tail) {
  // A matching xf_menu_except row of the first active schedule valid now overrides saleprice and
  // IDActive, and that schedule's IDLOCKDISCOUNT overrides LOCKDISCOUNT; each iif falls back to
  // the commodity value when the row is absent. The schedule test maps EXTRACT(WEEKDAY) 0 to day7
  // and 1 to 6 to day1 to day6, a day counting when its flag is -1. A null start or end time never
  // excludes a schedule.
  return "SELECT " + groupText +
         " a.idkey, a.idkey as IdCommodity, a.code1, a.text, a.propertytext, a.barcode, a.ccol4, "
         "a.ccol7 as IDSCALE,\n"
         "iif(not a.picture is null,a.picture,ct.picture) as picture,\n"
         "iif(me.saleprice is null,a.SALEPRICEs,me.SALEPRICE) as saleprice,\n"
         "iif(me.IDActive is null,a.IDActive,me.IDActive) as IDActive,\n"
         "a.zed,\n"
         "iif(mmq.IDLOCKDISCOUNT is null,a.LOCKDISCOUNT,mmq.IDLOCKDISCOUNT) as LOCKDISCOUNT,\n"
         "a.idsort,\n"
         "iif(a.ccol7=0,1,a.quantityfactor) as quantityfactor,\n"
         "iif(a.ccol7=0,1,a.quantityfactor) as QUANTITYBOX,\n"
         "a.idcolor, a.xf_stop, a.ccol8 as IDMark,\n"
         "coalesce((Select Sum(dea.QUANTITYFACTOR) from Dealership03 Dea where "
         "dea.idcommodity=a.idkey and Dea.idinvoice03=:idinvoice and dea.isgo<>2),null) as "
         "QuantityBill\n"
         "FROM Commodity a\n"
         "inner join sp_getallchild(?IDKey,?IDViewType) G on a.idcommoditytree=G.idcommoditytree "
         "and\n"
         "a.idclass=1 and coalesce(a.XF_STOP,0)=0 and\n"
         "a.idactive=0\n"
         "inner join CommodityTree CT on CT.IDKey=a.IDCommodityTree and ct.idactive=0\n"
         "left join xf_menu_except ME on ME.id_xf_menu_list=a.idkey\n"
         "and ME.id_xf_menu_schedule=(select first 1 QW.IDKey\n"
         "from xf_menu_schedule QW where\n"
         "QW.IDActive=0 and\n"
         "((EXTRACT(WEEKDAY from current_date)=0 and QW.day7=(-1)) or\n"
         "(EXTRACT(WEEKDAY from current_date)=1 and QW.day1=(-1)) or\n"
         "(EXTRACT(WEEKDAY from current_date)=2 and QW.day2=(-1)) or\n"
         "(EXTRACT(WEEKDAY from current_date)=3 and QW.day3=(-1)) or\n"
         "(EXTRACT(WEEKDAY from current_date)=4 and QW.day4=(-1)) or\n"
         "(EXTRACT(WEEKDAY from current_date)=5 and QW.day5=(-1)) or\n"
         "(EXTRACT(WEEKDAY from current_date)=6 and QW.day6=(-1))) and\n"
         "(coalesce(QW.idtimestart1,current_time)<=current_time and\n"
         "coalesce(QW.idtimeend1,current_time)>=current_time))\n"
         "left join xf_menu_schedule mmq on mmq.idkey=me.id_xf_menu_schedule\n" +
         tail;
}

// Tail of xf_menu.select. It drops items whose group has, among the rows of
// sp_getallchild(a.idcommoditytree,3), a class-1 group with idactive -1 or a group listed in
// xf_menu_pos for ?cashplace. WhereSearch defaults to nothing and receives the name search in
// xf_menu.select.search. Ordering is by GroupText (column 1), then idsort, then text.
const char* kMenuConditions =
    "where not exists(select gr1.idcommoditytree\n"
    "from sp_getallchild(a.idcommoditytree,3) gr1\n"
    "inner join commoditytree gr2 on gr2.idkey=gr1.idcommoditytree and gr2.idactive=(-1) and "
    "gr2.idclass=1) and\n"
    "not exists(select gr1.idcommoditytree\n"
    "from sp_getallchild(a.idcommoditytree,3) gr1\n"
    "inner join xf_menu_pos gr2 on gr2.idmasterkey=gr1.idcommoditytree and "
    "gr2.cashplace=?cashplace) @@WhereSearch%@\n"
    "Order by 1,a.idsort,a.text";

// One branch of the xf_groups.select union. level is inserted between an "and" and the final not
// exists, so it must itself end with "and". IDPreviews, IDLevel and IDinvoice echo parameters back
// as columns, cast to fixed types. Groups listed in xf_menu_pos for ?cashplace through
// sp_getallchild(com.idkey,3) are left out.
std::string GroupsBranch(const std::string& level) {
  return "SELECT COM.IDKEY, COM.IDPARENT, COM.TEXT, coalesce(COM.IDSort,'9999') AS IDNo,\n"
         "cast(:IDPreviews as varchar(1000)) as IDPreviews, cast(:IDLevel as integer) as IDLevel,"
         " cast(:IDinvoice as integer) as IDinvoice, COM.PICTURE\n"
         "FROM commoditytree COM\n"
         "where com.idactive=0 and com.idclass=1 and\n" +
         level +
         "\n"
         "not exists(select gr1.idcommoditytree\n"
         "from sp_getallchild(com.idkey,3) gr1\n"
         "inner join xf_menu_pos gr2 on gr2.idmasterkey=gr1.idcommoditytree and "
         "gr2.cashplace=?cashplace)\n";
}

// Commodity and group columns shared by the transfer and write-off row selects. It has no leading
// or trailing comma; the callers add both.
const char* kStockJoined =
    "CT.Text as GroupText, Com.Code1, Com.Code2, Com.text, Com.TextAdd, Com.PropertyText, "
    "Com.PropertyTextAdd, Com.IDCommodityTree, Com.IDCommodityType";

// Inventory rows with commodity data. Quantity04 sums the Dealership04 rows whose IDparent is this
// row, and both amounts use QuantityInDepot. text is the commodity text item, either Com.text or
// Com.text with the barcode appended. condition is appended right after "Com.IDKey" in the
// Commodity join, so it must start with " and" or be empty; where follows the joins.
std::string InventoryRows(const std::string& text, const std::string& condition,
                          const std::string& where) {
  return std::string("Select Dea.*, CT.Text as GroupText, Com.Code1, Com.Code2, ") + text +
         ", Com.TextAdd, Com.PropertyText, Com.PropertyTextAdd, Com.IDCommodityTree, "
         "Com.IDCommodityType,\n"
         "(select sum(w.Quantity) from Dealership04 w where w.IDparent=Dea.IDKey) as "
         "Quantity04,\n"
         "Dea.COSTPRICE*Dea.QuantityInDepot as CostAmount,\n"
         "Dea.SALEPRICE*Dea.QuantityInDepot as SaleAmount,\n"
         "cast('' as varchar(10)) as NestedText\n"
         "from InventoryData Dea\n"
         " inner join Commodity Com on Dea.IDCommodity=Com.IDKey" +
         condition +
         "\n"
         "inner join CommodityTree CT on CT.IDKey=Com.IDCommodityTree\n" +
         where;
}

// Rows of Dealership05 with commodity data. Amounts use the move prices, rounded to 2 places and
// then cast to numeric(15,3): a move price of 1.234 times 3 is 3.702, which is stored as 3.70.
// condition and tail follow the same rules as in InventoryRows.
std::string TransferRows(const std::string& condition, const std::string& tail) {
  return std::string("Select Dea.*, ") + kStockJoined +
         ",\n"
         "cast(round(Dea.CostPriceMove*Dea.Quantity,2) as numeric(15,3)) as CostAmount,\n"
         "cast(round(Dea.SALEPRICEMOVE*Dea.Quantity,2) as numeric(15,3)) as SaleAmount\n"
         "from Dealership05 Dea\n"
         " inner join Commodity Com on Dea.IDCommodity=Com.IDKey" +
         condition +
         "\n"
         "inner join CommodityTree CT on CT.IDKey=Com.IDCommodityTree\n" +
         tail;
}

// Rows of Dealership04. Unlike TransferRows, the amounts are plain products of COSTPRICE and
// SALEPRICE with Quantity, with no rounding or cast.
std::string WriteOffRows(const std::string& condition, const std::string& tail) {
  return std::string("Select Dea.*, ") + kStockJoined +
         ",\n"
         "Dea.COSTPRICE*Dea.Quantity as CostAmount,\n"
         "Dea.SALEPRICE*Dea.Quantity as SaleAmount\n"
         "from Dealership04 Dea\n"
         " inner join Commodity Com on Dea.IDCommodity=Com.IDKey" +
         condition +
         "\n"
         "inner join CommodityTree CT on CT.IDKey=Com.IDCommodityTree\n" +
         tail;
}

// Rows of Dealership01, also joined to their Invoice01 header and its depot, which Quantity_Rem
// and SalePrice_Catalog read. SalePrice_Catalog picks the commodity price column by the depot's
// IDCOLUMN 0, 1 or 2 and is null for any other value. TAXAMOUNT repeats the CostAmount formula.
// condition goes into the Commodity join as in InventoryRows, and tail goes after the joins.
std::string ReceiptRows(const std::string& condition, const std::string& tail) {
  return " Select Dea.*, CT.Text as GroupText, Com.ZED, Com.Code1, Com.Code2, Com.text, "
         "Com.TextAdd, Com.PropertyText, Com.PropertyTextAdd,\n"
         "Com.CCol1 as HasNDS, Com.IDCommodityTree, Com.NCol9 as AutoAdd,\n"
         "coalesce(Com.AWEIGHT,0) as AWEIGHT, coalesce(Com.AVolume,0) as AVolume,\n"
         "coalesce(Com.AWEIGHT,0)*Dea.Quantity as FFWEIGHT, coalesce(Com.AVolume,0)*Dea.Quantity "
         "as FFVolume,\n"
         "cast(round(Dea.DELIVERYPRICE*Dea.Quantity,2) as numeric(15,3)) as CostAmount,\n"
         "cast(round(Dea.SALEPRICEDOC*Dea.Quantity,2) as numeric(15,3)) as SaleAmount,\n"
         "cast(round(Dea.DELIVERYPRICE*Dea.Quantity,2) as numeric(15,3)) as TAXAMOUNT,\n"
         "(select round(sum(r.quantity_rem),3) from remainder_quick r where "
         "r.idcommodity=Dea.IDCommodity and r.iddepot=Inv.IDDepot) as Quantity_Rem,\n"
         "cast(0 as numeric(15,3)) as SalePriceAVG,\n"
         "decode(Dep.IDCOLUMN,0,Com.SalePrices,1,Com.SalePrices1,2,Com.SalePrices2) as "
         "SalePrice_Catalog,\n"
         "Com.DeliveryPriceFix, coalesce(Com.CCol8,'0') as IDMark\n"
         "from Dealership01 Dea\n"
         " inner join Commodity Com on Dea.IDCommodity=Com.IDKey" +
         condition +
         "\n"
         "inner join CommodityTree CT on CT.IDKey=Com.IDCommodityTree\n"
         "inner join Invoice01 Inv on Inv.IDKey=Dea.IDInvoice01\n"
         "inner join Depot Dep on Dep.IDKey=Inv.IDDepot\n" +
         tail;
}

// Item search as a union of two branches. The first takes commodities with remainders from
// sp_quick_remainder. The second takes commodities with no Remainder_quick row for ?iddepot up to
// ?IDDate, giving delivery and sale prices, color 0, quantity 1 and nulls for use-by date and
// params. SearchMacro and PriceFilter appear in both branches, so one value filters both; sidclass
// defaults to class 0 in both. CommodityType and EmptyRem default to nothing. The weight variant
// sets EmptyRem to " and 1=0", which empties the second branch.
const char* kItemsSearchInv =
    "select rem.IDCOMMODITY, CT.TEXT as GROUPTEXT, A.IDCOMMODITYTREE, A.IDCOMMODITYTYPE, "
    "A.GROUPABC, A.GROUPXYZ, A.CODE1, A.CODE2, cast(A.TEXT as varchar(301)) as TEXT, "
    "A.PROPERTYTEXT, A.IDMEASURE, A.TEXTADD, A.PROPERTYTEXTADD, A.IDMEASUREADD, "
    "A.GROUPABC as GROUPABC1, A.GROUPXYZ as GROUPXYZ1, rem.COSTPRICE, rem.SALEPRICE, "
    "rem.USEBYDATE, rem.IDCOLOR, rem.BARCODE, rem.PARAM1, rem.PARAM2, rem.QUANTITY, A.IDCLASS\n"
    "from Commodity A\n"
    "inner join sp_quick_remainder(?IDDepot,?IDSCHEME,?IDDate,:LShowDiscount) rem on "
    "A.IDKey=Rem.IDCommodity\n"
    "inner join CommodityTree CT on CT.IDKey=A.IDCommodityTree @@CommodityType%@ "
    "@@SearchMacro%@ @@PriceFilter%@ and @@sidclass%coalesce(a.idclass,0) in (0)@\n"
    "left join Depot dep on dep.idkey=rem.iddepot\n"
    "union all\n"
    "select A.IDKEY, CT.TEXT, A.IDCOMMODITYTREE, A.IDCOMMODITYTYPE, A.GROUPABC, A.GROUPXYZ, "
    "A.CODE1, A.CODE2, cast(A.TEXT as varchar(301)), A.PROPERTYTEXT, A.IDMEASURE, A.TEXTADD, "
    "A.PROPERTYTEXTADD, A.IDMEASUREADD, A.GROUPABC, A.GROUPXYZ, A.DeliveryPrice, A.SalePrices, "
    "cast(null as date), 0, A.BARCODE, cast(null as varchar(50)), cast(null as numeric(15,3)), "
    "cast(1 as numeric(15,6)), A.IDCLASS\n"
    "from Commodity A\n"
    "inner join Commodity rem on A.IDKey=Rem.IDkey and @@sidclass%coalesce(a.idclass,0) in (0)@ "
    "@@EmptyRem%@\n"
    "inner join CommodityTree CT on CT.IDKey=A.IDCommodityTree and not exists(select s.idkey\n"
    "from Remainder_quick s\n"
    "where s.idcommodity=a.idkey and s.iddepot=?iddepot and s.iddate<=?IDDate) "
    "@@SearchMacro%@ @@PriceFilter%@";

// Commodity search with prices converted at the rates from SP_Get_Rate_Full for ?IDCurrency,
// ?IDDate and ?IDCompany, rounded to 3 places. Quantity sums remainders over depots of ?IDCompany.
// IDMEASUREFACTOR is NCOL10 when positive, else 1. MacroDepotList and CommodityType default to
// "0=0" because each stands between "and"s, where an empty default would leave a dangling "and".
// SearchMacro defaults to nothing.
const char* kItemsSearchInv01 =
    "select CT.Text as GroupText, A.IDKey, A.IDKey as IDCommodity, A.IDCOMMODITYTREE, "
    "A.IDCOMMODITYTYPE, A.CODE1, A.ZED, A.CODE2, A.BARCODE, A.TEXT, A.TEXTADD, A.PROPERTYTEXT, "
    "A.PROPERTYTEXTADD, A.IDMEASURE, A.IDMEASUREADD, A.IDCURRENCY, A.FACTOR, A.QUANTITYPLANE, "
    "A.DELIVERYPRICE, A.DELIVERYDISCOUNT, A.SALEPRICES, A.SALEPRICES1, A.SALEPRICES2, A.IDMADER,\n"
    "iif(coalesce(A.NCOL10,0)<=0,1,A.NCOL10) as IDMEASUREFACTOR,\n"
    "A.NCOL1, A.NCOL2, A.NCOL3, A.NCOL4, A.NCOL5, A.NCOL9, A.NCOL10, A.NCOL6 as TCOL1, "
    "A.NCOL7 as TCOL2, A.NCOL8 as TCOL3, A.CCOL1, A.CCOL2, A.CCOL3, A.CCOL4, A.CCOL7, "
    "A.GROUPABC, A.text7, A.CCOL9, A.CCOL8, A.GROUPXYZ, A.IDDays, A.IDDatework, A.MACROSOURCE, "
    "A.PICTURE, A.PICTUREEXT, A.DESCRIPTION, A.SUMMARY, A.LASTUPDATE, A.AWEIGHT, "
    "A.LOCKDISCOUNT, A.TEXT2, A.Avolume, A.DeliveryPriceFix, A.IDSUPPLIER, A.keepplace, "
    "Sup.Text as SupplierText,\n"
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
    "(select sum(r.Quantity_Rem) from Remainder_quick r inner join Depot rd on "
    "rd.idkey=r.iddepot where r.idcommodity=A.IDKey and rd.idcompany=?IDCompany and "
    "@@MacroDepotList%0=0@) as Quantity,\n"
    "Ref5.RATEAMOUNT, A.IDClass\n"
    "from Commodity A\n"
    "Left join SP_Get_Rate_Full(A.IDCurrency,?IDCurrency,?IDDate,?IDCompany) Ref5 on 0=0\n"
    "left join Supplier Sup on Sup.idkey=a.IDSUPPLIER\n"
    "inner join CommodityTree CT on CT.IDKey=A.IDCommodityTree and not exists(select "
    "t.idcommoditytree from SP_GETALLCHILD(0,1) t where t.idcommoditytree=ct.idkey) and "
    "@@CommodityType%0=0@ and @@sidclass%coalesce(a.idclass,0) in (0)@ @@SearchMacro%@\n"
    "order by a.text";

// Reports the last shift of a cash place in a depot as one row; the cash place matches
// case-insensitively. No shift gives needclose 2 with today's date. An unclosed shift opened more
// than two days ago or in the future gives 1 with its open date; opened three days ago, open+2 is
// yesterday, so 1. A closed last shift gives 2 with today's date, and any other unclosed shift
// gives 0. BindLiterals turns the two header inputs into declared variables.
const char* kCashJornalCheck =
    "execute block (CASHPLACE pd_text = :CASHPLACE, IDDEPOT pd_int = :IDDEPOT)\n"
    "returns (idkey integer, needclose integer, amount numeric(15,3), iddate date)\n"
    "as\n"
    "declare variable LIDKey integer;\n"
    "declare variable LIDDateOpen date;\n"
    "declare variable LIDDateClose date;\n"
    "declare variable LAmount numeric(15,3);\n"
    "begin\n"
    "  select first 1 a.idkey, a.IDDateOpen, a.IDDateClose, a.AmountEnd from CashJornal a\n"
    "  where a.IDDepot=:IDDEPOT and upper(a.cashplace)=upper(:cashplace)\n"
    "  order by a.idkey desc\n"
    "  into :LIDKey, :LIDDateOpen, :LIDDateClose, :LAmount;\n"
    "  if (LIDKey is null) then\n"
    "  begin needclose = 2; amount = 0; idkey = null; iddate = current_date; end\n"
    "  else\n"
    "  if ((:LIDDateClose is null) and ((:LIDDateOpen+2<current_date) or "
    "(:LIDDateOpen>current_date))) then\n"
    "  begin needclose = 1; amount = LAmount; idkey = LIDKey; iddate = LIDDateOpen; end\n"
    "  else\n"
    "  if (not :LIDDateClose is null) then\n"
    "  begin needclose = 2; amount = LAmount; idkey = LIDKey; iddate = current_date; end\n"
    "  else\n"
    "  begin needclose = 0; amount = LAmount; idkey = LIDKey; iddate = LIDDateOpen; end\n"
    "  suspend;\n"
    "end";

// Lists the seats of a table. i starts at -1, then jumps to 1, so seat 0 is never listed, and runs
// up to xf_tables.places inclusive; a table with 3 places yields -1, 1, 2 and 3. Each row carries
// the same picture, a language-dependent label with the number, and IDOpenCheck 1 when an open
// bill of the shift at that seat has a row whose isgo is not 2.
const char* kChiarSql =
    "execute block (idtable integer = :idtable, IDCASHJORNAL integer = :IDCASHJORNAL, idlang "
    "smallint = :idlang)\n"
    "returns (idchair smallint, text varchar(200), img blob sub_type 0, IDOpenCheck smallint)\n"
    "as\n"
    "declare variable i integer;\n"
    "declare variable chaircount integer;\n"
    "begin\n"
    "  select p.picture from xf_common_pic p where p.idkey=2 into :img;\n"
    "  select t.places from xf_tables t where t.idkey=:idtable into :chaircount;\n"
    "  i = -1;\n"
    "  while (i <= chaircount) do\n"
    "  begin\n"
    "    if (exists(select s.idkey from invoice03 s\n"
    "      inner join dealership03 w on w.idinvoice03=s.idkey where\n"
    "      s.XF_TABLE=:idtable and\n"
    "      s.IDCASHJORNAL=:IDCASHJORNAL and\n"
    "      s.XF_CHAIR=:i and\n"
    "      s.idsave=0 and\n"
    "      w.isgo<>2)) then IDOpenCheck=1; else IDOpenCheck=0;\n"
    "    text = case when :idlang=0 then 'Место ' when :idlang=1 then 'Місце ' when :idlang=2 "
    "then 'Szék ' else 'Place ' end || cast(i as varchar(2));\n"
    "    idchair = i;\n"
    "    suspend;\n"
    "    if (i = -1) then i = 1; else i = i + 1;\n"
    "  end\n"
    "end";

// Recomputes document prices of bill :IDInvoice. Without a card, the invoice's INVOICEDISCOUNT
// goes to its rows, skipping rows with isgo 0 of a LOCKDISCOUNT -1 item whose CCOL2 is not 'lock'.
// With a card, a non-negative group discount makes the percent the largest of ScriptDiscount and
// the birthday, group, bill-step and bonus-step discounts. A negative group discount is kept as
// is, and a null one ends as 0. Each active row then gets full price if its item is locked, else
// the exception percent or fixed price, else the percent: 100 at 15 gives 85.
const char* kApplyDiscount =
    "execute block (idcard integer = :idcard, IDInvoice integer = :IDInvoice, ScriptDiscount "
    "integer = :ScriptDiscount)\n"
    "as\n"
    "declare variable discountvalue PD_AMOUNT;\n"
    "declare variable discountvalueEx PD_AMOUNT;\n"
    "declare variable SalepriceEx PD_AMOUNT;\n"
    "declare variable iddealership03 integer;\n"
    "declare variable idcommodity integer;\n"
    "declare variable LOCKDISCOUNT integer;\n"
    "declare variable lgroup integer;\n"
    "declare variable lccol2 varchar(50);\n"
    "declare variable lsaleamount PD_AMOUNT;\n"
    "declare variable lsaleinvoice PD_AMOUNT;\n"
    "declare variable ldiscount PD_AMOUNT;\n"
    "declare variable lbirthday PD_AMOUNT;\n"
    "declare variable lbillstep PD_AMOUNT;\n"
    "declare variable lsalestep PD_AMOUNT;\n"
    "begin\n"
    "  if (coalesce(idcard,0)=0) then\n"
    "  begin\n"
    "    select coalesce(i.INVOICEDISCOUNT,0) from invoice03 i where i.idkey=:IDInvoice into "
    ":discountvalue;\n"
    "    update dealership03 dea set dea.salepricediscount=:discountvalue,\n"
    "    dea.SALEPRICEDOC=Round(dea.SALEPRICEEXPECT-dea.SALEPRICEEXPECT*:discountvalue/100,2)\n"
    "    where dea.idinvoice03=:IDInvoice and not (dea.isgo=0 and coalesce(dea.CCOL2,'')<>'lock' "
    "and exists(select c.idkey from commodity c where c.idkey=dea.idcommodity and "
    "c.LOCKDISCOUNT=-1));\n"
    "    exit;\n"
    "  end\n"
    "  select sum(b.AMOUNT) from xf_bonus b where b.iddiscountcard=:idcard into :lsaleamount;\n"
    "  select i.saleamount from invoice03 i where i.idkey=:IDInvoice into :lsaleinvoice;\n"
    "  select g.idkey, coalesce(g.Discount,0),\n"
    "    iif(extract(day from a.iddate)=extract(day from current_date) and extract(month from "
    "a.iddate)=extract(month from current_date),coalesce(g.b_discount,0),0),\n"
    "    coalesce(case when :lsaleinvoice<=g.c_amount1 then g.c_discount1\n"
    "      when :lsaleinvoice>g.c_amount1 and :lsaleinvoice<=g.c_amount2 then g.c_discount2\n"
    "      when :lsaleinvoice>g.c_amount2 and :lsaleinvoice<=g.c_amount3 then g.c_discount3\n"
    "      when :lsaleinvoice>g.c_amount3 and :lsaleinvoice<=g.c_amount4 then g.c_discount4\n"
    "      when :lsaleinvoice>g.c_amount4 and :lsaleinvoice<=g.c_amount5 then g.c_discount5 end,"
    "0),\n"
    "    coalesce(case when :lsaleamount<=g.amount1 then g.discount1\n"
    "      when :lsaleamount>g.amount1 and :lsaleamount<=g.amount2 then g.discount2\n"
    "      when :lsaleamount>g.amount2 and :lsaleamount<=g.amount3 then g.discount3\n"
    "      when :lsaleamount>g.amount3 and :lsaleamount<=g.amount4 then g.discount4\n"
    "      when :lsaleamount>g.amount4 and :lsaleamount<=g.amount5 then g.discount5 end,0)\n"
    "  from discountcard a inner join discountcard g on g.idkey=a.idparent where a.idkey=:idcard\n"
    "  into :lgroup, :ldiscount, :lbirthday, :lbillstep, :lsalestep;\n"
    "  if (ldiscount >= 0) then\n"
    "    discountvalue = maxvalue(coalesce(:ScriptDiscount,0), lbirthday, ldiscount, lbillstep, "
    "lsalestep);\n"
    "  else\n"
    "    discountvalue = ldiscount;\n"
    "  discountvalue = coalesce(discountvalue,0);\n"
    "  update invoice03 i set i.INVOICEDISCOUNT=:discountvalue where i.idkey=:IDInvoice;\n"
    "  for select dea.idkey, dea.idcommodity, c.LOCKDISCOUNT, dea.CCOL2 from dealership03 dea\n"
    "    inner join commodity c on c.idkey=dea.idcommodity\n"
    "    where dea.idinvoice03=:IDInvoice and dea.isgo=0\n"
    "    into :iddealership03, :idcommodity, :LOCKDISCOUNT, :lccol2 do\n"
    "  begin\n"
    "    if (LOCKDISCOUNT=-1) then\n"
    "    begin\n"
    "      if (coalesce(lccol2,'')<>'lock') then\n"
    "        update dealership03 d set d.salepricediscount=0, d.SALEPRICEDOC=d.SALEPRICEEXPECT "
    "where d.idkey=:iddealership03;\n"
    "    end\n"
    "    else if (exists(select e.idkey from discount_exception e where e.iddiscount=:lgroup and "
    "e.idcommodity=:idcommodity)) then\n"
    "    begin\n"
    "      select first 1 e.saleprice, e.discount from discount_exception e where "
    "e.iddiscount=:lgroup and e.idcommodity=:idcommodity into :SalepriceEx, :discountvalueEx;\n"
    "      if (discountvalueEx is not null and SalepriceEx=0) then\n"
    "        update dealership03 d set d.salepricediscount=:discountvalueEx,\n"
    "        d.SALEPRICEDOC=Round(d.SALEPRICEEXPECT-d.SALEPRICEEXPECT*:discountvalueEx/100,2) "
    "where d.idkey=:iddealership03;\n"
    "      else if (discountvalueEx is not null and SalepriceEx>0) then\n"
    "        update dealership03 d set d.salepricediscount=0, d.SALEPRICEDOC=:SalepriceEx where "
    "d.idkey=:iddealership03;\n"
    "    end\n"
    "    else if (coalesce(lccol2,'')<>'lock') then\n"
    "      update dealership03 d set d.salepricediscount=:discountvalue,\n"
    "      d.SALEPRICEDOC=Round(d.SALEPRICEEXPECT-d.SALEPRICEEXPECT*:discountvalue/100,2) where "
    "d.idkey=:iddealership03;\n"
    "  end\n"
    "end";

// idsavetype 0 saves the bill. Active rows get isgo -1, or 3 when that update raises LMX_ERROR
// with idminus 2, or with idminus 1 for an item whose ccol7 is not '0'. A card bill without
// payments earns round(KAmount*B_BONUS/b_amount,2), or 0 unless b_amount is positive: 250 at 5 per
// 100 gives 12.50. The bonus is kept under IDMASTERKEY idkey, and AMOUNTAVANS2 above 0 under
// -idkey. Matching on IDMASTERKEY makes a second save replace them. idsavetype 1 cancels the rows
// and the bill and deletes its payments and its idkey bonus.
const char* kSaveInvoice =
    "execute block (idkey integer = :idkey, idsavetype smallint = :idsavetype, idminus smallint "
    "= :idminus)\n"
    "as\n"
    "declare variable lidkey integer;\n"
    "declare variable iddiscount integer;\n"
    "declare variable iddate date;\n"
    "declare variable saleamount PD_AMOUNT;\n"
    "declare variable MyBonus PD_AMOUNT;\n"
    "declare variable AMOUNTAVANS2 PD_AMOUNT;\n"
    "declare variable KAmount PD_AMOUNT;\n"
    "declare variable isweight varchar(3);\n"
    "begin\n"
    "  if (idsavetype=0) then\n"
    "  begin\n"
    "    for select dea.idkey, coalesce(c.ccol7,'0') from dealership03 dea\n"
    "      inner join commodity c on c.idkey=dea.idcommodity\n"
    "      where dea.idinvoice03=:idkey and dea.isgo=0 into :lidkey, :isweight do\n"
    "    begin\n"
    "      if (idminus=2 or (idminus=1 and isweight<>'0')) then\n"
    "      begin\n"
    "        update dealership03 d set d.isgo=-1 where d.idkey=:lidkey;\n"
    "        when exception LMX_ERROR do\n"
    "          update dealership03 d set d.isgo=3 where d.idkey=:lidkey;\n"
    "      end\n"
    "      else\n"
    "        update dealership03 d set d.isgo=-1 where d.idkey=:lidkey;\n"
    "    end\n"
    "    select i.iddate, i.saleamount, i.iddiscountcard, i.AMOUNTAVANS2 from invoice03 i where "
    "i.idkey=:idkey\n"
    "    into :iddate, :saleamount, :iddiscount, :AMOUNTAVANS2;\n"
    "    if (iddiscount is not null and not exists(select p.idkey from invoice03_pay p where "
    "p.idinvoice03=:idkey)) then\n"
    "    begin\n"
    "      select coalesce(sum(dea.SALEPRICEDOC*dea.quantity),0) from dealership03 dea\n"
    "        inner join commodity c on c.idkey=dea.idcommodity\n"
    "        where dea.idinvoice03=:idkey and dea.isgo in (0,-1) and c.LOCKDISCOUNT<>-1 and "
    "coalesce(dea.CCOL2,'')<>'lock' into :KAmount;\n"
    "      MyBonus = 0;\n"
    "      select round(:KAmount*g.B_BONUS/g.b_amount,2) from discountcard a inner join "
    "discountcard g on g.idkey=a.idparent\n"
    "        where a.idkey=:iddiscount and g.b_amount>0 into :MyBonus;\n"
    "      update or insert into XF_BONUS (IDKEY, IDMASTERKEY, IDDATE, AMOUNT, IDDISCOUNTCARD, "
    "BONUS, DESCRIPTION)\n"
    "      values (next value for DOCUMENTGEN, :idkey, :iddate, :saleamount, :iddiscount, "
    "coalesce(:MyBonus,0), 'Бонуси  за продаж') matching (IDMASTERKEY);\n"
    "    end\n"
    "    if (iddiscount is not null and AMOUNTAVANS2>0) then\n"
    "      update or insert into XF_BONUS (IDKEY, IDMASTERKEY, IDDATE, AMOUNT, IDDISCOUNTCARD, "
    "BONUS, DESCRIPTION)\n"
    "      values (next value for DOCUMENTGEN, -:idkey, :iddate, :AMOUNTAVANS2, :iddiscount, "
    ":AMOUNTAVANS2, 'Бонуси за решту') matching (IDMASTERKEY);\n"
    "    update invoice03 i set i.idsave=-1 where i.idkey=:idkey;\n"
    "  end\n"
    "  else if (idsavetype=1) then\n"
    "  begin\n"
    "    update dealership03 d set d.isgo=2 where d.idinvoice03=:idkey;\n"
    "    update invoice03 i set i.idsave=2 where i.idkey=:idkey;\n"
    "    delete from invoice03_pay p where p.idinvoice03=:idkey;\n"
    "    delete from xf_bonus b where b.idmasterkey=:idkey;\n"
    "  end\n"
    "end";

// Open bills (idsave 0) with a positive total in shift ?IDKey, with language-dependent type, state
// and payment texts. FILTER1 defaults to nothing; the ownBills and quotedName variants narrow by
// user name. Unlike kTableName, the table label here is cast to varchar(60).
const char* kActiveBills =
    "select 12 as IDDocumenttype,\n"
    "case when :idlang=0 then 'Продажа' when :idlang=1 then 'Продаж' when :idlang=2 then "
    "'Forgalom' else 'Sale' end as DocumentTypeText,\n"
    "Inv.idkey, Inv.idparam, Inv.iddate, Inv.idno, Inv.idcurrency, Inv.description, "
    "Inv.username, Inv.lastcreate, Inv.lastupdate, Inv.invoicediscount, Inv.saleamount, "
    "Inv.amountpay, Inv.iszprint, Inv.idstate, Inv.idsave,\n"
    "C.Text as CustomerText, D.Text as DepotText, Inv.XF_CHAIR, Inv.XF_TABLE, DC.Text as "
    "DiscountName, Inv.AMOUNTFISCAL, Inv.IDDATEPRINT, Inv.AMOUNTFISCAL2, Inv.iszprint2, "
    "Inv.Fiscalno2,\n"
    "case when :idlang=0 then decode(Inv.idsave,0,'Открытый',-1,'Сохраненный',2,'Отмененный')\n"
    "when :idlang=1 then decode(Inv.idsave,0,'Відкритий',-1,'Збережений',2,'Скасований')\n"
    "when :idlang=2 then decode(Inv.idsave,0,'Nyitott rendelések',-1,'Mentett',2,'Törölve')\n"
    "else decode(Inv.idsave,0,'Open',-1,'Saved',2,'Canceled') end as Opentext,\n"
    "case when :idlang=0 then decode(Inv.idparam,0,'Наличные',1,'Кредитная карта',2,'Без "
    "оплаты',3,'Частичная оплата наличные')\n"
    "when :idlang=1 then decode(Inv.idparam,0,'Готівка',1,'Кредитна картка',2,'Без оплати',3,"
    "'Часткова оплата готівкою')\n"
    "when :idlang=2 then decode(Inv.idparam,0,'Készpénz',1,'Bankkártya',2,'Fizetés nélkül',3,"
    "'Részletfizetés')\n"
    "else decode(Inv.idparam,0,'Cash',1,'Credit Card',2,'No payment',3,'no payment') end as "
    "paytext,\n"
    "Inv.Fiscalno,\n"
    "coalesce((select sum(p.amount) from invoice03_pay p where p.idinvoice03=Inv.idkey and "
    "p.idmastertype=1),0) as AmountSer,\n"
    "coalesce((select sum(p.amount) from invoice03_pay p where p.idinvoice03=Inv.idkey and "
    "p.idmastertype=2),0) as AmountBon,\n"
    "Inv.text1, Inv.text2,\n"
    "cast(coalesce(xt.text,'')||' '||iif(Inv.XF_CHAIR>0,case when :idlang=0 then 'Место' when "
    ":idlang=1 then 'Місце' when :idlang=2 then 'Szék' else 'Chair' end||' '||"
    "cast(Inv.XF_CHAIR as varchar(3)),'') as varchar(60)) as tablename\n"
    "from Invoice03 Inv\n"
    "inner join Depot D on D.IDKey=Inv.IDDepot and inv.idsave=0 and inv.SaleAmount>0\n"
    "left join Customer C on C.IDKey=Inv.IDCustomer\n"
    "left join DiscountCard DC on DC.IDKey=Inv.IDDiscountCard\n"
    "left join XF_TABLES xt on xt.IDKey=Inv.XF_TABLE\n"
    "where (not inv.IDCashJornal is null) and inv.IDCashJornal=?IDKey @@FILTER1%@";

// Rows of bill :idkey for a ticket print, for invoices with idclass 1, joined on the commodity
// group to the rows of sp_getallchild(:iddepot,1). FilterPrint picks the rows: by default
// uncanceled, unprinted ones; in cancelRow one canceled, printed row; in cancelBill all canceled,
// printed rows. PaperName and arrayname change with isgo and xf_item_array. Quantity shows
// QUANTITYFROM, while SaleAmount uses QUANTITY.
const char* kPrnSlave =
    "select dea.idkey,\n"
    "iif(dea.xf_item_array>0,trim(case when :IDLang=0 then 'Подача блюд' when :IDLang=1 then "
    "'Подача страв' when :IDLang=2 then 'Felszolgáló ételek' else 'Serving dishes' end)||' № '||"
    "dea.xf_item_array,'') as arrayname,\n"
    "dea.xf_item_array,\n"
    "iif(dea.isgo=2,case when :IDLang=0 then 'Отказ заказа' when :IDLang=1 then 'Скасування "
    "замовлення' when :IDLang=2 then 'Rendelés lemondása' else 'Cancel Request' end,\n"
    "case when :IDLang=0 then 'Заказ' when :IDLang=1 then 'Замовлення' when :IDLang=2 then "
    "'Rendelés' else 'Request' end) as PaperName,\n"
    "inv.username, com.Code1, com.Text, com.propertytext,\n"
    "dea.salepricedoc as SalePrice, dea.quantityfrom as Quantity,\n"
    "round(dea.salepricedoc*dea.quantity,2) as SaleAmount,\n"
    "dea.DESCRIPTION,\n"
    "coalesce(xt.text,'')||' '||iif(inv.xf_chair>0,case when :IDLang=0 then 'Место' when "
    ":IDLang=1 then 'Місце' when :IDLang=2 then 'Szék' else 'Chair' end||' '||"
    "cast(inv.xf_chair as varchar(3)),'') as tablename,\n"
    "dea.xf_print\n"
    "from dealership03 dea\n"
    "inner join Commodity Com on com.idkey=dea.idcommodity and @@FilterPrint%dea.isgo<>2 and "
    "dea.xf_print=0@\n"
    "inner join invoice03 inv on inv.idkey=dea.idinvoice03 and inv.idclass=1 and "
    "inv.idkey=:idkey\n"
    "left join xf_tables xt on xt.idkey=inv.xf_table\n"
    "inner join sp_getallchild(:iddepot,1) sp on sp.idcommoditytree=com.idcommoditytree";

// Printer assignments of terminal ?terminalname, matched case-insensitively, for class-1 groups.
// It ends with a newline so the refresh can append its where clause directly.
const char* kDepotPrinters =
    "Select cp.IDKEY, f.TEXT, cp.iddepot, cp.terminalname, cp.printername\n"
    "from (Select a.idkey,a.text\n"
    "from CommodityTree a where a.idclass=1) f\n"
    "inner join xf_depot_term cp on cp.iddepot=f.idkey and "
    "Upper(cp.terminalname)=Upper(?terminalname)\n";

// Shift ?idkey with its depot text and the payment totals of all its bills for idmastertype 1 and
// 2, each 0 when there are none.
const char* kCashJornal =
    "Select c.text as Depottext, A.*,\n"
    "coalesce((select sum(s.amount) from invoice03_pay s inner join invoice03 i on "
    "i.idkey=s.idinvoice03 where\n"
    "s.idmastertype=1 and\n"
    "i.idcashjornal=a.idkey),0) as AmountSer,\n"
    "coalesce((select sum(s.amount) from invoice03_pay s inner join invoice03 i on "
    "i.idkey=s.idinvoice03 where\n"
    "s.idmastertype=2 and\n"
    "i.idcashjornal=a.idkey),0) as AmountBon\n"
    "from cashjornal A\n"
    "inner join depot c on c.idkey=a.iddepot and A.idkey=?idkey";

// Top menu groups: active class-1 rows that are their own parent or have no parent, minus groups
// listed in xf_menu_pos for ?cashplace. The runs of spaces are part of the text and reach the
// database as they are.
const char* kDynSqlRoot =
    "SELECT                                                         COM.IDKEY,                   "
    "                           COM.IDPARENT,                                           "
    "COM.TEXT,coalesce(COM.IDSort,'9999') AS IDNo            FROM                              "
    "                          commoditytree COM                                   where  "
    "com.idactive=0 and                                      com.idclass=1 and                  "
    "                     com.idkey=coalesce(com.idparent,com.idkey) and               not "
    "exists(select gr1.idcommoditytree                              from "
    "sp_getallchild(com.idkey,3) gr1                                inner join xf_menu_pos gr2 "
    "on gr2.idmasterkey=gr1.idcommoditytree and gr2.cashplace=?cashplace) ";

// Same as kDynSqlRoot, but for the direct children of ?idkey; the group itself is excluded because
// it is its own parent.
const char* kDynSqlChild =
    "SELECT                                                         COM.IDKEY,                   "
    "                           COM.IDPARENT,                                           "
    "COM.TEXT,coalesce(COM.IDSort,'9999') AS IDNo            FROM                              "
    "                          commoditytree COM                                   where  "
    "com.idactive=0 and                                      com.idclass=1 and                  "
    "                     com.idkey<>coalesce(com.idparent,com.idkey) and com.idparent=?idkey "
    "and               not exists(select gr1.idcommoditytree                              from "
    "sp_getallchild(com.idkey,3) gr1                                inner join xf_menu_pos gr2 "
    "on gr2.idmasterkey=gr1.idcommoditytree and gr2.cashplace=?cashplace) ";

// HowOpen value that picks a bill by table and seat. Like kBillId, it starts with a space and
// "and" because it follows "inv.idsave=0 " in FindLockBill and DoctitleSelect.
const char* kTableSeat = " and inv.xf_table=:xf_table and inv.XF_CHAIR=:XF_CHAIR";
// HowOpen value that also requires the bill key :IDBill.
const char* kBillId =
    " and inv.IDKey=:IDBill and inv.xf_table=:xf_table and inv.XF_CHAIR=:XF_CHAIR";

// SearchMacro value matching one fixed code by Code1, by Barcode, or by any COMMODITY_BARCODE row
// of the item.
const char* kSearchBarcode =
    " and ( a.Code1='4820000000031' or  A.Barcode='4820000000031' or  exists(select "
    "p.idcommodity from COMMODITY_BARCODE p where p.idcommodity=a.idkey and p.barcode "
    "='4820000000031'))";

// Registers every statement in order. Variants with a suffix such as ".tableSeat" share a text and
// differ only in the macros that Sql expands. Build reads the column lists defined at the end of
// this file, so it must not run before they are initialized; here only AllStatements calls it.
std::vector<Statement> Build() {
  std::vector<Statement> s;
  // macros defaults to empty, so every macro in such a text falls back to its default.
  auto add = [&](std::string name, std::string sql, Values macros = {}) {
    s.push_back({std::move(name), std::move(sql), std::move(macros)});
  };

  // Sign-in and rights
  add("xf_UserName.select",
      "select a.*\n"
      "from userprivilage a\n"
      "where  (a.idpassword=cast(:idpassword as PD_TEXTSHORT)) or\n"
      "(substring(a.idpassword from iif(CHAR_LENGTH(a.idpassword)>3,CHAR_LENGTH(a.idpassword)-3,"
      "1) for 4)=cast(:idpassword as PD_TEXTSHORT))");
  // Rereads a user row by :OLD_IDKEY, and only while its idactive is 0.
  add("xf_UserName.refresh",
      "Select * from USERPRIVILAGE\n"
      "where\n"
      "idactive=0 and\n"
      "USERPRIVILAGE.IDKEY = :OLD_IDKEY");

  // Cash shift
  add("CheckCashJornal.depot", "Select first 1 a.idkey from DEPOT a where a.idkey=?idkey");
  // The execute block keeps its ":CASHPLACE" and ":IDDEPOT" inputs as named parameters;
  // BindLiterals converts them to declared variables.
  add("xc_cashjornal_check", kCashJornalCheck);
  add("xc_cashjornal.select", kCashJornal);

  // Bill claim
  add("Company.select", "Select * from Company");
  // Finds the open bill of shift ?idcashjornal. The HowOpen default selects by table and seat, and
  // the two variants below swap in kTableSeat or kBillId.
  const std::string findLock =
      "Select Inv.IDKey\n"
      "from Invoice03 Inv\n"
      "inner join Depot D on D.IDKey=Inv.IDDepot and\n"
      "inv.idcashjornal=?idcashjornal and\n"
      "inv.idsave=0 @@HowOpen%and inv.xf_table=:xf_table and inv.XF_CHAIR=:XF_CHAIR@";
  add("FindLockBill.select", findLock);
  // Expands to the default condition with a leading space added.
  add("FindLockBill.select.tableSeat", findLock, {{"HowOpen", kTableSeat}});
  add("FindLockBill.select.billId", findLock, {{"HowOpen", kBillId}});
  // Writes IDKey onto itself. No value changes, but the update still locks the row for the
  // transaction.
  add("LockDocument", "Update Invoice03  set IDKey=IDKey\nwhere IDKey=?IDKey");

  // Bill header and rows
  const std::string howOpen = "@@HowOpen%and inv.xf_table=:xf_table and inv.XF_CHAIR=:XF_CHAIR@";
  // The macro text itself is passed in, so the three entries share one text and Sql expands each
  // with its own HowOpen value or the default.
  add("Doctitle.select", DoctitleSelect(howOpen, ""));
  add("Doctitle.select.tableSeat", DoctitleSelect(howOpen, ""), {{"HowOpen", kTableSeat}});
  add("Doctitle.select.billId", DoctitleSelect(howOpen, ""), {{"HowOpen", kBillId}});
  // Uses the table and seat condition directly, without a macro, and adds the key filter, so it
  // needs ?idcashjornal, :idlang, table, seat and :OLD_IDKEY.
  add("Doctitle.refresh", DoctitleSelect("and inv.xf_table=:xf_table and inv.XF_CHAIR=:XF_CHAIR",
                                         "where INV.IDKEY = :OLD_IDKEY"));
  // One ":COLUMN" parameter for every entry of kInvoice03Columns, in that order.
  add("Doctitle.insert", InsertSql("INVOICE03", kInvoice03Columns));
  // A new bill sets only these 23 columns; the others are left to the database.
  add("Doctitle.insert.newBill",
      InsertSql("INVOICE03",
                {"IDKEY",      "USERNAME",     "IDREPL",           "XF_TABLE",         "XF_CHAIR",
                 "IDSAVE",     "IDDATE",       "IDPARENT",         "IDCOMPANY",        "IDCURRENCY",
                 "IDDEPOT",    "IDCASHJORNAL", "TAXNDSTYPE",       "INVOICEDISCOUNT",  "TAXNDS",
                 "SALEAMOUNT", "AMOUNTSALE1",  "RATEAMOUNTAVANS1", "RATEAMOUNTAVANS2", "RATEAMOUNT",
                 "IDCLASS",    "BANKAMOUNT1",  "BANKAMOUNT2"}));
  // Sets every column except IDKEY and finds the row by its old key.
  add("Doctitle.update",
      UpdateSql("INVOICE03", Without(kInvoice03Columns, {"IDKEY"}), "IDKEY = :OLD_IDKEY"));
  add("Doctitle.delete", "delete from INVOICE03 where IDKEY = :OLD_IDKEY");
  // Rows of bill ?IDKey that are not canceled, in key order.
  add("DocInside.select", DocInsideSelect("order by dea.idkey", true));
  // The Commodity join is unfiltered, so a canceled row can still be reread by its key.
  add("DocInside.refresh", DocInsideSelect("where DEA.IDKEY = :OLD_IDKEY", false));
  add("DocInside.insert", InsertSql("DEALERSHIP03", kDealership03Columns));
  // SALEPRICEEXPECT is left out together with IDKEY, so a row edit never changes the expected
  // price that ApplyDiscount derives document prices from.
  add("DocInside.update",
      UpdateSql("DEALERSHIP03", Without(kDealership03Columns, {"IDKEY", "SALEPRICEEXPECT"}),
                "IDKEY = :OLD_IDKEY"));
  // Deleting a row only sets ISGO to 2, the value that the bill selects, totals and prints exclude
  // with isgo<>2.
  add("DocInside.delete", "update DEALERSHIP03 set ISGO = 2 where IDKEY = :OLD_IDKEY");
  // Totals the uncanceled rows of :IDKey. With no such rows the sum is null, so saleamount becomes
  // null.
  add("UpdateTotal",
      "Update Invoice03 Inv Set Inv.saleamount=(Select Sum(dea.SalePriceDoc*Dea.Quantity) from "
      "Dealership03 Dea where Dea.idinvoice03=inv.idkey and dea.isgo<>2) where Inv.IDKey=:IDKey");
  // ApplyDiscount and SaveInvoice are execute blocks; their header inputs are their only
  // parameters.
  add("ApplyDiscount", kApplyDiscount);
  add("SaveInvoice", kSaveInvoice);

  // Stock header totals
  add("Inv01Rec.total",
      "Update Invoice01 Inv Set Inv.saleamount=(Select Sum(dea.SalePrice*Dea.Quantity) from "
      "Dealership01 Dea where Dea.idInvoice01=inv.idkey),Inv.CostAmount=(Select "
      "Sum(dea.CostPrice*Dea.Quantity) from Dealership01 Dea where Dea.idInvoice01=inv.idkey) "
      "where Inv.IDKey=:IDKey");
  // The inventory total multiplies by QuantityInDepot instead of Quantity; CostAmount is not
  // updated here.
  add("InvRec.total",
      "Update Inventory Inv Set  Inv.saleamount=(Select Sum(dea.SalePrice*Dea.QuantityInDepot) "
      "from InventoryData Dea  where Dea.idInventory=inv.idkey) where Inv.IDKey=:IDKey");
  // Like Inv05Rec.total, only saleamount is recomputed, unlike Inv01Rec.total, which also sets
  // CostAmount.
  add("Inv04Rec.total",
      "Update Invoice04 Inv Set  Inv.saleamount=(Select Sum(dea.SalePrice*Dea.Quantity) from "
      "Dealership04 Dea  where Dea.idInvoice04=inv.idkey) where Inv.IDKey=:IDKey");
  add("Inv05Rec.total",
      "Update Invoice05 Inv Set  Inv.saleamount=(Select Sum(dea.SalePrice*Dea.Quantity) from "
      "Dealership05 Dea  where Dea.idInvoice05=inv.idkey) where Inv.IDKey=:IDKey");

  // Printing
  add("PrintPreBill", "Update Invoice03 set XF_PRINT1=1 where idkey=5001");
  // Printers of terminal ?terminalname for class-1 groups, with blank printer names skipped,
  // ordered by depot.
  add("xf_prn_master.select",
      "Select cp.iddepot, cp.terminalname, cp.printername\n"
      "from xf_depot_term cp\n"
      "inner join CommodityTree a on a.idkey=cp.iddepot and a.idclass=1 and "
      "trim(cp.printername)<>'' and Upper(cp.terminalname)=Upper(?terminalname)\n"
      "order by 1");
  add("xf_prn_slave.select", kPrnSlave);
  // cancelRow replaces FilterPrint with one canceled, printed row of a fixed key.
  add("xf_prn_slave.select.cancelRow", kPrnSlave,
      {{"FilterPrint", "dea.isgo=2 and dea.xf_print=1 and dea.idkey=5108"}});
  // cancelBill keeps every canceled, printed row; the trailing space stays part of the condition.
  add("xf_prn_slave.select.cancelBill", kPrnSlave,
      {{"FilterPrint", "dea.isgo=2 and dea.xf_print=1 "}});
  add("xf_depot_printers.select", kDepotPrinters);
  // kDepotPrinters ends with a newline, so the appended where starts a line of its own.
  add("xf_depot_printers.refresh", std::string(kDepotPrinters) + "where cp.IDKEY = :OLD_IDKEY");
  add("xf_depot_printers.insert",
      InsertSql("XF_DEPOT_TERM", {"IDKEY", "IDDEPOT", "TERMINALNAME", "PRINTERNAME"}));
  // IDKEY stays out of the set list; the row is found by its old key.
  add("xf_depot_printers.update",
      UpdateSql("XF_DEPOT_TERM", {"IDDEPOT", "TERMINALNAME", "PRINTERNAME"}, "IDKEY = :OLD_IDKEY"));
  add("xf_depot_printers.delete", "delete from XF_DEPOT_TERM where IDKEY = :OLD_IDKEY");

  // Hall plan and seats
  add("xf_halls.select",
      "Select a.*, 0 as imgfld\n"
      "from xf_tables a\n"
      "where a.idkey=a.idparent and a.idactive=0 and\n"
      "not exists(select gr2.idkey\n"
      "from xf_menu_pos gr2\n"
      "where gr2.idmasterkey=a.idkey and gr2.cashplace=upper(?cashplace))");
  // Tables of hall ?idkey. The hall row itself is excluded because a hall is its own parent, which
  // is how xf_halls.select picks halls.
  add("xf_tables.select", std::string("Select xft.*,\n") + kTablesComputed +
                              "from xf_tables xft\n"
                              "where xft.idparent=?idkey and xft.idparent<>xft.idkey and "
                              "xft.IDACTIVE=0");
  // Wraps the first computed column in coalesce. Replacing the 14 characters of " as SaleAmount"
  // with ",0) as SaleAmount" after the "coalesce(" prefix gives "coalesce((select first 1 ...),0)
  // as SaleAmount", so a table with no open bill shows 0 instead of null.
  add("xf_table.select", std::string("Select xft.*,\ncoalesce(") +
                             std::string(kTablesComputed)
                                 .replace(std::string(kTablesComputed).find(" as SaleAmount"), 14,
                                          ",0) as SaleAmount") +
                             "from xf_tables xft\n"
                             "where xft.idkey=?idkey");
  add("ChiarSQL", kChiarSql);
  // With FILTER1 empty, every open bill of the shift with a positive total is listed.
  add("ActiveBills.select", kActiveBills);
  // Narrows the list to one user name given as a string literal.
  add("ActiveBills.select.ownBills", kActiveBills,
      {{"FILTER1", " and Inv.USERNAME='Олена Коваль'"}});
  // Filters by a name whose apostrophe is doubled inside the literal; parameter scanning treats
  // the whole literal as one string.
  add("ActiveBills.select.quotedName", kActiveBills, {{"FILTER1", " and Inv.USERNAME='O''Neil'"}});

  // Menu
  add("DynSQL.rootGroups", kDynSqlRoot);
  add("DynSQL.childGroups", kDynSqlChild);
  // GroupText puts the group's sort key, or '9999' when it has none, before the group text, so
  // ordering by column 1 keeps items together in group order.
  add("xf_menu.select",
      MenuSelect("coalesce(CT.IDSort,'9999')||' '||CT.TEXT as GroupText,", kMenuConditions));
  // Adds a name match on ?aname through WhereSearch.
  add("xf_menu.select.search",
      MenuSelect("coalesce(CT.IDSort,'9999')||' '||CT.TEXT as GroupText,", kMenuConditions),
      {{"WhereSearch", " and a.text containing ?aname"}});
  // Rereads one item by :OLD_IDKEY with the bare group text and without the menu conditions.
  add("xf_menu.refresh", MenuSelect("CT.TEXT as GroupText,", "where A.IDKEY = :OLD_IDKEY"));
  // If ?lastidkey is null, the first branch needs idparent=idkey and idkey<>idparent at once and
  // is empty, while the second yields the root groups. If ?lastidkey is set, the second branch is
  // empty and the first yields its children. Rows are ordered by IDNo, then IDKEY.
  add("xf_groups.select",
      GroupsBranch("com.idkey<>coalesce(com.idparent,com.idkey) and "
                   "com.idparent=coalesce(cast(?lastidkey as integer),com.idkey) and") +
          "union all\n" +
          GroupsBranch("com.idkey=coalesce(com.idparent,com.idkey) and cast(?lastidkey as "
                       "integer) is null and") +
          "ORDER BY 4,1");

  // Bill menu, row editor, discount card
  const std::string bank =
      "select round(sum(dea.salepricedoc*dea.Quantity),2) as amount\n"
      "from dealership03 dea\n"
      " where dea.idinvoice03=?idkey and dea.isgo<>2 @@bankmacro%@";
  // Sum of the uncanceled rows of bill ?idkey, rounded to 2 places.
  add("BankSQL.select", bank);
  // The text names the macro "bankmacro" and the key is "BankMacro"; ExpandMacros matches them
  // case-insensitively.
  add("BankSQL.select.colours", bank, {{"BankMacro", " and dea.idcolor in (1,2)"}});
  // The first card that is not its own parent and has ISVALID 0.
  add("BillMenu.validCard",
      "Select first 1 idkey from discountcard where idkey<>idparent and ISVALID=0");
  // Counts the rows of bill ?idkey that are neither canceled nor printed.
  add("BillMenu.unsentRows",
      "Select count(idkey) from Dealership03 a where a.isgo<>2 and a.xf_print=0 and "
      "a.idinvoice03=?idkey");
  // Cancels one fixed row and stores the reason text in XF_REASON.
  add("BillRow.cancel",
      "Update Dealership03 set isgo=2,XF_REASON='Гість передумав' where idkey=5102");
  // Reads xf_print of row ?idkey.
  add("BillRow.storedSent", "select xf_print from dealership03 where idkey=?idkey");
  // A ticket print's claim of its rows for each mode, its look for any row, and its mark.
  for (const char* filter : {"dea.isgo<>2 and dea.xf_print=0",
                             "dea.isgo=2 and dea.xf_print=1 and dea.idkey=5101",
                             "dea.isgo=2 and dea.xf_print=1 "})
    add(std::string("ServiceBillPrn.claim ") + filter,
        std::string("select dea.idkey from dealership03 dea where dea.idinvoice03=5001 and ") +
            filter + " for update with lock");
  // Looks for any row of the fixed bill, whatever its state. The claim statements above carry
  // their filter in the name, trailing space included, so Sql must be given exactly that text.
  add("ServiceBillPrn.anyRow",
      "select first 1 dea.idkey from dealership03 dea where dea.idinvoice03=5001");
  // Sets xf_print of one row to :mark.
  add("ServiceBillPrn.mark", "update dealership03 set xf_print=:mark where idkey=:idkey");
  // Cards with the DISCOUNT of their parent row; every user appends its own where clause.
  const std::string cards =
      "Select b.IDKEY, b.IDDISCOUNTNO, b.TEXT, b.PHONE, b.ADRES, c.DISCOUNT\n"
      "from\n"
      "    DISCOUNTCARD b inner join discountcard c on c.idkey=b.idparent\n";
  // Excludes rows that are their own parent; WhereSearch defaults to nothing.
  add("DiscountCards.select", cards + "where b.idkey<>b.idparent @@WhereSearch%@");
  // Matches one fixed number exactly, or as a substring of the card text or the phone.
  add("DiscountCards.select.search", cards + "where b.idkey<>b.idparent @@WhereSearch%@",
      {{"WhereSearch",
        " and ((b.IDDISCOUNTNO='1001') or (b.text containing '1001') or (b.PHONE containing "
        "'1001'))"}});
  // Rereads a card by :OLD_IDKEY; the parent join still supplies DISCOUNT.
  add("DiscountCards.refresh", cards + "where b.IDKEY = :OLD_IDKEY");
  // DISCOUNT is written to the card's own row, while the selects read it from the parent.
  add("DiscountCards.insert",
      InsertSql("DISCOUNTCARD", {"IDKEY", "TEXT", "PHONE", "ADRES", "DISCOUNT"}));
  // The delete uses the same ":OLD_IDKEY" key parameter as the refresh.
  add("DiscountCards.delete", "delete from DISCOUNTCARD where IDKEY = :OLD_IDKEY");

  // Stock headers and lookups
  const std::string inventory =
      "select inv.*, \n"
      "Dep.text as Depottext\n"
      "from inventory inv\n"
      "inner join Depot dep on dep.idkey=inv.iddepot and inv.iddate=:iddate";
  // Inventory headers of date :iddate with their depot text.
  add("Inventory.select", inventory);
  // The refresh keeps the :iddate join condition and adds the key, so it needs both parameters.
  add("Inventory.refresh", inventory + "\nwhere INV.IDKEY = :OLD_IDKEY");
  add("Inventory.insert", InsertSql("INVENTORY", kInventoryColumns));
  add("Inventory.update",
      UpdateSql("INVENTORY", Without(kInventoryColumns, {"IDKEY"}), "IDKEY = :OLD_IDKEY"));
  add("Inventory.delete", "delete from INVENTORY where IDKEY = :OLD_IDKEY");
  // Transfer headers with the texts of the incoming and outgoing depots; each user appends a where
  // clause.
  const std::string transfers =
      "Select Inv.*,D.Text as DepotTextIn,C.Text as DepotTextOut\n"
      "from Invoice05 Inv\n"
      "inner join Depot D on D.IDKey=Inv.IDDepotIn\n"
      "inner join Depot C on C.IDKey=Inv.IDDepotOut\n";
  add("Invoice05.select", transfers + "where inv.iddate=:iddate");
  add("Invoice05.refresh", transfers + "where(     INV.IDKEY = :OLD_IDKEY   )");
  add("Invoice05.insert", InsertSql("INVOICE05", kInvoice05Columns));
  // IDREPL is kept out of the set list as well as IDKEY.
  add("Invoice05.update", UpdateSql("INVOICE05", Without(kInvoice05Columns, {"IDKEY", "IDREPL"}),
                                    "IDKEY = :OLD_IDKEY"));
  add("Invoice05.delete", "delete from INVOICE05 where IDKEY = :OLD_IDKEY");
  // Write-off headers of date :iddate with their depot text.
  add("Invoice04.select",
      "select inv.*, \n"
      "Dep.text as Depottext\n"
      "from Invoice04  inv\n"
      "inner join Depot dep on dep.idkey=inv.iddepot and inv.iddate=:iddate");
  // Built from its own text rather than the select's, without the date condition.
  add("Invoice04.refresh",
      "Select Inv.*,D.Text as DepotText\n"
      "from Invoice04 Inv\n"
      "inner join Depot D on D.IDKey=Inv.IDDepot\n"
      "where Inv.IDKEY = :OLD_IDKEY");
  add("Invoice04.insert", InsertSql("INVOICE04", kInvoice04Columns));
  add("Invoice04.update",
      UpdateSql("INVOICE04", Without(kInvoice04Columns, {"IDKEY"}), "IDKEY = :OLD_IDKEY"));
  add("Invoice04.delete", "delete from INVOICE04 where IDKEY = :OLD_IDKEY");
  // CostAmountFull adds taxamount to CostAmount when TaxNDSType is not 0: a cost of 100 with tax
  // 20 gives 120, and gives 100 for type 0.
  const std::string receipts =
      "Select cast(Inv.CostAmount as decimal(15,2)) as CostAmount,\n"
      "Inv.*,\n"
      "D.Text as DepotText,\n"
      "S.Text as SupplierText,\n"
      "iif(Inv.TaxNDSType=0,Inv.CostAmount,Inv.CostAmount+Inv.taxamount) as CostAmountFull\n"
      "from Invoice01 Inv\n"
      "inner join Depot D on D.IDKey=Inv.IDDepot\n"
      "inner join Supplier S on S.IDKey=Inv.IDSupplier\n";
  // Written with ?IDDate where the other headers use :iddate; both are named parameters.
  add("Invoice01.select", receipts + "where Inv.IDDate=?IDDate");
  add("Invoice01.refresh", receipts + "where INV.IDKEY = :OLD_IDKEY");
  add("Invoice01.insert", InsertSql("INVOICE01", kInvoice01Columns));
  add("Invoice01.update",
      UpdateSql("INVOICE01", Without(kInvoice01Columns, {"IDKEY"}), "IDKEY = :OLD_IDKEY"));
  add("Invoice01.delete", "delete from INVOICE01 where IDKEY = :OLD_IDKEY");
  add("Depots.select", "Select * from Depot");
  // Only suppliers with isreal 1, ordered by text.
  add("Supplier.select", "Select idkey,text\nfrom Supplier\nwhere isreal=1\norder by text");

  // Item searches
  add("ItemsSearch_Inv.select", kItemsSearchInv);
  // Fills SearchMacro in both union branches with the barcode match.
  add("ItemsSearch_Inv.select.barcode", kItemsSearchInv, {{"SearchMacro", kSearchBarcode}});
  // Matches a text containing a doubled-apostrophe literal.
  add("ItemsSearch_Inv.select.name", kItemsSearchInv,
      {{"SearchMacro", " and ( a.Text containing 'O''Neil')"}});
  // Two macros at once: a code match in both branches, and EmptyRem " and 1=0", which leaves only
  // the remainder branch.
  add("ItemsSearch_Inv.select.weight", kItemsSearchInv,
      {{"SearchMacro", " and A.Code1='123'"}, {"EmptyRem", " and 1=0"}});
  add("ItemsSearch_Inv01.select", kItemsSearchInv01);
  // Here SearchMacro appears once, at the end of the CommodityTree join.
  add("ItemsSearch_Inv01.select.barcode", kItemsSearchInv01, {{"SearchMacro", kSearchBarcode}});

  // Stock rows
  add("InventoryData.select", InventoryRows("Com.text", " and Dea.IDInventory=?IDKey", ""));
  // The row text carries its barcode; a null barcode becomes empty, which leaves a trailing space.
  add("InvRec.select", InventoryRows("Com.text||' '||coalesce(Dea.barcode, '') as text",
                                     " and Dea.IDKey=?IDKey", ""));
  // The empty condition leaves the Commodity join unfiltered, so the where clause alone picks the
  // row.
  add("InvRec.refresh", InventoryRows("Com.text||' '||coalesce(Dea.barcode, '') as text", "",
                                      "where DEA.IDKEY = :OLD_IDKEY"));
  // One ":COLUMN" parameter per entry of kInventoryDataColumns.
  add("InvRec.insert", InsertSql("INVENTORYDATA", kInventoryDataColumns));
  add("InvRec.update",
      UpdateSql("INVENTORYDATA", Without(kInventoryDataColumns, {"IDKEY"}), "IDKEY = :OLD_IDKEY"));
  add("InvRec.delete", "DELETE FROM INVENTORYDATA where IDKEY = :OLD_IDKEY");
  // All rows of transfer ?IDKey in key order.
  add("Dealership05Data.select", TransferRows(" and Dea.IDInvoice05=?IDKey", "order by Dea.IDKey"));
  add("Inv05Rec.select", TransferRows(" and Dea.IDkey=?IDKey", ""));
  // The empty condition leaves the join unfiltered; the where clause picks the row by its old key.
  add("Inv05Rec.refresh", TransferRows("", "where        DEA.IDKEY = :OLD_IDKEY"));
  add("Inv05Rec.insert", InsertSql("DEALERSHIP05", kDealership05Columns));
  // The key is written "?OLD_IDKEY" here. As a named parameter it has the same name, OLD_IDKEY, as
  // ":OLD_IDKEY".
  add("Inv05Rec.update",
      UpdateSql("DEALERSHIP05", Without(kDealership05Columns, {"IDKEY"}), "IDKEY = ?OLD_IDKEY"));
  add("Inv05Rec.delete", "delete from DEALERSHIP05 where IDKEY = :OLD_IDKEY");
  // All rows of write-off ?IDKey, with no tail.
  add("Dealership04Data.select", WriteOffRows(" and Dea.IDInvoice04=?IDKey", ""));
  add("Inv04Rec.select", WriteOffRows(" and Dea.IDKey=?IDKey", ""));
  // Keeps the ?IDKey join condition as well, so the refresh needs IDKey and OLD_IDKEY.
  add("Inv04Rec.refresh", WriteOffRows(" and Dea.IDKey=?IDKey", "where DEA.IDKEY = :OLD_IDKEY"));
  add("Inv04Rec.insert", InsertSql("DEALERSHIP04", kDealership04Columns));
  add("Inv04Rec.update",
      UpdateSql("DEALERSHIP04", Without(kDealership04Columns, {"IDKEY"}), "IDKEY = :OLD_IDKEY"));
  add("Inv04Rec.delete", "delete from DEALERSHIP04 where IDKEY = :OLD_IDKEY");
  add("Dealership01Data.select", ReceiptRows(" and Dea.IDInvoice01=?IDKey", ""));
  // The row key is written ":IDKey" here, while Dealership01Data.select uses ?IDKey.
  add("Inv01Rec.select", ReceiptRows(" and Dea.IDKey=:IDKey", ""));
  // Needs both :IDKey and ?OLD_IDKEY.
  add("Inv01Rec.refresh", ReceiptRows(" and Dea.IDKey=:IDKey", "where DEA.IDKEY = ?OLD_IDKEY"));
  add("Inv01Rec.insert", InsertSql("DEALERSHIP01", kDealership01Columns));
  add("Inv01Rec.update",
      UpdateSql("DEALERSHIP01", Without(kDealership01Columns, {"IDKEY"}), "IDKEY = ?OLD_IDKEY"));
  // Like the update and refresh, the delete writes its key as ?OLD_IDKEY.
  add("Inv01Rec.delete", "delete from DEALERSHIP01 where IDKEY = ?OLD_IDKEY");
  return s;
}

}  // namespace

// All INVOICE03 columns, in the order of Doctitle.insert's parameters; Doctitle.update takes them
// without IDKEY.
const std::vector<std::string> kInvoice03Columns = {"IDKEY",
                                                    "IDPARENT",
                                                    "IDPARENTDOCUMENT",
                                                    "IDPARAM",
                                                    "IDCOMPANY",
                                                    "IDDATE",
                                                    "IDNO",
                                                    "IDCURRENCY",
                                                    "RATEAMOUNT",
                                                    "TAXNDS",
                                                    "TAXNDSTYPE",
                                                    "TAXAMOUNT",
                                                    "DESCRIPTION",
                                                    "TEXT1",
                                                    "TEXT2",
                                                    "TEXT3",
                                                    "USERNAME",
                                                    "LASTCREATE",
                                                    "LASTUPDATE",
                                                    "IDDEPOT",
                                                    "INVOICEDISCOUNT",
                                                    "IDDISCOUNTCARD",
                                                    "IDMEDIATOR",
                                                    "IDCASHJORNAL",
                                                    "SALEAMOUNT",
                                                    "COSTAMOUNT",
                                                    "AMOUNTPAY",
                                                    "IDREPL",
                                                    "ISZPRINT",
                                                    "IDSAVE",
                                                    "FREE_TEXT1",
                                                    "FREE_TEXT2",
                                                    "FREE_TEXT3",
                                                    "FREE_TEXT4",
                                                    "AMOUNTAVANS",
                                                    "AMOUNTPAY1",
                                                    "AMOUNTPAY2",
                                                    "IDCURRENCYPAY1",
                                                    "IDCURRENCYPAY2",
                                                    "AMOUNTAVANS1",
                                                    "AMOUNTAVANS2",
                                                    "IDCURRENCYAVANS1",
                                                    "IDCURRENCYAVANS2",
                                                    "RATEAMOUNTPAY1",
                                                    "RATEAMOUNTPAY2",
                                                    "RATEAMOUNTAVANS1",
                                                    "RATEAMOUNTAVANS2",
                                                    "IDCREDITCARD",
                                                    "IDCUSTOMER",
                                                    "IDFINISH",
                                                    "IDCUSTOMERBACK",
                                                    "AMOUNTBACK",
                                                    "IDCASHPAPER",
                                                    "IDCLOSEBACK",
                                                    "AMOUNTSALE1",
                                                    "FREE_TEXT5",
                                                    "IDGIFTTOKEN",
                                                    "IDCOLORDEAFAUL",
                                                    "IDSTATE",
                                                    "IDRECIPE",
                                                    "IDRESIPEIMG",
                                                    "IDCLASS",
                                                    "XF_TABLE",
                                                    "XF_CHAIR",
                                                    "XF_PRINT1",
                                                    "XF_PRINT2",
                                                    "BANKAMOUNT1",
                                                    "BANKAMOUNT2",
                                                    "BANKTEXT1",
                                                    "BANKTEXT2",
                                                    "AMOUNTFISCAL",
                                                    "FISCALNO",
                                                    "AMOUNTFISCAL2",
                                                    "FISCALNO2",
                                                    "ISZPRINT2"};

// Row columns of DEALERSHIP03: 25 fixed names, the 10 of kNcolCcol, then 9 more, 44 in all. The
// initializer reads kNcolCcol, which is defined earlier in this file and so is already
// initialized.
const std::vector<std::string> kDealership03Columns = Concat(
    Concat(
        {"IDKEY",       "IDINVOICE03",     "IDPARENT",          "IDPARENTDOCUMENT", "IDCOMMODITY",
         "IDSCHEME",    "IDMEASURE",       "IDMEASUREADD",      "IDMEASUREFACTOR",  "COSTPRICE",
         "SALEPRICE",   "IDCOLOR",         "BARCODE",           "USEBYDATE",        "PARAM1",
         "PARAM2",      "QUANTITYFACTOR",  "QUANTITYBOX",       "QUANTITYFROM",     "QUANTITY",
         "DESCRIPTION", "SALEPRICEEXPECT", "SALEPRICEDISCOUNT", "SALEPRICEDOC",     "QUANTITYBACK"},
        kNcolCcol),
    {"ISGO", "IDUNIQUEREPL", "IDGIFTTOKEN", "CCOL7", "IDDISHTYPE", "XF_REASON", "XF_PRINT",
     "XF_ITEM_ARRAY", "XF_DESCRIPTIOM"});

// Row columns of INVENTORYDATA: 20 fixed names, the 10 of kNcolCcol, then LASTCREATE.
const std::vector<std::string> kInventoryDataColumns = Concat(
    Concat({"IDKEY",     "IDINVENTORY",    "IDPARENT",     "IDPARENTDOCUMENT", "IDCOMMODITY",
            "IDSCHEME",  "IDMEASURE",      "IDMEASUREADD", "IDMEASUREFACTOR",  "COSTPRICE",
            "SALEPRICE", "IDCOLOR",        "BARCODE",      "USEBYDATE",        "PARAM1",
            "PARAM2",    "QUANTITYFACTOR", "QUANTITY",     "QUANTITYINDEPOT",  "DESCRIPTION"},
           kNcolCcol),
    {"LASTCREATE"});

// Row columns of DEALERSHIP05: 20 fixed names, the 10 of kNcolCcol, then ISGO and COSTPRICEMOVE.
const std::vector<std::string> kDealership05Columns = Concat(
    Concat({"IDKEY",     "IDINVOICE05",   "IDPARENT",       "IDPARENTDOCUMENT", "IDCOMMODITY",
            "IDSCHEME",  "IDMEASURE",     "IDMEASUREADD",   "IDMEASUREFACTOR",  "COSTPRICE",
            "SALEPRICE", "SALEPRICEMOVE", "IDCOLOR",        "BARCODE",          "USEBYDATE",
            "PARAM1",    "PARAM2",        "QUANTITYFACTOR", "QUANTITY",         "DESCRIPTION"},
           kNcolCcol),
    {"ISGO", "COSTPRICEMOVE"});

// Row columns of DEALERSHIP04: 20 fixed names with IDFILTER third, the 10 of kNcolCcol, then ISGO.
const std::vector<std::string> kDealership04Columns = Concat(
    Concat({"IDKEY",       "IDINVOICE04", "IDFILTER",       "IDPARENT",     "IDPARENTDOCUMENT",
            "IDCOMMODITY", "IDSCHEME",    "IDMEASURE",      "IDMEASUREADD", "IDMEASUREFACTOR",
            "COSTPRICE",   "SALEPRICE",   "IDCOLOR",        "BARCODE",      "USEBYDATE",
            "PARAM1",      "PARAM2",      "QUANTITYFACTOR", "QUANTITY",     "DESCRIPTION"},
           kNcolCcol),
    {"ISGO"});

// Row columns of DEALERSHIP01: 25 fixed names including the delivery prices, the 10 of kNcolCcol,
// then ISGO.
const std::vector<std::string> kDealership01Columns = Concat(Concat({"IDKEY",
                                                                     "IDINVOICE01",
                                                                     "IDPARENT",
                                                                     "IDPARENTDOCUMENT",
                                                                     "IDCOMMODITY",
                                                                     "IDSCHEME",
                                                                     "IDMEASURE",
                                                                     "IDMEASUREADD",
                                                                     "IDMEASUREFACTOR",
                                                                     "COSTPRICE",
                                                                     "SALEPRICE",
                                                                     "IDCOLOR",
                                                                     "BARCODE",
                                                                     "USEBYDATE",
                                                                     "PARAM1",
                                                                     "PARAM2",
                                                                     "QUANTITYFACTOR",
                                                                     "QUANTITY",
                                                                     "QUANTITYCHECK",
                                                                     "DESCRIPTION",
                                                                     "DELIVERYPRICEEXPECT",
                                                                     "DELIVERYDISCOUNT",
                                                                     "DELIVERYPRICE",
                                                                     "SALEPRICEDOC",
                                                                     "QUANTITYBACK"},
                                                                    kNcolCcol),
                                                             {"ISGO"});

// For table "T" and columns {"A", "B"}, returns "insert into T (A, B)\nvalues (:A, :B)". Each
// parameter carries its column's name, so binding is by column name.
std::string InsertSql(const std::string& table, const std::vector<std::string>& columns) {
  std::string names, values;
  for (const auto& c : columns) {
    // The first column is written bare and each later one after ", "; values does the same with a
    // leading ":".
    names += (names.empty() ? "" : ", ") + c;
    values += (values.empty() ? ":" : ", :") + c;
  }
  return "insert into " + table + " (" + names + ")\nvalues (" + values + ")";
}

// For columns {"A", "B"} and where "IDKEY = :OLD_IDKEY", returns "update T set A=:A, B=:B\nwhere
// IDKEY = :OLD_IDKEY". where is copied verbatim, so it chooses its own parameter prefix.
std::string UpdateSql(const std::string& table, const std::vector<std::string>& columns,
                      const std::string& where) {
  std::string sets;
  for (const auto& c : columns) sets += (sets.empty() ? "" : ", ") + c + "=:" + c;
  return "update " + table + " set " + sets + "\nwhere " + where;
}

// Builds the table on the first call. A function-local static is initialized exactly once, even
// with concurrent first callers, and the returned reference stays valid for the rest of the
// program.
const std::vector<Statement>& AllStatements() {
  static const std::vector<Statement> all = Build();
  return all;
}

// Searches by exact, case-sensitive name and returns the first match. Its text is expanded with
// that entry's macros on every call, so each call returns a new string.
std::string Sql(const std::string& name) {
  for (const auto& s : AllStatements())
    if (s.name == name) return ExpandMacros(s.sql, s.macros);
  // An unknown name throws std::invalid_argument with the name in the message.
  throw std::invalid_argument("no statement named " + name);
}

}  // namespace schema_test
