#pragma once
// What the report engine reads its data through. The host binds its own datasets to the
// names that templates use, and runs the templates' queries on its working connection.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Variant.h"

namespace report {

// A cursor over rows. The engine opens a closed dataset when a template first uses it and
// never closes a dataset it did not create. A data band moves the cursor (First, Next); an
// expression reads the current row wherever the cursor stands.
class ReportDataset {
 public:
  virtual ~ReportDataset() = default;
  virtual bool Active() const = 0;
  virtual void Open() = 0;
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool Eof() const = 0;
  // The value of a field of the current row (Null when there is no current row); nothing
  // when the dataset has no field of that name. Templates write field names in any letter
  // case, so an implementation compares them without regard to ASCII case.
  virtual std::optional<rtl::Variant> FieldValue(std::string_view name) const = 0;
};

struct QueryParam {
  std::string name;
  rtl::Variant value;
};

// Runs the select statements written inside templates on the host's working connection.
class QueryRunner {
 public:
  virtual ~QueryRunner() = default;
  // Returns the statement's rows, the cursor on the first; failures are exceptions.
  virtual std::unique_ptr<ReportDataset> RunQuery(const std::string& sql,
                                                  const std::vector<QueryParam>& params) = 0;
};

}  // namespace report
