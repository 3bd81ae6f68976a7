// Sign-in, rights tests and the cash-shift check of the session module.
#include <exception>
#include <stdexcept>

#include "common/SignInThrottle.h"
#include "common/UCommonDB.h"
#include "common/ULang.h"
#include "common/Ucommon.h"
#include "platform/rtl/Text.h"
#include "platform/web/ClientInfo.h"
#include "session/MainModule.h"

namespace {

// Stored passwords are PD_TEXTSHORT; a longer text cannot match one and would only make the
// cast in the query fail.
constexpr size_t kPasswordMax = 50;

// A user is found by the whole password or by its last four characters. For a stored password of 6
// characters, substring starts at 3 for 4, giving characters 3 to 6. One of 3 or fewer characters
// is taken from the first character.
const char* const kUserSelect =
    "select a.*\n"
    "from userprivilage a\n"
    "where  (a.idpassword=cast(:idpassword as PD_TEXTSHORT)) or\n"
    "(substring(a.idpassword from iif(CHAR_LENGTH(a.idpassword)>3,CHAR_LENGTH(a.idpassword)-3,1) "
    "for 4)=cast(:idpassword as PD_TEXTSHORT))";

// Only an active user is found again: a user blocked since signing in loses every right.
const char* const kUserRefresh =
    "Select * from USERPRIVILAGE\n"
    "where idactive=0 and\n"
    "USERPRIVILAGE.IDKEY = :OLD_IDKEY";

// Reads the newest CashJornal row of the depot and cash place, ignoring case. needclose is 2 when
// there is no row or the newest is closed (iddate is today), 1 when it is open and was opened more
// than two days ago or after today, and 0 otherwise. For example, an open shift from 3 days ago
// gives 1, while one from 2 days ago gives 0.
const char* const kShiftCheck =
    "execute block (CASHPLACE pd_text = :CASHPLACE, IDDEPOT pd_int = :IDDepot)\n"
    "returns (idkey integer, needclose integer, amount numeric(15,3), iddate date)\n"
    "as\n"
    "declare variable LIDKey integer;\n"
    "declare variable LIDDateOpen date;\n"
    "declare variable LIDDateClose date;\n"
    "declare variable LAmountEnd numeric(15,3);\n"
    "begin\n"
    "  LIDKey = null;\n"
    "  select first 1 a.idkey, a.IDDateOpen, a.IDDateClose, a.AmountEnd\n"
    "  from CashJornal A\n"
    "  where a.IDDepot=:IDDEPOT and upper(a.cashplace)=upper(:cashplace)\n"
    "  order by a.idkey desc\n"
    "  into :LIDKey, :LIDDateOpen, :LIDDateClose, :LAmountEnd;\n"
    "  if (:LIDKey is null) then\n"
    "  begin\n"
    "    needclose = 2;\n"
    "    amount = 0;\n"
    "    idkey = null;\n"
    "    iddate = current_date;\n"
    "  end\n"
    "  else if ((:LIDDateClose is null) and ((:LIDDateOpen+2<current_date) or "
    "(:LIDDateOpen>current_date))) then\n"
    "  begin\n"
    "    needclose = 1;\n"
    "    amount = :LAmountEnd;\n"
    "    idkey = :LIDKey;\n"
    "    iddate = :LIDDateOpen;\n"
    "  end\n"
    "  else if (not :LIDDateClose is null) then\n"
    "  begin\n"
    "    needclose = 2;\n"
    "    amount = :LAmountEnd;\n"
    "    idkey = :LIDKey;\n"
    "    iddate = current_date;\n"
    "  end\n"
    "  else\n"
    "  begin\n"
    "    needclose = 0;\n"
    "    amount = :LAmountEnd;\n"
    "    idkey = :LIDKey;\n"
    "    iddate = :LIDDateOpen;\n"
    "  end\n"
    "  suspend;\n"
    "end";

// AmountSer and AmountBon sum the payments of master type 1 and 2 over the shift's bills; a shift
// without payments gets 0. The A.idkey=?idkey condition in the join limits the result to one
// shift.
const char* const kShiftSelect =
    "select c.text as Depottext, A.*,\n"
    "  coalesce((select sum(s.amount) from invoice03_pay s\n"
    "    inner join invoice03 i on i.idkey=s.idinvoice03\n"
    "    where\n"
    "    s.idmastertype=1 and\n"
    "    i.idcashjornal=A.idkey), 0) as AmountSer,\n"
    "  coalesce((select sum(s.amount) from invoice03_pay s\n"
    "    inner join invoice03 i on i.idkey=s.idinvoice03\n"
    "    where\n"
    "    s.idmastertype=2 and\n"
    "    i.idcashjornal=A.idkey), 0) as AmountBon\n"
    "from cashjornal A\n"
    "inner join depot c on c.idkey=a.iddepot and A.idkey=?idkey";

// Gives a row only for an existing depot, so a null value means the setting names no depot.
const char* const kDepotTest = "Select first 1 a.idkey from DEPOT a where a.idkey=?idkey";

}  // namespace

