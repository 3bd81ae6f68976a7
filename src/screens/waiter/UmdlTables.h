#pragma once
// The hall plan: one tab per hall, one square button per table where the database places it,
// with the amount and waiter of its open bill in a badge. A tap on a table asks for the seat
// when the table has several places and opens the order screen on that table and seat.
#include <string>

#include "platform/web/Controls.h"

class TmdlTables : public web::TUnimForm {
 public:
  TmdlTables();

  web::TUnimTabPanel* Halls;
  web::TUniScreenMask* UniScreenMask1;

  // Rebuilds the hall pages and table buttons from the database.
  void UpdateTables();
  void HallsChange(web::TObject* Sender);
  // A tap on a table button: the seat, the owner check, the claim, the order screen.
  void TableClick(web::TObject* Sender);

  // The page at APage owns the scroll box of hall ATag.
  bool FindHall(web::TUnimTabPanel* AParent, int APage, int ATag);
  // The scroll box of the page at APage (none when that page belongs to another hall), or a
  // new page with its foot strip and box.
  web::TUnimScrollBox* AddHall(web::TUnimTabPanel* AParent, int APage, int ATag,
                               const std::string& ACaption);
  // The box's button of table IDKey, or a new one at X, Y.
  web::TUnimButton* AddElement(web::TUnimScrollBox* AParent, int IDKey, const std::string& Text,
                               int X, int Y);

 private:
  // The pages and buttons of the halls read (the lists open); raises when a hall's tables
  // cannot be read.
  void FillHalls();
  void ShowTableState(web::TUnimButton* Button, const std::string& Text);
  // The owner check of the open bill of a table and seat; false when refused (shown).
  bool MayWorkOn(int Table, int Seat);
};

// The session's hall plan, created on first use.
TmdlTables& mdlTables();
