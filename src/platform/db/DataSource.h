#pragma once
// Links a dataset to what follows it: detail datasets (their parameters come from its current
// row) and the UI binding.
#include <string>
#include <vector>

namespace db {

class DataSet;

class DataSource {
 public:
  explicit DataSource(DataSet* ds = nullptr);
  ~DataSource();
  DataSource(const DataSource&) = delete;
  DataSource& operator=(const DataSource&) = delete;

  std::string Name;
  DataSet* GetDataSet() const { return ds_; }
  void SetDataSet(DataSet* ds);
  // Datasets whose master this source is.
  const std::vector<DataSet*>& Details() const { return details_; }

 private:
  friend class DataSet;
  DataSet* ds_ = nullptr;
  std::vector<DataSet*> details_;
};

using TDataSource = DataSource;

}  // namespace db