// The user list is read in TrRead. The shift check runs in TrWrite, which CheckCashJornal commits
// itself after reading the result.
void TUniMainModule::CreateSignIn() {
  xf_UserName.Name = "xf_UserName";
  xf_UserName.SetDatabase(&webdatabase);
  xf_UserName.SetTransaction(&TrRead);
  xf_UserName.SetUpdateTransaction(&TrWrite);
  xf_UserName.SetSelectSQL(kUserSelect);
  // checkWRights refreshes through this SQL before every rights test.
  xf_UserName.RefreshSQL = kUserRefresh;

  xc_cashjornal_check.Name = "xc_cashjornal_check";
  xc_cashjornal_check.SetDatabase(&webdatabase);
  xc_cashjornal_check.SetTransaction(&TrWrite);
  xc_cashjornal_check.SetSQL(kShiftCheck);

  xc_cashjornal.Name = "xc_cashjornal";
  xc_cashjornal.SetDatabase(&webdatabase);
  xc_cashjornal.SetTransaction(&TrRead);
  xc_cashjornal.SetUpdateTransaction(&TrWrite);
  xc_cashjornal.SetSelectSQL(kShiftSelect);
}

bool TUniMainModule::LoginCheck(const std::string& APassword, std::string& AMess) {
  // Without a connection the attempt is neither counted by the throttle nor logged.
  if (!IsConnected()) {
    AMess = "no connection";
    return false;
  }
  // Every attempt of this address waits its turn and its delay here, on this session's worker.
  // The wait is not the user's doing: the session's time-out runs meanwhile, and the attempt
  // is given up once the session ends (time-out, end beacon, or made room for a new page).
  const std::string address = ClientAddress();
  std::unique_ptr<TSignInThrottle::Attempt> attempt;
  {
    web::Session::OutsideWait outside(session_);
    attempt = TSignInThrottle::Instance().Begin(address, session_.Id(),
                                                [this] { return session_.Ending(); });
  }
  // A null attempt means the session ended during the wait, so SessionEnded is thrown instead of
  // setting a message.
  if (!attempt) throw web::SessionEnded{};
  // Counts a failure with the throttle and logs the reason with the address. It returns false so
  // that a caller can return its result directly.
  auto refuse = [&](const std::string& why, const std::string& message) {
    attempt->Failed();
    LogSignIn("Невдалий вхід: " + why, address, *attempt);
    AMess = message;
    return false;
  };

  xf_UserName.Close();
  // The password is trimmed before both the length test and the query. Its length is counted in
  // UTF-8 characters, so 50 Cyrillic letters (100 bytes) still pass.
  const std::string password = rtl::Trim(APassword);
  if (rtl::Utf8Length(password) > kPasswordMax)
    return refuse("невірний пароль", LangText("PASSWORDISINCORRECT"));
  xf_UserName.ParamByName("IDPassword").SetAsString(password);
  // When the list cannot be reopened, this returns false without reporting the attempt to the
  // throttle and without setting AMess.
  if (!ReopenDataSets({&xf_UserName}, false)) return false;
  // Only an open, non-empty list whose first row has an IDKEY counts as found. Anything else gets
  // the same refusal as a password that is too long.
  if (xf_UserName.Active() && !xf_UserName.IsEmpty() &&
      !xf_UserName.FieldByName("IDKEY").IsNull()) {
    const std::string name = xf_UserName.FieldByName("TEXT").AsString();
    // A user with IDACTIVE -1 is refused with its own message, after the password matched.
    if (xf_UserName.FieldByName("IDACTIVE").AsInteger() == -1)
      return refuse("користувач " + name + " заблокований", LangText("NOTACTIVETED"));
    attempt->Succeeded();
    // A session with its user is kept: it is never ended to make room for a new page. Past
    // the limit of the user's signed-in pages, the one idle longest ends.
    session_.MarkEstablished(xf_UserName.FieldByName("IDKEY").AsString());
    LogSignIn("Вхід: " + name, address, *attempt);
    return true;
  }
  return refuse("невірний пароль", LangText("PASSWORDISINCORRECT"));
}

