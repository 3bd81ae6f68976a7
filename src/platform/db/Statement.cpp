/*
 * Statement wraps one prepared DSQL statement of the engine's C client API. Prepare allocates and
 * describes the statement, lays out one output buffer block for all columns and records a
 * ColumnInfo for each. Execute binds positional values through Bind and then runs the statement as
 * a cursor, as a singleton whose single output row arrives at once, or with no result; Fetch
 * copies each row out through Read. The handle is tied to the database's generation, so after a
 * reconnect it is treated as gone and never freed on the new attachment. Blob binds and reads use
 * the transaction of the last Execute.
 */
#include "platform/db/Statement.h"

#include <ibase.h>

#include <cstdlib>
#include <cstring>

#include "platform/db/Database.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Text.h"

namespace db {

static_assert(sizeof(FB_API_HANDLE) == sizeof(unsigned int));

namespace {

// Days between the engine's day 0 (1858-11-17) and the platform's (1899-12-30).
constexpr int32_t kDateShift = 15018;
// Character set id whose text is raw bytes: such values are read and written as Bytes, without
// charset conversion.
constexpr short kCharsetOctets = 1;

// The descriptor area is allocated with calloc because its length depends on the variable count,
// so it is released with free.
struct SqldaDeleter {
  void operator()(XSQLDA* p) const { std::free(p); }
};
using SqldaPtr = std::unique_ptr<XSQLDA, SqldaDeleter>;

// Returns a zeroed area with room for n variables, at least one. sqln is the capacity, and the
// engine fills sqld with the count it needs.
SqldaPtr NewSqlda(int n) {
  if (n < 1) n = 1;
  auto* p = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(n)));
  if (!p) throw std::bad_alloc();
  p->version = SQLDA_VERSION1;
  p->sqln = static_cast<ISC_SHORT>(n);
  return SqldaPtr(p);
}

// The low bit of sqltype is the nullable flag and is masked off. An integer type with a negative
// scale is an exact decimal: NUMERIC(9,2) arrives as SQL_LONG with scale -2 and becomes BCD. Blob
// subtype 1 is text (Memo).
FieldType TypeOf(const XSQLVAR& v) {
  switch (v.sqltype & ~1) {
    case SQL_SHORT:
      return v.sqlscale < 0 ? FieldType::BCD : FieldType::Smallint;
    case SQL_LONG:
      return v.sqlscale < 0 ? FieldType::BCD : FieldType::Integer;
    case SQL_INT64:
      return v.sqlscale < 0 ? FieldType::BCD : FieldType::Largeint;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      return FieldType::Float;
    case SQL_TEXT:
    case SQL_VARYING:
      return FieldType::String;
    case SQL_TYPE_DATE:
      return FieldType::Date;
    case SQL_TYPE_TIME:
      return FieldType::Time;
    case SQL_TIMESTAMP:
      return FieldType::DateTime;
    case SQL_BLOB:
      return v.sqlsubtype == 1 ? FieldType::Memo : FieldType::Blob;
    case SQL_BOOLEAN:
      return FieldType::Boolean;
    default:
      return FieldType::Unknown;
  }
}

// Returns 1 for n of 0 or less.
int64_t Pow10(int n) {
  int64_t r = 1;
  while (n-- > 0) r *= 10;
  return r;
}

}  // namespace

struct Statement::Impl {
  isc_stmt_handle stmt = 0;
  // The database generation at prepare time, compared with the current one before the handle is
  // used.
  uint64_t generation = 0;
  // Statement type code from the info call, which chooses between cursor, singleton and plain
  // execution.
  int type = 0;
  SqldaPtr in;
  SqldaPtr out;
  std::vector<char> outBuf;
  std::vector<short> outInd;
  // Described input types, restored before each bind (a bind may describe a value its own way).
  std::vector<XSQLVAR> inDescribed;
  // Per-parameter storage that the input variables point into: num holds fixed-size values, and
  // text holds strings and the Null placeholder.
  struct InBuf {
    alignas(8) char num[16];
    std::string text;
    short ind = 0;
  };
  std::vector<InBuf> inBufs;
  bool cursorOpen = false;
  // A row of outputs from execute2 waits in the output buffers for a single Fetch.
  bool singleton = false;
  Transaction* tr = nullptr;
};

