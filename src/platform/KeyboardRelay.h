#pragma once

#include "fs/Result.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace vqx {

// The relay between the on-screen keyboard and the main window: a local socket of this user
// through which the keyboard delivers the characters clicked for the browser page (substituted,
// one message a line). The socket lies in a directory only the user can open, and a peer of
// another user is refused.
class KeyboardRelay : public QObject {
    Q_OBJECT
public:
    explicit KeyboardRelay(QObject* parent = nullptr);
    ~KeyboardRelay() override;

    // $XDG_RUNTIME_DIR/vellumark-qx/glyphpad-relay, or in a per-user directory under the
    // temporary directory when there is no runtime directory.
    static QString defaultSocketPath();
    // Creates the socket's directory (0700) or checks an existing one: a directory of this
    // user that no one else may open; anything else is refused.
    static Status prepareDirectory(const QString& dir);

    Status listen(const QString& socketPath = defaultSocketPath());
    // Stops listening and removes the socket.
    void close();
    bool isListening() const;
    QString socketPath() const { return path_; }

Q_SIGNALS:
    // One message as the keyboard sent it (still substituted).
    void textReceived(const QString& text);

private:
    void acceptConnection();
    void readFrom(QLocalSocket* socket);
    void deliver();

    QLocalServer* server_ = nullptr;
    QString path_;
    QStringList pending_; // read, not yet passed on
    bool deliveryQueued_ = false;
};

// The keyboard's side: sends one message to the relay. Fails, sending nothing, when no relay
// listens, when the socket's directory is not one of this user that only the user may open (a
// link is not followed), or when the listening program is of another user.
Status sendToKeyboardRelay(const QString& text,
                           const QString& socketPath = KeyboardRelay::defaultSocketPath());

// The user id of the process at the other end of a connected local socket; -1 when unknown.
long long localPeerUid(qintptr descriptor);

} // namespace vqx
