#include "platform/db/Database.h"

#include <ibase.h>

#include <algorithm>

#include "platform/db/DataSet.h"
#include "platform/db/SqlText.h"
#include "platform/db/Statement.h"
#include "platform/rtl/Text.h"

namespace db {

namespace {

// iconv's name of a Firebird character set; "" where the bytes are UTF-8 already.
std::string IconvName(const std::string& fb) {
  if (fb == "UTF8" || fb == "UNICODE_FSS" || fb == "NONE") return "";
  if (fb.rfind("WIN", 0) == 0) return "WINDOWS-" + fb.substr(3);
  if (fb.rfind("ISO8859_", 0) == 0) return "ISO-8859-" + fb.substr(8);
  if (fb.rfind("DOS", 0) == 0) return "CP" + fb.substr(3);
  if (fb == "KOI8R") return "KOI8-R";
  if (fb == "KOI8U") return "KOI8-U";
  return fb;
}

bool IsAscii(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

bool IsIdentifier(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
          c == '$')) {
      return false;
    }
  }
  return true;
}

// The code point of the UTF-8 sequence at s[i] and its length; 0 length when invalid.
uint32_t DecodeUtf8(std::string_view s, size_t i, size_t* len) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) {
    *len = 0;
    return 0;
  }
  uint32_t cp = n == 1 ? c : c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) {
      *len = 0;
      return 0;
    }
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  *len = n;
  return cp;
}

void AddDpb(std::string& dpb, char item, const std::string& value) {
  if (value.size() > 255) throw DbError("Connection parameter too long");
  dpb += item;
  dpb += static_cast<char>(value.size());
  dpb += value;
}

}  // namespace

DbError MakeError(const intptr_t* status, const Database* db) {
  std::vector<intptr_t> codes;
  for (size_t i = 0; status[i] != isc_arg_end && i < ISC_STATUS_LENGTH * 4;) {
    const intptr_t type = status[i];
    if (type == isc_arg_gds) codes.push_back(status[i + 1]);
    i += type == isc_arg_cstring ? 3 : 2;
  }
  std::string msg;
  const ISC_STATUS* p = status;
  char buf[1024];
  while (fb_interpret(buf, sizeof buf, &p) > 0) {
    if (!msg.empty()) msg += "; ";  // one line, as logs and messages want it
    msg += buf;
  }
  if (db) msg = db->FromConnection(msg);
  return DbError(msg, std::move(codes), static_cast<int>(isc_sqlcode(status)));
}

Database::Database() : internalTr_(nullptr) {
  internalTr_.Name = "internal";
  internalTr_.TRParams = {"write", "read_committed", "rec_version", "nowait"};
  internalTr_.SetDefaultDatabase(this);
}

Database::~Database() {
  Close();
  for (DataSet* ds : dataSets_) ds->ForgetDatabase();
  for (Transaction* tr : std::vector<Transaction*>(transactions_)) {
    if (tr != &internalTr_) tr->SetDefaultDatabase(nullptr);
  }
}

void Database::AttachDataSet(DataSet* ds) {
  dataSets_.push_back(ds);
}
void Database::DetachDataSet(DataSet* ds) {
  dataSets_.erase(std::remove(dataSets_.begin(), dataSets_.end(), ds), dataSets_.end());
}
void Database::AttachTransaction(Transaction* tr) {
  transactions_.push_back(tr);
}
void Database::DetachTransaction(Transaction* tr) {
  transactions_.erase(std::remove(transactions_.begin(), transactions_.end(), tr),
                      transactions_.end());
}

void Database::CheckOpen() const {
  if (lost_) {
    ++lostUses_;
    throw DbError::ConnectionLost("Connection to " + DatabaseName + " was lost");
  }
  if (!handle_) throw DbError("Database " + DatabaseName + " is not connected");
}

void Database::RaiseStatus(const intptr_t* status) {
  Raise(MakeError(status, this));
}

void Database::Raise(DbError e) {
  if (e.IsConnectionLost()) {
    ++lostUses_;
    MarkLost();
  }
  throw e;
}

void Database::MarkLost() {
  if (!handle_ || lost_) return;
  lost_ = true;
  for (Transaction* tr : transactions_) tr->Forget();
}

