#include "TestDb.h"

#include <ibase.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace testdb {
namespace {

class Folder {
 public:
  Folder() {
    std::string pattern = "/tmp/servanto-db-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    path = pattern;
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

Folder& TheFolder() {
  static Folder f;
  return f;
}

const char* const kSchema[] = {
    "create generator DOCUMENTGEN",
    "create exception LMX_ERROR 'Row refused'",
    "create table HDR (IDKEY integer not null primary key, TEXT varchar(100), "
    "AMOUNT numeric(15,6), PRICE numeric(15,3), QTY double precision, IDDATE date, "
    "STAMP timestamp, T time, XF_PRINT smallint default 0, NOTE blob sub_type text, "
    "PIC blob sub_type 0, CODE char(5), BIG bigint, MARK varchar(20))",
    "create table DEA (IDKEY integer not null primary key, IDHDR integer not null, "
    "TEXT varchar(100), QUANTITY numeric(15,3), XF_PRINT smallint)",
    "create trigger DEA_BI for DEA before insert as begin "
    "if (new.XF_PRINT is null) then new.XF_PRINT = 0; end",
};

void Create(const std::string& path) {
  ISC_STATUS_ARRAY st;
  isc_db_handle h = 0;
  isc_tr_handle t = 0;
  const std::string sql = "create database '" + path +
                          "' user 'SYSDBA' password 'masterkey' default character set UTF8";
  if (isc_dsql_execute_immediate(st, &h, &t, 0, sql.c_str(), SQL_DIALECT_V6, nullptr)) {
    char buf[512];
    const ISC_STATUS* p = st;
    fb_interpret(buf, sizeof buf, &p);
    throw std::runtime_error(std::string("create database: ") + buf);
  }
  isc_detach_database(st, &h);
  db::Database d;
  d.DatabaseName = path;
  d.DBParams = {"user_name=SYSDBA", "password=masterkey", "lc_ctype=UTF8"};
  d.Open();
  for (const char* s : kSchema) d.ExecSQL(s);
  d.Close();
}

}  // namespace

const std::string& Path() {
  static const std::string path = [] {
    std::string p = TheFolder().path + "/test.fdb";
    Create(p);
    return p;
  }();
  return path;
}

std::unique_ptr<db::Database> Connect(const std::string& charset) {
  auto d = std::make_unique<db::Database>();
  d->DatabaseName = Path();
  d->DBParams = {"user_name=SYSDBA", "password=masterkey", "lc_ctype=" + charset};
  d->Open();
  return d;
}

std::string Temp(const std::string& name) {
  return TheFolder().path + "/" + name;
}

}  // namespace testdb
