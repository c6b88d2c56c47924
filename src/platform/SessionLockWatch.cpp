/*
 * Listens on D-Bus for signs that the session is locking and turns each into one sessionLocked
 * signal. The main constructor subscribes to ActiveChanged on both screen-saver interfaces on the
 * session bus, from any sender and path. It subscribes to logind's Lock only on this session's
 * object path on the system bus. A bus that is not connected, or an empty session id, leaves that
 * source unwatched.
 */
#include "platform/SessionLockWatch.h"

namespace vqx {

SessionLockWatch::SessionLockWatch(const QDBusConnection& sessionBus,
                                   const QDBusConnection& systemBus, const QString& sessionId,
                                   QObject* parent)
    : QObject(parent) {
    // QDBusConnection::connect is not const, so a copy of the bus is made; the copy uses the same
    // connection.
    QDBusConnection session = sessionBus;
    if (session.isConnected()) {
        for (const char* iface : {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"})
            session.connect(QString(), QString(), QString::fromLatin1(iface),
                            QStringLiteral("ActiveChanged"), this,
                            SLOT(screenSaverActiveChanged(bool)));
    }
    QDBusConnection system = systemBus;
    if (system.isConnected() && !sessionId.isEmpty())
        system.connect(QStringLiteral("org.freedesktop.login1"), logindSessionPath(sessionId),
                       QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock"),
                       this, SLOT(logindLock()));
}

SessionLockWatch::SessionLockWatch(QObject* parent)
    : SessionLockWatch(QDBusConnection::sessionBus(), QDBusConnection::systemBus(),
                       qEnvironmentVariable("XDG_SESSION_ID"), parent) {}

QString SessionLockWatch::logindSessionPath(const QString& sessionId) {
    // logind escapes every byte outside [A-Za-z0-9], and a leading digit, as "_" and two hex
    // digits.
    QString path = QStringLiteral("/org/freedesktop/login1/session/");
    const QByteArray bytes = sessionId.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        // A digit passes through only after the first byte. For the id "2", i is 0, so '2' is
        // escaped; "c2" stays "c2".
        if (alpha || (digit && i > 0))
            path += QLatin1Char(c);
        else
            path += QStringLiteral("_%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
    }
    return path;
}

void SessionLockWatch::screenSaverActiveChanged(bool active) {
    // ActiveChanged(false), the screen saver ending, is ignored; only its start counts as a lock.
    if (active)
        Q_EMIT sessionLocked();
}

void SessionLockWatch::logindLock() {
    Q_EMIT sessionLocked();
}

} // namespace vqx
