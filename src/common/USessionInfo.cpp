/*
 * Keeps each thread's installed session in a thread-local pointer.
 */
#include "common/USessionInfo.h"

namespace {
thread_local ISessionInfo* current = nullptr;
}

ISessionInfo* CurrentSessionInfo() { return current; }

void SetCurrentSessionInfo(ISessionInfo* info) { current = info; }
