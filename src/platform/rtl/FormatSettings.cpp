#include "platform/rtl/FormatSettings.h"

namespace rtl {

FormatSettings& DefaultFormatSettings() {
  // A function-local static is built on first use, so start-up code in other units may
  // read it before main runs.
  static FormatSettings settings;
  return settings;
}

}  // namespace rtl
