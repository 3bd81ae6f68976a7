#pragma once
// The stock documents of one kind and one day: the day from the date picker, a tap opens a
// document's contents, the title bar's add button creates a new document through the header
// dialog.
#include "platform/web/Controls.h"

class TmdlDocList : public web::TUnimForm {
 public:
  TmdlDocList();

  web::TUnimDatePicker* DatePicker;
  web::TUnimDBListGrid* DBListDoc;
  web::TUniScreenMask* UniScreenMask1;

  int DocType() const { return FDocType; }
  // Rebuilds the list for the kind and today, and reopens it.
  void SetDocType(int Value);

  void UnimFormShow(web::TObject* Sender);
  void UnimFormResize(web::TObject* Sender);
  void DatePickerChange(web::TObject* Sender);
  void DBListDocClick(web::TObject* Sender);
  void UnimFormTitleButtonClick(web::TUnimTitleButton* Sender);

 private:
  void OpenByClick();
  void OpenDocument(int IDKey);
  void SetColumnWidths();
  int FDocType = -1;
  // The sizes were unknown when the form was shown: their first report belongs to showing.
  bool FShowSizesPending = false;
};

// The session's document list, created on first use.
TmdlDocList& mdlDocList();
