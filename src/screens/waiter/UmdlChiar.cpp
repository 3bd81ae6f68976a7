#include "screens/waiter/UmdlChiar.h"

#include "common/ULang.h"
#include "common/ULayout.h"
#include "session/MainModule.h"

using namespace web;

namespace {

// Rows as tall as a finger needs.
constexpr int kRowHeight = 50;

}  // namespace

TmdlChiar::TmdlChiar() {
  Name = "mdlChiar";
  SetCls(kThumbForm);
  SetDesignSize(320, 420);

  UnimDBGrid1 = new TUnimDBListGrid(this);
  UnimDBGrid1->Name = "UnimDBGrid1";
  UnimDBGrid1->SetAlign(TAlign::alClient);
  UnimDBGrid1->SetMargins(4, 4, 4, 4);
  UnimDBGrid1->SetDataSource(&UniMainModule().DSChiarSQL);
  UnimDBGrid1->SetItemHeight(kRowHeight);
  TUniGridColumn seat;
  seat.FieldName = "html_text";
  UnimDBGrid1->Columns = {seat};

  UnimContainerPanel1 = new TUnimContainerPanel(this);
  UnimContainerPanel1->Name = "UnimContainerPanel1";
  UnimContainerPanel1->SetAlign(TAlign::alBottom);
  UnimContainerPanel1->SetHeight(kButtonStripHeight);
  UnimContainerPanel1->SetLayout("hbox");

  UnimBitBtn1 = new TUnimBitBtn(UnimContainerPanel1);
  UnimBitBtn1->Name = "UnimBitBtn1";
  UnimBitBtn1->SetFlex(1);
  UnimBitBtn1->SetUI("action");
  UnimBitBtn1->ModalResult = mrOk;

  UnimBitBtn2 = new TUnimBitBtn(UnimContainerPanel1);
  UnimBitBtn2->Name = "UnimBitBtn2";
  UnimBitBtn2->SetFlex(1);
  UnimBitBtn2->SetUI("normal");
  UnimBitBtn2->ModalResult = mrCancel;

  OnShow = [this](TObject* s) { UnimFormShow(s); };
  OnResize = [this](TObject* s) { UnimFormResize(s); };
}

void TmdlChiar::UnimFormShow(TObject* Sender) {
  UnimFormResize(Sender);
  UnimDBGrid1->Columns[0].Title = LangText("chiar");
  UnimBitBtn1->SetCaption(LangText("save"));
  UnimBitBtn2->SetCaption(LangText("notsave"));
}

void TmdlChiar::UnimFormResize(TObject*) {
  UnimDBGrid1->Columns[0].Width = ColumnWidth(UnimDBGrid1->Width(), "0.99");
}

TmdlChiar& mdlChiar() {
  return FormOf<TmdlChiar>();
}