Statement::Statement(Database& db) : db_(db), impl_(std::make_unique<Impl>()) {}

Statement::~Statement() {
  Drop();
}

void Statement::Drop() {
  // The statement is freed only on the attachment that prepared it; otherwise the handle is just
  // forgotten.
  if (impl_->stmt && impl_->generation == db_.Generation() && db_.Connected()) {
    ISC_STATUS_ARRAY st;
    isc_dsql_free_statement(st, &impl_->stmt, DSQL_drop);
  }
  impl_->stmt = 0;
  impl_->cursorOpen = false;
  impl_->singleton = false;
  text_.clear();
  columns_.clear();
}

bool Statement::PreparedFor(const std::string& text) const {
  return impl_->stmt && impl_->generation == db_.Generation() && db_.Connected() && text_ == text;
}

size_t Statement::ParamCount() const {
  return impl_->in ? impl_->in->sqld : 0;
}

bool Statement::IsSelect() const {
  return impl_->type == isc_info_sql_stmt_select || impl_->type == isc_info_sql_stmt_select_for_upd;
}

void Statement::Prepare(Transaction& tr, const std::string& text) {
  // The same text on the same live attachment keeps the prepared statement.
  if (PreparedFor(text)) return;
  Drop();
  db_.CheckOpen();
  ISC_STATUS_ARRAY st;
  Impl& m = *impl_;
  if (isc_dsql_allocate_statement(st, db_.Handle(), &m.stmt)) db_.RaiseStatus(st);
  m.generation = db_.Generation();
  const std::string wire = db_.ToConnection(text);
  // Prepare describes up to 16 columns; a wider result is described again below into an area of
  // the right size.
  m.out = NewSqlda(16);
  if (isc_dsql_prepare(st, tr.Handle(), &m.stmt, static_cast<unsigned short>(0), wire.c_str(),
                       SQL_DIALECT_V6, m.out.get())) {
    // A failed prepare frees the allocated handle before raising, so no handle is left behind.
    ISC_STATUS_ARRAY st2;
    isc_dsql_free_statement(st2, &m.stmt, DSQL_drop);
    m.stmt = 0;
    db_.RaiseStatus(st);
  }
  try {
    if (m.out->sqld > m.out->sqln) {
      m.out = NewSqlda(m.out->sqld);
      if (isc_dsql_describe(st, &m.stmt, SQL_DIALECT_V6, m.out.get())) db_.RaiseStatus(st);
    }
    m.in = NewSqlda(16);
    if (isc_dsql_describe_bind(st, &m.stmt, SQL_DIALECT_V6, m.in.get())) db_.RaiseStatus(st);
    if (m.in->sqld > m.in->sqln) {
      m.in = NewSqlda(m.in->sqld);
      if (isc_dsql_describe_bind(st, &m.stmt, SQL_DIALECT_V6, m.in.get())) db_.RaiseStatus(st);
    }
    char item = isc_info_sql_stmt_type;
    char info[16];
    if (isc_dsql_sql_info(st, &m.stmt, 1, &item, sizeof(info), info)) db_.RaiseStatus(st);
    // The info reply is the item byte, a 2-byte little-endian length, then the value.
    if (info[0] == isc_info_sql_stmt_type) {
      short len = static_cast<short>(isc_vax_integer(info + 1, 2));
      m.type = static_cast<int>(isc_vax_integer(info + 3, len));
    }
  } catch (...) {
    ISC_STATUS_ARRAY st2;
    isc_dsql_free_statement(st2, &m.stmt, DSQL_drop);
    m.stmt = 0;
    throw;
  }

  // Output buffers: one block, each value 8-aligned.
  const int n = m.out->sqld;
  size_t total = 0;
  std::vector<size_t> offs(n);
  for (int i = 0; i < n; ++i) {
    XSQLVAR& v = m.out->sqlvar[i];
    // For example, VARCHAR(10) in a one-byte charset has sqllen 10; with the 2-byte length prefix
    // that is 12, rounded up to 16. An INTEGER of 4 bytes takes 8.
    size_t len = v.sqllen + ((v.sqltype & ~1) == SQL_VARYING ? 2 : 0);
    offs[i] = total;
    total += (len + 7) & ~size_t(7);
  }
  m.outBuf.assign(total + 8, 0);
  m.outInd.assign(n, 0);
  columns_.clear();
  columns_.reserve(n);
  const int bpc = db_.BytesPerChar();
  for (int i = 0; i < n; ++i) {
    XSQLVAR& v = m.out->sqlvar[i];
    v.sqldata = m.outBuf.data() + offs[i];
    v.sqlind = &m.outInd[i];
    ColumnInfo c;
    c.nullable = (v.sqltype & 1) != 0;
    // With the flag set the engine always writes sqlind, which Read checks for Null; the column's
    // own nullability was recorded first.
    v.sqltype |= 1;  // always ask for the null flag
    c.name = rtl::AsciiUpper(std::string_view(v.aliasname, v.aliasname_length));
    c.relation.assign(v.relname, v.relname_length);
    c.column.assign(v.sqlname, v.sqlname_length);
    c.type = TypeOf(v);
    c.scale = v.sqlscale < 0 ? -v.sqlscale : 0;
    if (c.type == FieldType::String) {
      // String size is counted in characters. sqllen is in bytes and is divided by the
      // connection's bytes per character unless the column is octets: 40 bytes at 4 per character
      // gives size 10.
      int per = (v.sqlsubtype & 0xFF) == kCharsetOctets ? 1 : bpc;
      c.size = per > 0 ? v.sqllen / per : v.sqllen;
    }
    columns_.push_back(std::move(c));
  }
  m.inDescribed.assign(m.in->sqlvar, m.in->sqlvar + m.in->sqld);
  m.inBufs.assign(m.in->sqld, {});
  text_ = text;
}

