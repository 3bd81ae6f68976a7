/*
 * The bill engine behind a cash place's screens. It builds the statements of the menu, bill
 * header, bill rows, open-bill list and shift-report datasets, and sends every event of those
 * datasets through one container handler, which hands them to the header, row and stock rules.
 * Header and row writes run in DocTr; before a row or header post commits, a discount-and-total
 * pass runs inside the same transaction. Lock conflicts are retried a bounded number of times and
 * then surface as BillRowRefused with a text from the language table. An uncommitted no-op update
 * held in LockTransaction is the session's claim on its bill; a start of TrWrite or DocTr releases
 * that claim, and the end of the same transaction takes it again. Row quantities are bounded so
 * that each row amount and the bill total stay inside the 64-bit, 9-decimal sums the statements
 * compute.
 */
#include "session/MainModuleBill.h"

#include <ibase.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <stdexcept>

#include "common/UCommonDB.h"
#include "common/UQuantityBound.h"
#include "common/ULang.h"
#include "common/Ucommon.h"
#include "platform/db/DbError.h"
#include "platform/db/Retry.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Decimal.h"
#include "platform/rtl/FormatFloat.h"
#include "platform/rtl/Text.h"
#include "platform/web/ClientInfo.h"

namespace {

using db::TKindDataSetEvent;
using rtl::Decimal;
using rtl::Variant;

// No bill loaded: taking the claim on it releases it.
constexpr int kNoBill = -5;

// The HowOpen text for the bill of one table and seat. DoctitleAfterOpen compares the header's
// macro with this text (ignoring case) to decide whether it may create or reset the bill.
// CheckLockBill uses it when asked for BillOfTableSeat.
const char* const kHowOpenTableSeat = " and inv.xf_table=:xf_table and inv.XF_CHAIR=:XF_CHAIR";
// Also pins the bill's own key, so the probe finds the bill only while it is still open (idsave 0)
// in the same shift, table and seat. CheckLockBill uses it for a bill given by id, and Reread uses
// it to see whether the loaded bill still exists.
const char* const kHowOpenBillId =
    " and inv.IDKey=:IDBill and inv.xf_table=:xf_table and inv.XF_CHAIR=:XF_CHAIR";

// ---- bill header ----

const char* const kDoctitleColumns =
    "Select Inv.*,\n"
    "C.Text as CustomerText,\n"
    "DC.text as DiscountName,\n"
    "m.text as mediatortext,\n"
    "DC.IDDATE as birthdate, DC.IDDATE1 as birthdate1, DC.IDDATE2 as birthdate2,"
    " DC.IDDATE3 as birthdate3,\n"
    "D.Text as DepotText,\n"
    "case when :idlang=0 then decode(Inv.IDPARAM,0,'Наличные',1,'Кредитная карта',"
    "2,'Без оплаты',3,'Частичная оплата наличные',4,'Персонал',5,'X-Клуб',6,'Интернет',"
    "7,'Отель','')\n"
    " when :idlang=1 then decode(Inv.IDPARAM,0,'Готівка',1,'Кредитна картка',"
    "2,'Без оплати',3,'Часткова оплата готівкою',4,'Персонал',5,'X-Клуб',6,'Інтернет',"
    "7,'Готель','')\n"
    " when :idlang=2 then decode(Inv.IDPARAM,0,'Készpénz',1,'Bankkártya',"
    "2,'Fizetés nélkül',3,'Részletfizetés',4,'Személyzet',5,'V-Uvaz',6,'Web',7,'Hotel','')\n"
    " when :idlang=3 then decode(Inv.IDPARAM,0,'Cash',1,'Credit Card',"
    "2,'No payment',3,'Partial cash payment',4,'Staff',5,'V-Uvaz',6,'Web',7,'Hotel','')\n"
    " else '' end as paytext,\n"
    "cast(Inv.SALEAMOUNT-coalesce((select sum(p.amount) from invoice03_pay p"
    " where p.idinvoice03=Inv.idkey),0) as PD_AMOUNT) as AmountToPay,\n"
    "(select sum(b.bonus) from xf_bonus b where b.iddiscountcard=Inv.IDDISCOUNTCARD)"
    " as BonusBalance,\n"
    "coalesce((select sum(p.amount) from invoice03_pay p where p.idinvoice03=Inv.idkey"
    " and p.idmastertype=1),0) as AmountSer,\n"
    "coalesce((select sum(p.amount) from invoice03_pay p where p.idinvoice03=Inv.idkey"
    " and p.idmastertype=2),0) as AmountBon,\n"
    // A case of literals is typed CHAR: trimmed, so "Szék" is not padded to the longest word.
    "coalesce(xt.text,'')||' '||iif(Inv.XF_CHAIR>0,"
    "trim(case when :idlang=0 then 'Место' when :idlang=1 then 'Місце' when :idlang=2 then 'Szék'"
    " when :idlang=3 then 'Chair' else '' end)||' '||cast(Inv.XF_CHAIR as varchar(3)),'')"
    " as tablename\n"
    "from Invoice03 Inv\n";

// These joins are shared by the select and the refresh. They are left joins, so a bill without a
// customer, card, mediator or table still gives its row, with those texts null.
const char* const kDoctitleJoins =
    "left join Customer C on C.IDKey=Inv.IDCustomer\n"
    "left join DiscountCard DC on DC.IDKey=Inv.IDDiscountCard\n"
    "left join Mediator m on m.IDKey=Inv.IDMediator\n"
    "left join XF_TABLES xt on xt.IDKey=Inv.XF_TABLE\n";

// The depot join also carries the shift (?idcashjornal) and the open-bill filter. The HowOpen
// macro adds the table-and-seat condition, or one of the two texts above. The :idlang parameter
// picks the language of paytext and of the seat word.
std::string DoctitleSelect() {
  return std::string(kDoctitleColumns) +
         "inner join Depot D on D.IDKey=Inv.IDDepot and inv.idcashjornal=?idcashjornal and "
         "inv.idsave=0 @@HowOpen%and inv.xf_table=:xf_table and inv.XF_CHAIR=:XF_CHAIR@\n" +
         kDoctitleJoins;
}

// Reads one row again by OLD_IDKEY. The table-and-seat condition is written out in full here, so
// the xf_table and XF_CHAIR parameters must be set. A bill that has been closed, cancelled or
// moved to another seat meanwhile comes back with no row.
std::string DoctitleRefresh() {
  return std::string(kDoctitleColumns) +
         "inner join Depot D on D.IDKey=Inv.IDDepot and inv.idcashjornal=?idcashjornal and "
         "inv.idsave=0 and inv.xf_table=:xf_table and inv.XF_CHAIR=:XF_CHAIR\n" +
         kDoctitleJoins + "where INV.IDKEY = :OLD_IDKEY";
}

// The INVOICE03 columns the header writes; the computed columns of its select never are.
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

// ---- bill rows ----

const char* const kDocInsideColumns =
    "Select CT.Text as GroupText, Com.Code1, Com.Code2, Com.text, Com.TextAdd,"
    " Com.PropertyText, Com.KEEPPLACE, Com.PropertyTextAdd, Com.LOCKDISCOUNT,"
    " Com.IDCommodityTree, Com.SALEPRICES1, Com.IDCommoditytype,\n"
    "coalesce(Com.CCol7,'0') as IDScale, coalesce(Com.CCol8,'0') as IDMark,\n"
    // The product is a 64-bit number of 9 decimals: a row stored before quantities were
    // bounded shows no amount rather than keeping its bill from opening.
    "case when abs(cast(dea.Quantity as double precision)*dea.SALEPRICEDOC) < 9223372036.85477"
    " then cast(dea.Quantity*dea.SALEPRICEDOC as PD_AMOUNT) end as SaleAmount,\n"
    "case when abs(cast(dea.Quantity as double precision)*dea.SALEPRICEEXPECT) <"
    " 9223372036.85477"
    " then cast(dea.Quantity*dea.SALEPRICEEXPECT as PD_AMOUNT) end as SaleAmount1,\n"
    "dea.NCol5 as QuickRemainder,\n"
    "dea.*\n"
    "from Dealership03 Dea\n";

// The stored columns of a bill row. The insert, the update, the locked re-read and the changed-row
// check all use this list, so adding a column here changes all four. The computed columns of
// DocInside's select (GroupText, SaleAmount, QuickRemainder) are left out on purpose and are never
// written.
const std::vector<std::string> kDealership03Columns = {"IDKEY",
                                                       "IDINVOICE03",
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
                                                       "QUANTITYBOX",
                                                       "QUANTITYFROM",
                                                       "QUANTITY",
                                                       "DESCRIPTION",
                                                       "SALEPRICEEXPECT",
                                                       "SALEPRICEDISCOUNT",
                                                       "SALEPRICEDOC",
                                                       "QUANTITYBACK",
                                                       "NCOL1",
                                                       "NCOL2",
                                                       "NCOL3",
                                                       "NCOL4",
                                                       "NCOL5",
                                                       "CCOL1",
                                                       "CCOL2",
                                                       "CCOL3",
                                                       "CCOL4",
                                                       "CCOL5",
                                                       "ISGO",
                                                       "IDUNIQUEREPL",
                                                       "IDGIFTTOKEN",
                                                       "CCOL7",
                                                       "IDDISHTYPE",
                                                       "XF_REASON",
                                                       "XF_PRINT",
                                                       "XF_ITEM_ARRAY",
                                                       "XF_DESCRIPTIOM"};

// Builds one column and one parameter per entry. For example, {"IDKEY","IDINVOICE03"} gives
// "insert into DEALERSHIP03 (IDKEY, IDINVOICE03) values (:IDKEY, :IDINVOICE03)". The key comes
// from the DOCUMENTGEN generator set on DocInside.
std::string DocInsideInsert() {
  std::string cols, vals;
  for (const std::string& c : kDealership03Columns) {
    cols += (cols.empty() ? "" : ", ") + c;
    // The first value gets a bare ":" and each later one ", :". This keeps the values in the same
    // order as the column names.
    vals += (vals.empty() ? ":" : ", :") + c;
  }
  return "insert into DEALERSHIP03 (" + cols + ")\nvalues (" + vals + ")";
}

// The expected price is fixed when the row is inserted.
std::string DocInsideUpdate() {
  std::string sets;
  for (const std::string& c : kDealership03Columns) {
    // IDKEY is skipped because the row is found by OLD_IDKEY. SALEPRICEEXPECT is skipped because
    // it is fixed at insert. A changed expected price on an edited row therefore never reaches the
    // database.
    if (c == "IDKEY" || c == "SALEPRICEEXPECT") continue;
    sets += (sets.empty() ? "" : ",\n") + c + " = :" + c;
  }
  return "update DEALERSHIP03 set\n" + sets + "\nwhere IDKEY = :OLD_IDKEY";
}

// The row as stored, locked against other writers until the save ends.
std::string RowStoredSelect() {
  std::string cols;
  for (const std::string& c : kDealership03Columns) cols += (cols.empty() ? "" : ", ") + c;
  // "with lock" takes the row lock inside DocTr, which holds it until that transaction ends.
  // CancelBillRow and CheckRowUnchanged use it so that the kitchen flag or the stored values
  // cannot change between the check and the write.
  return "select " + cols + " from DEALERSHIP03 where IDKEY = :IDKEY with lock";
}

// Lists the bill's rows that are not cancelled (ISGO 2 is what DeleteSQL writes), apart from the
// row being edited. A new row passes IDKEY 0, so every row counts. LargestQuantity reads it to
// find how much room the total has left.
const char* const kOtherRows =
    "select dea.SALEPRICEDOC, dea.SALEPRICEEXPECT, dea.QUANTITY from DEALERSHIP03 dea\n"
    "where dea.IDINVOICE03 = :IDINVOICE and dea.ISGO <> 2 and dea.IDKEY <> :IDKEY";

// ---- quantity bound ----
//
// The bill statements multiply SALEPRICEDOC (3 decimals) by QUANTITY (6 decimals) into a 64-bit
// integer of 9 decimals and add a bill's rows up in the same type, so a row's amount and the
// bill's total must stay under 2^63 - 1 units of 10^-9. QUANTITYFACTOR holds 9 whole digits.
// Quantities are counted here in thousandths (QUANTITY is rounded to 3 decimals).
constexpr TWideInt kTotalLimit9 = INT64_MAX;
// The quantity cap in thousandths: 999,999,999.999. That is the nine whole digits QUANTITYFACTOR
// holds, with three decimals.
constexpr int64_t kQuantityCap3 = 999'999'999'999;

// |value| in units of 10^-target, rounded up.
TWideInt UnitsUp(const rtl::Scaled& v, int target) {
  // Works on the magnitude, because the bound only cares about size. A negative price or quantity
  // counts like a positive one.
  const TWideInt a = v.value < 0 ? -static_cast<TWideInt>(v.value) : v.value;
  // Widening is exact. For example, 1.25 (value 125, scale 2) at target 3 gives 125 × 10 = 1250.
  if (v.scale <= target) return a * WidePow10(target - v.scale);
  const TWideInt d = WidePow10(v.scale - target);
  // Narrowing uses ceiling division, so the bound errs toward too large. For example, 1.2345
  // (12345, scale 4) at target 3 gives d = 10 and (12345 + 9) / 10 = 1235.
  return (a + d - 1) / d;
}

TWideInt UnitsUp(const Variant& v, int target) {
  // A Null price or quantity counts as 0 units, so an empty field adds nothing to the total it is
  // checked against.
  return v.IsNull() ? 0 : UnitsUp(v.AsScaled(), target);
}

// ---- menu ----

std::string MenuSelect(const char* groupText, const char* tail) {
  // groupText is the first column, so "Order by 1" groups the menu by it. For the first active
  // schedule that matches today's weekday and the current time window, a row of xf_menu_except
  // replaces the item's price, active flag and discount lock. Weekday 0 is matched to day7, and 1
  // to 6 to day1 to day6. QuantityBill sums QUANTITYFACTOR of the not-cancelled rows of the item
  // on bill :idinvoice. Items with ccol7 0 get factor and box 1.
  return std::string("SELECT ") + groupText +
         "\n"
         "a.idkey, a.idkey as IdCommodity, a.code1, a.text, a.propertytext, a.barcode, a.ccol4,"
         " a.ccol7 as IDSCALE,\n"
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
         "inner join sp_getallchild(?IDKey,?IDViewType) G on a.idcommoditytree=G.idcommoditytree"
         " and\n"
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

// Leaves out an item when any group sp_getallchild gives for its group (with 3) is an inactive
// group (idactive -1), or is listed in xf_menu_pos for this cash place. The WhereSearch macro adds
// the search condition and is empty by default.
const char* const kMenuConditions =
    "where not exists(select gr1.idcommoditytree\n"
    "from sp_getallchild(a.idcommoditytree,3) gr1\n"
    "inner join commoditytree gr2 on gr2.idkey=gr1.idcommoditytree and gr2.idactive=(-1) and "
    "gr2.idclass=1) and\n"
    "not exists(select gr1.idcommoditytree\n"
    "from sp_getallchild(a.idcommoditytree,3) gr1\n"
    "inner join xf_menu_pos gr2 on gr2.idmasterkey=gr1.idcommoditytree and "
    "gr2.cashplace=?cashplace) @@WhereSearch%@\n"
    "Order by 1,a.idsort,a.text";

// One level of active commodity groups. The IDPreviews, IDLevel and IDinvoice parameters are
// returned as columns, so a screen can read from the row where it came from. A group without a
// sort value sorts as '9999'.
std::string GroupsBranch(const char* level) {
  return std::string(
             "SELECT COM.IDKEY, COM.IDPARENT, COM.TEXT, coalesce(COM.IDSort,'9999') AS IDNo,\n"
             "cast(:IDPreviews as varchar(1000)) as IDPreviews,"
             " cast(:IDLevel as integer) as IDLevel, cast(:IDinvoice as integer) as IDinvoice,"
             " COM.PICTURE\n"
             "FROM commoditytree COM\n"
             "where com.idactive=0 and com.idclass=1 and\n") +
         level +
         "\n"
         "not exists(select gr1.idcommoditytree\n"
         "from sp_getallchild(com.idkey,3) gr1\n"
         "inner join xf_menu_pos gr2 on gr2.idmasterkey=gr1.idcommoditytree and "
         "gr2.cashplace=?cashplace)\n";
}

std::string GroupsSelect() {
  // With lastidkey set, the first branch gives that group's children (groups that are not their
  // own parent), and the second gives nothing. With lastidkey null, only the second branch gives
  // rows: the root groups, whose parent is null or themselves. Rows are ordered by IDNo, then key.
  return GroupsBranch(
             "com.idkey<>coalesce(com.idparent,com.idkey) and "
             "com.idparent=coalesce(cast(?lastidkey as integer),com.idkey) and") +
         "union all\n" +
         GroupsBranch(
             "com.idkey=coalesce(com.idparent,com.idkey) and cast(?lastidkey as integer) is "
             "null and") +
         "ORDER BY 4,1";
}

// ---- open bills ----

const char* const kActiveBills =
    "select 12 as IDDocumenttype,\n"
    "case when :idlang=0 then 'Продажа' when :idlang=1 then 'Продаж' when :idlang=2 then "
    "'Forgalom' else 'Sale' end as DocumentTypeText,\n"
    "Inv.idkey, Inv.idparam, Inv.iddate, Inv.idno, Inv.idcurrency, Inv.description,"
    " Inv.username, Inv.lastcreate, Inv.lastupdate, Inv.invoicediscount, Inv.saleamount,"
    " Inv.amountpay, Inv.iszprint, Inv.idstate, Inv.idsave,\n"
    "C.Text as CustomerText, D.Text as DepotText, Inv.XF_CHAIR, Inv.XF_TABLE,"
    " DC.Text as DiscountName, Inv.AMOUNTFISCAL, Inv.IDDATEPRINT, Inv.AMOUNTFISCAL2,"
    " Inv.iszprint2, Inv.Fiscalno2,\n"
    "case when :idlang=0 then decode(Inv.idsave,0,'Открытый',-1,'Сохраненный',2,'Отмененный')\n"
    " when :idlang=1 then decode(Inv.idsave,0,'Відкритий',-1,'Збережений',2,'Скасований')\n"
    " when :idlang=2 then decode(Inv.idsave,0,'Nyitott rendelések',-1,'Mentett',2,'Törölve')\n"
    " else decode(Inv.idsave,0,'Open',-1,'Saved',2,'Canceled') end as Opentext,\n"
    "case when :idlang=0 then decode(Inv.idparam,0,'Наличные',1,'Кредитная карта',"
    "2,'Без оплаты',3,'Частичная оплата наличные')\n"
    " when :idlang=1 then decode(Inv.idparam,0,'Готівка',1,'Кредитна картка',2,'Без оплати',"
    "3,'Часткова оплата готівкою')\n"
    " when :idlang=2 then decode(Inv.idparam,0,'Készpénz',1,'Bankkártya',2,'Fizetés nélkül',"
    "3,'Részletfizetés')\n"
    " else decode(Inv.idparam,0,'Cash',1,'Credit Card',2,'No payment',3,'no payment') end as "
    "paytext,\n"
    "Inv.Fiscalno,\n"
    "coalesce((select sum(p.amount) from invoice03_pay p where p.idinvoice03=Inv.idkey and "
    "p.idmastertype=1),0) as AmountSer,\n"
    "coalesce((select sum(p.amount) from invoice03_pay p where p.idinvoice03=Inv.idkey and "
    "p.idmastertype=2),0) as AmountBon,\n"
    "Inv.text1, Inv.text2,\n"
    "cast(coalesce(xt.text,'')||' '||iif(Inv.XF_CHAIR>0,trim(case when :idlang=0 then 'Место'"
    " when :idlang=1 then 'Місце' when :idlang=2 then 'Szék' else 'Chair' end)||' '||"
    "cast(Inv.XF_CHAIR as varchar(3)),'') as varchar(60)) as tablename\n"
    "from Invoice03 Inv\n"
    "inner join Depot D on D.IDKey=Inv.IDDepot and inv.idsave=0 and inv.SaleAmount>0\n"
    "left join Customer C on C.IDKey=Inv.IDCustomer\n"
    "left join DiscountCard DC on DC.IDKey=Inv.IDDiscountCard\n"
    "left join XF_TABLES xt on xt.IDKey=Inv.XF_TABLE\n"
    "where (not inv.IDCashJornal is null) and inv.IDCashJornal=?IDKey @@FILTER1%@";

// ---- bill claim ----

const char* const kFindLockBill =
    "Select Inv.IDKey\n"
    "from Invoice03 Inv\n"
    "inner join Depot D on D.IDKey=Inv.IDDepot and\n"
    "inv.idcashjornal=?idcashjornal and\n"
    "inv.idsave=0 @@HowOpen%and inv.xf_table=:xf_table and inv.XF_CHAIR=:XF_CHAIR@";

// Sets IDKey to itself, which changes nothing but writes a new row version. While LockTransaction
// stays open, another session that writes this bill meets a lock conflict. The claim lasts exactly
// as long as that transaction.
const char* const kLockDocument =
    "Update Invoice03  set IDKey=IDKey\n"
    "where IDKey=?IDKey";

// ---- database-side bill work ----

const char* const kUpdateTotal =
    "Update Invoice03 Inv Set Inv.saleamount=(Select Sum(dea.SalePriceDoc*Dea.Quantity) from "
    "Dealership03 Dea where Dea.idinvoice03=inv.idkey and dea.isgo<>2) where Inv.IDKey=:IDKey";

// Spreads the bill discount, or the discount of the bill's card, over the bill's rows. An
// empty bill discount and a card without a group row count as discount 0, so no price is
// ever stored empty. A row whose prices would stay as they are is not written: the write would
// lock it for nothing, and meet the lock of a kitchen ticket printing the bill's new rows.
const char* const kApplyDiscount =
    "execute block (idcard integer = :idcard, IDInvoice integer = :IDInvoice,"
    " ScriptDiscount integer = :ScriptDiscount)\n"
    "as\n"
    "declare variable discountvalue PD_AMOUNT;\n"
    "declare variable discountvalueEx PD_AMOUNT;\n"
    "declare variable SalepriceEx PD_AMOUNT;\n"
    "declare variable iddealership03 integer;\n"
    "declare variable idcommodity integer;\n"
    "declare variable LOCKDISCOUNT integer;\n"
    "declare variable idgroup integer;\n"
    "declare variable rowccol2 varchar(50);\n"
    "declare variable groupdiscount PD_AMOUNT;\n"
    "declare variable birthdaydiscount PD_AMOUNT;\n"
    "declare variable billstep PD_AMOUNT;\n"
    "declare variable salestep PD_AMOUNT;\n"
    "declare variable cardamount PD_AMOUNT;\n"
    "declare variable billamount PD_AMOUNT;\n"
    "begin\n"
    "  if (coalesce(idcard, 0) = 0) then\n"
    "  begin\n"
    "    select inv.INVOICEDISCOUNT from invoice03 inv where inv.idkey = :IDInvoice\n"
    "      into :discountvalue;\n"
    "    discountvalue = coalesce(discountvalue, 0);\n"
    "    update dealership03 dea set dea.salepricediscount = :discountvalue,\n"
    "      dea.SALEPRICEDOC = Round(dea.SALEPRICEEXPECT-dea.SALEPRICEEXPECT*:discountvalue/100,2)\n"
    "    where dea.idinvoice03 = :IDInvoice and\n"
    "      not (dea.isgo = 0 and coalesce(dea.CCOL2, '') <> 'lock' and\n"
    "        exists(select c.idkey from commodity c\n"
    "          where c.idkey = dea.idcommodity and c.LOCKDISCOUNT = -1)) and\n"
    "      (dea.salepricediscount is distinct from :discountvalue or dea.SALEPRICEDOC is\n"
    "        distinct from Round(dea.SALEPRICEEXPECT-dea.SALEPRICEEXPECT*:discountvalue/100,2));\n"
    "  end\n"
    "  else\n"
    "  begin\n"
    "    select sum(b.AMOUNT) from xf_bonus b where b.iddiscountcard = :idcard\n"
    "      into :cardamount;\n"
    "    select inv.saleamount from invoice03 inv where inv.idkey = :IDInvoice\n"
    "      into :billamount;\n"
    "    select g.idkey, coalesce(g.Discount, 0),\n"
    "      iif(extract(day from a.iddate) = extract(day from current_date) and\n"
    "          extract(month from a.iddate) = extract(month from current_date),\n"
    "          coalesce(g.b_discount, 0), 0),\n"
    "      case when :billamount <= g.c_amount1 then coalesce(g.c_discount1, 0)\n"
    "        when :billamount > g.c_amount1 and :billamount <= g.c_amount2 then "
    "coalesce(g.c_discount2, 0)\n"
    "        when :billamount > g.c_amount2 and :billamount <= g.c_amount3 then "
    "coalesce(g.c_discount3, 0)\n"
    "        when :billamount > g.c_amount3 and :billamount <= g.c_amount4 then "
    "coalesce(g.c_discount4, 0)\n"
    "        when :billamount > g.c_amount4 and :billamount <= g.c_amount5 then "
    "coalesce(g.c_discount5, 0)\n"
    "        else 0 end,\n"
    "      case when :cardamount <= g.amount1 then coalesce(g.discount1, 0)\n"
    "        when :cardamount > g.amount1 and :cardamount <= g.amount2 then coalesce(g.discount2, "
    "0)\n"
    "        when :cardamount > g.amount2 and :cardamount <= g.amount3 then coalesce(g.discount3, "
    "0)\n"
    "        when :cardamount > g.amount3 and :cardamount <= g.amount4 then coalesce(g.discount4, "
    "0)\n"
    "        when :cardamount > g.amount4 and :cardamount <= g.amount5 then coalesce(g.discount5, "
    "0)\n"
    "        else 0 end\n"
    "    from discountcard a inner join discountcard g on g.idkey = a.idparent\n"
    "    where a.idkey = :idcard\n"
    "    into :idgroup, :groupdiscount, :birthdaydiscount, :billstep, :salestep;\n"
    "    if (idgroup is null) then\n"
    "      discountvalue = 0;\n"
    "    else if (groupdiscount >= 0) then\n"
    "      discountvalue = maxvalue(coalesce(ScriptDiscount, 0), birthdaydiscount, groupdiscount,\n"
    "        billstep, salestep);\n"
    "    else\n"
    "      discountvalue = groupdiscount;\n"
    "    update invoice03 inv set inv.INVOICEDISCOUNT = :discountvalue\n"
    "      where inv.idkey = :IDInvoice;\n"
    "    for select dea.idkey, dea.idcommodity, c.LOCKDISCOUNT, dea.CCOL2\n"
    "      from dealership03 dea left join commodity c on c.idkey = dea.idcommodity\n"
    "      where dea.idinvoice03 = :IDInvoice and dea.isgo = 0\n"
    "      into :iddealership03, :idcommodity, :LOCKDISCOUNT, :rowccol2 do\n"
    "    begin\n"
    "      if (LOCKDISCOUNT = -1) then\n"
    "      begin\n"
    "        if (coalesce(rowccol2, '') <> 'lock') then\n"
    "          update dealership03 d set d.salepricediscount = 0,\n"
    "            d.SALEPRICEDOC = d.SALEPRICEEXPECT where d.idkey = :iddealership03 and\n"
    "            (d.salepricediscount is distinct from 0 or\n"
    "             d.SALEPRICEDOC is distinct from d.SALEPRICEEXPECT);\n"
    "      end\n"
    "      else if (exists(select e.idkey from discount_exception e\n"
    "          where e.iddiscount = :idgroup and e.idcommodity = :idcommodity)) then\n"
    "      begin\n"
    "        SalepriceEx = null;\n"
    "        discountvalueEx = null;\n"
    "        select first 1 e.saleprice, e.discount from discount_exception e\n"
    "          where e.iddiscount = :idgroup and e.idcommodity = :idcommodity\n"
    "          into :SalepriceEx, :discountvalueEx;\n"
    "        if (discountvalueEx is not null and SalepriceEx = 0) then\n"
    "          update dealership03 d set d.salepricediscount = :discountvalueEx,\n"
    "            d.SALEPRICEDOC = "
    "Round(d.SALEPRICEEXPECT-d.SALEPRICEEXPECT*:discountvalueEx/100,2)\n"
    "          where d.idkey = :iddealership03 and\n"
    "            (d.salepricediscount is distinct from :discountvalueEx or d.SALEPRICEDOC is\n"
    "              distinct from Round(d.SALEPRICEEXPECT-d.SALEPRICEEXPECT*:discountvalueEx/100,2));\n"
    "        else if (discountvalueEx is not null and SalepriceEx > 0) then\n"
    "          update dealership03 d set d.salepricediscount = 0, d.SALEPRICEDOC = :SalepriceEx\n"
    "          where d.idkey = :iddealership03 and\n"
    "            (d.salepricediscount is distinct from 0 or\n"
    "             d.SALEPRICEDOC is distinct from :SalepriceEx);\n"
    "      end\n"
    "      else if (coalesce(rowccol2, '') <> 'lock') then\n"
    "        update dealership03 d set d.salepricediscount = :discountvalue,\n"
    "          d.SALEPRICEDOC = Round(d.SALEPRICEEXPECT-d.SALEPRICEEXPECT*:discountvalue/100,2)\n"
    "        where d.idkey = :iddealership03 and\n"
    "          (d.salepricediscount is distinct from :discountvalue or d.SALEPRICEDOC is\n"
    "            distinct from Round(d.SALEPRICEEXPECT-d.SALEPRICEEXPECT*:discountvalue/100,2));\n"
    "    end\n"
    "  end\n"
    "end";

// Closes (idsavetype 0) or cancels (1) a bill. The bonus rows are matched on IDMASTERKEY, so
// closing a bill twice leaves one sale row and one change row.
const char* const kSaveInvoice =
    "execute block (idkey integer = :idkey, idsavetype smallint = :idsavetype,"
    " idminus smallint = :idminus)\n"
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
    "  if (idsavetype = 0) then\n"
    "  begin\n"
    "    for select dea.idkey, coalesce(c.ccol7, '0') from dealership03 dea\n"
    "      left join commodity c on c.idkey = dea.idcommodity\n"
    "      where dea.idinvoice03 = :idkey and dea.isgo = 0\n"
    "      into :lidkey, :isweight do\n"
    "    begin\n"
    "      if (idminus = 2 or (idminus = 1 and isweight <> '0')) then\n"
    "      begin\n"
    "        update dealership03 d set d.isgo = -1 where d.idkey = :lidkey;\n"
    "        when exception LMX_ERROR do\n"
    "          update dealership03 d set d.isgo = 3 where d.idkey = :lidkey;\n"
    "      end\n"
    "      else\n"
    "        update dealership03 d set d.isgo = -1 where d.idkey = :lidkey;\n"
    "    end\n"
    "    select inv.iddate, inv.saleamount, inv.iddiscountcard, inv.AMOUNTAVANS2\n"
    "      from invoice03 inv where inv.idkey = :idkey\n"
    "      into :iddate, :saleamount, :iddiscount, :AMOUNTAVANS2;\n"
    "    if (iddiscount is not null and\n"
    "        not exists(select p.idkey from invoice03_pay p where p.idinvoice03 = :idkey)) then\n"
    "    begin\n"
    "      select sum(dea.SALEPRICEDOC * dea.quantity) from dealership03 dea\n"
    "        left join commodity c on c.idkey = dea.idcommodity\n"
    "        where dea.idinvoice03 = :idkey and dea.isgo in (0, -1) and\n"
    "          coalesce(c.LOCKDISCOUNT, 0) <> -1 and coalesce(dea.CCOL2, '') <> 'lock'\n"
    "        into :KAmount;\n"
    "      KAmount = coalesce(KAmount, 0);\n"
    "      MyBonus = 0;\n"
    "      select round(:KAmount * g.B_BONUS / g.b_amount, 2)\n"
    "        from discountcard a inner join discountcard g on g.idkey = a.idparent\n"
    "        where a.idkey = :iddiscount and g.b_amount > 0\n"
    "        into :MyBonus;\n"
    "      update or insert into XF_BONUS (IDKEY, IDMASTERKEY, IDDATE, AMOUNT, IDDISCOUNTCARD,\n"
    "        BONUS, DESCRIPTION)\n"
    "      values (next value for DOCUMENTGEN, :idkey, :iddate, :saleamount, :iddiscount,\n"
    "        coalesce(:MyBonus, 0), 'Бонуси  за продаж')\n"
    "      matching (IDMASTERKEY);\n"
    "    end\n"
    "    if (iddiscount is not null and AMOUNTAVANS2 > 0) then\n"
    "      update or insert into XF_BONUS (IDKEY, IDMASTERKEY, IDDATE, AMOUNT, IDDISCOUNTCARD,\n"
    "        BONUS, DESCRIPTION)\n"
    "      values (next value for DOCUMENTGEN, -:idkey, :iddate, :AMOUNTAVANS2, :iddiscount,\n"
    "        :AMOUNTAVANS2, 'Бонуси за решту')\n"
    "      matching (IDMASTERKEY);\n"
    "    update invoice03 inv set inv.idsave = -1 where inv.idkey = :idkey;\n"
    "  end\n"
    "  else if (idsavetype = 1) then\n"
    "  begin\n"
    "    update dealership03 d set d.isgo = 2 where d.idinvoice03 = :idkey;\n"
    "    update invoice03 inv set inv.idsave = 2 where inv.idkey = :idkey;\n"
    "    delete from invoice03_pay p where p.idinvoice03 = :idkey;\n"
    "    delete from xf_bonus b where b.idmasterkey = :idkey;\n"
    "  end\n"
    "end";

// ---- helpers ----

// A number that left its type: an integer or numeric overflow of the engine.
bool OutOfRange(const db::DbError& e) {
  // These are the overflow codes the row amount and the bill-total sums raise when they leave
  // PD_AMOUNT or the 64-bit integer. The header and row code treat them as a quantity that is too
  // large rather than as a failure.
  return e.HasCode(isc_arith_except) || e.HasCode(isc_exception_integer_overflow) ||
         e.HasCode(isc_numeric_out_of_range) || e.HasCode(isc_exception_float_overflow);
}

bool IsZero(const Variant& v) {
  // Compares as numbers, so a stored 0 of any numeric type counts as zero. Null is not zero here.
  return v == Variant(0);
}

// Present and not 0.
bool IsMarked(const Variant& v) {
  // Used for the "show in red" marks: a null and a 0 both leave the text plain.
  return !v.IsNull() && !IsZero(v);
}

// Null is unequal to every number.
bool Equals(const Variant& v, int n) {
  // Lets a rule test a possibly empty field against a code without a separate null check. For
  // example, Equals(lock, -1) is false for an item whose LOCKDISCOUNT is empty.
  return !v.IsNull() && v == Variant(n);
}

std::string Fmt(const db::TField& f, const char* pattern) {
  return rtl::FormatFloat(pattern, f.Value().AsScaled());
}

// A number as the pattern shows it; Null gives the empty text.
std::string FmtOrEmpty(const db::TField& f, const char* pattern) {
  return f.IsNull() ? std::string() : Fmt(f, pattern);
}

std::string TextOf(const db::TField& f) {
  // An empty field gives "", so the concatenated display texts never carry a null.
  return f.IsNull() ? std::string() : f.Value().AsString();
}

Variant TodayValue() {
  // The date only, with no time. DoctitleAfterOpen compares it with the stored IDDATE, so a bill
  // carried over from an earlier day is moved to today.
  return Variant::Date(rtl::Today());
}

}  // namespace

std::string MarkRed(const std::string& text) {
  // Empty text is returned as it is, so no empty font tags are written. Callers escape the text
  // before marking it.
  if (text.empty()) return text;
  return "<font color=\"#FF0000\">" + text + "</font>";
}

// ---- construction ----

TBillEngine::TBillEngine(db::TpFIBDatabase& webdatabase, db::TpFIBTransaction& TrRead,
                         db::TpFIBTransaction& TrWrite, db::TpFIBTransaction& DocTr,
                         db::TpFIBTransaction& LockTransaction, db::TpFIBDataSet& Company)
    : webdatabase_(webdatabase),
      TrRead_(TrRead),
      TrWrite_(TrWrite),
      DocTr_(DocTr),
      LockTransaction_(LockTransaction),
      Company_(Company) {
  // The datasets and queries are set up before the transaction hooks are added, so the hooks never
  // meet a half-built engine.
  CreateDataSets();
  // A start of either writing transaction releases the bill claim, since this session's own claim
  // would block its write. The end of that transaction takes the claim again (DocTrBeforeStart and
  // DocTrAfterEnd).
  for (db::TpFIBTransaction* tr : {&TrWrite_, &DocTr_}) {
    tr->BeforeStart = [this](db::Transaction& t) { DocTrBeforeStart(t); };
    tr->AfterEnd = [this](db::Transaction& t, db::EndAction a, bool force) {
      DocTrAfterEnd(t, a, force);
    };
  }
}

TBillEngine::~TBillEngine() {
  // The transactions outlive the engine; their events must not reach it any more.
  for (db::TpFIBTransaction* tr : {&TrWrite_, &DocTr_}) {
    tr->BeforeStart = nullptr;
    tr->AfterEnd = nullptr;
  }
}

void TBillEngine::CreateDataSets() {
  DataSetsContainer1.Name = "DataSetsContainer1";
  // Every dataset whose Container is set sends all its events here. The dispatcher below is the
  // only place the rules of the menu, header, rows and stock rows are run from.
  DataSetsContainer1.OnDataSetEvent = [this](db::TDataSet& ds, TKindDataSetEvent e) {
    DataSetsContainer1DataSetEvent(ds, e);
  };

  // A member dataset reads in TrRead, writes in TrWrite, and sends its events through the
  // container. Doctitle and DocInside then move their writes to DocTr.
  auto member = [this](db::TpFIBDataSet& ds, const char* name) {
    ds.Name = name;
    ds.SetDatabase(&webdatabase_);
    ds.SetTransaction(&TrRead_);
    ds.SetUpdateTransaction(&TrWrite_);
    ds.Container = &DataSetsContainer1;
  };

  member(xf_groups, "xf_groups");
  xf_groups.SetSelectSQL(GroupsSelect());

  member(xf_menu, "xf_menu");
  xf_menu.SetSelectSQL(
      MenuSelect("coalesce(CT.IDSort,'9999')||' '||CT.TEXT as GroupText,", kMenuConditions));
  // The refresh reads one item by OLD_IDKEY and drops the menu conditions and the WhereSearch
  // macro. An item refreshed after it has been hidden therefore still reads.
  xf_menu.RefreshSQL = MenuSelect("CT.TEXT as GroupText,", "where A.IDKEY = :OLD_IDKEY");
  xf_menu.SetGenerator("GLOBALGEN", "IDKEY");
  xf_menu.AutoCommit = true;
  xf_menu.RefreshAfterPost = true;
  xf_menu.DefaultFormats.NumericDisplayFormat = "###.##";
  // Escaped text inside the red marking: the grids show it as markup.
  xf_menu.AddCalcField("html_text", db::FieldType::String, 300).HtmlText = true;
  xf_menu.AddCalcField("html_priceqt", db::FieldType::String, 200).HtmlText = true;
  xf_menu.OnCalcFields = [this](db::TDataSet& ds) { xf_menuCalcFields(ds); };
  DSxf_menu.Name = "DSxf_menu";
  DSxf_menu.SetDataSet(&xf_menu);

  member(Doctitle, "Doctitle");
  // Header writes run in DocTr, so each one starts DocTr and, through the hook, releases the bill
  // claim for its duration.
  Doctitle.SetUpdateTransaction(&DocTr_);
  Doctitle.SetSelectSQL(DoctitleSelect());
  Doctitle.RefreshSQL = DoctitleRefresh();
  // Only the listed INVOICE03 columns are written. AMOUNTTOPAY, paytext and the other computed
  // columns of the select stay read-only.
  Doctitle.SetAutoWrite("INVOICE03", "IDKEY", kInvoice03Columns);
  Doctitle.SetGenerator("DOCUMENTGEN", "IDKEY");
  Doctitle.AutoCommit = true;
  Doctitle.RefreshAfterPost = true;
  dsDoctitle.Name = "dsDoctitle";
  dsDoctitle.SetDataSet(&Doctitle);

  member(DocInside, "DocInside");
  DocInside.SetUpdateTransaction(&DocTr_);
  // ?IDKey comes from the master dsDoctitle (set below), so the rows follow the header's bill.
  // Cancelled rows (isgo 2) are hidden, and the rows are listed in the order they were entered.
  DocInside.SetSelectSQL(std::string(kDocInsideColumns) +
                         "inner join Commodity Com on Dea.IDCommodity=Com.IDKey and "
                         "Dea.IDInvoice03=?IDKey and dea.isgo<>2\n"
                         "left join CommodityTree CT on CT.IDKey=Com.IDCommodityTree\n"
                         "order by dea.idkey");
  // This refresh has no isgo filter, so a row that has just been cancelled can still be read again
  // by its key.
  DocInside.RefreshSQL = std::string(kDocInsideColumns) +
                         "inner join Commodity Com on Dea.IDCommodity=Com.IDKey\n"
                         "left join CommodityTree CT on CT.IDKey=Com.IDCommodityTree\n"
                         "where DEA.IDKEY = :OLD_IDKEY";
  DocInside.InsertSQL = DocInsideInsert();
  DocInside.UpdateSQL = DocInsideUpdate();
  // A deleted row stays as a cancelled one.
  DocInside.DeleteSQL = "update DEALERSHIP03 set ISGO = 2 where IDKEY = :OLD_IDKEY";
  DocInside.SetGenerator("DOCUMENTGEN", "IDKEY");
  // The container's step 3 also commits after a post or delete. AutoCommit together with that step
  // means a row write never stays open between events.
  DocInside.AutoCommit = true;
  DocInside.RefreshAfterPost = true;
  // Makes DocInside the detail of the header: moving to or reopening another bill reopens the
  // rows.
  DocInside.SetDataSource(&dsDoctitle);
  DocInside.AddCalcField("html_text", db::FieldType::String, 500).HtmlText = true;
  DocInside.AddCalcField("html_priceqt", db::FieldType::String, 200).HtmlText = true;
  DocInside.AddCalcField("Html_amount", db::FieldType::String, 200).HtmlText = true;
  DocInside.OnCalcFields = [this](db::TDataSet& ds) { DocInsideCalcFields(ds); };
  dsDocInside.Name = "dsDocInside";
  dsDocInside.SetDataSet(&DocInside);

  // The shift reports have display fields but no statement: nothing opens them.
  member(SCashTotal, "SCashTotal");
  SCashTotal.AddCalcField("html_avalue", db::FieldType::String, 100);
  SCashTotal.OnCalcFields = [this](db::TDataSet& ds) { SCashTotalCalcFields(ds); };
  member(SSoldItems, "SSoldItems");
  SSoldItems.AddCalcField("html_quantity", db::FieldType::String, 100);
  SSoldItems.AddCalcField("html_saleamount", db::FieldType::String, 100);
  SSoldItems.OnCalcFields = [this](db::TDataSet& ds) { SSoldItemsCalcFields(ds); };
  member(SCanceledItems, "SCanceledItems");
  SCanceledItems.AddCalcField("html_saleamount", db::FieldType::String, 100);
  SCanceledItems.OnCalcFields = [this](db::TDataSet& ds) { SCanceledItemsCalcFields(ds); };

  member(ActiveBills, "ActiveBills");
  // The open bills of shift ?IDKey that have a positive sale amount; empty bills are left out. The
  // FILTER1 macro narrows the list further.
  ActiveBills.SetSelectSQL(kActiveBills);
  ActiveBills.AddCalcField("html_saleamount", db::FieldType::String, 100);
  ActiveBills.OnCalcFields = [this](db::TDataSet& ds) { ActiveBillsCalcFields(ds); };
  DSActiveBills.Name = "DSActiveBills";
  DSActiveBills.SetDataSet(&ActiveBills);

  // Not a member of the container: it gets no idlang setting and no commit on post. It is only
  // ever read, by CheckLockBill and Reread.
  FindLockBill.Name = "FindLockBill";
  FindLockBill.SetDatabase(&webdatabase_);
  FindLockBill.SetTransaction(&TrRead_);
  FindLockBill.SetUpdateTransaction(&TrWrite_);
  FindLockBill.SetSelectSQL(kFindLockBill);

  // The claim stays uncommitted: it is the uncommitted row version that keeps others out.
  LockDocument.Name = "LockDocument";
  LockDocument.SetDatabase(&webdatabase_);
  LockDocument.SetTransaction(&LockTransaction_);
  LockDocument.AutoCommit = false;
  // LockTransaction holds nothing else, so releasing the claim (a rollback) undoes only this
  // update.
  LockDocument.SetSQL(kLockDocument);

  ApplyDiscount.Name = "ApplyDiscount";
  ApplyDiscount.SetDatabase(&webdatabase_);
  // The discount statement commits in DocTr. UpdateDiscount also commits after each run, so the
  // repriced rows are stored at once.
  ApplyDiscount.SetTransaction(&DocTr_);
  ApplyDiscount.AutoCommit = true;
  ApplyDiscount.SetSQL(kApplyDiscount);

  // The bill row's unit of work: the discount and the total in the row's transaction, left
  // for the row's post to commit.
  for (db::TpFIBQuery* q : {&RowDiscount_, &RowTotal_, &RowStored_, &RowReason_}) {
    q->SetDatabase(&webdatabase_);
    q->SetTransaction(&DocTr_);
    q->AutoCommit = false;
  }
  RowDiscount_.Name = "RowDiscount";
  RowDiscount_.SetSQL(kApplyDiscount);
  RowTotal_.Name = "RowTotal";
  RowTotal_.SetSQL(kUpdateTotal);
  RowStored_.Name = "RowStored";
  RowStored_.SetSQL(RowStoredSelect());
  RowReason_.Name = "RowReason";
  RowReason_.SetSQL("update DEALERSHIP03 set XF_REASON = :REASON where IDKEY = :IDKEY");
  OtherRows_.Name = "OtherRows";
  OtherRows_.SetDatabase(&webdatabase_);
  // Reads in TrRead, so measuring the other rows does not start DocTr and does not move the claim.
  OtherRows_.SetTransaction(&TrRead_);
  OtherRows_.SetSQL(kOtherRows);
  // Runs just before a row post commits. The bill is repriced and totalled in the same
  // transaction, so the row, the new prices of the other rows and the total are stored together or
  // not at all.
  DocInside.BeforeCommit = [this](db::DataSet&) { TotalInRowTransaction(); };

  SaveInvoice.Name = "SaveInvoice";
  SaveInvoice.SetDatabase(&webdatabase_);
  SaveInvoice.SetTransaction(&DocTr_);
  // Committed by CloseBill after each successful run, and rolled back before a retry.
  SaveInvoice.AutoCommit = false;
  SaveInvoice.SetSQL(kSaveInvoice);
}

// ---- session values ----

int TBillEngine::LangSlot() const {
  // Without a language provider the engine speaks slot 1. CreateBillEngine provides one that reads
  // the session's settings, falling back to 0.
  return CurrentLang ? CurrentLang() : 1;
}

db::TField& TBillEngine::ShiftField(const char* name) const {
  // The session wires the shift dataset in CreateBillEngine. An engine used without it fails here
  // with a logic error instead of with a null dereference.
  if (!xc_cashjornal) throw std::logic_error("The bill engine has no cash shift");
  return xc_cashjornal->FieldByName(name);
}

Variant TBillEngine::UserDisplayName() const {
  if (!xf_UserName) throw std::logic_error("The bill engine has no signed-in user");
  return xf_UserName->FieldByName("TEXT").Value();
}

// ---- the container's handler ----

void TBillEngine::DataSetsContainer1DataSetEvent(db::TDataSet& DataSet, TKindDataSetEvent Event) {
  // Called for every record a member calculates: nothing to do there.
  if (Event == db::deOnCalcFields) return;
  // 1. The language slot reaches the SQL; slot 0 is passed as 1.
  if (Event == db::deBeforeOpen) {
    // Only a real idlang parameter is set; a macro of that name is left alone. This runs before
    // step 7, so Doctitle's own rule later overrides the value with the slot as it is.
    if (db::Param* p = DataSet.FindParam("idlang"); p && !p->IsMacro()) {
      const int lang = LangSlot();
      DataSet.ParamByName("IDLang").SetAsInteger(lang == 0 ? 1 : lang);
    }
  }
  // 2. A cancel rolls back the dataset's update transaction.
  if (Event == db::deAfterCancel) {
    // A cancelled edit may already have written part of its work, for example a discount run in
    // the row's transaction. The rollback drops it, so nothing half-done is kept.
    db::Transaction* tr = DataSet.UpdateTransaction();
    if (tr && tr->Active()) tr->Rollback();
  }
  // 3. A post or delete is committed at once.
  if (Event == db::deAfterPost || Event == db::deAfterDelete) {
    db::Transaction* tr = DataSet.UpdateTransaction();
    // Commits only when the transaction is still active. A post that has already committed itself,
    // through AutoCommit, leaves nothing for this step to do.
    if (tr && tr->Active()) tr->Commit();
  }
  // 4. The menu counts the dishes of the open bill.
  if (&DataSet == &xf_menu && (Event == db::deBeforeOpen || Event == db::deBeforeRefresh)) {
    // The formats are set only while the menu is closed (SetDisplayFormats skips open datasets).
    // idinvoice ties QuantityBill to the bill now in the header.
    SetDisplayFormats({&xf_menu});
    // Raises when the header has no bill: there is nothing to count against.
    xf_menu.ParamByName("idinvoice")
        .SetAsInteger(Doctitle.FieldByName("idkey").Value().AsInteger());
  }
  // 5. Bill rows.
  if (&DataSet == &DocInside) DocInsideRules(Event);
  // 6. Stock rows.
  if (StockRowRules) StockRowRules(DataSet, Event);
  // 7. Bill header.
  if (&DataSet == &Doctitle) DoctitleRules(Event);
}

void TBillEngine::SetDisplayFormats(const std::vector<db::TDataSet*>& DataSets) {
  for (db::TDataSet* ds : DataSets) {
    // The formats of an open dataset are left as they are, and null entries are skipped. Formats
    // take effect only when the dataset next opens.
    if (!ds || ds->Active()) continue;
    ds->DefaultFormats.NumericDisplayFormat = "##0.00";
    ds->DefaultFormats.TimeDisplayFormat = "HH:mm";
    ds->DefaultFormats.DateTimeDisplayFormat = "dd.mm.yyyy HH:mm";
  }
}

// ---- bill header ----

void TBillEngine::DoctitleRules(TKindDataSetEvent Event) {
  // Runs after the container's common steps. For example, on deAfterPost the update transaction
  // has already been committed when the discount and total run here.
  switch (Event) {
    case db::deBeforeOpen:
      SetDisplayFormats({&Doctitle});
      // The header takes the slot as it is: slot 0 gives the Russian texts.
      Doctitle.ParamByName("idlang").SetAsInteger(LangSlot());
      break;
    case db::deBeforeRefresh:
      SetDisplayFormats({&Doctitle});
      break;
    case db::deOnNewRecord:
      DoctitleNewRecord();
      break;
    case db::deAfterOpen:
      DoctitleAfterOpen();
      break;
    case db::deBeforePost:
      DoctitleBeforePost();
      break;
    case db::deBeforeClose:
      // Leaving a loaded bill releases its claim, so other sessions can open it. With no bill
      // loaded there is no claim to release.
      if (!Doctitle.FieldByName("IDKEY").IsNull()) LockRecord(CurrentBill, true);
      break;
    case db::deAfterPost:
    case db::deAfterDelete:
    case db::deAfterCancel:
      // UpdateDiscount logs its own failures and never raises. The total below therefore still
      // runs after a failed discount.
      UpdateDiscount();
      // A total out of range (a row stored before quantities were bounded) keeps the stored
      // total and still lets the bill open, so that the row can be corrected.
      try {
        UpdateTotal();
      } catch (const db::DbError& e) {
        if (!OutOfRange(e)) throw;
        WriteLog(e.what());
        // Only a header in browse state is read again; a pending edit is not overwritten.
        if (Doctitle.Active() && Doctitle.State() == db::dsBrowse) Doctitle.Refresh();
      }
      break;
    default:
      break;
  }
}

void TBillEngine::DoctitleNewRecord() {
  // f reads header fields, and p reads the select's parameters, which give the table, seat and
  // shift the bill is opened for.
  auto f = [this](const char* name) -> db::TField& { return Doctitle.FieldByName(name); };
  auto p = [this](const char* name) -> const Variant& {
    return Doctitle.ParamByName(name).Value();
  };
  // Raises a logic error when no signed-in user was wired. A new bill always carries the name of
  // the waiter who created it.
  f("USERNAME").SetValue(UserDisplayName());
  f("IDREPL").SetAsString("");
  f("XF_TABLE").SetValue(p("xf_table"));
  f("XF_CHAIR").SetValue(p("xf_chair"));
  f("IDSAVE").SetAsInteger(0);
  f("IDDATE").SetValue(TodayValue());
  // IDPARENT copies IDKEY as it stands at this point in the new record.
  f("IDPARENT").SetValue(f("IDKEY").Value());
  f("IDCOMPANY").SetAsInteger(1);
  f("IDCURRENCY").SetAsString("UAH");
  // The depot comes from the cash shift the last check found, not from the settings.
  f("IDDEPOT").SetValue(ShiftField("IDDEPOT").Value());
  f("IDCASHJORNAL").SetValue(p("IDCashJornal"));
  f("TAXNDSTYPE").SetAsInteger(0);
  f("INVOICEDISCOUNT").SetAsInteger(0);
  f("TAXNDS").SetAsInteger(0);
  f("SALEAMOUNT").SetAsInteger(0);
  f("AMOUNTSALE1").SetAsInteger(0);
  f("AMOUNTTOPAY").SetAsInteger(0);
  f("RATEAMOUNTAVANS1").SetAsInteger(0);
  f("RATEAMOUNTAVANS2").SetAsInteger(0);
  f("RATEAMOUNT").SetAsInteger(1);
}

void TBillEngine::DoctitleAfterOpen() {
  // Only the table-and-seat form creates or resets a bill; a bill opened by its id is taken
  // as it is.
  if (rtl::SameText(Doctitle.ParamByName("HowOpen").AsString(), kHowOpenTableSeat)) {
    if (Doctitle.FieldByName("IDKEY").IsNull()) {
      Doctitle.Append();
      Doctitle.FieldByName("IDCURRENCY").SetAsString("UAH");
      // Posting the new bill goes through PostRetrying, so a lock conflict with another session is
      // retried before it fails.
      PostRetrying(Doctitle);
    } else {
      Doctitle.Edit();
      const Variant today = TodayValue();
      // The date is written only when it differs, so a bill opened on the day it was created keeps
      // its stored date unchanged.
      if (!db::SameValue(Doctitle.FieldByName("IDDATE").Value(), today))
        Doctitle.FieldByName("IDDATE").SetValue(today);
      const Variant& amount = Doctitle.FieldByName("SALEAMOUNT").Value();
      // An open bill with no amount counts as empty: it takes the new waiter's name and loses its
      // payment kind, discount and card.
      if (amount.IsNull() || IsZero(amount)) {
        // An empty bill passes to the waiter who opens it, without the last guest's card.
        Doctitle.FieldByName("SALEAMOUNT").SetAsInteger(0);
        Doctitle.FieldByName("IDPARAM").SetAsInteger(0);
        Doctitle.FieldByName("INVOICEDISCOUNT").SetAsInteger(0);
        Doctitle.FieldByName("IDDISCOUNTCARD").Clear();
        Doctitle.FieldByName("USERNAME").SetValue(UserDisplayName());
      }
      PostRetrying(Doctitle);
    }
  }
  // Whatever the branch, a loaded bill is claimed for this session as soon as the header opens.
  if (!Doctitle.FieldByName("IDKEY").IsNull()) LockRecord(CurrentBill, false);
}

void TBillEngine::DoctitleBeforePost() {
  auto zeroWhenEmpty = [this](const char* name) {
    db::TField& f = Doctitle.FieldByName(name);
    if (f.IsNull()) f.SetAsInteger(0);
  };
  // Every header this session writes is marked class 1, the same class the menu and groups filter
  // on.
  Doctitle.FieldByName("IDCLASS").SetAsInteger(1);
  // Amounts that must be numbers in the database are never stored empty; empty ones become 0.
  zeroWhenEmpty("SALEAMOUNT");
  zeroWhenEmpty("AMOUNTSALE1");
  zeroWhenEmpty("BANKAMOUNT1");
  zeroWhenEmpty("BANKAMOUNT2");
  // Nothing paid yet: the amount still to pay shows 0 until the header is read again. It is a
  // computed column and never written.
  if (Doctitle.FieldByName("AMOUNTPAY").IsNull())
    Doctitle.FieldByName("AMOUNTTOPAY").SetAsInteger(0);
}

// ---- bill rows ----

void TBillEngine::DocInsideRules(TKindDataSetEvent Event) {
  switch (Event) {
    case db::deBeforeOpen:
    case db::deBeforeRefresh:
      SetDisplayFormats({&DocInside});
      break;
    case db::deAfterPost:
    case db::deAfterDelete:
      // The discount and the total were written with the row; the discount may have priced the
      // other rows anew. The menu's quantity-in-bill column and the header's total follow.
      DocInside.FullRefresh();
      // The menu and header are refreshed only when they hold a row. Refreshing an empty dataset
      // by key has nothing to read.
      if (xf_menu.Active() && !xf_menu.FieldByName("idkey").IsNull()) xf_menu.Refresh();
      if (Doctitle.Active() && !Doctitle.FieldByName("idkey").IsNull()) Doctitle.Refresh();
      break;
    case db::deBeforePost:
      DocInsideBeforePost();
      break;
    default:
      break;
  }
}

void TBillEngine::DocInsideBeforePost() {
  auto f = [this](const char* name) -> db::TField& { return DocInside.FieldByName(name); };

  // The insert names XF_PRINT, so a column default never applies: a new row is not yet sent.
  if (DocInside.State() == db::dsInsert && f("XF_PRINT").IsNull()) f("XF_PRINT").SetAsInteger(0);

  // A row always belongs to the bill now in the header. A row added before the header had a key
  // would get a null here.
  f("IDINVOICE03").SetValue(Doctitle.FieldByName("IDKEY").Value());

  // The discount the row is priced with until the discount statement rewrites it: the bill's
  // discount for rows that may take one, none for ordinary items.
  const Variant& billDiscount = Doctitle.FieldByName("INVOICEDISCOUNT").Value();
  const Variant lock = f("LOCKDISCOUNT").Value();
  // For a bill discount of 10: a row with LOCKDISCOUNT empty or 1 takes 10; a row with 0 first
  // takes 10 and then 0 below; a row with -1 keeps the discount it had.
  if (!billDiscount.IsNull() && billDiscount.AsDecimal() > Decimal() && !Equals(lock, -1))
    f("SALEPRICEDISCOUNT").SetValue(billDiscount);
  if (Equals(lock, 0)) f("SALEPRICEDISCOUNT").SetAsInteger(0);

  Decimal quantity = Decimal::FromInt(1);
  // Quantity is factor divided by box, to three decimals. For example, factor 3 and box 0.5 give
  // 6.000; factor 1 and box 3 give 0.333. Without both being positive the row is billed as 1.
  if (EnteredTimesBox())
    quantity = rtl::RoundTo(f("QUANTITYFACTOR").AsDecimal() / f("QUANTITYBOX").AsDecimal(), 3);

  // A row whose expected price is 0 takes its list price. A null expected price is not replaced
  // and leaves the amounts empty below.
  if (Equals(f("SALEPRICEEXPECT").Value(), 0))
    f("SALEPRICEEXPECT").SetValue(f("SALEPRICE").Value());
  const Variant expect = f("SALEPRICEEXPECT").Value();
  // The document price starts from the expected price and is reduced by the discount further down.
  f("SALEPRICEDOC").SetValue(expect);

  // A quotient that rounds to 0 is billed as 1.
  if (quantity <= Decimal()) quantity = Decimal::FromInt(1);
  // Runs before QUANTITY is written. A refused quantity raises TooLarge and leaves the row as the
  // waiter entered it.
  CheckQuantity(quantity);
  f("QUANTITY").SetAsDecimal(quantity);
  // Last, as it locks the row until the save ends.
  if (DocInside.State() == db::dsEdit) CheckRowUnchanged();

  if (expect.IsNull()) {
    f("SALEAMOUNT").Clear();
    f("SALEAMOUNT1").Clear();
    return;
  }
  const Decimal price = expect.AsDecimal();
  // A row whose discount is still empty is priced without one; the discount statement sets it.
  const Variant& discountValue = f("SALEPRICEDISCOUNT").Value();
  const Decimal discount = discountValue.IsNull() ? Decimal() : discountValue.AsDecimal();
  // For example, price 20.00 with discount 15 gives d = 3.00 and doc = 17.00. With quantity 2,
  // SALEAMOUNT shows 34.00 and SALEAMOUNT1 shows 40.00.
  const Decimal d = rtl::RoundTo(price * discount / Decimal::FromInt(100), 2);
  const Decimal doc = rtl::RoundTo(price - d, 2);
  f("SALEPRICEDOC").SetAsDecimal(doc);
  // Shown until the row is read again; not written.
  f("SALEAMOUNT").SetAsDecimal(doc * quantity);
  f("SALEAMOUNT1").SetAsDecimal(price * quantity);
}

// Fills a bill row from the current menu item: it edits a row already being edited or inserted,
// and appends otherwise.
void TBillEngine::FillBillRow(db::TDataSet& ADocInside, db::TDataSet& AMenu) {
  const Variant& stop = AMenu.FieldByName("xf_Stop").Value();
  // A stopped item (xf_Stop -1) is never added, and any pending row is cancelled so no half-filled
  // row remains.
  if (Equals(stop, -1)) {
    if (ADocInside.State() != db::dsBrowse) ADocInside.Cancel();
    return;
  }
  if (ADocInside.State() != db::dsInsert && ADocInside.State() != db::dsEdit) ADocInside.Append();
  auto f = [&](const char* name) -> db::TField& { return ADocInside.FieldByName(name); };
  // Copies the menu item's fields to the row's fields of the same names, apart from IDKEY, so the
  // row keeps its own key from DOCUMENTGEN.
  CopyFieldValues(AMenu, ADocInside, "IDKEY", false);
  // The row takes the header's save state, which is 0 (open) for a bill this engine opened.
  f("Isgo").SetValue(Doctitle.FieldByName("IDSave").Value());
  f("IDScheme").SetAsInteger(0);
  f("QuantityBack").SetAsInteger(0);
  f("IDSCALE").SetValue(AMenu.FieldByName("IDSCALE").Value());
  const Variant price = AMenu.FieldByName("SALEPRICE").Value();
  f("SALEPRICE").SetValue(price);
  // The list, expected and document prices all start at the menu price, which is the schedule's
  // exception price when one applies.
  f("SALEPRICEEXPECT").SetValue(price);
  f("SALEPRICEDOC").SetValue(price);
  for (const char* name : {"CostPrice", "SalePrice"})
    if (f(name).IsNull()) f(name).SetAsInteger(0);
  // An empty or non-positive factor, box or quantity becomes 1. For example, a weighed item whose
  // factor is 0 is billed as 1 until it is entered.
  for (const char* name : {"QUANTITYFACTOR", "QUANTITYBOX", "QUANTITY"})
    if (f(name).IsNull() || f(name).AsDecimal() <= Decimal()) f(name).SetAsInteger(1);
  const Variant& discount = f("SalePriceDiscount").Value();
  // A row that already carries a discount is marked "lock". The discount statement then leaves its
  // price as it is.
  if (!discount.IsNull() && discount.AsDecimal() > Decimal()) f("CCOL2").SetAsString("lock");
}

// ---- discount and total ----

void TBillEngine::UpdateDiscount() {
  // Nothing to price without a loaded bill. This also runs while the header opens, before its rows
  // are open.
  if (!Doctitle.Active() || Doctitle.FieldByName("IDKEY").IsNull()) return;
  try {
    const Variant card = Doctitle.FieldByName("IDDISCOUNTCARD").Value();
    // An empty card is sent as 0, which takes the statement's branch that spreads the bill's own
    // discount.
    ApplyDiscount.ParamByName("IDCard").SetAsInteger(card.IsNull() ? 0 : card.AsInteger());
    ApplyDiscount.ParamByName("IDInvoice").SetValue(Doctitle.FieldByName("IDKEY").Value());
    ApplyDiscount.ParamByName("ScriptDiscount").SetAsInteger(0);
    // Each try runs and commits, or rolls back and raises. RetryOnConflict repeats it up to
    // kConflictRepetitions times on lock conflicts.
    db::RetryOnConflict(kConflictRepetitions, [this] {
      try {
        ApplyDiscount.ExecQuery();
        if (DocTr_.Active()) DocTr_.Commit();
      } catch (...) {
        if (DocTr_.Active()) DocTr_.Rollback();
        throw;
      }
    });
    // While the header opens, its rows are not open yet: there is nothing to reload.
    if (DocInside.Active()) DocInside.FullRefresh();
    UpdateTotal();
  } catch (const std::exception& e) {
    WriteLog(e.what());
    try {
      if (DocTr_.Active()) DocTr_.Rollback();
    } catch (const std::exception& r) {
      WriteLog(r.what());
    }
  }
}

void TBillEngine::UpdateTotal() {
  if (!Doctitle.Active() || Doctitle.FieldByName("IDKEY").IsNull()) return;
  // The statement writes the header row, which the session's own claim would refuse.
  LockRecord(CurrentBill, true);
  // A failed run is rolled back: it can run again while another session writes the bill.
  try {
    db::RetryOnConflict(kConflictRepetitions, [this] {
      // The total is the sum of price times quantity over the rows that are not cancelled, in the
      // bill's stored key.
      webdatabase_.ExecSQL(kUpdateTotal, {Doctitle.FieldByName("IDKEY").Value()});
    });
  } catch (...) {
    // A failed total still takes the claim back before the error leaves, so the session never
    // loses its claim on an error.
    LockRecord(CurrentBill, false);
    throw;
  }
  // Read again before the claim is retaken, so the header shows the new total.
  Doctitle.Refresh();
  LockRecord(CurrentBill, false);
}

// ---- a bill row's unit of work ----

void TBillEngine::PostRetrying(db::TDataSet& ds) {
  // n counts the tries. The loop makes at most kConflictRepetitions + 1 posts, with a growing
  // pause between them from ConflictBackoff.
  for (int n = 1;; ++n) {
    try {
      ds.Post();
      return;
    } catch (const std::exception& e) {
      // Still pending: the try wrote nothing that stays, and it may run again. Stored: the
      // error came after the commit, and the save is done.
      const bool pending = ds.State() == db::dsEdit || ds.State() == db::dsInsert;
      if (pending) {
        db::Transaction* tr = ds.UpdateTransaction();
        try {
          if (tr && tr->Active()) tr->Rollback();
        } catch (const std::exception& r) {
          WriteLog(r.what());
        }
      }
      const auto* dbe = dynamic_cast<const db::DbError*>(&e);
      // Only a lock conflict on a post that is still pending is tried again. Any other error, or
      // an error after the commit, leaves at once.
      if (!pending || !dbe || !dbe->IsLockConflict() || n > kConflictRepetitions) throw;
    }
    db::ConflictBackoff(n);
  }
}

// Turns the failures of a row post into BillRowRefused texts for the waiter. A refusal the engine
// raised itself passes through with its reason.
void TBillEngine::PostBillRow() {
  try {
    PostRetrying(DocInside);
  } catch (const BillRowRefused& e) {
    if (e.reason == BillRowRefused::Reason::Changed) {
      // The row shows what is stored now, to be edited again.
      DocInside.Cancel();
      DocInside.Refresh();
    }
    throw;
  } catch (const db::DbError& e) {
    // A row already in browse state was stored, so the error came after the commit and is passed
    // on as it is.
    if (DocInside.State() == db::dsBrowse) throw;
    if (e.IsLockConflict()) {
      WriteLog(e.what());
      // Another session kept the bill through every try. The waiter is told that the row is busy.
      throw Busy();
    }
    // Rows added meanwhile by others, or a row stored before quantities were bounded, carried
    // the total out of range.
    if (OutOfRange(e)) {
      WriteLog(e.what());
      // The refusal names the largest quantity that still fits, counted as of this failure.
      throw TooLarge(LargestQuantity());
    }
    throw;
  }
}

void TBillEngine::DeleteBillRow() {
  try {
    // Each conflicting try is rolled back before the next one, so the delete (which writes ISGO 2)
    // starts clean.
    db::RetryOnConflict(kConflictRepetitions, [this] {
      try {
        DocInside.Delete();
      } catch (const db::DbError&) {
        if (DocTr_.Active()) DocTr_.Rollback();
        throw;
      }
    });
  } catch (const db::DbError& e) {
    if (!e.IsLockConflict()) throw;
    WriteLog(e.what());
    throw Busy();
  }
}

// RefusedSent leaves the row as it was. CancelledSent means a row the kitchen already had was
// cancelled, which only happens when maySent allows it.
TBillEngine::TRowCancel TBillEngine::CancelBillRow(const std::string& reason, bool maySent) {
  // A new row not yet stored has nothing to cancel in the database.
  if (DocInside.State() == db::dsInsert) {
    DocInside.Cancel();
    return TRowCancel::Cancelled;
  }
  const Variant key = DocInside.FieldByName("IDKEY").Value();
  TRowCancel result = TRowCancel::Cancelled;
  try {
    db::RetryOnConflict(kConflictRepetitions, [&] {
      try {
        // The lock, the reason and the delete share one DocTr unit, so the check and the write see
        // the same row.
        if (!DocTr_.InTransaction()) DocTr_.StartTransaction();
        // Locked until the unit ends: whether the kitchen has the row cannot change under it.
        RowStored_.ParamByName("IDKEY").SetValue(key);
        RowStored_.ExecQuery();
        // A row that is missing from the database counts as not sent, so its cancel goes ahead.
        const bool sent =
            !RowStored_.Eof() && Equals(RowStored_.FieldByName("XF_PRINT").Value(), 1);
        RowStored_.Close();
        result = sent ? TRowCancel::CancelledSent : TRowCancel::Cancelled;
        if (sent && !maySent) {
          // result stays RefusedSent after the retry returns. The rollback releases the row lock,
          // so nothing is written.
          result = TRowCancel::RefusedSent;
          DocTr_.Rollback();
          return;
        }
        RowReason_.ParamByName("REASON").SetAsString(reason);
        RowReason_.ParamByName("IDKEY").SetValue(key);
        // The reason goes into the same transaction. The delete's own commit stores it together
        // with ISGO 2.
        RowReason_.ExecQuery();
        // The row's ISGO 2, the discount and the total, committed with the reason.
        DocInside.Delete();
      } catch (const db::DbError&) {
        if (DocTr_.Active()) DocTr_.Rollback();
        throw;
      }
    });
  } catch (const db::DbError& e) {
    if (!e.IsLockConflict()) throw;
    WriteLog(e.what());
    throw Busy();
  }
  return result;
}

void TBillEngine::PostHeader(bool reprice) {
  if (Doctitle.State() != db::dsEdit && Doctitle.State() != db::dsInsert) return;
  // The destructor clears the hook on every way out, so the repricing applies only to this post
  // and never to a later one.
  struct Unit {
    db::TpFIBDataSet& head;
    ~Unit() { head.BeforeCommit = nullptr; }
  } unit{Doctitle};
  // With reprice, the header post runs the discount and total in its own transaction before it
  // commits, the same way a row post does.
  if (reprice) Doctitle.BeforeCommit = [this](db::DataSet&) { TotalInRowTransaction(); };
  try {
    PostRetrying(Doctitle);
  } catch (const db::DbError& e) {
    // Raised after the commit (reading the bill again): the header is stored.
    if (Doctitle.State() == db::dsBrowse || !e.IsLockConflict()) throw;
    WriteLog(e.what());
    throw BillBusy();
  }
}

void TBillEngine::CloseBill(int idsavetype, int idminus) {
  // The bill in the header is the one closed or cancelled. idminus is passed through to the
  // statement.
  SaveInvoice.ParamByName("idkey").SetAsInteger(Doctitle.FieldByName("IDKEY").AsInteger());
  SaveInvoice.ParamByName("idsavetype").SetAsInteger(idsavetype);
  SaveInvoice.ParamByName("idminus").SetAsInteger(idminus);
  try {
    db::RetryOnConflict(kConflictRepetitions, [this] {
      try {
        SaveInvoice.ExecQuery();
        // The statement never commits itself; this commit stores the close, and a failure rolls
        // back the whole close.
        if (DocTr_.Active()) DocTr_.Commit();
      } catch (const db::DbError&) {
        if (DocTr_.Active()) DocTr_.Rollback();
        throw;
      }
    });
  } catch (const db::DbError& e) {
    if (!e.IsLockConflict()) throw;
    WriteLog(e.what());
    throw BillBusy();
  }
}

// True only when both box and factor are positive, which is the one case where quantity is factor
// divided by box.
bool TBillEngine::EnteredTimesBox() {
  const Variant& box = DocInside.FieldByName("QUANTITYBOX").Value();
  const Variant& factor = DocInside.FieldByName("QUANTITYFACTOR").Value();
  return !box.IsNull() && box.AsDecimal() > Decimal() && !factor.IsNull() &&
         factor.AsDecimal() > Decimal();
}

BillRowRefused TBillEngine::Busy() {
  return BillRowRefused(BillRowRefused::Reason::Busy,
                        LangTextFor("billrowbusy", LangSlot(), "velmora", ""));
}

BillRowRefused TBillEngine::BillBusy() {
  return BillRowRefused(BillRowRefused::Reason::Busy,
                        LangTextFor("billbusy", LangSlot(), "velmora", ""));
}

BillRowRefused TBillEngine::TooLarge(int64_t largest) {
  return BillRowRefused(BillRowRefused::Reason::TooLarge,
                        LangTextFor("billrowtoolarge", LangSlot(), "velmora", "") +
                            rtl::FormatFloat("0.###", rtl::Scaled{largest, 3}));
}

int64_t TBillEngine::LargestQuantity() {
  auto f = [this](const char* name) -> const Variant& {
    return DocInside.FieldByName(name).Value();
  };
  // Of the row's two prices the larger: the discount statement prices the row anew from its
  // expected price.
  const TWideInt price = std::max(UnitsUp(f("SALEPRICEEXPECT"), 3), UnitsUp(f("SALEPRICEDOC"), 3));
  TWideInt others = 0;
  // Without a loaded bill there are no other rows, and the whole limit is room.
  const Variant& bill = Doctitle.Active() ? Doctitle.FieldByName("IDKEY").Value() : Variant();
  if (!bill.IsNull()) {
    OtherRows_.ParamByName("IDINVOICE").SetValue(bill);
    const Variant& key = f("IDKEY");
    // A new row has no key yet and passes 0, so every stored row counts.
    OtherRows_.ParamByName("IDKEY").SetValue(key.IsNull() ? Variant(0) : key);
    OtherRows_.ExecQuery();
    for (; !OtherRows_.Eof(); OtherRows_.Next()) {
      const TWideInt p = std::max(UnitsUp(OtherRows_.FieldByName("SALEPRICEDOC").Value(), 3),
                                  UnitsUp(OtherRows_.FieldByName("SALEPRICEEXPECT").Value(), 3));
      // Price in 10^-3 times quantity in 10^-6 gives units of 10^-9. For example, price 12500 and
      // quantity 2.000000 (2,000,000) add 25,000,000,000, which is 25.000000000.
      others += p * UnitsUp(OtherRows_.FieldByName("QUANTITY").Value(), 6);
      // Once past the limit there is no room left, so the rest of the rows need not be counted.
      if (others > kTotalLimit9) break;
    }
    OtherRows_.Close();
  }
  // Room is the 9-decimal amount still free under the 64-bit limit, and never negative.
  const TWideInt room = std::max<TWideInt>(kTotalLimit9 - others, 0);
  // QUANTITY in thousandths: its product with the price in units of 10^-9 is q * 1000 * price.
  TWideInt quantity =
      price == 0 ? kQuantityCap3 : std::min<TWideInt>(room / (price * 1000), kQuantityCap3);
  // The waiter enters QUANTITYFACTOR, which is QUANTITY times the box.
  if (EnteredTimesBox()) {
    const rtl::Scaled b = f("QUANTITYBOX").AsScaled();
    // Converts the bound to the entered factor: for box 0.5 (value 5, scale 1), quantity × 5 / 10,
    // capped again.
    quantity = std::min<TWideInt>(quantity * b.value / WidePow10(b.scale), kQuantityCap3);
  }
  return static_cast<int64_t>(quantity);
}

void TBillEngine::CheckQuantity(const Decimal& quantity) {
  const Variant& factor = DocInside.FieldByName("QUANTITYFACTOR").Value();
  const int64_t largest = LargestQuantity();
  // The entered number names the bound; the quantity billed must keep inside it as well.
  bool tooLarge = UnitsUp(factor, 6) > static_cast<TWideInt>(largest) * 1000;
  if (!EnteredTimesBox()) {
    // The row is billed as 1 whatever was entered: the quantity's own bound is the one.
    tooLarge = UnitsUp(factor, 6) > static_cast<TWideInt>(kQuantityCap3) * 1000 ||
               UnitsUp(Variant(quantity), 3) > largest;
  }
  if (tooLarge) throw TooLarge(largest);
}

void TBillEngine::CheckRowUnchanged() {
  // The stored row is looked up by the key the editor started from. A row deleted meanwhile gives
  // Eof and counts as changed.
  RowStored_.ParamByName("IDKEY").SetValue(DocInside.FieldByName("IDKEY").OldValue());
  RowStored_.ExecQuery();
  bool same = !RowStored_.Eof();
  for (size_t i = 0; same && i < kDealership03Columns.size(); ++i) {
    const std::string& c = kDealership03Columns[i];
    // Each stored column is compared with the value the waiter's edit started from. Any change by
    // another session refuses the post, which keeps the waiter from overwriting values never seen.
    same = db::SameValue(RowStored_.FieldByName(c).Value(), DocInside.FieldByName(c).OldValue());
  }
  RowStored_.Close();
  if (!same)
    throw BillRowRefused(BillRowRefused::Reason::Changed,
                         LangTextFor("billrowchanged", LangSlot(), "velmora", ""));
}

void TBillEngine::TotalInRowTransaction() {
  const Variant& bill = Doctitle.Active() ? Doctitle.FieldByName("IDKEY").Value() : Variant();
  // No loaded bill, nothing to price. The row post then commits alone.
  if (bill.IsNull()) return;
  const Variant card = Doctitle.FieldByName("IDDISCOUNTCARD").Value();
  RowDiscount_.ParamByName("IDCard").SetAsInteger(card.IsNull() ? 0 : card.AsInteger());
  RowDiscount_.ParamByName("IDInvoice").SetValue(bill);
  RowDiscount_.ParamByName("ScriptDiscount").SetAsInteger(0);
  // Runs without committing inside the row's DocTr unit. Its lock conflicts fail the post, which
  // PostRetrying may try again.
  RowDiscount_.ExecQuery();
  RowTotal_.ParamByName("IDKey").SetValue(bill);
  RowTotal_.ExecQuery();
}

// ---- bill claim ----

bool TBillEngine::ClaimEnabled() const {
  // The claim setting lives in Company. Asking while Company is closed is an error, which
  // LockRecord turns into a released claim.
  if (!Company_.Active())
    throw db::DbError("Company: cannot perform this operation on a closed dataset");
  const Variant& op16 = Company_.FieldByName("OP16").Value();
  // An empty OP16 counts as enabled. Only a stored 0 turns the claim off.
  return op16.IsNull() || !IsZero(op16);
}

void TBillEngine::ReleaseClaim() {
  // With no claim held there is nothing to release.
  if (!LockTransaction_.Active()) return;
  try {
    // The rollback drops the no-op update, so other sessions can write the bill again.
    LockTransaction_.Rollback();
  } catch (const std::exception&) {
    // The claim counts as released whatever the server said.
    LockTransaction_.Forget();
  }
}

void TBillEngine::LockRecord(int id, bool unlock) {
  if (unlock) {
    ReleaseClaim();
    return;
  }
  try {
    int key = id;
    // CurrentBill stands for the header's bill. For example, with no header open, or an empty
    // IDKEY, the key stays kNoBill and the claim is released.
    if (id == CurrentBill) {
      key = kNoBill;
      if (Doctitle.Active()) {
        const Variant& v = Doctitle.FieldByName("IDKEY").Value();
        if (!v.IsNull()) key = v.AsInteger();
      }
    }
    if (key == kNoBill) {
      ReleaseClaim();
      return;
    }
    if (ClaimEnabled()) {
      LockDocument.ParamByName("IDKey").SetAsInteger(key);
      // The update stays uncommitted in LockTransaction, and that is the claim. With OP16 0
      // nothing is claimed.
      LockDocument.ExecQuery();
    }
  } catch (const std::exception&) {
    // A bill the session cannot claim stays open for its user; only the claim is lost.
    ReleaseClaim();
  }
}

// A probe of whether a bill can be claimed now. It returns false only when the claim attempt on a
// found bill failed, for example because another session holds it.
bool TBillEngine::CheckLockBill(int bill, int table, int seat) {
  bool result = true;
  // Opened here because ClaimEnabled raises on a closed Company.
  if (!Company_.Active()) Company_.Open();
  try {
    if (bill == BillOfTableSeat) {
      FindLockBill.ParamByName("HowOpen").SetAsString(kHowOpenTableSeat);
    } else {
      FindLockBill.ParamByName("HowOpen").SetAsString(kHowOpenBillId);
      FindLockBill.ParamByName("IDBill").SetAsInteger(bill);
    }
    FindLockBill.ParamByName("xf_table").SetAsInteger(table);
    FindLockBill.ParamByName("xf_chair").SetAsInteger(seat);
    // The bill is searched in the current shift, taken from xc_cashjornal.
    FindLockBill.ParamByName("idCashjornal").SetValue(ShiftField("idkey").Value());
    // Only when ReopenDataSets reports true is the found bill tried. Otherwise the result stays
    // true.
    if (ReopenDataSets({&FindLockBill}, false)) {
      try {
        const Variant key = FindLockBill.FieldByName("IDKEY").Value();
        if (!key.IsNull()) {
          LockDocument.ParamByName("IDKey").SetValue(key);
          // Meeting another session's claim raises, which is logged and gives false. A table and
          // seat with no open bill gives true.
          if (ClaimEnabled()) LockDocument.ExecQuery();
        }
      } catch (const std::exception& e) {
        WriteLog(e.what());
        result = false;
      }
    }
  } catch (...) {
    // Even on an unexpected error the probe closes its dataset and drops any claim before the
    // error leaves.
    FindLockBill.Close();
    ReleaseClaim();
    throw;
  }
  // The probe never leaves a claim behind.
  FindLockBill.Close();
  ReleaseClaim();
  return result;
}

// Brings the loaded bill back after the connection was made again. Gone means it is no longer open
// at its table and seat. ClaimedByOther means another session holds it. KeptInEditor means the
// pending row editor stayed.
TBillEngine::TReread TBillEngine::Reread(bool keepPendingRow) {
  if (!Doctitle.Active() || Doctitle.FieldByName("IDKEY").IsNull()) return TReread::NoBill;
  if (!Company_.Active()) Company_.Open();
  const Variant key = Doctitle.FieldByName("IDKEY").Value();
  // Still open in this shift at its table and seat (the probe reads the database, not the
  // header, whose pending edit must stay).
  FindLockBill.ParamByName("HowOpen").SetAsString(kHowOpenBillId);
  FindLockBill.ParamByName("IDBill").SetValue(key);
  FindLockBill.ParamByName("xf_table").SetValue(Doctitle.FieldByName("XF_TABLE").Value());
  FindLockBill.ParamByName("xf_chair").SetValue(Doctitle.FieldByName("XF_CHAIR").Value());
  FindLockBill.ParamByName("idCashjornal").SetValue(Doctitle.FieldByName("IDCASHJORNAL").Value());
  FindLockBill.Close();
  // Reopened rather than refreshed, so the answer comes from the database as it is now.
  FindLockBill.Open();
  const bool open = !FindLockBill.FieldByName("IDKEY").IsNull();
  FindLockBill.Close();
  if (!open) return TReread::Gone;
  if (ClaimEnabled()) {
    ReleaseClaim();
    released_.clear();  // the writes that let go of the old claim ended with the attachment
    try {
      LockDocument.ParamByName("IDKey").SetValue(key);
      LockDocument.ExecQuery();
    } catch (const db::DbError& e) {
      ReleaseClaim();
      // Another session claimed the bill while this one was away. The caller decides what to do
      // with the bill.
      if (e.IsLockConflict()) return TReread::ClaimedByOther;
      throw;
    }
  }
  // The editor stays on its row: the rows are then not read again under it, so that what the
  // waiter typed on the row as shown is saved against the database (a row changed meanwhile is
  // refused), not over values the waiter never saw.
  bool editorStays = keepPendingRow;
  if (DocInside.Active() &&
      (DocInside.State() == db::dsInsert || DocInside.State() == db::dsEdit)) {
    bool drop = !keepPendingRow;
    // A pending insert whose key the database already holds was stored by an earlier try. It is
    // dropped, so the stored row is read instead of being inserted again.
    if (!drop && DocInside.State() == db::dsInsert) {
      const Variant row = DocInside.FieldByName("IDKEY").Value();
      drop = !row.IsNull() &&
             !webdatabase_.QueryValueWithParams("select IDKEY from DEALERSHIP03 where IDKEY = ?",
                                                {row})
                  .IsNull();
    }
    // The cancel's own rules (discount, total) run on the open bill as they always do.
    if (drop) {
      DocInside.Cancel();
      editorStays = false;
    }
  }
  // A header with a pending edit is not read again, so that edit is kept.
  if (Doctitle.State() == db::dsBrowse) Doctitle.Refresh();
  // The rows are reopened and positioned on the same key, unless the editor stays on its row.
  if (DocInside.Active() && DocInside.State() == db::dsBrowse && !editorStays)
    DocInside.ReopenLocate("IDKEY");
  if (xf_menu.Active() && xf_menu.State() == db::dsBrowse) xf_menu.ReopenLocate("IDKey");
  return editorStays ? TReread::KeptInEditor : TReread::Kept;
}

// Called at the start of each writing transaction. It remembers which transaction released a held
// claim, once per transaction.
void TBillEngine::DocTrBeforeStart(db::TpFIBTransaction& Sender) {
  // Only a claim released here is taken again at the end: a write after the waiter has left
  // the bill must not claim it anew.
  if (LockTransaction_.Active() &&
      std::find(released_.begin(), released_.end(), &Sender) == released_.end())
    released_.push_back(&Sender);
  // This session's claim would make its own write of the bill conflict, so it is released for the
  // write.
  LockRecord(CurrentBill, true);
}

void TBillEngine::DocTrAfterEnd(db::TpFIBTransaction& Sender, db::EndAction, bool) {
  // Only a transaction that released a claim takes it back. One that started with no claim held
  // ends without claiming anything.
  auto it = std::find(released_.begin(), released_.end(), &Sender);
  if (it == released_.end()) return;
  released_.erase(it);
  LockRecord(CurrentBill, false);
}

// ---- display fields ----

void TBillEngine::xf_menuCalcFields(db::TDataSet& DataSet) {
  // QuantityBill is the amount of this item already on the open bill, from the menu statement.
  const db::TField& qty = DataSet.FieldByName("QuantityBill");
  const db::TField& price = DataSet.FieldByName("SalePrice");
  // An item already on the bill shows its name in red, and its price with the amount in brackets
  // in red. An item not on the bill shows its plain price.
  const bool marked = IsMarked(qty.Value());
  const std::string text = web::HtmlEscape(TextOf(DataSet.FieldByName("Text")));
  DataSet.FieldByName("html_text").SetAsString(marked ? MarkRed(text) : text);
  std::string priceqt;
  if (!marked) {
    priceqt = FmtOrEmpty(price, "###.##");
  } else if (!price.IsNull() && !qty.IsNull()) {
    priceqt = MarkRed(Fmt(price, "###.##") + " (" + Fmt(qty, "###.##") + ")");
  }
  DataSet.FieldByName("html_priceqt").SetAsString(priceqt);
}

void TBillEngine::DocInsideCalcFields(db::TDataSet& DataSet) {
  // A value that cannot be shown leaves its field and the ones after it empty; the row still
  // shows.
  try {
    // XF_PRINT nonzero marks a row that was sent; CancelBillRow treats 1 as sent. Such rows show
    // in red.
    const bool marked = IsMarked(DataSet.FieldByName("XF_PRINT").Value());
    auto mark = [marked](const std::string& s) { return marked ? MarkRed(s) : s; };
    DataSet.FieldByName("html_text")
        .SetAsString(mark(web::HtmlEscape(TextOf(DataSet.FieldByName("Text")))));
    auto priceqt = [&] {
      const db::TField& price = DataSet.FieldByName("SalePriceDoc");
      std::string s;
      if (!price.IsNull())
        s = mark(Fmt(price, "##0.##") + " X " +
                 Fmt(DataSet.FieldByName("QUANTITYFACTOR"), "##0.#####"));
      DataSet.FieldByName("html_priceqt").SetAsString(s);
    };
    auto amount = [&] {
      const db::TField& a = DataSet.FieldByName("SaleAmount");
      DataSet.FieldByName("Html_amount").SetAsString(a.IsNull() ? "" : mark(Fmt(a, "##0.##")));
    };
    // A field that fails leaves the next one empty. A sent row fills the price first, and an
    // unsent row fills the amount first.
    if (marked) {
      priceqt();
      amount();
    } else {
      amount();
      priceqt();
    }
  } catch (const std::exception&) {
  }
}

void TBillEngine::ChiarSQLCalcFields(db::TDataSet& DataSet) {
  try {
    const std::string text = web::HtmlEscape(TextOf(DataSet.FieldByName("Text")));
    // A seat with an open bill (IDOpenCheck nonzero) shows its name in red.
    const bool marked = IsMarked(DataSet.FieldByName("IDOpenCheck").Value());
    DataSet.FieldByName("html_text").SetAsString(marked ? MarkRed(text) : text);
  } catch (const std::exception&) {
  }
}

void TBillEngine::ActiveBillsCalcFields(db::TDataSet& DataSet) {
  DataSet.FieldByName("html_saleamount")
      .SetAsString(FmtOrEmpty(DataSet.FieldByName("saleamount"), "###.##"));
}

void TBillEngine::SCashTotalCalcFields(db::TDataSet& DataSet) {
  DataSet.FieldByName("html_avalue")
      .SetAsString(FmtOrEmpty(DataSet.FieldByName("avalue"), "###.##"));
}

void TBillEngine::SSoldItemsCalcFields(db::TDataSet& DataSet) {
  DataSet.FieldByName("html_quantity")
      .SetAsString(FmtOrEmpty(DataSet.FieldByName("quantity"), "###.##"));
  DataSet.FieldByName("html_saleamount")
      .SetAsString(FmtOrEmpty(DataSet.FieldByName("saleamount"), "###.##"));
}

void TBillEngine::SCanceledItemsCalcFields(db::TDataSet& DataSet) {
  DataSet.FieldByName("html_saleamount")
      .SetAsString(FmtOrEmpty(DataSet.FieldByName("saleamount"), "###.##"));
}

void TBillEngine::ItemsSearch_InvCalcFields(db::TDataSet& DataSet) {
  DataSet.FieldByName("html_saleprice")
      .SetAsString(FmtOrEmpty(DataSet.FieldByName("saleprice"), "##0.##"));
  DataSet.FieldByName("html_quantity")
      .SetAsString(FmtOrEmpty(DataSet.FieldByName("Quantity"), "##0.#####"));

  struct ColourWord {
    const char* word;
    const char* colour;
  };
  // Colour codes 0 to 5 pick a word and its font colour. Any other code, or an empty one, shows
  // nothing.
  static const ColourWord kColours[] = {
      {"Червоний", "#FF0000"}, {"Синій", "#0000FF"},      {"Жовтий", "#D5D500"},
      {"Зелений", "#00CC00"},  {"Фіолетовий", "#FF00FF"}, {"Помаранч", "#FF9900"},
  };
  std::string colour;
  const db::TField& idColor = DataSet.FieldByName("IDColor");
  if (!idColor.IsNull()) {
    // AsInt64 before the range check, so a large stored code cannot index past the table.
    const int64_t c = idColor.Value().AsInt64();
    if (c >= 0 && c < 6)
      colour =
          std::string("<font color=\"") + kColours[c].colour + "\">" + kColours[c].word + "</font>";
  }
  DataSet.FieldByName("html_idcolor").SetAsString(colour);

  // Search hits show their parts as they come.
  std::string text = TextOf(DataSet.FieldByName("Code1"));
  // The parts are joined untrimmed, with a space before Text and Barcode only when they are
  // present. The whole text is escaped once.
  if (const db::TField& t = DataSet.FieldByName("Text"); !t.IsNull()) text += " " + TextOf(t);
  if (const db::TField& b = DataSet.FieldByName("Barcode"); !b.IsNull()) text += " " + TextOf(b);
  DataSet.FieldByName("html_text").SetAsString(web::HtmlEscape(text));
}

void TBillEngine::OnFBCalcFields(db::TDataSet& DataSet) {
  struct NumberField {
    const char* display;
    const char* source;
    const char* pattern;
  };
  static const NumberField kNumbers[] = {
      {"html_saleamount", "saleamount", "##0.##"},
      {"html_costamount", "costamount", "##0.##"},
      {"html_saleprice", "saleprice", "##0.##"},
      {"html_quantity", "quantity", "##0.#####"},
      {"html_QUANTITYINDEPOT", "QUANTITYINDEPOT", "##0.#####"},
  };
  // A display column is filled only when the dataset has it. Its source column must then exist, or
  // FieldByName raises.
  for (const NumberField& n : kNumbers) {
    if (db::TField* d = DataSet.FindField(n.display))
      d->SetAsString(FmtOrEmpty(DataSet.FieldByName(n.source), n.pattern));
  }
  // Each part is trimmed. Without Code1 the text starts with the space that comes before Text.
  if (db::TField* d = DataSet.FindField("html_Text")) {
    // Stock rows show their parts trimmed.
    std::string text;
    if (db::TField* c = DataSet.FindField("Code1"); c && !c->IsNull())
      text += rtl::Trim(TextOf(*c));
    if (db::TField* t = DataSet.FindField("Text"); t && !t->IsNull())
      text += " " + rtl::Trim(TextOf(*t));
    if (db::TField* b = DataSet.FindField("Barcode"); b && !b->IsNull())
      text += " " + rtl::Trim(TextOf(*b));
    // Escaped after joining, so markup in an item's name shows as text.
    d->SetAsString(web::HtmlEscape(text));
  }
}
