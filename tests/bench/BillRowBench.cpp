// Time of the road of one saved bill row: before-post rules, insert, commit, the discount
// statement, full reload of the rows, the two totals, refresh of the menu row and the header,
// with the bill claim released and taken around every write. Measured on bills of 5, 20 and
// 100 rows against the embedded demo database, beside the same statements sent raw through the
// client library on a connection of their own (the floor the data layer can reach). Reports the
// median and p99 of both and the client-library calls of one road.
//   build/…/tests/bench/bill_bench [iterations]
#include <dlfcn.h>
#include <ibase.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "BillRoad.h"
#include "BillSession.h"
#include "DemoDb.h"
#include "platform/db/SqlText.h"

// ---- client-library calls, counted on their way to the library ----

namespace {

// The library's own execute calls the other one: only the outermost call counts.
thread_local int executeDepth = 0;

struct Calls {
  long execute = 0, fetch = 0, prepare = 0, start = 0, commit = 0, rollback = 0, blob = 0;
  Calls operator-(const Calls& o) const {
    return {execute - o.execute, fetch - o.fetch,       prepare - o.prepare, start - o.start,
            commit - o.commit,   rollback - o.rollback, blob - o.blob};
  }
  bool operator==(const Calls&) const = default;
};
Calls calls;

template <typename F>
F Real(const char* name) {
  void* f = dlsym(RTLD_NEXT, name);
  if (!f) throw std::runtime_error(std::string("no ") + name + " in the client library");
  return reinterpret_cast<F>(f);
}

}  // namespace

extern "C" {

ISC_STATUS ISC_EXPORT isc_dsql_execute(ISC_STATUS* st, isc_tr_handle* tr, isc_stmt_handle* s,
                                       unsigned short dialect, const XSQLDA* in) {
  static auto real = Real<decltype(&isc_dsql_execute)>("isc_dsql_execute");
  if (executeDepth++ == 0) ++calls.execute;
  const ISC_STATUS r = real(st, tr, s, dialect, in);
  --executeDepth;
  return r;
}

ISC_STATUS ISC_EXPORT isc_dsql_execute2(ISC_STATUS* st, isc_tr_handle* tr, isc_stmt_handle* s,
                                        unsigned short dialect, const XSQLDA* in,
                                        const XSQLDA* out) {
  static auto real = Real<decltype(&isc_dsql_execute2)>("isc_dsql_execute2");
  if (executeDepth++ == 0) ++calls.execute;
  const ISC_STATUS r = real(st, tr, s, dialect, in, out);
  --executeDepth;
  return r;
}

ISC_STATUS ISC_EXPORT isc_dsql_fetch(ISC_STATUS* st, isc_stmt_handle* s, unsigned short dialect,
                                     const XSQLDA* out) {
  static auto real = Real<decltype(&isc_dsql_fetch)>("isc_dsql_fetch");
  ++calls.fetch;
  return real(st, s, dialect, out);
}

ISC_STATUS ISC_EXPORT isc_dsql_prepare(ISC_STATUS* st, isc_tr_handle* tr, isc_stmt_handle* s,
                                       unsigned short len, const ISC_SCHAR* sql,
                                       unsigned short dialect, XSQLDA* out) {
  static auto real = Real<decltype(&isc_dsql_prepare)>("isc_dsql_prepare");
  ++calls.prepare;
  return real(st, tr, s, len, sql, dialect, out);
}

ISC_STATUS ISC_EXPORT isc_commit_transaction(ISC_STATUS* st, isc_tr_handle* tr) {
  static auto real = Real<decltype(&isc_commit_transaction)>("isc_commit_transaction");
  ++calls.commit;
  return real(st, tr);
}

ISC_STATUS ISC_EXPORT isc_rollback_transaction(ISC_STATUS* st, isc_tr_handle* tr) {
  static auto real = Real<decltype(&isc_rollback_transaction)>("isc_rollback_transaction");
  ++calls.rollback;
  return real(st, tr);
}

ISC_STATUS ISC_EXPORT isc_open_blob2(ISC_STATUS* st, isc_db_handle* db, isc_tr_handle* tr,
                                     isc_blob_handle* b, ISC_QUAD* id, ISC_USHORT bpbLen,
                                     const ISC_UCHAR* bpb) {
  static auto real = Real<decltype(&isc_open_blob2)>("isc_open_blob2");
  ++calls.blob;
  return real(st, db, tr, b, id, bpbLen, bpb);
}

// Every start here names one database: its handle, the length and the parameter block.
ISC_STATUS ISC_EXPORT_VARARG isc_start_transaction(ISC_STATUS* st, isc_tr_handle* tr, short n,
                                                   ...) {
  static auto real = Real<decltype(&isc_start_transaction)>("isc_start_transaction");
  if (n != 1) throw std::logic_error("a transaction over several databases");
  va_list ap;
  va_start(ap, n);
  isc_db_handle* db = va_arg(ap, isc_db_handle*);
  const int len = va_arg(ap, int);
  const char* tpb = va_arg(ap, const char*);
  va_end(ap);
  ++calls.start;
  return real(st, tr, n, db, static_cast<unsigned short>(len), tpb);
}

}  // extern "C"

