#include "platform/db/DbError.h"

#include <ibase.h>

#include <algorithm>

namespace db {

DbError::DbError(const std::string& message) : std::runtime_error(message) {}

DbError::DbError(const std::string& message, std::vector<intptr_t> codes, int sqlCode)
    : std::runtime_error(message), codes_(std::move(codes)), sqlCode_(sqlCode) {}

DbError DbError::ConnectionLost(const std::string& message) {
  DbError e(message);
  e.lost_ = true;
  return e;
}

bool DbError::HasCode(intptr_t code) const {
  return std::find(codes_.begin(), codes_.end(), code) != codes_.end();
}

bool DbError::IsLockConflict() const {
  return HasCode(isc_lock_conflict) || HasCode(isc_update_conflict) ||
         HasCode(isc_concurrent_transaction) || HasCode(isc_deadlock);
}

bool DbError::IsConnectionLost() const {
  // A broken or refused network connection, a database or attachment shut down (an attachment
  // ended from outside, a server stopping), a handle the engine no longer knows.
  static constexpr intptr_t kLost[] = {
      isc_att_shutdown,       isc_shutdown,        isc_shutinprog,    isc_network_error,
      isc_net_connect_err,    isc_net_read_err,    isc_net_write_err, isc_lost_db_connection,
      isc_conn_lost,          isc_net_server_shutdown, isc_unavailable, isc_bad_db_handle};
  if (lost_) return true;
  return std::any_of(std::begin(kLost), std::end(kLost), [this](intptr_t c) { return HasCode(c); });
}

}  // namespace db
