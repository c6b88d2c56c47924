#pragma once

#include <QDBusConnection>
#include <QObject>

namespace vqx {

// Reports when the desktop session locks: the screen saver's ActiveChanged(true) (the
// freedesktop and GNOME interfaces, on the session bus) and logind's Lock signal for this
// session (on the system bus). Locking is the safe direction, so any sender on the session bus
// may ask for it (QtDBus takes receivers by slot name only); logind's signal counts only from
// logind and only for our own session.
class SessionLockWatch : public QObject {
    Q_OBJECT
public:
    // `sessionId`: logind's id of this session (XDG_SESSION_ID); empty: logind is not watched.
    SessionLockWatch(const QDBusConnection& sessionBus, const QDBusConnection& systemBus,
                     const QString& sessionId, QObject* parent = nullptr);
    // The user's session bus and the system bus, and the session of this process.
    explicit SessionLockWatch(QObject* parent = nullptr);

    // logind's object path of a session id ("2" -> "/org/freedesktop/login1/session/_32").
    static QString logindSessionPath(const QString& sessionId);

Q_SIGNALS:
    void sessionLocked();

private Q_SLOTS:
    void screenSaverActiveChanged(bool active);
    void logindLock();
};

} // namespace vqx