void Statement::Bind(size_t i, const rtl::Variant& v) {
  Impl& m = *impl_;
  XSQLVAR& x = m.in->sqlvar[i];
  const XSQLVAR& d = m.inDescribed[i];
  Impl::InBuf& b = m.inBufs[i];
  // The nullable bit is always set, so the engine reads this buffer's indicator.
  x.sqltype = static_cast<short>(d.sqltype | 1);
  x.sqlscale = d.sqlscale;
  x.sqlsubtype = d.sqlsubtype;
  x.sqllen = d.sqllen;
  x.sqlind = &b.ind;
  const int described = d.sqltype & ~1;
  // Null still needs a data pointer with room for the described length plus two bytes; the
  // indicator -1 tells the engine to ignore the data.
  if (v.IsNull()) {
    b.ind = -1;
    b.text.assign(static_cast<size_t>(d.sqllen) + 2, '\0');
    x.sqldata = b.text.data();
    return;
  }
  b.ind = 0;
  x.sqldata = b.num;
  // Integers are sent as 64-bit with the value's own scale, and the engine converts them to the
  // column type. For example, Scaled{12345, 2} is sent as 12345 with sqlscale -2, which is 123.45.
  auto setInt64 = [&](int64_t value, int scale) {
    x.sqltype = SQL_INT64 | 1;
    x.sqlscale = static_cast<short>(-scale);
    x.sqllen = 8;
    std::memcpy(b.num, &value, 8);
  };
  // A blob parameter is written into a new blob in the transaction of this Execute, in segments,
  // and the blob id is sent in its place.
  auto putBlob = [&](const std::string& bytes) {
    ISC_STATUS_ARRAY st;
    isc_blob_handle bh = 0;
    ISC_QUAD id{};
    if (isc_create_blob2(st, db_.Handle(), m.tr->Handle(), &bh, &id, 0, nullptr)) {
      db_.RaiseStatus(st);
    }
    for (size_t pos = 0; pos < bytes.size();) {
      unsigned short n = static_cast<unsigned short>(std::min<size_t>(bytes.size() - pos, 32000));
      if (isc_put_segment(st, &bh, n, bytes.data() + pos)) {
        ISC_STATUS_ARRAY st2;
        // The partly written blob is cancelled before raising.
        isc_cancel_blob(st2, &bh);
        db_.RaiseStatus(st);
      }
      pos += n;
    }
    if (isc_close_blob(st, &bh)) db_.RaiseStatus(st);
    x.sqltype = SQL_BLOB | 1;
    x.sqllen = sizeof(ISC_QUAD);
    std::memcpy(b.num, &id, sizeof id);
  };
  // Text is sent as CHAR of its exact byte length with the given charset id.
  auto setText = [&](std::string bytes, short charset) {
    if (bytes.size() > 32765) throw DbError("Text value too long for a parameter");
    b.text = std::move(bytes);
    x.sqltype = SQL_TEXT | 1;
    x.sqllen = static_cast<short>(b.text.size());
    x.sqlsubtype = charset;
    x.sqlscale = 0;
    x.sqldata = b.text.data();
  };
  switch (v.Type()) {
    case rtl::VarType::Boolean:
      // A described boolean target gets one byte; any other target gets 0 or 1 as an integer.
      if (described == SQL_BOOLEAN) {
        b.num[0] = v.AsBoolean() ? 1 : 0;
        x.sqllen = 1;
      } else {
        setInt64(v.AsBoolean() ? 1 : 0, 0);
      }
      return;
    case rtl::VarType::Integer:
    case rtl::VarType::Int64:
      setInt64(v.AsInt64(), 0);
      return;
    case rtl::VarType::Scaled: {
      rtl::Scaled s = v.AsScaled();
      setInt64(s.value, s.scale);
      return;
    }
    case rtl::VarType::Double: {
      double dv = v.AsDouble();
      x.sqltype = SQL_DOUBLE | 1;
      x.sqlscale = 0;
      x.sqllen = 8;
      std::memcpy(b.num, &dv, 8);
      return;
    }
    case rtl::VarType::Date:
    case rtl::VarType::Time:
    case rtl::VarType::TimeStamp: {
      rtl::DateTime dt = v.AsDateTime();
      // Platform days are shifted to engine days, and ticks pass unchanged as the engine time:
      // platform day 0 becomes engine day 15018.
      ISC_DATE date = dt.days + kDateShift;
      ISC_TIME time = static_cast<ISC_TIME>(dt.ticks);
      x.sqlscale = 0;
      if (v.Type() == rtl::VarType::Date) {
        x.sqltype = SQL_TYPE_DATE | 1;
        x.sqllen = sizeof date;
        std::memcpy(b.num, &date, sizeof date);
      } else if (v.Type() == rtl::VarType::Time) {
        x.sqltype = SQL_TYPE_TIME | 1;
        x.sqllen = sizeof time;
        std::memcpy(b.num, &time, sizeof time);
      } else {
        ISC_TIMESTAMP ts{date, time};
        x.sqltype = SQL_TIMESTAMP | 1;
        x.sqllen = sizeof ts;
        std::memcpy(b.num, &ts, sizeof ts);
      }
      return;
    }
    case rtl::VarType::Bytes: {
      const rtl::Bytes& by = v.AsBytes();
      std::string raw(by.begin(), by.end());
      // Bytes bound to a blob are stored raw; anywhere else they are sent as octets text, so no
      // charset conversion touches them.
      if (described == SQL_BLOB) {
        putBlob(raw);
      } else {
        setText(std::move(raw), kCharsetOctets);
      }
      return;
    }
    case rtl::VarType::Text:
    default: {
      std::string s = v.AsString();
      if (described == SQL_BLOB) {
        // Text blobs (subtype 1) are converted to the connection charset, while binary blobs get
        // the bytes as they are.
        putBlob(d.sqlsubtype == 1 ? db_.ToConnection(s) : s);
        return;
      }
      const bool isText = described == SQL_TEXT || described == SQL_VARYING;
      // For a non-text target the text is sent in the connection charset, and the engine converts
      // it to the target type.
      const short cs = isText ? d.sqlsubtype : static_cast<short>(db_.CharSetId());
      if ((cs & 0xFF) == kCharsetOctets) {
        setText(std::move(s), cs);
      } else {
        setText(db_.ToConnection(s), cs);
      }
      return;
    }
  }
}

