/*
 * Sets up each session's module. The constructor names the connection and its transactions,
 * creates the datasets, installs the module as the session context and then runs
 * UniGUIMainModuleCreate. That step fixes the number and date formats, takes theme, language and
 * view from cookies, reads the ini file into POSSetting and the connection settings, calls
 * IsConnected, and hands the bank terminal addresses to PrivatBank. The destroy step tries once
 * more to store held card results, logs any left, and closes the datasets and the connection.
 * UniMainModule() returns the module of the calling thread's session.
 */
#include "session/MainModule.h"

#include <stdexcept>

#include "common/UCommonDB.h"
#include "common/ULang.h"
#include "common/Ucommon.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/Text.h"

namespace {

// Theme names accepted from the _theme cookie; any other text leaves neptune.
const char* const kThemes[] = {"neptune", "triton", "ios", "material"};

// The conversion error of a cookie that should hold a number, worded as the log has always
// shown it; the browser's text is cut for the log.
int CookieToInt(const std::string& text) {
  int v;
  if (!rtl::TryStrToInt(text, v))
    throw std::invalid_argument("'" + LogValue(text) + "' is not a valid integer value");
  return v;
}

// Label for ClientInfo; Unknown and any value outside the listed kinds fall through to the fixed
// fallback text.
const char* BrowserName(web::BrowserKind kind) {
  switch (kind) {
    case web::BrowserKind::IE:
      return "IE";
    case web::BrowserKind::Firefox:
      return "Firefox";
    case web::BrowserKind::Chrome:
      return "Chrome";
    case web::BrowserKind::Safari:
      return "Safary";
    case web::BrowserKind::Opera:
      return "Opera";
    case web::BrowserKind::Konqueror:
      return "Konqueror";
    case web::BrowserKind::Unknown:
      break;
  }
  return "Не відомо";
}

}  // namespace

// Names the connection and its four transactions and binds all four to it; TrWrite, DocTr and
// LockTransaction differ only in name.
void SetUpSessionTransactions(db::TpFIBDatabase& webdatabase, db::TpFIBTransaction& TrRead,
                              db::TpFIBTransaction& TrWrite, db::TpFIBTransaction& DocTr,
                              db::TpFIBTransaction& LockTransaction) {
  webdatabase.Name = "webdatabase";
  TrRead.Name = "TrRead";
  TrWrite.Name = "TrWrite";
  DocTr.Name = "DocTr";
  LockTransaction.Name = "LockTransaction";
  // Every transaction fails at once on a lock conflict; the reading one is read-only so that
  // a session keeping it open all day holds back no garbage collection.
  TrRead.TRParams = {"read_committed", "rec_version", "nowait", "read"};
  TrWrite.TRParams = {"read_committed", "rec_version", "nowait"};
  DocTr.TRParams = {"read_committed", "rec_version", "nowait"};
  LockTransaction.TRParams = {"read_committed", "rec_version", "nowait"};
  for (db::Transaction* tr : {&TrRead, &TrWrite, &DocTr, &LockTransaction})
    tr->SetDefaultDatabase(&webdatabase);
}

TUniMainModule::TUniMainModule(web::Session& session) : session_(session) {
  // The datasets are created before InstallSessionContext(this) and before the settings are
  // loaded; UniGUIMainModuleCreate runs last.
  SetUpSessionTransactions(webdatabase, TrRead, TrWrite, DocTr, LockTransaction);

  Company.Name = "Company";
  Company.SetDatabase(&webdatabase);
  Company.SetTransaction(&TrRead);
  Company.SetUpdateTransaction(&TrWrite);
  Company.SetSelectSQL("Select * from Company");
  CreateSignIn();
  CreateBillEngine();
  CreatePrinting();
  CreateTables();
  CreateBillMenu();

  web::InstallSessionContext(this);
  UniGUIMainModuleCreate();
}

TUniMainModule::~TUniMainModule() {
  // The destroy work runs while the session context is still installed, the reverse of the
  // constructor's order.
  UniGUIMainModuleDestroy();
  web::InstallSessionContext(nullptr);
}

