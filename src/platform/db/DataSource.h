#pragma once
// Links a dataset to what follows it: detail datasets (their parameters come from its current
// row) and the controls bound to it, for which it is the data view: the dataset's visible rows
// as display texts, its current record, its state, and the user's edits written back.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/web/DataView.h"

namespace db {

class DataSet;
class Field;

class DataSource : public web::DataView {
 public:
  explicit DataSource(DataSet* ds = nullptr);
  ~DataSource() override;
  DataSource(const DataSource&) = delete;
  DataSource& operator=(const DataSource&) = delete;

  std::string Name;
  DataSet* GetDataSet() const { return ds_; }
  void SetDataSet(DataSet* ds);
  // Datasets whose master this source is.
  const std::vector<DataSet*>& Details() const { return details_; }

  // web::DataView
  uint64_t ViewVersion() const override;
  uint64_t ViewRowSet() const override;
  web::DataState ViewState() const override;
  int ViewRowCount() const override;
  std::string ViewRowText(int row, const std::string& field) const override;
  int ViewCurrentRow() const override;
  void ViewMoveTo(int row) override;
  bool ViewHasField(const std::string& field) const override;
  std::string ViewFieldText(const std::string& field) const override;
  std::optional<rtl::DateTime> ViewFieldDate(const std::string& field) const override;
  void ViewSetFieldText(const std::string& field, const std::string& text) override;
  void ViewSetFieldDate(const std::string& field, std::optional<rtl::DateTime> value) override;
  bool ViewFieldIsHtml(const std::string& field) const override;
  bool ViewFieldReadOnly(const std::string& field) const override;

 private:
  friend class DataSet;
  // The field of that name, remembered: a grid asks for the same few names for every row.
  Field* Find(const std::string& field) const;
  Field& Writable(const std::string& field) const;

  DataSet* ds_ = nullptr;
  std::vector<DataSet*> details_;
  // Moves on when another dataset is attached, so a view never repeats a version it showed.
  uint64_t versionBase_ = 0;
  uint64_t attached_ = 0;  // datasets attached so far: another one is another row set
  mutable std::vector<std::pair<std::string, Field*>> found_;
};

using TDataSource = DataSource;

}  // namespace db
