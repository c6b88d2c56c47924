#pragma once

#include "base/Messages.h"
#include "base/PasswordRecord.h"
#include "base/SettingsRecord.h"
#include "crypto/ModCrypt.h"
#include "fs/Paths.h"
#include "store/Store.h"

#include <QString>

#include <array>
#include <optional>

namespace vqx {

class WindowSystem;

// The default window password, in force until the user changes it. It is a setting of the
// program, not a literal scattered through the code; a store reset returns to it.
inline const QString kDefaultWindowPassword = QStringLiteral("Wicket");
// Placeholder kept as the remembered password while the option to skip the password is off.
inline const QString kRememberedPlaceholder = QStringLiteral("Velusjs");

// Program-wide state, owned by the application and passed by reference.
struct AppState {
    // The store holds the data-root paths, the cipher and the window password; the names
    // below reach them there.
    Store store;
    AppPaths& paths = store.paths();
    ModCrypt& crypt = store.crypt();
    QString& windowPassword = store.password(); // empty until an unlock succeeds
    Settings settings;
    MessageService messages;

    QString defaultPassword = kDefaultWindowPassword;
    QString checkValue; // the decrypted check value in force
    bool unlocked = false;
    bool passwordFileCreated = false; // start-up has just created the password file
    // The derivation cost of a key file the window makes (a password change, a conversion);
    // empty: calibrated on this machine. Tests set the cheapest one.
    std::optional<KdfParams> newKeyCost;
    qint16 TrayIcon = 0; // the tray mode of this run, read at start
    // Navigate-and-enter, capture and typing: 1 while such a process waits.
    qint16 NavBusy = 0;
    // What the waiting process is asked to do: 0 go on, 1 cancel (with a message), 2 end
    // silently because the main window is closing.
    qint16 NavStatus = 0;
    // What the deferred-action timer (Timer2) does: 1 close the main window, 2 clear status
    // panel 2.
    qint16 DeferredAction = 0;
    // The input identifiers found by field identification: user box name, user box id, password
    // box name, password box id.
    std::array<QString, 4> FieldIdents;
    // Which values identification takes from the page: 1 the URL, 2 the username, 4 the password.
    qint16 CaptureMask = 0;
    // The hand-over between a capture and the add-page window: -1 while a capture uses no
    // add-page window, 0 while the window waits, 1 after its Okay, 7 (or any other value
    // above 1) when the user gave up.
    qint16 AddPageResult = -1;
    // What the add-page window hands over at Okay (the URL stays empty; username and password
    // are the trimmed contents of its boxes). The capture takes them and empties them at once.
    QString AddPageURL;
    QString AddPageUser;
    QString AddPagePass;
    QString AddPageTitle; // title of the new set; empty gives "(edit on list)"
    // 1 while the add-page window is open.
    qint16 CaptureWaiting = 0;
    qint16 offline = 0; // 0 online, -1 offline (the program's own offline mode)
    // The desktop's window manager; set by the application, null where there is none (tests).
    WindowSystem* windows = nullptr;
};

// The program's own offline mode: while offline the internal browser refuses the network.
bool GoOnline(AppState& state);
bool GoOffline(AppState& state);

} // namespace vqx