namespace {

using billtest::BillSession;

// ---- the floor: the road's statements through the client library alone ----

// Raises the engine's message when a call failed.
void Check(ISC_STATUS result, const ISC_STATUS* st, const char* what) {
  if (!result) return;
  char buf[512];
  const ISC_STATUS* p = st;
  fb_interpret(buf, sizeof buf, &p);
  throw std::runtime_error(std::string(what) + ": " + buf);
}

XSQLDA* NewDa(int n) {
  auto* da = static_cast<XSQLDA*>(calloc(1, XSQLDA_LENGTH(n)));
  da->version = SQLDA_VERSION1;
  da->sqln = static_cast<short>(n);
  return da;
}

class RawStatement {
 public:
  RawStatement(isc_db_handle* db, isc_tr_handle* tr, const std::string& sql) : db_(db) {
    const db::sqltext::Parsed p = db::sqltext::ParseParams(sql);
    names_ = p.params;
    ISC_STATUS_ARRAY st;
    Check(isc_dsql_allocate_statement(st, db, &h_), st, "allocate");
    out_ = NewDa(1);
    Check(isc_dsql_prepare(st, tr, &h_, 0, p.text.c_str(), SQL_DIALECT_V6, out_), st, "prepare");
    if (out_->sqld > out_->sqln) {
      const int n = out_->sqld;
      free(out_);
      out_ = NewDa(n);
      Check(isc_dsql_describe(st, &h_, SQL_DIALECT_V6, out_), st, "describe");
    }
    Allocate(out_, outBuf_, outInd_);
    in_ = NewDa(std::max<int>(1, static_cast<int>(names_.size())));
    Check(isc_dsql_describe_bind(st, &h_, SQL_DIALECT_V6, in_), st, "describe bind");
    Allocate(in_, inBuf_, inInd_);
    char item = isc_info_sql_stmt_type;
    char info[16];
    Check(isc_dsql_sql_info(st, &h_, 1, &item, sizeof info, info), st, "info");
    const short len = static_cast<short>(isc_vax_integer(info + 1, 2));
    select_ = isc_vax_integer(info + 3, len) == isc_info_sql_stmt_select ||
              isc_vax_integer(info + 3, len) == isc_info_sql_stmt_select_for_upd;
  }
  ~RawStatement() {
    ISC_STATUS_ARRAY st;
    isc_dsql_free_statement(st, &h_, DSQL_drop);
    free(in_);
    free(out_);
  }

  // Parameters by name; a name that is not set is Null.
  void Set(const std::string& name, int64_t value, int scale = 0) {
    ints_[Upper(name)] = {value, scale};
  }
  void Clear() { ints_.clear(); }

  // Runs and reads every row (blobs included), or only the first; returns the rows read.
  int Run(isc_tr_handle* tr, bool firstOnly = false) {
    Bind();
    ISC_STATUS_ARRAY st;
    XSQLDA* in = names_.empty() ? nullptr : in_;
    if (!select_ && out_->sqld > 0) {
      Check(isc_dsql_execute2(st, tr, &h_, SQL_DIALECT_V6, in, out_), st, "execute2");
      return 1;
    }
    Check(isc_dsql_execute(st, tr, &h_, SQL_DIALECT_V6, in), st, "execute");
    if (!select_) return 0;
    int rows = 0;
    while (true) {
      const ISC_STATUS r = isc_dsql_fetch(st, &h_, SQL_DIALECT_V6, out_);
      if (r == 100) break;
      Check(r, st, "fetch");
      ++rows;
      ReadBlobs(tr);
      if (firstOnly) break;
    }
    isc_dsql_free_statement(st, &h_, DSQL_close);
    return rows;
  }