void Database::Open() {
  if (Connected()) return;
  if (lost_) {
    // What is left of the lost attachment goes; the datasets keep what they read, and their
    // statements are prepared again on the new attachment (the generation moves).
    for (Transaction* tr : transactions_) tr->Forget();
    cache_.clear();
    if (handle_) {
      ISC_STATUS_ARRAY st;
      isc_detach_database(st, &handle_);
      handle_ = 0;
      ++generation_;
    }
  }
  std::string dpb;
  dpb += static_cast<char>(isc_dpb_version1);
  std::string charset = "WIN1251";
  for (const std::string& raw : DBParams) {
    const std::string line = rtl::Trim(raw);
    if (line.empty()) continue;
    const size_t eq = line.find('=');
    const std::string key = rtl::AsciiLower(rtl::Trim(line.substr(0, eq)));
    const std::string value = eq == std::string::npos ? "" : rtl::Trim(line.substr(eq + 1));
    if (key == "user_name") {
      AddDpb(dpb, isc_dpb_user_name, value);
    } else if (key == "password") {
      AddDpb(dpb, isc_dpb_password, value);
    } else if (key == "sql_role_name") {
      if (!value.empty()) AddDpb(dpb, isc_dpb_sql_role_name, value);
    } else if (key == "lc_ctype") {
      if (!value.empty()) charset = rtl::AsciiUpper(value);
    } else {
      throw DbError("Unknown connection parameter \"" + raw + "\"");
    }
  }
  AddDpb(dpb, isc_dpb_lc_ctype, charset);
  dpb += static_cast<char>(isc_dpb_sql_dialect);
  dpb += static_cast<char>(1);
  dpb += static_cast<char>(SQL_DIALECT_V6);

  ISC_STATUS_ARRAY st;
  unsigned int h = 0;
  if (isc_attach_database(st, 0, DatabaseName.c_str(), &h, static_cast<short>(dpb.size()),
                          dpb.data())) {
    DbError e = MakeError(st, nullptr);
    if (lost_) ++lostUses_;  // still lost: the server cannot be reached yet
    throw e;
  }
  handle_ = h;
  lost_ = false;
  ++generation_;
  Answered();
  charset_ = charset;
  iconvName_ = IconvName(charset);
  decode_.clear();
  encode_.clear();
  try {
    std::vector<rtl::Variant> row;
    Statement s(*this);
    internalTr_.StartTransaction();
    s.Prepare(internalTr_,
              "select c.rdb$character_set_id, c.rdb$bytes_per_character from mon$attachments a "
              "join rdb$character_sets c on c.rdb$character_set_id = a.mon$character_set_id "
              "where a.mon$attachment_id = current_connection");
    s.Execute(internalTr_, {});
    if (s.Fetch(row)) {
      charsetId_ = row[0].IsNull() ? 0 : row[0].AsInteger();
      bytesPerChar_ = row[1].IsNull() ? 1 : row[1].AsInteger();
    }
    s.CloseCursor();
    internalTr_.Commit();
    if (!iconvName_.empty() && bytesPerChar_ == 1) {
      decode_.assign(256, std::string());
      for (int b = 0x80; b < 0x100; ++b) {
        std::string u = rtl::ToUtf8(std::string(1, static_cast<char>(b)), iconvName_);
        size_t len;
        uint32_t cp = DecodeUtf8(u, 0, &len);
        if (len == u.size() && cp != 0xFFFD) encode_.emplace(cp, static_cast<char>(b));
        decode_[b] = std::move(u);
      }
    }
  } catch (const DbError& e) {
    if (e.IsConnectionLost()) {
      // Lost again at once: the datasets stay for the next attempt.
      MarkLost();
      throw;
    }
    Close();
    throw;
  } catch (...) {
    Close();
    throw;
  }
}

void Database::Close() {
  if (!handle_ && !lost_) return;
  for (DataSet* ds : std::vector<DataSet*>(dataSets_)) {
    try {
      ds->Close();
    } catch (...) {
      // Closing never fails: the connection goes whatever a handler thinks.
    }
  }
  for (Transaction* tr : std::vector<Transaction*>(transactions_)) tr->EndOnClose();
  cache_.clear();
  if (handle_) {
    ISC_STATUS_ARRAY st;
    isc_detach_database(st, &handle_);
  }
  handle_ = 0;
  lost_ = false;
  ++generation_;
}

bool Database::Ping() {
  if (!Connected()) return false;
  ISC_STATUS_ARRAY st;
  char item = isc_info_attachment_id;
  char buf[32];
  if (isc_database_info(st, &handle_, 1, &item, sizeof buf, buf)) {
    if (MakeError(st, this).IsConnectionLost()) MarkLost();
    return Connected();
  }
  Answered();
  return true;
}

