// One waiter's session as the session module holds it, on a plain connection to a demo
// database: the connection with its four transactions, the company row, the cash shift and the
// signed-in user, with the bill engine on top. The bill and print suites build on it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/db/DataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Transaction.h"
#include "session/MainModuleBill.h"

namespace billtest {

// Demo keys.
constexpr int kShift = 2;  // today's open shift of "kassa 1", depot 1
constexpr int kOlena = 2;  // waiter "Олена Коваль"

class WaiterSession {
 public:
  // Signs `user` in on today's shift over a connection in `charset`; the engine asks
  // `currentLang` for the language slot.
  WaiterSession(const std::string& database, int user, const std::string& charset,
                std::function<int()> currentLang);
  ~WaiterSession();
  WaiterSession(const WaiterSession&) = delete;
  WaiterSession& operator=(const WaiterSession&) = delete;

  db::Database webdatabase;
  db::Transaction TrRead, TrWrite, DocTr, LockTransaction;
  db::DataSet Company, xc_cashjornal, xf_UserName;
  std::unique_ptr<TBillEngine> engine;
};

}  // namespace billtest
