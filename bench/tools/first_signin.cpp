// The program's side of the first sign-in benchmark: the main window over a store with one set,
// unlocked, idle for argv[1] ms (the user finding the set), then a double-click on the set.
// Prints the milliseconds from the double-click to both values in the page. argv[2] "0" turns
// the engine's loading ahead off. Then the longest time the window did not answer while idle. The
// internal browser is the real module beside the program.

#include "SignInPage.h"
#include "app/AppState.h"
#include "base/PasswordRecord.h"
#include "browser/PageServer.h"
#include "fs/FileIo.h"
#include "store/FolderList.h"
#include "store/LinksRecord.h"
#include "support/ListViewRows.h"
#include "ui/main/BrowserModule.h"
#include "ui/main/Form11.h"
#include "ui/main/LogonListView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

// Runs the event loop for `ms`; returns the longest time the loop did not come back (the window
// did not answer), in ms.
double waitMs(int ms) {
    QElapsedTimer t;
    t.start();
    qint64 last = 0;
    qint64 longest = 0;
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const qint64 now = t.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    }
    return double(longest) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int idleMs = argc > 1 ? std::atoi(argv[1]) : 1000;
    const bool preload = argc > 2 ? std::string(argv[2]) != "0" : true;
    vqx::setEmbeddedBrowserFactory(
        [](vqx::BrowserOptions options, QWidget* container, QString& error) {
            return vqx::loadBrowserModule(QStringLiteral(VQX_PROGRAM_DIR), std::move(options),
                                          container, error);
        });
    PageServer server;
    server.page(QStringLiteral("/login"), kSignInPage);

    QTemporaryDir tmp;
    vqx::AppState state;
    state.paths = vqx::AppPaths::forAppData(QStringLiteral(VQX_PROGRAM_DIR), tmp.path());
    state.settings.StartState = 2;
    state.settings.LocalBrowser = 1;
    state.settings.MsgFlags = vqx::defaultMsgFlags();
    const QString password = QStringLiteral("bench window pw");
    {
        vqx::CryptSession session(state.crypt);
        vqx::LinksRecord r;
        r.title = QStringLiteral("Bank");
        r.url = server.url(QStringLiteral("/login"));
        r.username = QStringLiteral("alice");
        r.userBox = QStringLiteral("login");
        r.userId = QStringLiteral("u");
        r.passBox = QStringLiteral("pw");
        r.passId = QStringLiteral("p");
        r.method = vqx::kAutoEnter;
        r.passwordCipher = state.crypt.EncryptStr(QStringLiteral("s3cret"), password);
        if (!vqx::makeOwnerDir(state.paths.dataRoot).ok() ||
            !vqx::PasswordRecord::make(state.crypt, password, vqx::kDefaultCheckValue)
                 .writeFile(state.paths.passwordFile)
                 .ok() ||
            !vqx::appendRecord(state.paths.dataRoot, r, state.crypt, password).ok())
            return 2;
    }

    vqx::Form11 window(state);
    window.setPreloadBrowser(preload);
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowExposed(&window))
        return 3;
    window.Form_Activate();
    auto* box = window.findChild<QLineEdit*>(QStringLiteral("Text4"));
    if (!box)
        return 4;
    box->setText(password);
    window.Command3_Click();
    if (!state.unlocked)
        return 5;
    const double stallMs = waitMs(idleMs);

    // The set made current as a click does, then the list's double-click.
    vqx::test::setCurrentRow(*window.listView(), 0);
    QElapsedTimer t;
    t.start();
    window.ListView1_DblClick();
    while (server.hits(QStringLiteral("/filled")) == 0 && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    if (server.hits(QStringLiteral("/filled")) == 0)
        return 6;
    std::printf("%.1f %.1f\n", double(t.nsecsElapsed()) / 1e6, stallMs);
    std::fflush(stdout);
    window.close();
    return 0;
}
