#pragma once
// The price checker: the goods search of the stock screens on its own, showing an item's
// price, its stock in the clerk's depot and its colour without touching any document.
#include "platform/web/Controls.h"
#include "screens/stock/USearchFrame.h"

class TmdlPriceChecker : public web::TUnimForm {
 public:
  TmdlPriceChecker();

  TSearchFrame* SearchFrame1;

  // Puts the search into price-check mode.
  void UpdateThisForm();

  void UnimFormShow(web::TObject* Sender);
  void UnimFormResize(web::TObject* Sender);

 private:
  // The sizes were unknown when the form was shown: their first report belongs to showing.
  bool FShowSizesPending = false;
};

// The session's price checker, created on first use.
TmdlPriceChecker& mdlPriceChecker();
