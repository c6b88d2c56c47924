#include "app/ProcessGuard.h"

#include <csignal>
#include <sys/prctl.h>

namespace vqx {

void guardProcess() {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace vqx
