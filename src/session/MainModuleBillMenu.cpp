// The session module's datasets of the bill menu: the card share of a terminal and the discount
// cards.
#include "session/MainModule.h"

namespace {

// Sums price times quantity over the bill's rows, rounded to two places, leaving out rows whose
// isgo is 2. For example, rows of 12.50 × 2 and 3.00 × 1 give 28.00.
const char* const kBankSelect =
    "select round(sum(dea.salepricedoc*dea.Quantity),2) as amount\n"
    "from dealership03 dea\n"
    " where dea.idinvoice03=?idkey and dea.isgo<>2 @@bankmacro%@";

// Both the select and the refresh SQL start with these columns, so a refreshed row has the same
// fields as a listed one. DISCOUNT is read from the parent card, joined through idparent.
const char* const kCardsColumns =
    "Select b.IDKEY, b.IDDISCOUNTNO, b.TEXT, b.PHONE, b.ADRES, c.DISCOUNT\n"
    "from\n"
    "    DISCOUNTCARD b inner join discountcard c on c.idkey=b.idparent\n";

}  // namespace

void TUniMainModule::CreateBillMenu() {
  BankSQL.Name = "BankSQL";
  BankSQL.SetDatabase(&webdatabase);
  BankSQL.SetTransaction(&TrRead);
  // BankSQL only reads: it has no update transaction and no update SQL.
  BankSQL.SetSelectSQL(kBankSelect);

  DiscountCards.Name = "DiscountCards";
  DiscountCards.SetDatabase(&webdatabase);
  DiscountCards.SetTransaction(&TrRead);
  DiscountCards.SetUpdateTransaction(&TrWrite);
  DiscountCards.AutoCommit = true;
  // A card whose idkey equals its idparent is a parent row that carries the discount, and it is
  // left out of the list.
  DiscountCards.SetSelectSQL(std::string(kCardsColumns) +
                             "where b.idkey<>b.idparent @@WhereSearch%@");
  DiscountCards.RefreshSQL = std::string(kCardsColumns) + "where b.IDKEY = :OLD_IDKEY";
  DiscountCards.InsertSQL =
      "insert into DISCOUNTCARD (IDKEY, TEXT, PHONE, ADRES, DISCOUNT)\n"
      "values (:IDKEY, :TEXT, :PHONE, :ADRES, :DISCOUNT)";
  DiscountCards.DeleteSQL = "delete from DISCOUNTCARD where IDKEY = :OLD_IDKEY";
  // New cards take IDKEY from GLOBALGEN.
  DiscountCards.SetGenerator("GLOBALGEN", "IDKEY");
  DSDiscountCards.Name = "DSDiscountCards";
  DSDiscountCards.SetDataSet(&DiscountCards);
}
