#pragma once
// The server module: the one process-wide object that owns the web server's settings.
#include <string>

#include "platform/web/WebApplication.h"

// Unit start-up of the server module: the process-wide formats, then the registration of the
// server-module class.
void ServerModuleUnitInit();

class TUniServerModule {
 public:
  // Construction in the framework's order: FrameworkInit, the stored settings, OnBeforeInit,
  // the framework's own preparations, OnCreate.
  explicit TUniServerModule(web::WebApplication& app);

  void FrameworkInit();
  void UniGUIServerModuleBeforeInit(web::TObject* Sender);
  void UniGUIServerModuleCreate(web::TObject* Sender);

  std::string ExtRoot, UniRoot, UniMobileRoot, TouchRoot;
  // The folder the framework derives from FrameworkFilesRoot, with its closing separator.
  std::string FrameworkRoot() const;
  web::WebApplication& App() { return app_; }

 private:
  void ApplyStoredSettings();
  web::WebApplication& app_;
};

// The style rules of the page, with our client's class names.
extern const char* const kServerCustomCSS;
