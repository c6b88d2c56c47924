// The baseline of the first sign-in benchmark: a bare program that creates a web view and loads
// the logon page. Prints the milliseconds from making the view to the page's load.

#include "SignInPage.h"
#include "browser/PageServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWebEngineView>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    PageServer server;
    server.page(QStringLiteral("/login"), kSignInPage);
    QElapsedTimer t;
    t.start();
    QWebEngineView view;
    view.resize(800, 600);
    view.show();
    view.load(QUrl(server.url(QStringLiteral("/login"))));
    while (server.hits(QStringLiteral("/loaded")) == 0 && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    if (server.hits(QStringLiteral("/loaded")) == 0)
        return 1;
    std::printf("%.1f\n", double(t.nsecsElapsed()) / 1e6);
    return 0;
}