void Statement::Execute(Transaction& tr, const std::vector<const rtl::Variant*>& params) {
  Impl& m = *impl_;
  if (!m.stmt || m.generation != db_.Generation()) throw DbError("Statement is not prepared");
  db_.CheckOpen();
  // The count must match the described markers exactly; Query supplies one value per "?".
  if (params.size() != ParamCount()) {
    throw DbError("Statement expects " + std::to_string(ParamCount()) + " parameters, got " +
                  std::to_string(params.size()));
  }
  // Any earlier cursor or unread singleton row is dropped before rebinding.
  CloseCursor();
  m.tr = &tr;
  for (size_t i = 0; i < params.size(); ++i) Bind(i, *params[i]);
  ISC_STATUS_ARRAY st;
  // A statement without parameters passes no input area.
  XSQLDA* in = ParamCount() ? m.in.get() : nullptr;
  if (IsSelect()) {
    if (isc_dsql_execute(st, tr.Handle(), &m.stmt, SQL_DIALECT_V6, in)) db_.RaiseStatus(st);
    m.cursorOpen = true;
  } else if (m.out->sqld > 0) {
    if (isc_dsql_execute2(st, tr.Handle(), &m.stmt, SQL_DIALECT_V6, in, m.out.get())) {
      db_.RaiseStatus(st);
    }
    m.singleton = true;
  } else {
    if (isc_dsql_execute(st, tr.Handle(), &m.stmt, SQL_DIALECT_V6, in)) db_.RaiseStatus(st);
  }
  db_.Answered();
}

