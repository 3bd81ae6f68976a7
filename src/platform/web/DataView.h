#pragma once
// What a data-bound control needs of its data source. The data layer's data source implements
// it; the UI layer reads it at every yield point and writes the user's edits through it.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/rtl/DateTime.h"

namespace web {

enum class DataState { Inactive, Browse, Edit, Insert };

class DataView {
 public:
  virtual ~DataView() = default;

  // Changes whenever anything a control shows may have changed: rows, current row, state or a
  // field value. The layer re-reads the view only when this moves.
  virtual uint64_t ViewVersion() const = 0;
  // Moves when the rows become another set (opened again with other conditions, another
  // dataset) rather than rows changed, added or removed in place. Lists send another set whole
  // and start it at the top or the current row; other changes go as row patches.
  virtual uint64_t ViewRowSet() const { return 0; }
  virtual DataState ViewState() const = 0;

  // Rows as fetched (a closed dataset has none); display texts, Null as "".
  virtual int ViewRowCount() const = 0;
  virtual std::string ViewRowText(int row, const std::string& field) const = 0;
  // Index of the current record among the rows; -1 when there is none.
  virtual int ViewCurrentRow() const = 0;
  virtual void ViewMoveTo(int row) = 0;

  // The current record, including a record being edited or inserted.
  virtual bool ViewHasField(const std::string& field) const = 0;
  virtual std::string ViewFieldText(const std::string& field) const = 0;
  virtual std::optional<rtl::DateTime> ViewFieldDate(const std::string& field) const = 0;
  // Puts the dataset into edit when it browses, then assigns; "" and nullopt assign Null.
  // Callers pass only values the user really changed.
  virtual void ViewSetFieldText(const std::string& field, const std::string& text) = 0;
  virtual void ViewSetFieldDate(const std::string& field, std::optional<rtl::DateTime> value) = 0;
  // A field whose value the system builds as markup (its fixed font elements) renders raw.
  virtual bool ViewFieldIsHtml(const std::string& /*field*/) const { return false; }
  virtual bool ViewFieldReadOnly(const std::string& /*field*/) const { return false; }
};

}  // namespace web