// The count of failures in a row and the delay are appended only when they are above zero.
void TUniMainModule::LogSignIn(const std::string& what, const std::string& address,
                               const TSignInThrottle::Attempt& attempt) {
  std::string line = what + ", адреса " + LogValue(address);
  if (attempt.Failures() > 0)
    line += ", невдалих спроб поспіль " + std::to_string(attempt.Failures());
  if (attempt.Delay().count() > 0)
    line += ", відповідь затримано на " + std::to_string(attempt.Delay().count()) + " мс";
  WriteLog(line);
}

std::string TUniMainModule::ClientAddress() const {
  // Without settings, no proxy is trusted.
  return web::ClientAddressOf(session_.RemoteAddress(), session_.ForwardedFor(),
                              POSSetting ? POSSetting->TrustedProxy : std::string());
}

// Refresh reads the user again through kUserRefresh, so a user blocked since signing in comes back
// empty and is denied. A USERTYPE of 1 grants every right without a message. Otherwise each entry
// of PRIVILAGELIST ends with a carriage return; for example, "SALE" is found in "PAY\rSALE\r".
bool TUniMainModule::checkWRights(const std::string& AValue, bool ShowException) {
  // With no signed-in user, this is false and no message is shown.
  if (!xf_UserName.Active()) return false;
  xf_UserName.Refresh();
  bool granted = false;
  if (!xf_UserName.IsEmpty()) {
    if (xf_UserName.FieldByName("USERTYPE").AsInteger() == 1) return true;
    const std::string list = xf_UserName.FieldByName("PRIVILAGELIST").AsString();
    granted = list.find(AValue + '\r') != std::string::npos;
  }
  if (!granted && ShowException)
    session_.ShowMessage(LangText("accessdenide") + " [" + LangText(AValue) + "]", [](int) {});
  return granted;
}

// Returns the needclose value (0, 1 or 2) or ShiftCheckError. On success the shift row is opened
// in xc_cashjornal, and on error that dataset is closed. ReturnValue appears only in the log.
int TUniMainModule::CheckCashJornal(const std::string& ReturnValue) {
  int result = ShiftCheckError;
  try {
    if (webdatabase.QueryValueWithParams(kDepotTest, {rtl::Variant(POSSetting->CurrrentDepot)})
            .IsNull()) {
      WriteLog("Перевірка торгової зміни Не вказаний підрозділ");
      return ShiftCheckError;
    }
  } catch (const std::exception& e) {
    // Reported like a failed check: the gate shows "Error" instead of a raw database error.
    WriteLog("CheckCashJornal Перевірка торгової зміни " + ReturnValue + " pos " +
             POSSetting->CurrentPOS + " Depot " + std::to_string(POSSetting->CurrrentDepot) + " " +
             e.what());
    CloseDataSetList({&xc_cashjornal});
    return ShiftCheckError;
  }

  xc_cashjornal_check.ParamByName("CashPlace").SetAsString(POSSetting->CurrentPOS);
  xc_cashjornal_check.ParamByName("IDDEPOT").SetAsInteger(POSSetting->CurrrentDepot);
  // The transaction's name is logged before the check runs.
  db::Transaction* tr = xc_cashjornal_check.GetTransaction();
  WriteLog(tr->Name);
  int idKey = 0;
  try {
    xc_cashjornal_check.ExecQuery();
    // An empty result is treated as a failed check and logged like a database error.
    if (xc_cashjornal_check.Eof()) throw std::runtime_error("the shift check returned no row");
    result = xc_cashjornal_check.FieldByName("needclose").AsInteger();
    idKey = xc_cashjornal_check.FieldByName("IDKey").AsInteger();
    // The write transaction is committed only if the query left it active.
    if (tr->Active()) tr->Commit();
  } catch (const std::exception& e) {
    WriteLog("CheckCashJornal Перевірка торгової зміни " + ReturnValue + " pos " +
             xc_cashjornal_check.ParamByName("CashPlace").AsString() + " Depot " +
             xc_cashjornal_check.ParamByName("IDDepot").AsString() + " " + e.what());
    result = ShiftCheckError;
  }

  if (result != ShiftCheckError) {
    xc_cashjornal.ParamByName("IDkey").SetAsInteger(idKey);
    // The shift row is opened by the idkey the check returned. When there is no shift, that key is
    // null and is read as 0.
    ReopenDataSets({&xc_cashjornal}, false);
  } else {
    CloseDataSetList({&xc_cashjornal});
  }
  return result;
}
