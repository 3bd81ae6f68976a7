#include "host/ServerModule.h"

#include "common/Ucommon.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/IniFile.h"

const char* const kServerCustomCSS =
    ".custom64Glyph .btn-icon { width: 64px !important; height: 64px !important; }\n"
    ".list-row .list-cell .list-text { word-wrap: break-word; white-space: pre-wrap; }\n"
    ".customItem .list-cell { white-space: normal; }\n"
    ".list-cell { white-space: normal; vertical-align: text-top; }\n"
    ".customItem .list-cell { white-space: normal; }\n"
    ".list-group { background-color: #1985D0; color: #ffffff; }\n";

void ServerModuleUnitInit() {
  rtl::FormatSettings& fs = rtl::DefaultFormatSettings();
  fs.CurrencyFormat = 3;
  fs.DecimalSeparator = ".";
  fs.ThousandSeparator = " ";
  fs.DateSeparator = "/";
  fs.ShortDateFormat = "dd/MM/yyyy";
  fs.TimeSeparator = ":";
  fs.LongTimeFormat = "HH:mm:ss";
  fs.ShortTimeFormat = "HH:mm:ss";
}

TUniServerModule::TUniServerModule(web::WebApplication& app) : app_(app) {
  FrameworkInit();
  ApplyStoredSettings();
  UniGUIServerModuleBeforeInit(nullptr);
  UniGUIServerModuleCreate(nullptr);
}

void TUniServerModule::FrameworkInit() {
  app_.AdoptRegisteredClasses();
}

void TUniServerModule::ApplyStoredSettings() {
  app_.Title = "Velmora XE Servanto";
  app_.AjaxTimeout = 60000;
  app_.RestartSessionOnTimeout = true;
  app_.ViewportContent = "width=device-width, initial-scale=1, maximum-scale=1";
  app_.CustomCSS = kServerCustomCSS;
  app_.ConnectionFailureRecovery.ErrorMessage = "Connection Error";
  app_.ConnectionFailureRecovery.RetryMessage = "Retrying...";
}

std::string TUniServerModule::FrameworkRoot() const {
  return app_.FrameworkFilesRoot;
}

void TUniServerModule::UniGUIServerModuleBeforeInit(web::TObject*) {
  app_.ExtLocale = "ukr";
  app_.FrameworkFilesRoot = GetFrameworkFolder("");
  ExtRoot = GetFrameworkFolder("ext");
  UniRoot = GetFrameworkFolder("uni");
  UniMobileRoot = GetFrameworkFolder("unim");
  TouchRoot = GetFrameworkFolder("touch");
  WriteLog(ExtRoot);
  WriteLog(TouchRoot);
  WriteLog(UniMobileRoot);
  WriteLog(UniRoot);
  WriteLog(app_.FrameworkFilesRoot);
  WriteLog(FrameworkRoot());
}

void TUniServerModule::UniGUIServerModuleCreate(web::TObject*) {
  app_.ExtLocale = "ukr";
  app_.Title = "Velmora XE Servanto";
  app_.ServerMessages.UnavailableErrMsg = "Сервер не доступний. Спробуйте пізніше";
  app_.ServerMessages.TerminateMessage = "Веб сесія завершена";
  app_.ServerMessages.InvalidSessionMessage = "Час очікування вичерпано. Сесія закрита.";
  app_.ServerMessages.LoadingMessage = "Загрузка...";
  app_.ConnectionFailureRecovery.ErrorMessage = "Помилка з`єднання";
  app_.ConnectionFailureRecovery.RetryMessage = "Повторна спроба...";
  rtl::IniFile ini(GetIniFileName());
  // The port is 16 bits: a larger number keeps its low bits.
  app_.Port = static_cast<unsigned short>(ini.ReadInteger("POS Setting", "Port", 8077) & 0xFFFF);
  app_.SessionTimeout = ini.ReadInteger("POS Setting", "SessionTimeout", 600000);
  // Fewer than one session would refuse every page.
  int maxSessions = ini.ReadInteger("POS Setting", "MaxSessions", 500);
  app_.MaxSessions = maxSessions > 0 ? static_cast<size_t>(maxSessions) : 500;
  // Pages not signed in from one client address; past it the one of them longest without a
  // key or tap ends.
  int perAddress = ini.ReadInteger("POS Setting", "MaxSignInPagesPerAddress", 32);
  app_.MaxUnestablishedPerAddress = perAddress > 0 ? static_cast<size_t>(perAddress) : 32;
  // Pages signed in by one user; past it the user's page idle longest ends.
  int perUser = ini.ReadInteger("POS Setting", "MaxSignedInPagesPerUser", 10);
  app_.MaxEstablishedPerUser = perUser > 0 ? static_cast<size_t>(perUser) : 10;
  // A page's events a second, kept up, and at once: far above a person's (a scanner's keys come
  // about a hundred a second, in bursts of a code), far below a script's.
  app_.MaxEventRate = 200;
  app_.EventBurst = 400;
  app_.TrustedProxy = ini.ReadString("POS Setting", "TrustedProxy", "");
  app_.Log = [](const std::string& line) { WriteLog(line); };
}