std::string Database::ToConnection(std::string_view utf8) const {
  if (IsAscii(utf8)) return std::string(utf8);
  if (!decode_.empty()) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
      size_t len;
      const uint32_t cp = DecodeUtf8(utf8, i, &len);
      if (len == 0) {
        out += '?';
        ++i;
        continue;
      }
      if (cp < 0x80) {
        out += static_cast<char>(cp);
      } else {
        auto it = encode_.find(cp);
        out += it == encode_.end() ? '?' : it->second;
      }
      i += len;
    }
    return out;
  }
  if (iconvName_.empty()) return charset_ == "NONE" ? std::string(utf8) : rtl::SanitizeUtf8(utf8);
  return rtl::FromUtf8(rtl::SanitizeUtf8(utf8), iconvName_);
}

std::string Database::FromConnection(std::string_view bytes) const {
  if (IsAscii(bytes)) return std::string(bytes);
  if (!decode_.empty()) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else {
        out += decode_[c];
      }
    }
    return out;
  }
  if (iconvName_.empty()) return rtl::SanitizeUtf8(bytes);
  return rtl::ToUtf8(bytes, iconvName_);
}

Statement& Database::Cached(const std::string& sql) {
  auto it = cache_.find(sql);
  if (it != cache_.end()) return *it->second;
  if (cache_.size() >= 64) cache_.clear();
  auto& slot = cache_[sql];
  slot = std::make_unique<Statement>(*this);
  return *slot;
}

rtl::Variant Database::RunInternal(const std::string& sql, const std::vector<rtl::Variant>& values,
                                   int column, bool cache) {
  CheckOpen();
  const sqltext::Parsed parsed = sqltext::ParseParams(sql);
  // Values go to the distinct names in order of first appearance.
  std::vector<std::string> names;
  std::vector<const rtl::Variant*> bound;
  static const rtl::Variant kNull;
  for (const std::string& n : parsed.params) {
    size_t k = 0;
    if (n.empty()) {
      k = names.size();
      names.push_back(n);
    } else {
      while (k < names.size() && !rtl::SameText(names[k], n)) ++k;
      if (k == names.size()) names.push_back(n);
    }
    bound.push_back(k < values.size() ? &values[k] : &kNull);
  }
  if (values.size() > names.size()) {
    throw DbError("Too many parameter values for the statement");
  }
  std::unique_ptr<Statement> own;
  Statement* s;
  if (cache) {
    s = &Cached(parsed.text);
  } else {
    own = std::make_unique<Statement>(*this);
    s = own.get();
  }
  if (internalTr_.InTransaction()) internalTr_.Rollback();
  internalTr_.StartTransaction();
  rtl::Variant result;
  try {
    s->Prepare(internalTr_, parsed.text);
    s->Execute(internalTr_, bound);
    std::vector<rtl::Variant> row;
    if (column >= 0 && s->Fetch(row)) {
      if (column >= static_cast<int>(row.size()))
        throw DbError("No column " + std::to_string(column));
      result = row[column];
    }
    s->CloseCursor();
    internalTr_.Commit();
  } catch (...) {
    s->CloseCursor();
    try {
      internalTr_.Rollback();
    } catch (...) {
      // The statement's error is the one to report.
    }
    throw;
  }
  return result;
}

bool Database::Execute(const std::string& sql) {
  try {
    RunInternal(sql, {}, -1, false);
    return true;
  } catch (...) {
    return false;
  }
}

void Database::ExecSQL(const std::string& sql, const std::vector<rtl::Variant>& values) {
  RunInternal(sql, values, -1, true);
}

rtl::Variant Database::QueryValue(const std::string& sql, int column) {
  return RunInternal(sql, {}, column, true);
}

rtl::Variant Database::QueryValueWithParams(const std::string& sql,
                                            const std::vector<rtl::Variant>& values, int column) {
  return RunInternal(sql, values, column, true);
}

int64_t Database::Gen_Id(const std::string& generator, int64_t step) {
  if (!IsIdentifier(generator)) throw DbError("Bad generator name \"" + generator + "\"");
  rtl::Variant v = QueryValue("select gen_id(" + generator + ", " + std::to_string(step) +
                              ") from rdb$database");
  return v.AsInt64();
}

}  // namespace db
