// A waiter's session for the bill engine tests, with the few steps of the order screen that
// drive the engine.
#pragma once

#include <memory>
#include <string>

#include "WaiterSession.h"
#include "platform/db/Query.h"
#include "platform/rtl/Variant.h"

namespace billtest {

// More demo keys.
constexpr int kAndrii = 3;         // waiter "Андрій Мельник"
constexpr int kTable1 = 101;       // text "1", one place
constexpr int kTable2 = 102;       // text "2", four places
constexpr int kTable3 = 103;       // text "3", two places, only a closed bill
constexpr int kTerrace1 = 201;     // text "Т1"
constexpr int kBorshch = 1001;     // 85 by the schedule in force, ordinary
constexpr int kSolyanka = 1002;    // 110
constexpr int kKyiv = 1013;        // 165; card group 600 bills it at a fixed 150
constexpr int kCaesar = 1022;      // 135, kept out of discounts
constexpr int kCappuccino = 1032;  // 60; card group 600 gives it 20 %
constexpr int kShashlik = 1014;    // weight dish, 145 for 0.25

class BillSession : public WaiterSession {
 public:
  // Signs `user` in on the database file with language slot `lang`.
  BillSession(const std::string& database, int user = kOlena, int lang = 1,
              const std::string& charset = "UTF8");

  int lang;
  TBillEngine& Bill() { return *engine; }

  // The order screen's OpenBill: header and rows reopened for the bill, the menu of every
  // group reopened for it.
  void OpenBill(int bill, int table, int seat);
  // A tap on a dish with the row editor switched off: the row is filled from the menu and
  // saved at once.
  void AddDish(int commodity);
  // Appends a row filled from the menu without saving it.
  void AppendDish(int commodity);
  // The bill menu's save: 0 closes, 1 cancels. False with the database's message in `error`.
  bool SaveBill(int idsavetype, std::string* error = nullptr, int idminus = 0);
  // The order screen closes: the claim is released.
  void CloseOrderScreen();

  bool Claimed() const { return LockTransaction.Active(); }
  rtl::Variant BillKey() const;
  // One value read through the session's own connection (committed data).
  rtl::Variant Value(const std::string& sql);
};

// A connection of the back office, for arranging data and reading it back.
std::unique_ptr<db::Database> BackOffice(const std::string& database);

// Text appended to the log file since `from` (a size returned by LogSize).
size_t LogSize();
std::string LogSince(size_t from);

}  // namespace billtest
