#include <pthread.h>

#include <csignal>
#include <cstdio>

#include "common/Ucommon.h"
#include "host/ServerModule.h"
#include "screens/shell/Mainm.h"
#include "screens/shell/mWaiterLogin.h"
#include "session/MainModule.h"

int main() {
  // Unit start-up, in the units' order.
  ServerModuleUnitInit();
  MainmUnitInit();
  web::RegisterSessionModuleClass<TUniMainModule>();
  mWaiterLoginUnitInit();

  // SIGINT and SIGTERM are taken here only, so every thread started below leaves them alone.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  web::WebApplication app;
  TUniServerModule serverModule(app);
  unsigned short port;
  try {
    port = app.Start();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Cannot listen on port %u: %s\n", app.Port, e.what());
    return 1;
  }
  std::printf("Serving on port %u\n", port);
  std::fflush(stdout);
  int sig = 0;
  sigwait(&stop, &sig);
  app.Stop();
  return 0;
}
