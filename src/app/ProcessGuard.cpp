#include "app/ProcessGuard.h"

#include <QByteArray>
#include <QList>

#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>

namespace vqx {

namespace {

// Switches that open the web engine to a debugger: anyone who reaches the port or the page
// could read every page, the filled passwords among them.
bool debuggingSwitch(const QByteArray& word) {
    static const char* const prefixes[] = {"--remote-debugging", "--remote-allow-origins",
                                           "--auto-open-devtools-for-tabs"};
    for (const char* p : prefixes)
        if (word.startsWith(p))
            return true;
    return false;
}

} // namespace

void guardProcess() {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    std::signal(SIGXFSZ, SIG_IGN);
}

void clearEngineDebugging() {
    ::unsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags)
        return;
    QList<QByteArray> kept;
    for (const QByteArray& word : QByteArray(flags).split(' '))
        if (!word.isEmpty() && !debuggingSwitch(word))
            kept.append(word);
    const QByteArray joined = kept.join(' ');
    if (joined.isEmpty())
        ::unsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    else
        ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", joined.constData(), 1);
}

} // namespace vqx
