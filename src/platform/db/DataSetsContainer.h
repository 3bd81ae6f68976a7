#pragma once
// One handler for the events of many datasets: each member dataset raises every event here
// first, before its own handler.
#include <functional>
#include <string>

namespace db {

class DataSet;

enum TKindDataSetEvent {
  deBeforeOpen,
  deAfterOpen,
  deBeforeClose,
  deAfterClose,
  deBeforeInsert,
  deAfterInsert,
  deBeforeEdit,
  deAfterEdit,
  deBeforePost,
  deAfterPost,
  deBeforeCancel,
  deAfterCancel,
  deBeforeDelete,
  deAfterDelete,
  deBeforeScroll,
  deAfterScroll,
  deOnNewRecord,
  deOnCalcFields,
  deBeforeRefresh,
  deAfterRefresh,
};

class DataSetsContainer {
 public:
  std::string Name;
  std::function<void(DataSet&, TKindDataSetEvent)> OnDataSetEvent;
};

using TDataSetsContainer = DataSetsContainer;
using TFIBDataSetsContainer = DataSetsContainer;

}  // namespace db
