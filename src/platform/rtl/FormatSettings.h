#pragma once
// Number, date and time format settings: one process-wide record set at start-up, and copies
// that a session keeps for itself.
#include <string>

namespace rtl {

struct FormatSettings {
  int CurrencyFormat = 3;             // amount, a blank, currency symbol
  std::string CurrencyString;
  std::string DecimalSeparator = ".";
  std::string ThousandSeparator = " ";
  std::string DateSeparator = "/";
  std::string ShortDateFormat = "dd/MM/yyyy";
  std::string TimeSeparator = ":";
  std::string LongTimeFormat = "HH:mm:ss";
  std::string ShortTimeFormat = "HH:mm:ss";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
};

// The process-wide settings. Written only at start-up, before any session thread runs.
FormatSettings& DefaultFormatSettings();

}  // namespace rtl
