#pragma once
// What lower units read of the session that the calling thread serves. The session module
// implements it and installs it on its worker thread; threads outside a session see none.
#include <string>

namespace web {

class SessionContext {
 public:
  virtual ~SessionContext() = default;
  virtual int LanguageSlot() const = 0;
  virtual std::string ApplicationType() const = 0;
  virtual std::string ClientInfo() const = 0;
};

namespace detail {
inline thread_local SessionContext* tlsSessionContext = nullptr;
}

// The calling thread's context, or nullptr.
inline SessionContext* CurrentSessionContext() {
  return detail::tlsSessionContext;
}
// Installed by the session module when it is created; removed before it is destroyed.
inline void InstallSessionContext(SessionContext* ctx) {
  detail::tlsSessionContext = ctx;
}

}  // namespace web