  int64_t Int(int column) const {
    const XSQLVAR& v = out_->sqlvar[column];
    switch (v.sqltype & ~1) {
      case SQL_SHORT:
        return *reinterpret_cast<short*>(v.sqldata);
      case SQL_LONG:
        return *reinterpret_cast<ISC_LONG*>(v.sqldata);
      default:
        return *reinterpret_cast<ISC_INT64*>(v.sqldata);
    }
  }

 private:
  static std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
  }
  static void Allocate(XSQLDA* da, std::vector<std::vector<char>>& buf, std::vector<short>& ind) {
    buf.assign(da->sqld, {});
    ind.assign(da->sqld, 0);
    for (int i = 0; i < da->sqld; ++i) {
      XSQLVAR& v = da->sqlvar[i];
      buf[i].assign(v.sqllen + 2, 0);
      v.sqldata = buf[i].data();
      v.sqlind = &ind[i];
      v.sqltype |= 1;
    }
  }
  void Bind() {
    for (size_t i = 0; i < names_.size(); ++i) {
      XSQLVAR& v = in_->sqlvar[i];
      auto it = ints_.find(Upper(names_[i]));
      if (it == ints_.end()) {
        *v.sqlind = -1;
        continue;
      }
      *v.sqlind = 0;
      int64_t x = it->second.first;
      for (int s = it->second.second; s < -v.sqlscale; ++s) x *= 10;
      for (int s = it->second.second; s > -v.sqlscale; --s) x /= 10;
      switch (v.sqltype & ~1) {
        case SQL_SHORT:
          *reinterpret_cast<short*>(v.sqldata) = static_cast<short>(x);
          break;
        case SQL_LONG:
          *reinterpret_cast<ISC_LONG*>(v.sqldata) = static_cast<ISC_LONG>(x);
          break;
        case SQL_INT64:
          *reinterpret_cast<ISC_INT64*>(v.sqldata) = x;
          break;
        default:
          throw std::logic_error("parameter " + names_[i] + " is not a number");
      }
    }
  }
  void ReadBlobs(isc_tr_handle* tr) {
    for (int i = 0; i < out_->sqld; ++i) {
      XSQLVAR& v = out_->sqlvar[i];
      if ((v.sqltype & ~1) != SQL_BLOB || *v.sqlind < 0) continue;
      ISC_STATUS_ARRAY st;
      isc_blob_handle b = 0;
      Check(isc_open_blob2(st, db_, tr, &b, reinterpret_cast<ISC_QUAD*>(v.sqldata), 0, nullptr), st,
            "open blob");
      char seg[8192];
      unsigned short got = 0;
      while (true) {
        const ISC_STATUS r = isc_get_segment(st, &b, &got, sizeof seg, seg);
        if (r != 0 && r != isc_segment) break;
      }
      isc_close_blob(st, &b);
    }
  }

  isc_db_handle* db_;
  isc_stmt_handle h_ = 0;
  XSQLDA* in_ = nullptr;
  XSQLDA* out_ = nullptr;
  std::vector<std::vector<char>> inBuf_, outBuf_;
  std::vector<short> inInd_, outInd_;
  std::vector<std::string> names_;
  std::map<std::string, std::pair<int64_t, int>> ints_;
  bool select_ = false;
};

class RawTransaction {
 public:
  RawTransaction(isc_db_handle* db, std::vector<char> tpb) : db_(db), tpb_(std::move(tpb)) {}
  ~RawTransaction() {
    ISC_STATUS_ARRAY st;
    if (h) isc_rollback_transaction(st, &h);
  }
  void Start() {
    ISC_STATUS_ARRAY st;
    Check(isc_start_transaction(st, &h, 1, db_, static_cast<unsigned short>(tpb_.size()),
                                tpb_.data()),
          st, "start");
  }
  void Commit() {
    ISC_STATUS_ARRAY st;
    Check(isc_commit_transaction(st, &h), st, "commit");
  }
  void Rollback() {
    ISC_STATUS_ARRAY st;
    Check(isc_rollback_transaction(st, &h), st, "rollback");
  }
  isc_tr_handle h = 0;

 private:
  isc_db_handle* db_;
  std::vector<char> tpb_;
};

const char* const kUpdateTotal =
    "Update Invoice03 Inv Set Inv.saleamount=(Select Sum(dea.SalePriceDoc*Dea.Quantity) from "
    "Dealership03 Dea where Dea.idinvoice03=inv.idkey and dea.isgo<>2) where Inv.IDKey=:IDKey";

