/*
 * Sets up a signed-in waiter's session on a direct connection. The constructor binds four
 * transactions, opens the connection in the requested charset, opens the company, shift and user
 * datasets, and then hands them all to a new bill engine. The destructor closes the connection
 * before the engine goes.
 */
#include "WaiterSession.h"

#include <utility>

#include "session/MainModule.h"

namespace billtest {

WaiterSession::WaiterSession(const std::string& database, int user, const std::string& charset,
                             std::function<int()> currentLang) {
  SetUpSessionTransactions(webdatabase, TrRead, TrWrite, DocTr, LockTransaction);
  webdatabase.DatabaseName = database;
  webdatabase.DBParams = {"user_name=SYSDBA", "password=masterkey", "lc_ctype=" + charset};
  webdatabase.Open();

  auto dataset = [this](db::DataSet& ds, const char* name, const char* sql) {
    ds.Name = name;
    ds.SetDatabase(&webdatabase);
    ds.SetTransaction(&TrRead);
    ds.SetUpdateTransaction(&TrWrite);
    ds.SetSelectSQL(sql);
  };
  dataset(Company, "Company", "Select * from Company");
  dataset(xc_cashjornal, "xc_cashjornal",
          "Select c.text as Depottext, A.* from cashjornal A\n"
          "inner join depot c on c.idkey=a.iddepot and A.idkey=?idkey");
  dataset(xf_UserName, "xf_UserName", "select a.* from userprivilage a where a.idkey=:idkey");
  Company.Open();
  // The shift is always kShift; only the user differs between sessions.
  xc_cashjornal.ParamByName("idkey").SetAsInteger(kShift);
  xc_cashjornal.Open();
  xf_UserName.ParamByName("idkey").SetAsInteger(user);
  xf_UserName.Open();

  engine =
      std::make_unique<TBillEngine>(webdatabase, TrRead, TrWrite, DocTr, LockTransaction, Company);
  engine->CurrentLang = std::move(currentLang);
  engine->xc_cashjornal = &xc_cashjornal;
  engine->xf_UserName = &xf_UserName;
}

WaiterSession::~WaiterSession() {
  // As the session module does: datasets and transactions end with the connection.
  webdatabase.Close();
  engine.reset();
}

}  // namespace billtest
