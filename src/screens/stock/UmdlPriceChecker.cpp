#include "screens/stock/UmdlPriceChecker.h"

#include "common/ULang.h"
#include "common/ULayout.h"
#include "session/MainModule.h"

using namespace web;

TmdlPriceChecker::TmdlPriceChecker() {
  Name = "mdlPriceChecker";
  // A clerk taps with a thumb, often holding goods or a scanner.
  SetCls(kThumbForm);
  SearchFrame1 = new TSearchFrame(this);
  SearchFrame1->Name = "SearchFrame1";
  SearchFrame1->SetAlign(TAlign::alClient);
  ActiveControl = SearchFrame1->SearchText;
  OnShow = [this](TObject* s) { UnimFormShow(s); };
  OnResize = [this](TObject* s) { UnimFormResize(s); };
}

void TmdlPriceChecker::UpdateThisForm() {
  SearchFrame1->DocType = DocTypePriceCheck;
}

void TmdlPriceChecker::UnimFormShow(TObject*) {
  SetCaption(LangText("pricecheck"));
  SearchFrame1->FrameShow();
  SearchFrame1->FocusSearchText();
  FShowSizesPending = Width() == 0;
}

void TmdlPriceChecker::UnimFormResize(TObject*) {
  if (FShowSizesPending) {
    // The first report of the sizes completes the showing, with the showing's widths.
    FShowSizesPending = false;
    SearchFrame1->FrameShowWidths();
    return;
  }
  SearchFrame1->FrameResize();
}

TmdlPriceChecker& mdlPriceChecker() {
  return FormOf<TmdlPriceChecker>();
}
