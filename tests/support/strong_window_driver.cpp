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
// With a third argument "keyring" the window keeps its remembered password in the desktop
// keyring (the option on), so the change replaces it there.
//   vqx-strong-window-driver APPDATA remember
// unlocks with the typed password, then ticks the option to remember it in the desktop keyring
// and saves the options ("remembered" once the option is on), and closes the window.
//   vqx-strong-window-driver APPDATA auto
// starts with that option on: the window takes the password from the keyring and unlocks
// ("unlocked" with the number of sets in the list, or "failed"); nothing is read from stdin.

#include "app/AppState.h"
#include "app/PasswordChange.h"
#include "base/Module1.h"
#include "platform/SecretStore.h"
#include "support/ScriptedPresenter.h"
#include "ui/dialogs/Form4.h"
#include "ui/main/Form11.h"
#include "ui/main/PasswordPanel.h"

#include <QApplication>
#include <QCheckBox>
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
    const QString mode = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const bool keyring = mode == QLatin1String("remember") || mode == QLatin1String("auto") ||
                         (argc > 3 && QString::fromLocal8Bit(argv[3]) == QLatin1String("keyring"));
    if (mode == QLatin1String("auto")) {
        state.settings.NoPasswordPrompt = 1;
        state.settings.RememberedPassword = kRememberedPlaceholder;
    }
    auto form = std::make_unique<Form11>(state);
    if (keyring)
        form->setSecretStore(makeKeyringSecretStore(state.paths.appDataDir));
    form->show();
    form->Form_Activate();
    auto* box = form->findChild<QLineEdit*>(QStringLiteral("Text4"));
    const auto waitForUnlock = [&] {
        const QDeadlineTimer deadline(30000);
        while (!state.unlocked && box->isReadOnly() && !deadline.hasExpired())
            app.processEvents(QEventLoop::AllEvents, 50);
        app.processEvents();
    };
    if (mode == QLatin1String("auto")) {
        waitForUnlock();
        std::printf("%s %d\n", state.unlocked ? "unlocked" : "failed",
                    int(form->listView()->rows().size()));
        form->close();
        return 0;
    }

    std::string line;
    std::getline(std::cin, line);
    if (keyring && mode == QLatin1String("passwd"))
        state.settings.NoPasswordPrompt = 1; // after the start, which would have unlocked
    if (mode == QLatin1String("passwd")) {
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
        // Done when unlocked, when the refusal is shown, or when the window closed (a change
        // decided but not finished: the next start finishes it).
        while (!state.unlocked && !deadline.hasExpired() && form->isVisible() &&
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
    waitForUnlock();
    if (mode == QLatin1String("remember")) {
        form->openOptions(false);
        Form4* options = form->optionsWindow();
        options->findChild<QCheckBox*>(QStringLiteral("Check5"))->setChecked(true);
        options->Check5_Click();
        options->Command3_Click(); // Exit && Save: the password goes to the keyring
        std::printf("%s\n", state.settings.NoPasswordPrompt == 1 ? "remembered" : "refused");
        form->close();
        return 0;
    }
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
