#include "app/AppState.h"
#include "app/ProcessGuard.h"
#include "app/Startup.h"
#include "platform/Fonts.h"
#include "platform/SecretStore.h"
#include "platform/SessionLockWatch.h"
#include "platform/X11WindowSystem.h"
#include "store/Unpasted.h"
#include "ui/dialogs/WidgetMessagePresenter.h"
#include "ui/main/Form11.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv) {
    vqx::guardProcess();
    vqx::clearEngineDebugging();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vellumark QX"));
    QApplication::setDesktopFileName(QStringLiteral("vellumark-qx"));

    vqx::AppState state;
    // The desktop's window manager: the foreground window and titles for the browser pick,
    // finding, renaming and resizing the keyboard's windows; nothing on Wayland.
    vqx::X11WindowSystem windowSystem;
    state.windows = &windowSystem;
    vqx::WidgetMessagePresenter presenter;
    state.messages.setPresenter(&presenter);
    state.crypt.setErrorSink(
        [](const QString& text) { QMessageBox::warning(nullptr, QString(), text); });

    vqx::Startup startup(state);
    switch (startup.run(QCoreApplication::applicationDirPath())) {
    case vqx::Startup::Outcome::Ready:
        break;
    case vqx::Startup::Outcome::AlreadyRunning:
        return 0;
    case vqx::Startup::Outcome::DebuggerAttached:
    case vqx::Startup::Outcome::Failed:
        return 1;
    }

    const vqx::FontChoice font = vqx::applyInterfaceFont(
        state.settings.fontName, state.settings.fontSize, state.settings.fontBold != 0);
    state.settings.fontName = font.name;
    state.settings.fontSize = font.size;
    state.settings.fontBold = font.bold ? -1 : 0;

    // Sets or a folder moved and never pasted (the program ended between) go back, and the
    // user hears of it once.
    if (const QString told = vqx::unpastedMessage(vqx::putBackUnpasted(state.paths));
        !told.isEmpty())
        state.messages.ShowMsgWind(vqx::MsgStyle::Okay, told, 0);

    vqx::Form11 window(state);
    window.setSecretStore(vqx::makeKeyringSecretStore(state.paths.appDataDir));
    window.setPreloadBrowser(true);
    window.watchSessionLock(new vqx::SessionLockWatch(&window));
    window.show();
    window.activateWindow(); // without a window manager nobody else gives it the focus
    // Last step of start-up: the relay through which the on-screen keyboard types into pages.
    // A relay that cannot listen is named in the log; the program works on without it.
    static_cast<void>(window.startKeyboardRelay());
    return app.exec();
}
