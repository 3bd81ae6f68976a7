#pragma once
// What the units below the session module need to know of the calling browser session. The
// session module implements it and installs it on its worker thread for the session's life.
#include <string>

class ISessionInfo {
 public:
  virtual ~ISessionInfo() = default;
  // Language slot: 0 Russian, 1 Ukrainian, 2 Hungarian, 3 English (other values possible).
  virtual int CurrentLang() const = 0;
  // The application type of the settings ("velmora", "lumex"), letter case as configured.
  virtual std::string POSLumexVelmora() const = 0;
  // The client's browser name and network address.
  virtual std::string ClientInfo() const = 0;
};

// The calling thread's session, or nullptr outside a session's worker thread.
ISessionInfo* CurrentSessionInfo();
// Installs (or with nullptr removes) the calling thread's session.
void SetCurrentSessionInfo(ISessionInfo* info);
