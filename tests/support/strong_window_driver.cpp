// The main window over a strong store, in a process of its own, so that a test can read the
// process's memory while the store is open and after the window locks:
//   vqx-strong-window-driver APPDATA
// reads the window password from standard input, types it into the window and presses Enter,
// prints "unlocked" (or "failed") once the unlock is done, then obeys one line at a time:
// "lock" (prints "locked"), "cover" (the cover, prints "covered"), "close" (the window closes,
// prints "closed") and "quit". Messages are answered by the cautious answer and not shown.
//   vqx-strong-window-driver APPDATA passwd
// changes the window password from the locked window instead, as the user does ("Change
// Password" with the current password, then the new one from the next line, twice; the new key
// file with the cheapest derivation), prints "changed" or "not changed" and closes the window.

#include "app/AppState.h"
#include "app/Module1.h"
#include "backup/PasswordChange.h"
#include "support/ScriptedPresenter.h"
#include "ui/main/Form11.h"
#include "ui/main/PasswordPanel.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include <sodium.h>

int main(int argc, char** argv) {
    using namespace vqx;
    if (argc < 2)
        return 64;
    QApplication app(argc, argv);
    test::ScriptedPresenter presenter;
    AppState state;
    state.paths = AppPaths::forAppData(QString::fromLocal8Bit(argv[1]),
                                       QString::fromLocal8Bit(argv[1]) + QStringLiteral("/data"));
    state.messages.setPresenter(&presenter);
    state.settings.StartState = 2;
    state.settings.MsgFlags = defaultMsgFlags();
    auto form = std::make_unique<Form11>(state);
    form->show();
    form->Form_Activate();

    std::string line;
    std::getline(std::cin, line);
    auto* box = form->findChild<QLineEdit*>(QStringLiteral("Text4"));
    if (argc > 2 && QString::fromLocal8Bit(argv[2]) == QLatin1String("passwd")) {
        state.newKeyCost = KdfParams{crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
        std::string next;
        std::getline(std::cin, next);
        auto* change = form->findChild<QPushButton*>(QStringLiteral("Command4"));
        const QDeadlineTimer deadline(60000);
        // Each press waits for the one before it, whose derivation may run on a worker.
        for (const std::string* typed : {&line, &next, &next}) {
            while (box->isReadOnly() || !change->isEnabled() ||
                   !form->findChild<QWidget*>(QStringLiteral("Picture1"))->isEnabled()) {
                if (deadline.hasExpired())
                    return 3;
                app.processEvents(QEventLoop::AllEvents, 20);
            }
            box->setText(QString::fromStdString(*typed));
            form->Command4_Click();
        }
        while (!state.unlocked && !deadline.hasExpired() &&
               !(presenter.shown.size() > 0 &&
                 presenter.shown.back().text == unableToCreatePasswordMessage()))
            app.processEvents(QEventLoop::AllEvents, 20);
        std::printf("%s\n", state.unlocked ? "changed" : "not changed");
        std::fflush(stdout);
        form->close();
        app.processEvents();
        return 0;
    }
    box->setText(QString::fromStdString(line));
    std::fill(line.begin(), line.end(), '\0');
    form->Command3_Click();
    const QDeadlineTimer deadline(30000);
    while (!state.unlocked && box->isReadOnly() && !deadline.hasExpired())
        app.processEvents(QEventLoop::AllEvents, 50);
    app.processEvents();
    std::printf("%s\n", state.unlocked ? "unlocked" : "failed");
    std::fflush(stdout);

    while (std::getline(std::cin, line)) {
        if (line == "lock") {
            form->lockWindow();
            std::printf("locked\n");
        } else if (line == "cover") {
            form->Image3_Click();
            std::printf("covered\n");
        } else if (line == "close") {
            form->close();
            app.processEvents();
            std::printf("closed\n");
        } else if (line == "quit") {
            break;
        }
        app.processEvents();
        std::fflush(stdout);
    }
    return 0;
}
