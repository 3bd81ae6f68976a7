#pragma once
// The login screen: a password on the first tab, language, theme and control size on the
// second (kept in cookies; saving restarts the session so that a new one applies them).
#include "platform/web/Controls.h"

class TUnimWaiterLogin : public web::TUnimForm {
 public:
  TUnimWaiterLogin();

  // Holds the tab panel at the place the screen-resize handler computes.
  web::TUnimScrollBox* UnimScrollBox1;
  web::TUnimTabPanel* UnimTabPanel1;
  web::TUnimTabSheet* UnimTabSheet1;
  web::TUnimImage* UnimImage1;
  web::TUnimEdit* mPassword;
  web::TUnimButton* BLogin;
  web::TUnimButton* BCancel;
  web::TUnimLabel* Llogourl;
  web::TUnimLabel* uniClientInfo;
  web::TUnimTabSheet* UnimTabSheet2;
  web::TUnimPanel* UnimPanel1;
  web::TUnimImage* UnimImage2;
  web::TUnimPanel* UnimPanel2;
  web::TUnimSelect* UnimSelectLang;
  web::TUnimSelect* UnimSelectTheme;
  web::TUnimSelect* UnimSelectMode;
  web::TUnimButton* BSave;

  void UnimLoginFormCreate(web::TObject* Sender);
  void UnimLoginFormShow(web::TObject* Sender);
  void UnimLoginFormScreenResize(web::TObject* Sender, int W, int H);
  void mPasswordKeyUp(web::TObject* Sender, int& Key, web::TShiftState Shift);
  void BLoginClick(web::TObject* Sender);
  void BSaveClick(web::TObject* Sender);
};

// Unit start-up: files the form as the application's login form.
void mWaiterLoginUnitInit();
