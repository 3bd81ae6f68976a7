#pragma once
// What the benchmarks share: the median and p99 of a run, the clock, the compressed size of what
// a page gets, and a bill of a given number of rows arranged by the back office.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/db/Database.h"

namespace billbench {

struct Stats {
  double median = 0, p99 = 0;
};

inline Stats Summarise(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) {
    const size_t i = std::min(ms.size() - 1, static_cast<size_t>(q * (ms.size() - 1) + 0.5));
    return ms[i];
  };
  return {at(0.5), at(0.99)};
}

inline double Now() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The size of a text compressed as the page's answers are (zlib's default level).
inline size_t Gzipped(const std::string& text) {
  uLongf size = compressBound(text.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(text.data()), text.size(), Z_DEFAULT_COMPRESSION);
  return size;
}

// A bill of `rows` rows on the seat, opened in the session; its key.
inline int ArrangeBill(db::Database& office, int key, int table, int seat, int rows) {
  const std::string k = std::to_string(key);
  office.ExecSQL(
      "insert into invoice03 (idkey, idparent, idcompany, iddate, idcurrency, "
      "rateamount, username, iddepot, idcashjornal, saleamount, invoicediscount, "
      "idsave, idclass, xf_table, xf_chair) values (" +
      k + ", " + k + ", 1, current_date, 'UAH', 1, 'Олена Коваль', 1, 2, 0, 0, 0, 1, " +
      std::to_string(table) + ", " + std::to_string(seat) + ")");
  const int dishes[] = {1001, 1002, 1003, 1011, 1012, 1013, 1021, 1022, 1031, 1032};
  for (int i = 0; i < rows; ++i) {
    const int d = dishes[i % 10];
    office.ExecSQL(
        "insert into dealership03 (idkey, idinvoice03, idcommodity, quantityfactor, "
        "quantitybox, quantity, saleprice, salepriceexpect, salepricediscount, "
        "salepricedoc, isgo, xf_print) values (" +
        std::to_string(key * 1000 + i) + ", " + k + ", " + std::to_string(d) +
        ", 1, 1, 1, 100, 100, 0, 100, -1, 1)");
  }
  return key;
}

}  // namespace billbench