void TUniMainModule::UniGUIMainModuleCreate() {
  PrivatBank = std::make_unique<TPrivat>();

  rtl::FormatSettings& fs = session_.FormatSettings();
  fs.CurrencyFormat = 0;
  fs.DecimalSeparator = ".";
  fs.ThousandSeparator = " ";
  fs.DateSeparator = "/";
  fs.ShortDateFormat = "dd/MM/yyyy";
  fs.TimeSeparator = ":";
  fs.LongTimeFormat = "hh:nn:ss";
  fs.ShortTimeFormat = "hh:nn:ss";

  POSSetting = std::make_unique<TPOSSetting>();
  // An empty _Lang cookie gives 1, and "2" gives 2. A malformed value such as "x" is logged and
  // leaves this 0.
  POSSetting->CurrentLang = 0;
  POSSetting->CurrentTheme = "neptune";

  try {
    std::string theme = session_.Cookie("_theme");
    POSSetting->CurrentTheme = "neptune";
    // The theme's text chooses a stylesheet, so only the four known names are taken.
    for (const char* t : kThemes)
      if (theme == t) POSSetting->CurrentTheme = theme;
  } catch (const std::exception& e) {
    WriteLog(e.what());
  }
  try {
    std::string lang = session_.Cookie("_Lang");
    if (lang.empty())
      POSSetting->CurrentLang = 1;
    else
      POSSetting->CurrentLang = CookieToInt(lang);
  } catch (const std::exception& e) {
    WriteLog(e.what());
  }
  int view = 0;
  try {
    std::string v = session_.Cookie("_view");
    if (!v.empty()) view = CookieToInt(v);
  } catch (const std::exception& e) {
    WriteLog(e.what());
  }
  // Any nonzero _view, such as 2, turns on the big controls; an empty or malformed value leaves
  // them off.
  session_.SetBigControls(view != 0);
  session_.SetTouchTheme(POSSetting->CurrentTheme);

  // Must come before the bank terminal setup below, which reads the addresses and ports that
  // LoadSetting fills in.
  LoadSetting();
  session_.SetLoadingMessage(LangText("Wait"));
  session_.SetButtonCaptions({{web::mrOk, LangText("btnok")},
                              {web::mrCancel, LangText("btncancel")},
                              {web::mrYes, LangText("btnyes")},
                              {web::mrNo, LangText("btnno")}});
  IsConnected();

  PrivatBank->tcpip1(POSSetting->IP1);
  PrivatBank->ipport1(POSSetting->IPPort1);
  PrivatBank->tcpip2(POSSetting->IP2);
  PrivatBank->ipport2(POSSetting->IPPort2);
}