bool Statement::Fetch(std::vector<rtl::Variant>& row) {
  Impl& m = *impl_;
  // The singleton row is already in the buffers; after it is delivered, the next Fetch finds no
  // cursor and returns false.
  if (m.singleton) {
    m.singleton = false;
  } else {
    if (!m.cursorOpen) return false;
    ISC_STATUS_ARRAY st;
    ISC_STATUS r = isc_dsql_fetch(st, &m.stmt, SQL_DIALECT_V6, m.out.get());
    // Status 100 ends the cursor: it is closed and false is returned.
    if (r == 100) {
      CloseCursor();
      return false;
    }
    if (r) {
      // The client library keeps the cursor open after a failed fetch: closed here, or the
      // statement's next run is refused ("Attempt to reopen an open cursor"). The error is
      // read before the close, which may overwrite its texts. A lost connection's statements
      // are prepared again on the next attachment: nothing to tell a server that is gone.
      DbError e = MakeError(st, &db_);
      if (e.IsConnectionLost())
        m.cursorOpen = false;
      else
        CloseCursor();
      db_.Raise(std::move(e));
    }
  }
  const size_t n = columns_.size();
  // The row only grows; entries past the column count are left as they were.
  if (row.size() < n) row.resize(n);
  for (size_t i = 0; i < n; ++i) row[i] = Read(i);
  return true;
}

void Statement::CloseCursor() {
  Impl& m = *impl_;
  m.singleton = false;
  if (!m.cursorOpen) return;
  m.cursorOpen = false;
  // The close reaches the server only on the attachment that opened the cursor.
  if (m.generation == db_.Generation() && db_.Connected()) {
    ISC_STATUS_ARRAY st;
    isc_dsql_free_statement(st, &m.stmt, DSQL_close);
  }
}

// Sums the insert, update and delete counts from the records info; other counts in the reply are
// not added.
int64_t Statement::RowsAffected() {
  Impl& m = *impl_;
  if (!m.stmt) return 0;
  ISC_STATUS_ARRAY st;
  char item = isc_info_sql_records;
  char buf[128];
  if (isc_dsql_sql_info(st, &m.stmt, 1, &item, sizeof buf, buf)) db_.RaiseStatus(st);
  if (buf[0] != isc_info_sql_records) return 0;
  int64_t total = 0;
  // Skips the item byte and its 2-byte length; each entry after that is a code, a 2-byte length
  // and the value.
  const char* p = buf + 3;
  while (p < buf + sizeof buf && *p != isc_info_end) {
    char code = *p++;
    short len = static_cast<short>(isc_vax_integer(p, 2));
    p += 2;
    int64_t count = isc_vax_integer(p, len);
    p += len;
    if (code == isc_info_req_insert_count || code == isc_info_req_update_count ||
        code == isc_info_req_delete_count) {
      total += count;
    }
  }
  return total;
}

