#pragma once
// Errors of the data layer. A database error carries the engine's own message and its status
// codes, so callers can tell a lock conflict or a lost connection from any other failure.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace db {

class DbError : public std::runtime_error {
 public:
  // An error of the layer itself (no database status).
  explicit DbError(const std::string& message);
  DbError(const std::string& message, std::vector<intptr_t> codes, int sqlCode);
  // An error of the layer that means the connection is lost (a call on a lost attachment).
  static DbError ConnectionLost(const std::string& message);

  // The first error code of the status ("gds code"), 0 for errors of the layer.
  intptr_t GdsCode() const { return codes_.empty() ? 0 : codes_.front(); }
  // Every error code of the status, in order.
  const std::vector<intptr_t>& Codes() const { return codes_; }
  int SqlCode() const { return sqlCode_; }
  bool HasCode(intptr_t code) const;

  // A no-wait update met a row version another transaction holds (or an update conflict).
  bool IsLockConflict() const;
  // The server dropped the attachment, shut the database down or cannot be reached, or the
  // network failed: the connection must be made again.
  bool IsConnectionLost() const;

 private:
  std::vector<intptr_t> codes_;
  int sqlCode_ = 0;
  bool lost_ = false;
};

}  // namespace db
