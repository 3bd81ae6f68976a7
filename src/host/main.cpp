#include "common/Ucommon.h"

int main() {
  WriteLog("Start");
  return 0;
}