rtl::Variant Statement::Read(size_t i) {
  Impl& m = *impl_;
  const XSQLVAR& v = m.out->sqlvar[i];
  // A negative indicator means Null; Prepare requested the indicator for every column.
  if (*v.sqlind < 0) return {};
  const char* p = v.sqldata;
  const int scale = v.sqlscale < 0 ? -v.sqlscale : 0;
  auto number = [&](int64_t raw, bool wide) -> rtl::Variant {
    // A negative engine scale gives an exact Scaled value: SQL_LONG 12345 with scale -2 reads as
    // 123.45. Unscaled 16- and 32-bit values become int, and 64-bit values become int64.
    if (scale > 0) return rtl::Variant(rtl::Scaled{raw, scale});
    if (wide) return rtl::Variant(raw);
    return rtl::Variant(static_cast<int>(raw));
  };
  switch (v.sqltype & ~1) {
    case SQL_SHORT: {
      int16_t x;
      std::memcpy(&x, p, 2);
      return number(x, false);
    }
    case SQL_LONG: {
      int32_t x;
      std::memcpy(&x, p, 4);
      return number(x, false);
    }
    case SQL_INT64: {
      int64_t x;
      std::memcpy(&x, p, 8);
      return number(x, true);
    }
    case SQL_FLOAT: {
      float x;
      std::memcpy(&x, p, 4);
      return rtl::Variant(static_cast<double>(x));
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
      double x;
      std::memcpy(&x, p, 8);
      // The value is rounded half away from zero: 0.125 at scale 2 gives 13 (0.13), and -0.125
      // gives -13.
      if (scale > 0) {
        // Dialect-1 style scaled double: keep it exact at its scale.
        return rtl::Variant(
            rtl::Scaled{static_cast<int64_t>(x * Pow10(scale) + (x < 0 ? -0.5 : 0.5)), scale});
      }
      return rtl::Variant(x);
    }
    case SQL_BOOLEAN:
      return rtl::Variant(*p != 0);
    case SQL_TEXT: {
      std::string_view s(p, static_cast<size_t>(v.sqllen));
      if ((v.sqlsubtype & 0xFF) == kCharsetOctets)
        return rtl::Variant(rtl::Bytes(s.begin(), s.end()));
      while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
      return rtl::Variant(db_.FromConnection(s));
    }
    case SQL_VARYING: {
      uint16_t len;
      std::memcpy(&len, p, 2);
      // VARCHAR data is a 2-byte length followed by the bytes, and is not trimmed.
      std::string_view s(p + 2, len);
      if ((v.sqlsubtype & 0xFF) == kCharsetOctets)
        return rtl::Variant(rtl::Bytes(s.begin(), s.end()));
      return rtl::Variant(db_.FromConnection(s));
    }
    case SQL_TYPE_DATE: {
      ISC_DATE d;
      std::memcpy(&d, p, sizeof d);
      // Engine days are shifted back to platform days; a date has zero ticks and a time has zero
      // days.
      return rtl::Variant::Date(rtl::DateTime{static_cast<int32_t>(d - kDateShift), 0});
    }
    case SQL_TYPE_TIME: {
      ISC_TIME t;
      std::memcpy(&t, p, sizeof t);
      return rtl::Variant::Time(rtl::DateTime{0, static_cast<int64_t>(t)});
    }
    case SQL_TIMESTAMP: {
      ISC_TIMESTAMP ts;
      std::memcpy(&ts, p, sizeof ts);
      return rtl::Variant::TimeStamp(
          rtl::DateTime{static_cast<int32_t>(ts.timestamp_date - kDateShift),
                        static_cast<int64_t>(ts.timestamp_time)});
    }
    case SQL_BLOB: {
      ISC_QUAD id;
      std::memcpy(&id, p, sizeof id);
      ISC_STATUS_ARRAY st;
      isc_blob_handle bh = 0;
      // The blob is opened in the transaction of the last Execute and read whole in segments; a
      // partial segment still appends the bytes it delivered.
      if (isc_open_blob2(st, db_.Handle(), m.tr->Handle(), &bh, &id, 0, nullptr)) {
        db_.RaiseStatus(st);
      }
      std::string data;
      char seg[32768];
      for (;;) {
        unsigned short got = 0;
        ISC_STATUS r = isc_get_segment(st, &bh, &got, sizeof seg, seg);
        if (r == isc_segstr_eof) break;
        if (r != 0 && r != isc_segment) {
          ISC_STATUS_ARRAY st2;
          isc_close_blob(st2, &bh);
          db_.RaiseStatus(st);
        }
        data.append(seg, got);
      }
      isc_close_blob(st, &bh);
      // Text blobs become converted strings, and all other blobs become Bytes.
      if (v.sqlsubtype == 1) return rtl::Variant(db_.FromConnection(data));
      return rtl::Variant(rtl::Bytes(data.begin(), data.end()));
    }
    default:
      // A type not handled above reads as Null.
      return {};
  }
}

}  // namespace db
