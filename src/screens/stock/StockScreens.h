#pragma once
// What the stock screens share besides the session's datasets and names of a kind: the kind's
// caption key, title buttons, the dialogs' button row and field layout, the goods search text
// with its focus and its list's mask, bound edits, and list columns whose widths every stock list computes from
// its own width.
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/web/Controls.h"
#include "session/MainModuleStock.h"

// Text key of the kind's caption; empty for a kind without a document.
const char* CaptionKeyOf(int DocType);

// A list that fills its parent, with titles and rows a thumb can tap.
web::TUnimDBListGrid* NewStockList(web::Component* parent, const char* name);

// The goods search text at the top of its page: read-only until it has the focus, "Search" as
// its label until the screen shows.
web::TUnimEdit* NewSearchText(web::Component* parent);
// Gives a search text the focus, editable at once as its focus handler would make it: a scanner
// types the next code before that handler's answer could reach the page.
void FocusSearchText(web::TUnimEdit* text);
// The mask of a hit list. No control is attached: it never shows.
web::TUniScreenMask* NewSearchMask(web::Component* parent, web::TUnimDBListGrid* list);

// An edit bound to a field of a row, stacked at the top of its field set.
template <class Edit>
Edit* NewBoundEdit(web::Component* set, const char* name, db::TDataSource* source,
                   const char* field) {
  auto* e = new Edit(set);
  e->Name = name;
  e->SetAlign(web::TAlign::alTop);
  e->SetDataSource(source);
  e->SetDataField(field);
  return e;
}

// The text of a key of the stock texts with its "%s" replaced by `arg`.
std::string StockText(const char* key, const std::string& arg);

// A row editor's count. A typed text that is no number (a scanned code longer than any count)
// never reaches the engine: the row keeps its count, the field shows the text as typed, and the
// save says so once (CheckTyped). "," counts as the decimal point.
class TCountEdit : public web::TUnimDBNumberEdit {
 public:
  using web::TUnimDBNumberEdit::TUnimDBNumberEdit;
  // False when the text typed last is no number: the count message names it, and the field
  // shows the row's count again.
  bool CheckTyped();
  // A new row in the editor: no text typed for it yet.
  void Forget() { refused_.clear(); }

 protected:
  void WriteBound(const web::json& v) override;
  void Sync() override;

 private:
  std::string refused_;
};

// Tells the clerk that a searched text found no item; the search text has the focus again once
// the message is closed.
void TellNotFound(const std::string& text, web::TUnimEdit* search);

// A row editor's fields: the item's name under its label across the whole dialog and over as
// many lines as it takes, as it is the longest (an inventory's holds the barcode too); the other
// labels in one column, so that the values line up.
void LayOutEditorFields(web::TUnimEdit* name, std::initializer_list<web::TUnimField*> others);

// The button row of the stock dialogs: delete, save and cancel, each an equal share.
struct TDialogButtons {
  web::TUnimContainerPanel* Panel;
  web::TUnimBitBtn* Delete;
  web::TUnimBitBtn* Save;
  web::TUnimBitBtn* Cancel;
};
TDialogButtons NewDialogButtons(web::TUnimForm* form);

web::TUnimTitleButton TitleButton(int ButtonId, const std::string& IconCls);
web::TUnimTitleButton TitleSeparator(int ButtonId);
web::TUniGridColumn GridColumn(const std::string& FieldName, const std::string& Title = "");

// A grid column's width: the grid's width times percent/100, rounded to a whole pixel with
// ties to the even number.
int ColumnWidth(int gridWidth, int percent);

// Sets the widths of a grid's first columns from percentages; the others keep theirs.
template <class Grid>
void SetColumnWidths(Grid& grid, const std::vector<int>& percents) {
  for (size_t i = 0; i < percents.size() && i < grid.Columns.size(); ++i)
    grid.Columns[i].Width = ColumnWidth(grid.Width(), percents[i]);
}
