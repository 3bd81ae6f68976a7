#include <pthread.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "common/Ucommon.h"
#include "host/ServerModule.h"
#include "platform/report/Canvas.h"
#include "platform/report/Printing.h"
#include "screens/shell/Mainm.h"
#include "screens/shell/mWaiterLogin.h"
#include "session/MainModule.h"

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // Every session has a worker thread of its own. Left alone, glibc gives such threads up to 8
  // arenas per core, and each arena keeps its top free block (which malloc_trim does not
  // return) at up to twice the largest block freed so far: after a burst of sessions about
  // 2 MB per arena stays. As many arenas as cores, and a fixed trim threshold.
  mallopt(M_ARENA_MAX, static_cast<int>(std::max(2u, std::thread::hardware_concurrency())));
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
#endif
  // Unit start-up, in the units' order.
  ServerModuleUnitInit();
  MainmUnitInit();
  web::RegisterSessionModuleClass<TUniMainModule>();
  mWaiterLoginUnitInit();
  // Fonts once for every session's reports; jobs go to CUPS or, with --print-spool=DIR (or
  // SERVANTO_PRINT_SPOOL), into a folder.
  report::InitFonts();
  report::ChoosePrintBackend(argc, argv);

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
  // Stopping lets running handlers finish; a second signal does not wait for them.
  std::thread([stop] {
    int again = 0;
    sigwait(&stop, &again);
    std::_Exit(1);
  }).detach();
  app.Stop();
  return 0;
}