// The same road as the session's, statement for statement, in the same transactions.
class RawRoad {
 public:
  RawRoad(const std::string& path, TBillEngine& texts, int bill, int table, int seat)
      : bill_(bill), table_(table), seat_(seat) {
    std::vector<char> dpb = {isc_dpb_version1};
    auto add = [&](char item, const std::string& v) {
      dpb.push_back(item);
      dpb.push_back(static_cast<char>(v.size()));
      dpb.insert(dpb.end(), v.begin(), v.end());
    };
    add(isc_dpb_user_name, "SYSDBA");
    add(isc_dpb_password, "masterkey");
    add(isc_dpb_lc_ctype, "UTF8");
    ISC_STATUS_ARRAY st;
    Check(
        isc_attach_database(st, 0, path.c_str(), &db_, static_cast<short>(dpb.size()), dpb.data()),
        st, "attach");
    const std::vector<char> rc = {isc_tpb_version3, isc_tpb_read_committed, isc_tpb_rec_version,
                                  isc_tpb_nowait};
    std::vector<char> ro = rc;
    ro.push_back(isc_tpb_read);
    std::vector<char> internal = rc;
    internal.push_back(isc_tpb_write);
    read_ = std::make_unique<RawTransaction>(&db_, ro);
    doc_ = std::make_unique<RawTransaction>(&db_, rc);
    lock_ = std::make_unique<RawTransaction>(&db_, rc);
    internal_ = std::make_unique<RawTransaction>(&db_, internal);
    read_->Start();
    gen_ = Make("select gen_id(DOCUMENTGEN, 1) from rdb$database");
    insert_ = Make(texts.DocInside.InsertSQL);
    rowRefresh_ = Make(texts.DocInside.RefreshSQL);
    rows_ = Make(texts.DocInside.SelectSQL());
    lockDoc_ = Make(texts.LockDocument.SQL());
    discount_ = Make(texts.ApplyDiscount.SQL());
    total_ = Make(kUpdateTotal);
    head_ = Make(texts.Doctitle.RefreshSQL);
    menu_ = Make(texts.xf_menu.RefreshSQL);
    Claim();
  }
  ~RawRoad() {
    gen_.reset();
    insert_.reset();
    rowRefresh_.reset();
    rows_.reset();
    lockDoc_.reset();
    discount_.reset();
    total_.reset();
    head_.reset();
    menu_.reset();
    read_.reset();
    doc_.reset();
    lock_.reset();
    internal_.reset();
    ISC_STATUS_ARRAY st;
    isc_detach_database(st, &db_);
  }

  // Returns the key of the row it added.
  int64_t SaveRow(int commodity, int64_t price) {
    internal_->Start();
    gen_->Run(&internal_->h, true);
    const int64_t key = gen_->Int(0);
    internal_->Commit();

    lock_->Rollback();
    doc_->Start();
    insert_->Clear();
    insert_->Set("IDKEY", key);
    insert_->Set("IDINVOICE03", bill_);
    insert_->Set("IDCOMMODITY", commodity);
    insert_->Set("IDSCHEME", 0);
    insert_->Set("COSTPRICE", 0);
    insert_->Set("SALEPRICE", price);
    insert_->Set("IDCOLOR", 1);
    insert_->Set("QUANTITYFACTOR", 1);
    insert_->Set("QUANTITYBOX", 1);
    insert_->Set("QUANTITY", 1);
    insert_->Set("SALEPRICEEXPECT", price);
    insert_->Set("SALEPRICEDISCOUNT", 0);
    insert_->Set("SALEPRICEDOC", price);
    insert_->Set("QUANTITYBACK", 0);
    insert_->Set("ISGO", 0);
    insert_->Run(&doc_->h);
    doc_->Commit();
    Claim();
    rowRefresh_->Set("OLD_IDKEY", key);
    rowRefresh_->Run(&read_->h, true);

    lock_->Rollback();
    doc_->Start();
    discount_->Set("IDCARD", 0);
    discount_->Set("IDINVOICE", bill_);
    discount_->Set("SCRIPTDISCOUNT", 0);
    discount_->Run(&doc_->h);
    doc_->Commit();
    Claim();
    rows_->Set("IDKEY", bill_);
    rows_->Run(&read_->h);
    Total();
    Total();
    menu_->Set("IDINVOICE", bill_);
    menu_->Set("IDKEY", -1);
    menu_->Set("IDVIEWTYPE", 0);
    menu_->Set("OLD_IDKEY", commodity);
    menu_->Run(&read_->h, true);
    Header();
    return key;
  }