void TUniMainModule::LoadSetting() {
  uPlat = session_.Platforms();
  // The connection is closed before its name and parameters change, so the new ones take effect on
  // the next open.
  webdatabase.Close();
  WriteLog("Setting file \t" + GetIniFileName());

  rtl::IniFile ini(GetIniFileName());
  const char* db = "Database Setting";
  int protocol = ini.ReadInteger(db, "Protocol", 0);
  std::string server = ini.ReadString(db, "Server", "Empty");
  std::string database = ini.ReadString(db, "DataBase", "Empty");
  std::string codePage = ini.ReadString(db, "CodePage", "WIN1251");
  std::string userName = ini.ReadString(db, "UserName", "");
  std::string password = ini.ReadString(db, "Password", "");
  std::string role = ini.ReadString(db, "Role", "");

  const char* pos = "POS Setting";
  TPOSSetting& s = *POSSetting;
  s.CurrentPOS = ini.ReadString(pos, "Vlm_terminal_name", "kassa 1");
  s.CurrentNetID = ini.ReadString(pos, "Vlm_inetid", "kassa 1");
  s.Printer1 = ini.ReadString(pos, "Vlm_Printer1", "");
  s.Printer2 = ini.ReadString(pos, "Vlm_Printer2", "");
  s.ReportLang = ini.ReadInteger(pos, "IDLang", 0);
  s.ShowDialog = ini.ReadBool(pos, "ShowDialog", true);
  s.CurrrentDepot = ini.ReadInteger(pos, "POS_IDDepot", -1);
  PaperWidth = ini.ReadInteger(pos, "PaperWidth", 0);
  POSLumexVelmora = ini.ReadString(pos, "POSLumexVelmora", "velmora");
  s.IP1 = ini.ReadString(pos, "IP1", "");
  s.IPPort1 = ini.ReadInteger(pos, "IPPort1", 0);
  s.Marchant1 = ini.ReadInteger(pos, "Marchant1", 0);
  s.IP2 = ini.ReadString(pos, "IP2", "");
  s.IPPort2 = ini.ReadInteger(pos, "IPPort2", 0);
  s.Marchant2 = ini.ReadInteger(pos, "Marchant2", 0);
  s.TrustedProxy = ini.ReadString(pos, "TrustedProxy", "");
  POSTerminalColor1 = ini.ReadString(pos, "POSTerminalColor1", "");
  POSTerminalColor2 = ini.ReadString(pos, "POSTerminalColor2", "");
  OldMenuStyle = ini.ReadBool(pos, "OldMenuStyle", false);

  webdatabase.DBParams.clear();
  // With Server srv and DataBase db: 0 gives db, 1 gives \\srv\db, 2 gives srv@db and 3 gives
  // srv:db. Any other value leaves DatabaseName as it was.
  switch (protocol) {
    case 0:
      webdatabase.DatabaseName = database;
      break;
    case 1:
      webdatabase.DatabaseName = "\\\\" + server + "\\" + database;
      break;
    case 2:
      webdatabase.DatabaseName = server + "@" + database;
      break;
    case 3:
      webdatabase.DatabaseName = server + ":" + database;
      break;
    default:
      break;
  }
  // Only non-blank values become parameters. CodePage defaults to WIN1251, so lc_ctype is added
  // unless the file sets it blank, while an absent password adds no password parameter.
  auto add = [this](const char* name, const std::string& value) {
    if (!rtl::Trim(value).empty()) webdatabase.DBParams.push_back(std::string(name) + "=" + value);
  };
  add("user_name", userName);
  add("password", password);
  add("sql_role_name", role);
  add("lc_ctype", codePage);
  WriteLog("Load setting for the database " + webdatabase.DatabaseName);
}

bool TUniMainModule::isapply() const {
  // True when the platform flags read in LoadSetting include the iOS bit.
  return (uPlat & web::upiOS) != 0;
}

std::string TUniMainModule::ClientInfo() const {
  return std::string("Browser ") + BrowserName(session_.Browser()) +
         " IP:" + session_.RemoteAddress();
}

int TUniMainModule::LanguageSlot() const {
  // Gives 1 whenever POSSetting does not exist, as before UniGUIMainModuleCreate or after the
  // destroy step resets it.
  return POSSetting ? POSSetting->CurrentLang : 1;
}

void TUniMainModule::UniGUIMainModuleDestroy() {
  // A card payment still held gets one more try before the connection closes.
  if (!held_.empty()) {
    try {
      // A lost connection is reopened first; a failure there is only logged, and the store is
      // still tried.
      if (webdatabase.Lost()) webdatabase.Open();
    } catch (const std::exception& e) {
      WriteLog(std::string(e.what()) + "\t" + webdatabase.DatabaseName);
    }
    try {
      StoreHeldBankResults();
    } catch (const std::exception& e) {
      WriteLog(e.what());
    }
    // Whatever held_ still contains after the store goes to the log, one line per bill with its
    // terminal and amount.
    for (const HeldBankResult& r : held_)
      WriteLog("Card payment not stored at the session's end: bill " + std::to_string(r.Bill) +
               ", terminal " + std::to_string(r.Terminal) + ", amount " + r.Amount.ToString());
  }
  PrivatBank.reset();
  // The datasets are closed over a copy of the connection's list, then the connection itself.
  for (db::DataSet* ds : std::vector<db::DataSet*>(webdatabase.DataSets())) ds->Close();
  webdatabase.Close();
  // From here on LanguageSlot falls back to 1.
  POSSetting.reset();
}

TUniMainModule& UniMainModule() {
  web::SessionModule* m = web::UniSession().Module();
  auto* mm = dynamic_cast<TUniMainModule*>(m);
  // Also thrown when the session has no module at all, since dynamic_cast of a null pointer yields
  // null.
  if (!mm) throw std::logic_error("UniMainModule: no session module on this thread");
  return *mm;
}
