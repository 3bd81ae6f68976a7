#pragma once
// A small shop in a copy of the demo database for the binding tests: two groups and their
// items, a groups dataset that is the master of an items dataset, and their data sources.
#include <memory>
#include <string>

#include "DemoDb.h"
#include "platform/db/DataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Transaction.h"
#include "platform/web/ClientInfo.h"

namespace dbweb {

// Group 900: items 9001..9003; group 901: items 9011, 9012.
inline void AddShopRows(db::Database& d) {
  d.ExecSQL(
      "insert into COMMODITYTREE (IDKEY, TEXT, IDSORT, IDCLASS) values (900, 'Soups', '1', 1)");
  d.ExecSQL(
      "insert into COMMODITYTREE (IDKEY, TEXT, IDSORT, IDCLASS) values (901, 'Sweets', '2', 1)");
  const char* items[] = {
      "(9001, 900, 'S1', 'Борщ', 45.5, 1, '2024-05-17', '2024-05-17 14:30:00')",
      "(9002, 900, 'S2', '<b>&', 12, 0, null, null)",
      "(9003, 900, 'S3', 'Юшка', null, 2, null, null)",
      "(9011, 901, 'W1', 'Пиріг', 30, 0, null, null)",
      "(9012, 901, 'W2', 'Торт', 80.25, 0, null, null)",
  };
  for (const char* v : items)
    d.ExecSQL(std::string("insert into COMMODITY (IDKEY, IDCOMMODITYTREE, CODE1, TEXT, "
                          "SALEPRICES, IDCOLOR, IDDATEWORK, LASTUPDATE) values ") +
              v);
}

// One connection with the shop's datasets; `path` is a database holding the shop's rows.
struct Shop {
  explicit Shop(const std::string& path) {
    database.DatabaseName = path;
    database.DBParams = {"user_name=SYSDBA", "password=masterkey", "lc_ctype=UTF8"};
    database.Open();
    trRead.SetDefaultDatabase(&database);
    trRead.TRParams = {"read", "read_committed", "rec_version", "nowait"};
    trWrite.SetDefaultDatabase(&database);
    trWrite.TRParams = {"write", "read_committed", "rec_version", "nowait"};

    for (db::DataSet* ds : {&groups, &items}) {
      ds->SetDatabase(&database);
      ds->SetTransaction(&trRead);
      ds->SetUpdateTransaction(&trWrite);
      ds->AutoCommit = true;
    }
    groups.Name = "groups";
    groups.SetSelectSQL(
        "select IDKEY, TEXT from COMMODITYTREE where IDKEY in (900, 901) "
        "order by IDKEY");
    dsGroups.Name = "dsGroups";
    dsGroups.SetDataSet(&groups);

    items.Name = "items";
    items.SetSelectSQL(
        "select IDKEY, CODE1, TEXT, SALEPRICES, IDCOLOR, IDDATEWORK, LASTUPDATE from COMMODITY "
        "where IDCOMMODITYTREE = :IDKEY order by IDKEY");
    items.SetAutoWrite(
        "COMMODITY", "IDKEY",
        {"IDKEY", "CODE1", "TEXT", "SALEPRICES", "IDCOLOR", "IDDATEWORK", "LASTUPDATE"});
    items.DefaultFormats.NumericDisplayFormat = "###.##";
    items.SetDataSource(&dsGroups);
    // The system's kind of display field: escaped text inside its own marking.
    items.AddCalcField("html_text", db::FieldType::String, 500).HtmlText = true;
    items.OnCalcFields = [](db::DataSet& ds) {
      const db::Field& text = ds.FieldByName("TEXT");
      ds.FieldByName("html_text")
          .SetAsString(text.IsNull() ? ""
                                     : "<font color=\"#FF0000\">" +
                                           web::HtmlEscape(text.AsString()) + "</font>");
    };
    dsItems.Name = "dsItems";
    dsItems.SetDataSet(&items);
  }

  db::Database database;
  db::Transaction trRead, trWrite;
  db::DataSet groups, items;
  db::DataSource dsGroups, dsItems;
};

// A fresh copy of the demo database with the shop's rows.
inline std::string CreateShopDatabase() {
  std::string path = fixtures::CreateDemoDatabase();
  db::Database d;
  d.DatabaseName = path;
  d.DBParams = {"user_name=SYSDBA", "password=masterkey", "lc_ctype=UTF8"};
  d.Open();
  AddShopRows(d);
  d.Close();
  return path;
}

}  // namespace dbweb