 private:
  std::unique_ptr<RawStatement> Make(const std::string& sql) {
    return std::make_unique<RawStatement>(&db_, &read_->h, sql);
  }
  void Claim() {
    lock_->Start();
    lockDoc_->Set("IDKEY", bill_);
    lockDoc_->Run(&lock_->h);
  }
  void Header() {
    head_->Set("IDLANG", 1);
    head_->Set("IDCASHJORNAL", billtest::kShift);
    head_->Set("XF_TABLE", table_);
    head_->Set("XF_CHAIR", seat_);
    head_->Set("OLD_IDKEY", bill_);
    head_->Run(&read_->h, true);
  }
  void Total() {
    lock_->Rollback();
    internal_->Start();
    total_->Set("IDKEY", bill_);
    total_->Run(&internal_->h);
    internal_->Commit();
    Header();
    Claim();
  }

  isc_db_handle db_ = 0;
  int bill_, table_, seat_;
  std::unique_ptr<RawTransaction> read_, doc_, lock_, internal_;
  std::unique_ptr<RawStatement> gen_, insert_, rowRefresh_, rows_, lockDoc_, discount_, total_,
      head_, menu_;
};

}  // namespace

using namespace billbench;

int main(int argc, char** argv) {
  const int iterations = argc > 1 ? std::max(10, atoi(argv[1])) : 200;
  const int warmup = 5;
  const std::string path = fixtures::CreateDemoDatabase();
  auto office = billtest::BackOffice(path);
  // Terrace table 2 has six places: the session's bills and the floor's lie on different seats.
  constexpr int kTable = 202;

  std::printf("road of one saved bill row, %d iterations after %d warm-up\n", iterations, warmup);
  std::printf("%6s | %20s | %20s | %6s | %s\n", "rows", "layer median / p99", "raw median / p99",
              "ratio", "client calls of one road (layer = raw)");
  int seat = 1;
  for (int rows : {5, 20, 100}) {
    const int layerBill = ArrangeBill(*office, 8000 + seat, kTable, seat, rows);
    const int rawBill = ArrangeBill(*office, 8000 + seat + 1, kTable, seat + 1, rows);
    BillSession s(path);
    s.OpenBill(layerBill, kTable, seat);
    RawRoad raw(path, s.Bill(), rawBill, kTable, seat + 1);

    std::vector<double> layerMs, rawMs;
    Calls layerCalls, rawCalls;
    for (int i = 0; i < warmup + iterations; ++i) {
      double layerTime = 0, rawTime = 0;
      std::string layerRow;
      int64_t rawRow = 0;
      auto layer = [&] {
        const Calls before = calls;
        const double t0 = Now();
        s.AddDish(billtest::kBorshch);
        layerTime = Now() - t0;
        layerCalls = calls - before;
        layerRow = s.Bill().DocInside.FieldByName("IDKEY").AsString();
      };
      auto floor = [&] {
        const Calls before = calls;
        const double t0 = Now();
        rawRow = raw.SaveRow(billtest::kBorshch, 85);
        rawTime = Now() - t0;
        rawCalls = calls - before;
      };
      // Alternating, so that neither always runs on a warmer machine.
      if (i % 2) {
        layer();
        floor();
      } else {
        floor();
        layer();
      }
      if (i >= warmup) {
        layerMs.push_back(layerTime);
        rawMs.push_back(rawTime);
      }
      // Both bills go back to their size, outside the timing.
      office->ExecSQL("delete from dealership03 where idkey in (" + layerRow + ", " +
                      std::to_string(rawRow) + ")");
    }
    const Stats l = Summarise(layerMs), r = Summarise(rawMs);
    std::printf(
        "%6d | %8.2f / %8.2f ms | %8.2f / %8.2f ms | %6.2f | execute %ld, fetch %ld, "
        "start %ld, commit %ld, rollback %ld, blob %ld, prepare %ld%s\n",
        rows, l.median, l.p99, r.median, r.p99, l.median / r.median, layerCalls.execute,
        layerCalls.fetch, layerCalls.start, layerCalls.commit, layerCalls.rollback, layerCalls.blob,
        layerCalls.prepare, layerCalls == rawCalls ? "" : " (raw differs)");
    if (!(layerCalls == rawCalls))
      std::printf(
          "%6s   raw: execute %ld, fetch %ld, start %ld, commit %ld, rollback %ld, blob "
          "%ld, prepare %ld\n",
          "", rawCalls.execute, rawCalls.fetch, rawCalls.start, rawCalls.commit, rawCalls.rollback,
          rawCalls.blob, rawCalls.prepare);
    seat += 2;
  }
  return 0;
}
